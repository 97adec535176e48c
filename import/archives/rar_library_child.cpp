/*
 * Talks to the helper process over a Unix socket pair, one command and one answer at a time. Open
 * starts the helper and sends the volume paths; the header and data calls then go through
 * Exchange, which sends the command and serves volume requests until the answer comes. Waits on
 * the socket share the one deadline set in Open. A transport or protocol failure ends in Fail,
 * which stops the helper, so later calls fail at once until Open runs again.
 */
#include "import/archives/rar_library_child.h"

#include <archive.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "common/files/file_system.h"
#include "import/archives/rar_library_protocol.h"
#include "platform/child_process.h"
#include "platform/native_path.h"

using namespace rarlibrary;

namespace {

// Made on first use: a static initializer of another file may choose the program.
struct ChosenProgram {
    std::mutex mutex;
    // Empty means no program was chosen, so setting an empty path brings back the default.
    std::string path;
};

ChosenProgram& Chosen() {
    static ChosenProgram chosen;
    return chosen;
}

}  // namespace

std::string RarLibraryChild::DefaultProgram() {
    {
        const std::lock_guard<std::mutex> lock(Chosen().mutex);
        if (!Chosen().path.empty())
            return Chosen().path;
    }
    const std::string program = platform::ToNativePath(GetProgramPathWide());
    // "/opt/x/app" gives "/opt/x/" plus the helper's name; without a slash, npos + 1 wraps to 0
    // and the bare name remains.
    return program.substr(0, program.rfind('/') + 1) + "lumivexaranthos-rar";
}

// Reaches only objects constructed later: each one copies the path into its program member when it
// is made.
void RarLibraryChild::SetDefaultProgram(const std::string& path) {
    const std::lock_guard<std::mutex> lock(Chosen().mutex);
    Chosen().path = path;
}

RarLibraryChild::~RarLibraryChild() {
    Stop();
}

void RarLibraryChild::Stop() {
    if (socket_ >= 0)
        close(socket_);
    // Keeps a second Stop from closing a descriptor number that may by then belong to something
    // else. A command sent after Stop fails on this value and sets died_.
    socket_ = -1;
    child_.Kill();
}

int RarLibraryChild::Fail() {
    Stop();
    died_ = true;
    // Text from an earlier answer must not pass for the reason of this failure.
    error_.clear();
    encryptedEntries_ = false;
    return ARCHIVE_FATAL;
}

int RarLibraryChild::Open(const std::vector<std::string>& volumes, int64_t bytes, VolumeFn askVolume) {
    Stop();
    died_ = false;
    askVolume_ = std::move(askVolume);
    // Started MiB count, at least 1: with the default limits 0 bytes give 60 + 20 = 80 s, and 2.5
    // MiB count as 3 and give 120 s. The cap below keeps the product far from overflow.
    const int64_t mib = std::max<int64_t>(bytes, 0) / (int64_t(1) << 20) + 1;
    deadline_ = std::chrono::steady_clock::now() + base + perMiB * std::min<int64_t>(mib, 1 << 20);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return Fail();
    platform::ChildOptions options;
    options.channel = pair[1];
    const bool started = child_.Start({program, std::to_string(addressSpace)}, options);
    // With this copy left open, the helper's exit would not show as end of stream, and a read
    // would wait until the deadline.
    close(pair[1]);
    socket_ = pair[0];
    if (!started)
        return Fail();
    // Each path ends with a NUL, the last one too, as a path cannot contain that byte.
    std::string paths;
    for (const std::string& v : volumes)
        paths += v + '\0';
    std::string body;
    return TakeResult(Exchange(kOpen, paths, body), body);
}

int RarLibraryChild::NextHeader(RarLibraryEntry& entry) {
    std::string body;
    const uint8_t type = Exchange(kNextHeader, {}, body);
    if (type != kEntry)
        return TakeResult(type, body);
    int64_t regular = 0, sizeSet = 0, size = 0, encrypted = 0;
    size_t at = 0;
    // The four numbers stand in this fixed order and the rest of the body is the name; entry stays
    // untouched unless all of them parse.
    if (!TakeNumber(body, at, regular) || !TakeNumber(body, at, sizeSet) || !TakeNumber(body, at, size) ||
        !TakeNumber(body, at, encrypted) || size < 0)
        return Fail();
    entry.regular = regular != 0;
    entry.sizeSet = sizeSet != 0;
    entry.size = size;
    entry.encrypted = encrypted != 0;
    entry.name = body.substr(at);
    return ARCHIVE_OK;
}

