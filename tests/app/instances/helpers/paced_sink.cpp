// The sound card of the tests that read aloud: ALSA's file device pipes the samples to this
// program (.asoundrc: file "|qiv_paced_sink <file> <bytes per second>"), which takes them no
// faster than a card plays them and appends them to <file>. Speech so keeps the pace it has for a
// listener (the pipe lets it run up to 64 KiB ahead); without it the book is spoken through as
// fast as the words can be made.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    const long rate = argc == 3 ? std::atol(argv[2]) : 0;
    if (rate <= 0) {
        std::fprintf(stderr, "usage: qiv_paced_sink <file> <bytes per second>\n");
        return 2;
    }
    const int out = open(argv[1], O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out < 0) {
        std::perror(argv[1]);
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    // A card that got no sound for this long has run dry and plays what comes next from then on;
    // a shorter gap is this program waking late, made up by taking the next sound sooner.
    constexpr auto kDry = std::chrono::milliseconds(500);
    std::vector<char> chunk(size_t(std::max(rate / 20, 1L)));
    Clock::time_point playedUntil = Clock::now();
    for (;;) {
        const ssize_t n = read(0, chunk.data(), chunk.size());
        if (n <= 0)
            break;
        if (write(out, chunk.data(), size_t(n)) != n) {
            std::perror(argv[1]);
            return 1;
        }
        const Clock::time_point now = Clock::now();
        if (now - playedUntil > kDry)
            playedUntil = now;
        playedUntil += std::chrono::microseconds(n * 1000000 / rate);
        std::this_thread::sleep_until(playedUntil);
    }
    close(out);
    return 0;
}
