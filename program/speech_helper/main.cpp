// The speech helper: one speech worker's contexts in a process of their own (the speech engine
// allows one synthesis per process). It reads command frames on its standard input, runs them
// through the worker's command table and writes each reply as a frame to its standard output,
// both one socket to the worker. It writes wave files only and never opens a sound device. It
// ends, releasing its contexts, when the worker closes the socket; a frame it cannot read ends it
// at once.

#include "export/media/speech_commands.h"
#include "export/media/speech_frames.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>

namespace {

void SendReply(void*, int32_t code, const std::vector<uint8_t>& bytes) {
    if (!speechframes::WriteFrame(STDOUT_FILENO, {code, 0, bytes}))
        _exit(3);  // the worker is gone
}

}  // namespace

int main() {
    speechcommands::CommandTable table(&SendReply, nullptr);
    for (;;) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&in, 1, 1);
        if (ready <= 0) {
            // Nothing to read: let the contexts' notices arrive.
            table.PumpMessages();
            continue;
        }
        speechframes::Frame frame;
        const speechframes::ReadResult read = speechframes::ReadFrame(STDIN_FILENO, frame);
        if (read == speechframes::ReadResult::Closed)
            break;
        if (read == speechframes::ReadResult::Bad)
            return 2;
        QivOptTiny parameters;
        parameters.Deserialize(frame.bytes.data(), int64_t(frame.bytes.size()));
        try {
            table.Run(frame.code, parameters, (frame.flags & speechframes::kXmlMode) != 0);
        } catch (...) {
            // A command that throws is dropped; the helper goes on with the next.
        }
    }
    table.ReleaseAll();
    return 0;
}
