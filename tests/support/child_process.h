#pragma once
// A program run by a test: its arguments, extra environment and working folder, its standard
// output read line by line and its standard error collected, an end waited for with a time-out.
// A child still running when the object goes is killed.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

class ChildProcess {
public:
    struct Options {
        std::string workingFolder;                      // empty: the test's
        std::map<std::string, std::string> environment;  // set over the test's own
    };

    ChildProcess(const std::string& program, const std::vector<std::string>& arguments, const Options& options = {}) {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> env = Environment(options.environment);
        std::vector<char*> envp, argv;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = arguments;
        std::string path = program;
        argv.push_back(path.data());
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        if (!options.workingFolder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
        started_ = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
        if (!started_)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~ChildProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            close(out_);
        if (err_ >= 0)
            close(err_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return started_; }

    // The next line of standard output (without its LF), waiting up to timeoutMs for it.
    bool ReadLine(std::string& line, int timeoutMs) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t lf = output_.find('\n');
            if (lf != std::string::npos) {
                line = output_.substr(0, lf);
                output_.erase(0, lf + 1);
                return true;
            }
            if (!Pump(end))
                return false;
        }
    }

    // The exit code; -1 when a signal ended the child, kRunning when it still runs after timeoutMs.
    int Wait(int timeoutMs) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (pid_ > 0) {
            int status = 0;
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (Clock::now() > end)
                return kRunning;
            Pump(Clock::now() + std::chrono::milliseconds(10));
        }
        while (Pump(Clock::now()))
            ;
        return exitCode_;
    }

    void Signal(int signal) {
        if (pid_ > 0)
            kill(pid_, signal);
    }

    // What the child wrote so far and was not read as lines.
    const std::string& Output() const { return output_; }
    const std::string& Errors() const { return errors_; }

    static constexpr int kRunning = -1000;

private:
    using Clock = std::chrono::steady_clock;

    static std::vector<std::string> Environment(const std::map<std::string, std::string>& extra) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (extra.count(entry.substr(0, entry.find('='))) == 0)
                env.push_back(entry);
        }
        for (const auto& [name, value] : extra)
            env.push_back(name + "=" + value);
        return env;
    }

    // Reads what is there until end; false when nothing came (time-out or both pipes closed).
    bool Pump(Clock::time_point end) {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (poll(fds, 2, int(left > 0 ? left : 0)) <= 0)
            return false;
        bool any = false;
        any |= Drain(fds[0], out_, output_);
        any |= Drain(fds[1], err_, errors_);
        return any;
    }

    static bool Drain(const pollfd& p, int& fd, std::string& into) {
        if (fd < 0 || !(p.revents & (POLLIN | POLLHUP)))
            return false;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            close(fd);
            fd = -1;
            return false;
        }
        into.append(buffer, size_t(n));
        return true;
    }

    pid_t pid_ = -1;
    bool started_ = false;
    int out_ = -1;
    int err_ = -1;
    int exitCode_ = kRunning;
    std::string output_;
    std::string errors_;
};

// xvfb-run's own arguments for a virtual screen of the given size ("1024x768x24") on a free
// display. The server must not reset when its last client leaves: a script that polls with
// xdotool connects and leaves many times a second, and a program connecting during a reset is
// refused ("could not connect to display").
inline std::vector<std::string> VirtualScreenArguments(const std::string& screen = "1024x768x24") {
    return {"-a", "-s", "-screen 0 " + screen + " -noreset"};
}

}  // namespace testsupport
