// The other process of the instance channel's tests.
//   send <base> <timeout ms> <text>   sends the text; exit 0 when it was taken, 1 when withdrawn
//   hold <base> <timeout ms> <text>   makes the 4-slot table itself, then sends
//   receive <base> <wait ms>          prints the first message taken within the wait; exit 0,
//                                     or 1 when none came
// Exit 2: the table could not be made or opened.

#include "common/threads/file_mapping.h"
#include "common/threads/timer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

QivWideString Wide(const char* s) {
    std::string text(s);
    return QivWideString(std::u16string_view(std::u16string(text.begin(), text.end())));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    const std::string mode = argv[1];
    QivFileMemStream stream;
    if (mode == "send" || mode == "hold") {
        if (argc < 5)
            return 2;
        int failed = mode == "hold" ? stream.Create(Wide(argv[2]), 4) : stream.Open(Wide(argv[2]));
        if (failed)
            return 2;
        const char* text = argv[4];
        return stream.Send(text, int(std::strlen(text)), std::atoi(argv[3])) ? 0 : 1;
    }
    if (mode == "receive") {
        if (stream.Open(Wide(argv[2])))
            return 2;
        QivMem message;
        for (int waited = 0; waited <= std::atoi(argv[3]); waited += 5) {
            if (stream.Receive(&message)) {
                std::fwrite(message.Data(), 1, size_t(message.Size()), stdout);
                return 0;
            }
            WaitTimerEvent(5);
        }
        return 1;
    }
    return 2;
}
