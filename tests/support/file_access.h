#pragma once
// What a child process may do to itself only: give up root's file access.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace testsupport {

// Tests run as root in some places: without these capabilities the file modes bind root as they
// bind anyone, so that a folder without write permission refuses a new file. Nothing happens for
// an ordinary user. For a child process only.
inline bool DropFileAccessOverride() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    const uint32_t drop = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
    data[0].effective &= ~drop;
    data[0].permitted &= ~drop;
    return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace testsupport
