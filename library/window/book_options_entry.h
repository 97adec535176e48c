#pragma once
// The reading settings a closed book keeps in its "Options" entry, which the library's bulk
// commands change without opening the book in the reader.

#include <cstdint>

class QivLibraryFile;
class QivOpt;

// Reads the book's settings; textLength (when given) gets its text's length. False, with the
// book marked unavailable, when the book does not open.
bool ReadBookOptions(QivLibraryFile* book, QivOpt& settings, uint64_t* textLength);
// Writes settings back as the book's "Options" entry, with its record, through the safe save.
// False, with the book marked unavailable, when that fails.
bool WriteBookOptions(QivLibraryFile* book, QivOpt& settings);
