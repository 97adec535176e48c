#pragma once
// The messages between the RAR reader and its library helper (program/rar_helper), one archive
// per helper run, over a stream socket. A message is its type (one byte), the length of its
// body (4 bytes, little-endian) and the body. Numbers in a body are 8 bytes, little-endian;
// a text is the rest of the body. Both sides include this header alone, so the helper links
// none of the program's other code.
//
// The reader sends a command and reads messages until its answer; while the helper waits for
// a volume, the reader answers its request in between.
//   kOpen (volume paths, each ended by a zero byte)   -> kResult
//   kNextHeader                                       -> kEntry, or kResult (end or failure)
//   kSkipData                                         -> kResult
//   kReadData                                         -> kData (empty at the member's end), or kResult
//   helper: kVolumeMissing (path)                     <- kVolumeAnswer (path to try; empty gives up)
// A kResult body: the libarchive code, 1 when libarchive saw encrypted entries, its error text.
// A kEntry body: regular file (1/0), size known (1/0), size, data encrypted (1/0), UTF-8 name.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace rarlibrary {

enum Message : uint8_t {
    kOpen = 'o',
    kNextHeader = 'h',
    kSkipData = 's',
    kReadData = 'd',
    kVolumeAnswer = 'v',
    kResult = 'r',
    kEntry = 'e',
    kData = 'b',
    kVolumeMissing = 'V',
};

constexpr size_t kHeaderBytes = 5;
// The helper sends data in pieces of this size; no message of either side is longer than kMaxBody.
constexpr size_t kDataPiece = 65536;
constexpr size_t kMaxBody = size_t(1) << 20;

inline void PutNumber(std::string& body, int64_t value) {
    for (int i = 0; i < 8; ++i)
        body.push_back(char(uint64_t(value) >> (8 * i)));
}

// Reads the number at at, moving at past it; false when the body is too short.
inline bool TakeNumber(std::string_view body, size_t& at, int64_t& value) {
    if (body.size() < at + 8)
        return false;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t(uint8_t(body[at + size_t(i)])) << (8 * i);
    at += 8;
    value = int64_t(v);
    return true;
}

inline std::string Frame(Message type, std::string_view body) {
    std::string message(kHeaderBytes, '\0');
    message[0] = char(type);
    const uint32_t length = uint32_t(body.size());
    for (int i = 0; i < 4; ++i)
        message[1 + size_t(i)] = char(length >> (8 * i));
    message.append(body);
    return message;
}

inline uint32_t BodyLength(const char* header) {
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= uint32_t(uint8_t(header[1 + i])) << (8 * i);
    return length;
}

}  // namespace rarlibrary
