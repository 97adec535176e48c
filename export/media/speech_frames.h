#pragma once
// The frames between a speech worker and its helper process over their socket: a 12-byte header
// (i32 code, u32 flags, u32 length, little-endian) and length bytes, the serialised parameter
// list of a command or reply. Both sides cap the length; a frame past the cap or a header cut
// short ends the connection.

#include <cstdint>
#include <vector>

namespace speechframes {

constexpr uint32_t kMaxFrameBytes = 16u << 20;
// Flag of a command 8 frame: the reading settings speak XML.
constexpr uint32_t kXmlMode = 1;

struct Frame {
    int32_t code = 0;
    uint32_t flags = 0;
    std::vector<uint8_t> bytes;
};

// Writes the whole frame; false when the peer is gone or the frame is too long.
bool WriteFrame(int fd, const Frame& frame);

enum class ReadResult { Frame, Closed, Bad };
// Reads one whole frame (blocking); Closed at a clean end before a header, Bad for a frame cut
// short, an unreadable socket or a length past the cap.
ReadResult ReadFrame(int fd, Frame& frame);

}  // namespace speechframes
