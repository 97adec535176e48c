#pragma once
// Starting a helper program of ours or a client we talk to over a socket: an absolute path and an
// argument vector (no shell), the socket on its standard input and output, its standard error
// discarded, no other descriptor of ours inherited, in a process group of its own so that it and
// whatever it starts can be ended together.

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// arguments[0] is the program's absolute path. The child's pid, -1 when it cannot start.
pid_t SpawnOnSocket(const std::vector<std::string>& arguments, int childSocket);

}  // namespace platform
