#pragma once
// Whole reads and writes on a file descriptor: the loop that goes on after a signal interrupts the
// call and after a short count, written once for every file, pipe and socket of the program.
// Header-only, on the system's calls alone: the RAR helper, which links none of the program's
// libraries, uses it too.

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace platform {

namespace descriptor_io_detail {

template <typename Call>
ssize_t Whole(size_t n, Call call) {
    size_t done = 0;
    while (done < n) {
        const ssize_t step = call(done);
        if (step < 0 && errno == EINTR)
            continue;
        if (step < 0)
            return done > 0 ? ssize_t(done) : -1;
        if (step == 0)
            break;
        done += size_t(step);
    }
    return ssize_t(done);
}

}  // namespace descriptor_io_detail

// Reads n bytes unless the end comes first: the count read (n when all came), or -1 when the read
// failed before a byte came.
inline ssize_t ReadAll(int fd, void* data, size_t n) {
    char* bytes = static_cast<char*>(data);
    return descriptor_io_detail::Whole(n, [&](size_t at) { return read(fd, bytes + at, n - at); });
}

// Writes n bytes unless the descriptor takes no more: the count written (n when all went), or -1
// when not a byte went.
inline ssize_t WriteAll(int fd, const void* data, size_t n) {
    const char* bytes = static_cast<const char*>(data);
    const ssize_t done =
        descriptor_io_detail::Whole(n, [&](size_t at) { return write(fd, bytes + at, n - at); });
    return done == 0 && n > 0 ? -1 : done;
}

// WriteAll on a socket: a peer that went away is a failed write, never a SIGPIPE to this process.
inline ssize_t SendAll(int fd, const void* data, size_t n) {
    const char* bytes = static_cast<const char*>(data);
    const ssize_t done =
        descriptor_io_detail::Whole(n, [&](size_t at) { return send(fd, bytes + at, n - at, MSG_NOSIGNAL); });
    return done == 0 && n > 0 ? -1 : done;
}

}  // namespace platform
