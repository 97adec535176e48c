#pragma once
// AA_Audio_Thread, a speech worker of the audio export: a thread that takes numbered commands
// (open a voice into a wave file, set, speak, release) from its owner through one channel and
// posts the replies through another. The speech itself runs in a helper process of ours that the
// thread starts (the speech engine allows one synthesis per process): each command goes to it as
// a frame and each reply frame comes back into the reply channel. A helper that dies, stops
// answering or sends a bad frame is killed; every reply it owed comes back with result 1, and the
// next open starts a fresh helper.

#include "common/threads/channel.h"
#include "platform/child_process.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

// The helper beside the running program.
std::string SpeechHelperPath();

struct AudioThreadLimits {
    // A reply owed is awaited this long, and longer for a long text; then the helper is killed.
    std::chrono::milliseconds replyWait{60000};
    std::chrono::microseconds perTextUnit{10000};
    // A helper told to end that has not ended after this is killed.
    std::chrono::milliseconds endWait{5000};
};

// What the export engine sees of a speech worker: its two channels and two flags. The engine
// writes commands and the run flag; the worker writes replies and the alive flag.
struct SpeechWorkerLink {
    SpeechWorkerLink() = default;
    virtual ~SpeechWorkerLink() = default;
    SpeechWorkerLink(const SpeechWorkerLink&) = delete;
    SpeechWorkerLink& operator=(const SpeechWorkerLink&) = delete;

    QivChannel commands;  // written by the owner only
    QivChannel replies;   // written by the worker only
    std::atomic<uint8_t> alive{1};
    std::atomic<uint8_t> run{1};
};

class AA_Audio_Thread : public SpeechWorkerLink {
public:
    using Limits = AudioThreadLimits;

    // Starts the thread at once; the helper starts with the first open.
    explicit AA_Audio_Thread(std::string helperPath = SpeechHelperPath(), Limits limits = Limits());
    // Stops the thread when the owner has not, then frees the replies and commands still pending.
    ~AA_Audio_Thread() override;
    AA_Audio_Thread(const AA_Audio_Thread&) = delete;
    AA_Audio_Thread& operator=(const AA_Audio_Thread&) = delete;

    // Owner: clears the run flag and waits, processing the thread's messages, until the worker
    // has released its contexts and ended.
    void Stop();

    // The reading settings' speech text mode, sent with every command 8 (1 XML, 0 plain text).
    std::atomic<uint8_t> xmlMode{1};

    // The running helper's process id, 0 when none (for the owner's diagnostics and tests).
    pid_t HelperPid() const { return helperPid_.load(); }

private:
    void Execute();
    void Forward(int32_t code, const std::vector<uint8_t>& bytes);
    int32_t OwedReply(int32_t code, int32_t count);
    bool StartHelper();
    void CollectReplies(int timeoutMs);
    void EndHelper();
    void KillHelper();
    void SendReply(int32_t code, uint8_t result);

    std::string helperPath_;
    Limits limits_;
    platform::ChildProcess helper_;
    std::atomic<pid_t> helperPid_{0};  // helper_'s pid for other threads
    int socket_ = -1;
    // The replies the helper owes, in the order they were asked for.
    std::deque<int32_t> owed_;
    std::chrono::steady_clock::time_point deadline_;
    // The worker's view of the contexts the helper holds (the acceptance rules of the table).
    bool sapi4Open_ = false;
    bool sapi5Open_ = false;
    int32_t jobId_ = 0;
    std::thread thread_;
};
