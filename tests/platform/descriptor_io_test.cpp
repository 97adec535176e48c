#include "platform/descriptor_io.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (pipe(fds) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    void CloseRead() {
        if (read >= 0)
            close(read);
        read = -1;
    }
    void CloseWrite() {
        if (write >= 0)
            close(write);
        write = -1;
    }
};

std::atomic<int> signalsTaken{0};

void CountSignal(int) { signalsTaken.fetch_add(1); }

// SIGUSR1 with a handler installed without SA_RESTART, so a blocked read or write returns EINTR.
class InterruptingSignal {
public:
    InterruptingSignal() {
        struct sigaction action {};
        action.sa_handler = CountSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(SIGUSR1, &action, &old_);
    }
    ~InterruptingSignal() { sigaction(SIGUSR1, &old_, nullptr); }

    // Signals the thread a few times, each time until its handler ran, while it waits in a call.
    static void Interrupt(pthread_t thread, int times) {
        for (int k = 0; k < times; ++k) {
            const int before = signalsTaken.load();
            pthread_kill(thread, SIGUSR1);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (signalsTaken.load() == before && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    struct sigaction old_ {};
};

std::string Bytes(size_t n) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i)
        out[i] = char('a' + i % 26);
    return out;
}

TEST(DescriptorIo, ReadAllJoinsShortReadsOfAPipe) {
    Pipe pipe;
    const std::string sent = Bytes(1000);
    std::thread writer([&] {
        // Pieces of 7 bytes: each read of the other side returns at most what one piece brought.
        for (size_t at = 0; at < sent.size(); at += 7) {
            const size_t n = std::min<size_t>(7, sent.size() - at);
            ASSERT_EQ(write(pipe.write, sent.data() + at, n), ssize_t(n));
            std::this_thread::yield();
        }
    });
    std::string got(sent.size(), '\0');
    EXPECT_EQ(platform::ReadAll(pipe.read, got.data(), got.size()), ssize_t(sent.size()));
    writer.join();
    EXPECT_EQ(got, sent);
}

TEST(DescriptorIo, ReadAllStopsAtTheEndAndFailsOnlyBeforeAByte) {
    Pipe pipe;
    ASSERT_EQ(write(pipe.write, "12345", 5), 5);
    pipe.CloseWrite();
    char got[16] = {};
    EXPECT_EQ(platform::ReadAll(pipe.read, got, sizeof got), 5);
    EXPECT_EQ(std::string(got, 5), "12345");
    EXPECT_EQ(platform::ReadAll(pipe.read, got, sizeof got), 0);  // the end, not a failure
    EXPECT_EQ(platform::ReadAll(-1, got, sizeof got), -1);
    EXPECT_EQ(platform::ReadAll(pipe.read, got, 0), 0);
}

TEST(DescriptorIo, ReadAndWriteGoOnAfterASignalInterruptsThem) {
    InterruptingSignal signal;
    Pipe pipe;
    // A read waiting for bytes that come only after the signals.
    {
        std::string got(64, '\0');
        std::atomic<ssize_t> result{-2};
        std::thread reader([&] { result = platform::ReadAll(pipe.read, got.data(), got.size()); });
        InterruptingSignal::Interrupt(reader.native_handle(), 5);
        const std::string sent = Bytes(64);
        ASSERT_EQ(write(pipe.write, sent.data(), sent.size()), ssize_t(sent.size()));
        reader.join();
        EXPECT_EQ(result.load(), ssize_t(sent.size()));
        EXPECT_EQ(got, sent);
    }
    // A write of more than the pipe holds, waiting for the reader while the signals come.
    {
        const std::string sent = Bytes(size_t(fpathconf(pipe.write, _PC_PIPE_BUF)) * 512);
        std::atomic<ssize_t> result{-2};
        std::thread writer([&] { result = platform::WriteAll(pipe.write, sent.data(), sent.size()); });
        InterruptingSignal::Interrupt(writer.native_handle(), 5);
        std::string got(sent.size(), '\0');
        EXPECT_EQ(platform::ReadAll(pipe.read, got.data(), got.size()), ssize_t(sent.size()));
        writer.join();
        EXPECT_EQ(result.load(), ssize_t(sent.size()));
        EXPECT_EQ(got, sent);
    }
}

TEST(DescriptorIo, SendingToASocketWhosePeerClosedFailsWithoutSigpipe) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    close(fds[1]);
    // Default action for SIGPIPE kills the process: the test outliving the send is the proof.
    struct sigaction old {};
    struct sigaction deflt {};
    deflt.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &deflt, &old);
    const std::string bytes = Bytes(100);
    EXPECT_EQ(platform::SendAll(fds[0], bytes.data(), bytes.size()), -1);
    EXPECT_EQ(errno, EPIPE);
    sigaction(SIGPIPE, &old, nullptr);
    close(fds[0]);
}

TEST(DescriptorIo, WriteAllCountsWhatWentAndFailsWhenNothingDid) {
    Pipe pipe;
    EXPECT_EQ(platform::WriteAll(pipe.write, "abc", 3), 3);
    EXPECT_EQ(platform::WriteAll(pipe.write, "abc", 0), 0);
    EXPECT_EQ(platform::WriteAll(-1, "abc", 3), -1);
    char got[3];
    EXPECT_EQ(platform::ReadAll(pipe.read, got, 3), 3);
    EXPECT_EQ(std::memcmp(got, "abc", 3), 0);
}

}  // namespace
