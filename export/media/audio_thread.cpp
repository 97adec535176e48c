#include "export/media/audio_thread.h"

#include "common/files/file_system.h"
#include "common/records/opt_tiny.h"
#include "common/threads/timer.h"
#include "export/media/speech_commands.h"
#include "export/media/speech_frames.h"
#include "platform/child_process.h"
#include "platform/native_path.h"
#include "platform/thread_messages.h"
#include "platform/ui_thread.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

using namespace speechcommands;

namespace {

// The text of a speak command, for its deadline: its length in units.
size_t TextUnits(const QivOptTiny& list) { return list.Count() > 0 ? size_t(list.items[0].Size()) / 2 : 0; }

bool IsReplyCode(int32_t code) { return code >= 0 && code <= 8; }

}  // namespace

std::string SpeechHelperPath() {
    const std::string program = platform::ToNativePath(GetProgramPathWide());
    return program.substr(0, program.rfind('/') + 1) + "lumivexaranthos-speech";
}

AA_Audio_Thread::AA_Audio_Thread(std::string helperPath, Limits limits)
    : helperPath_(std::move(helperPath)), limits_(limits) {
    thread_ = std::thread([this] { Execute(); });
}

AA_Audio_Thread::~AA_Audio_Thread() {
    if (alive.load() != 0)
        Stop();
    if (thread_.joinable())
        thread_.join();
    replies.DiscardAll();
    commands.DiscardAll();
}

void AA_Audio_Thread::Stop() {
    run.store(0);
    while (alive.load() != 0) {
        platform::ProcessPendingMessages();
        WaitTimerEvent(1);
    }
}

void AA_Audio_Thread::SendReply(int32_t code, uint8_t result) {
    const std::vector<uint8_t> bytes = ReplyBytes(jobId_, result);
    replies.Post(code, bytes.data(), int32_t(bytes.size()));
}

void AA_Audio_Thread::Execute() {
    while (run.load() != 0) {
        if (QivChannelData* message = commands.PeekNext()) {
            const int32_t code = message->code;
            const std::vector<uint8_t> bytes = message->data;
            message->Consume();
            try {
                Forward(code, bytes);
            } catch (...) {
                // A command that fails here is dropped, as the helper drops one that throws.
            }
            CollectReplies(0);
            continue;
        }
        // Waiting for replies doubles as the 1 ms wait between looks at the commands.
        if (socket_ >= 0)
            CollectReplies(1);
        else
            WaitTimerEvent(1);
        if (socket_ >= 0 && !owed_.empty() && std::chrono::steady_clock::now() > deadline_)
            KillHelper();
    }
    EndHelper();
    alive.store(0);
}

// The reply a command owes (-1 none, or only on failure), and whether it fits the contexts the
// helper holds: -2 when the table would drop it. Updates the view of the contexts.
int32_t AA_Audio_Thread::OwedReply(int32_t code, int32_t count) {
    switch (code) {
    case Sapi4Open:
        if (count != 3 || sapi4Open_)
            return -2;
        sapi4Open_ = true;
        return code;
    case Sapi4SpeakToFile: return count == 1 && sapi4Open_ ? code : -2;
    case Sapi4Release:
        if (!sapi4Open_)
            return -2;
        sapi4Open_ = false;
        return code;
    case Sapi4SetParameters: return count == 4 && sapi4Open_ ? -1 : -2;
    case Sapi5Open:
        if (count != 4 || sapi5Open_)
            return -2;
        sapi5Open_ = true;
        return code;
    case Sapi5SpeakToFile: return count == 2 && sapi5Open_ ? code : -2;
    case Sapi5Release:
        if (!sapi5Open_)
            return -2;
        sapi5Open_ = false;
        return code;
    case Sapi5SetParameters: return count == 3 && sapi5Open_ ? -1 : -2;
    default: return -2;
    }
}

void AA_Audio_Thread::Forward(int32_t code, const std::vector<uint8_t>& bytes) {
    QivOptTiny list;
    list.Deserialize(bytes.data(), int64_t(bytes.size()));
    const int32_t owes = OwedReply(code, list.Count());
    if (owes == -2)
        return;
    if (code == Sapi4Open || code == Sapi5Open) {
        jobId_ = list.items[size_t(code == Sapi4Open ? 2 : 3)].id;
        if (socket_ < 0)
            StartHelper();
    }
    const uint32_t flags = code == Sapi5SetParameters && xmlMode.load() != 0 ? speechframes::kXmlMode : 0;
    if (socket_ < 0 || !speechframes::WriteFrame(socket_, {code, flags, bytes})) {
        // No helper to speak: what this command owes fails now, as does what the dead one owed.
        KillHelper();
        SendReply(owes >= 0 ? owes : code, 1);
        return;
    }
    if (owes >= 0) {
        owed_.push_back(owes);
        const auto wait = limits_.replyWait + limits_.perTextUnit * int64_t(TextUnits(list));
        deadline_ = std::max(deadline_, std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::milliseconds>(wait));
    }
}

bool AA_Audio_Thread::StartHelper() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    platform::ChildOptions options;
    options.channel = pair[1];
    const bool started = helper_.Start({helperPath_}, options);
    close(pair[1]);
    if (!started) {
        close(pair[0]);
        return false;
    }
    socket_ = pair[0];
    helperPid_.store(helper_.Pid());
    owed_.clear();
    deadline_ = std::chrono::steady_clock::now();
    return true;
}

void AA_Audio_Thread::CollectReplies(int timeoutMs) {
    while (socket_ >= 0) {
        pollfd in{socket_, POLLIN, 0};
        if (poll(&in, 1, timeoutMs) <= 0)
            return;
        timeoutMs = 0;
        speechframes::Frame frame;
        if (speechframes::ReadFrame(socket_, frame) != speechframes::ReadResult::Frame || !IsReplyCode(frame.code)) {
            // Gone, or a frame no helper of ours sends: it is ended, never trusted further.
            KillHelper();
            return;
        }
        const auto match = std::find_if(owed_.begin(), owed_.end(), [&](int32_t code) {
            return frame.code == EngineFailed ? code <= Sapi4Release : code == frame.code;
        });
        if (match != owed_.end())
            owed_.erase(match);
        if (!owed_.empty())
            deadline_ = std::max(deadline_, std::chrono::steady_clock::now() + limits_.replyWait);
        replies.Post(frame.code, frame.bytes.data(), int32_t(frame.bytes.size()));
    }
}

void AA_Audio_Thread::KillHelper() {
    helperPid_.store(0);
    helper_.Kill();
    if (socket_ >= 0)
        close(socket_);
    socket_ = -1;
    for (int32_t code : owed_)
        SendReply(code, 1);
    owed_.clear();
}

// Closing the socket tells the helper to release its contexts and end.
void AA_Audio_Thread::EndHelper() {
    if (!helper_.Running())
        return;
    shutdown(socket_, SHUT_WR);
    const auto until = std::chrono::steady_clock::now() + limits_.endWait;
    // Not reaped before KillHelper: whatever the helper's group still holds ends with it.
    while (helper_.Running() && !helper_.HasExited() && std::chrono::steady_clock::now() < until) {
        // Replies still coming are kept: the owner may read them before it frees the worker.
        CollectReplies(1);
    }
    KillHelper();
}
