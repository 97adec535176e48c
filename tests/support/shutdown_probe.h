#pragma once
// A shutdown handler for tests: counts its calls and gives the answer it holds.

namespace testsupport {

struct ShutdownProbe {
    int calls = 0;
    bool answer = true;
};

inline bool ProbeShutdown(void* userData) {
    auto* probe = static_cast<ShutdownProbe*>(userData);
    ++probe->calls;
    return probe->answer;
}

}  // namespace testsupport