int RarLibraryChild::SkipData() {
    std::string body;
    return TakeResult(Exchange(kSkipData, {}, body), body);
}

int64_t RarLibraryChild::ReadData(std::string& data) {
    const uint8_t type = Exchange(kReadData, {}, data);
    // An empty piece is the member's end and returns 0.
    if (type == kData)
        return data.size() <= kDataPiece ? int64_t(data.size()) : Fail();
    const int code = TakeResult(type, data);
    data.clear();
    // A result in place of data is a failure.
    return code < 0 ? code : Fail();
}

int RarLibraryChild::TakeResult(uint8_t type, const std::string& body) {
    if (type != kResult)
        return Fail();
    int64_t code = 0, encrypted = 0;
    size_t at = 0;
    // Codes outside libarchive's range, -30 (fatal) to 1 (end of archive), count as a broken
    // protocol.
    if (!TakeNumber(body, at, code) || !TakeNumber(body, at, encrypted) || code > ARCHIVE_EOF || code < ARCHIVE_FATAL)
        return Fail();
    encryptedEntries_ = encrypted != 0;
    error_ = body.substr(at);
    return int(code);
}

uint8_t RarLibraryChild::Exchange(uint8_t command, const std::string& payload, std::string& body) {
    if (socket_ < 0 || !SendMessage(command, payload))
        return Fail(), 0;
    for (;;) {
        uint8_t type = 0;
        if (!ReceiveMessage(type, body))
            return Fail(), 0;
        if (type != kVolumeMissing)
            return type;
        // The user's time at the volume box does not count against the helper.
        const auto asked = std::chrono::steady_clock::now();
        const std::string answer = askVolume_ ? askVolume_(body) : std::string();
        deadline_ += std::chrono::steady_clock::now() - asked;
        if (!SendMessage(kVolumeAnswer, answer))
            return Fail(), 0;
    }
}

// Waits until the socket is ready for events or the archive's time is up.
bool RarLibraryChild::WaitFor(short events) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{socket_, events, 0};
        // Slices of at most a second keep the value within int; a timeout or a signal just loops
        // to the deadline check. A hangup also counts as ready, and the send or recv that follows
        // reports it.
        const int ready = poll(&p, 1, int(std::min<int64_t>(left, 1000)));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0)
            return true;
    }
}

bool RarLibraryChild::SendMessage(uint8_t type, const std::string& payload) {
    if (payload.size() > kMaxBody)
        return false;
    const std::string message = Frame(Message(type), payload);
    size_t done = 0;
    while (done < message.size()) {
        if (!WaitFor(POLLOUT))
            return false;
        // A helper gone closes the socket: no SIGPIPE for this process.
        const ssize_t n = send(socket_, message.data() + done, message.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool RarLibraryChild::ReceiveMessage(uint8_t& type, std::string& body) {
    char header[kHeaderBytes];
    size_t have = 0;
    auto readInto = [&](char* into, size_t size) {
        for (have = 0; have < size;) {
            if (!WaitFor(POLLIN))
                return false;
            const ssize_t n = recv(socket_, into + have, size - have, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return false;
            have += size_t(n);
        }
        return true;
    };
    if (!readInto(header, sizeof header))
        return false;
    type = uint8_t(header[0]);
    const uint32_t length = BodyLength(header);
    // Only what the protocol has: anything else is a helper gone wrong.
    if (length > kMaxBody || (type != kResult && type != kEntry && type != kData && type != kVolumeMissing))
        return false;
    // Allocated only after the length check, and replaced even at length 0, so a reused buffer
    // keeps no old bytes.
    body.assign(length, '\0');
    return length == 0 || readInto(body.data(), length);
}
