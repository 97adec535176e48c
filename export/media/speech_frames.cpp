/*
 * Sends and receives the frames of a socket connection, each a fixed little-endian header followed
 * by its payload, with the same length cap checked on both sides.
 */
#include "export/media/speech_frames.h"

#include "common/base/little_endian.h"
#include "platform/descriptor_io.h"

namespace speechframes {

namespace {

constexpr size_t kHeaderBytes = 12;

}  // namespace

bool WriteFrame(int fd, const Frame& frame) {
    // Checked before the first byte goes out, so a refused frame leaves nothing half sent.
    if (frame.bytes.size() > kMaxFrameBytes)
        return false;
    uint8_t header[kHeaderBytes];
    PutLE32(header, uint32_t(frame.code));
    PutLE32(header + 4, frame.flags);
    PutLE32(header + 8, uint32_t(frame.bytes.size()));
    return platform::SendAll(fd, header, kHeaderBytes) == ssize_t(kHeaderBytes) &&
           platform::SendAll(fd, frame.bytes.data(), frame.bytes.size()) == ssize_t(frame.bytes.size());
}

ReadResult ReadFrame(int fd, Frame& frame) {
    uint8_t header[kHeaderBytes];
    const ssize_t got = platform::ReadAll(fd, header, kHeaderBytes);
    if (got <= 0)
        return ReadResult::Closed;
    if (got != ssize_t(kHeaderBytes))
        return ReadResult::Bad;
    const uint32_t length = GetLE32(header + 8);
    // Checked before the resize, so a damaged length cannot ask for more than 16 MB.
    if (length > kMaxFrameBytes)
        return ReadResult::Bad;
    frame.code = int32_t(GetLE32(header));
    frame.flags = GetLE32(header + 4);
    frame.bytes.resize(length);
    // When the payload is cut short, the frame already holds the new code and flags, so it must
    // not be used.
    return platform::ReadAll(fd, frame.bytes.data(), length) == ssize_t(length) ? ReadResult::Frame : ReadResult::Bad;
}

}  // namespace speechframes
