#pragma once
// Starting another program: an absolute path and an argument vector (no shell), no descriptor of
// ours inherited, optional limits on its address space and on the size of the files it writes,
// standard input and output on a socket we talk over or standard output captured up to a cap,
// standard error discarded. The child leads a process group of its own, so that it and whatever
// it starts end together; it is always reaped. A detached child (a viewer the user opened) leads
// a session of its own and outlives the object and the program.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ChildOptions {
    // Standard input and output on this descriptor (a socket) when >= 0; otherwise standard input
    // reads /dev/null and standard output is captured or discarded.
    int channel = -1;
    bool captureOutput = false;
    // Run() ends a child whose captured output would pass this.
    size_t outputCap = size_t(64) << 20;
    // Limits set in the child before it runs; 0 (address space) or below 0 (file size): none.
    int64_t addressSpace = 0;
    int64_t fileSize = -1;
    bool noCoreFile = false;
    // Run() ends the child and its group past this; 0: no limit.
    std::chrono::milliseconds timeLimit{0};
    // A session of its own, never ended when the object goes (only reaped).
    bool detached = false;
};

// What Run() saw.
struct ChildRun {
    bool started = false;
    bool stopped = false;  // ended by us: past the time limit or the output cap
    int status = 0;        // the wait status
    std::string output;
    std::string error;  // why it did not start

    bool ExitedWith(int code) const;
};

class ChildProcess {
public:
    ChildProcess() = default;
    // Ends the child and its group and reaps it; a detached child is left running and reaped in
    // the background.
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts arguments[0] (an absolute path) with the rest as its arguments; false, with Error()
    // saying why, when it cannot run (a program that cannot be executed counts).
    bool Start(const std::vector<std::string>& arguments, const ChildOptions& options);

    // Started and not yet reaped.
    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    const std::string& Error() const { return error_; }
    // The read end of the captured output; -1 when not captured.
    int OutputDescriptor() const { return output_; }
    // Readable once the child has ended (for a poll or an event loop); -1 when none runs.
    int ExitDescriptor() const { return exitFd_; }

    // Whether the child has ended. It stays unreaped, so its group's number cannot pass to
    // another process before the group is ended.
    bool HasExited() const;
    // Waits up to limit for the child to end; whether it did.
    bool WaitForExit(std::chrono::milliseconds limit) const;
    // Waits for the end, ends what its group still holds (a detached child's is left), reaps:
    // the wait status.
    int Finish();
    // Ends the child and its whole group at once and reaps it: the wait status. It returns once no
    // process of the group still runs (at most a few seconds after the kill), as Finish does for
    // a child that is not detached.
    int Kill();

    // Runs to the end with standard output captured: past options.timeLimit or the output cap the
    // child and its group are ended (stopped). Whatever the group still holds at the end is ended.
    static ChildRun Run(const std::vector<std::string>& arguments, ChildOptions options);

private:
    int Reap(bool killGroup);
    void Release();

    pid_t pid_ = -1;
    int exitFd_ = -1;
    int output_ = -1;
    bool detached_ = false;
    std::string error_;
};

// The program's absolute path found on PATH (absolute entries only); empty when none.
std::string FindProgram(const std::string& name);

}  // namespace platform
