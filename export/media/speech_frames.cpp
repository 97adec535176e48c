#include "export/media/speech_frames.h"

#include "common/base/little_endian.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace speechframes {

namespace {

constexpr size_t kHeaderBytes = 12;

bool WriteAll(int fd, const uint8_t* bytes, size_t n) {
    while (n > 0) {
        // MSG_NOSIGNAL: a helper that died is a failed write, never a signal to this process.
        const ssize_t done = send(fd, bytes, n, MSG_NOSIGNAL);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        n -= size_t(done);
    }
    return true;
}

// The bytes read before the end (n when all came).
size_t ReadAll(int fd, uint8_t* bytes, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t done = read(fd, bytes + got, n - got);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            break;
        got += size_t(done);
    }
    return got;
}

}  // namespace

bool WriteFrame(int fd, const Frame& frame) {
    if (frame.bytes.size() > kMaxFrameBytes)
        return false;
    uint8_t header[kHeaderBytes];
    PutLE32(header, uint32_t(frame.code));
    PutLE32(header + 4, frame.flags);
    PutLE32(header + 8, uint32_t(frame.bytes.size()));
    return WriteAll(fd, header, kHeaderBytes) && WriteAll(fd, frame.bytes.data(), frame.bytes.size());
}

ReadResult ReadFrame(int fd, Frame& frame) {
    uint8_t header[kHeaderBytes];
    const size_t got = ReadAll(fd, header, kHeaderBytes);
    if (got == 0)
        return ReadResult::Closed;
    if (got != kHeaderBytes)
        return ReadResult::Bad;
    const uint32_t length = GetLE32(header + 8);
    if (length > kMaxFrameBytes)
        return ReadResult::Bad;
    frame.code = int32_t(GetLE32(header));
    frame.flags = GetLE32(header + 4);
    frame.bytes.resize(length);
    return ReadAll(fd, frame.bytes.data(), length) == length ? ReadResult::Frame : ReadResult::Bad;
}

}  // namespace speechframes
