#pragma once
// The layout of a book file and the two enciphering set-ups of its container.
//
// A book file is the 16 characters "QivContainer 1.0" followed by a container whose data area
// starts at offset 16, with 8 check bytes after every block and the book container check seed.
// The directory, "Info" and "PubInfo" are enciphered with the book security (the book key
// table, segment length 256); every other entry with the text security (the book text key,
// segment length 256).

#include <cstdint>

class QivContainer;
class QivContainerSecurity;

inline constexpr char kBookFileSignature[16] = {'Q', 'i', 'v', 'C', 'o', 'n', 't', 'a',
                                                'i', 'n', 'e', 'r', ' ', '1', '.', '0'};
inline constexpr int64_t kBookFileDataStart = 16;
inline constexpr int kBookFileCheckLength = 8;
inline constexpr int kBookSecuritySegment = 256;
inline constexpr int64_t kBookKeyTableSize = 262144;

// The book key table, built on first use and kept for the whole process.
const uint8_t* BookKeyTable();
// New set-ups linked into the container (raise QivContainerError as the container does).
QivContainerSecurity* CreateBookSecurity(QivContainer& container);
QivContainerSecurity* CreateTextSecurity(QivContainer& container);
