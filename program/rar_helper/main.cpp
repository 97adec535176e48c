// The RAR library helper: reads one RAR archive through libarchive for the import, in a process
// of its own under an address-space limit, so that a hostile archive that makes the library
// allocate without end or loop ends only this process. It answers the commands of
// import/archives/rar_library_protocol.h on its standard input and output.
//
// Usage: lumivexaranthos-rar <address-space limit in bytes>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "import/archives/rar_library_protocol.h"
#include "platform/descriptor_io.h"

using namespace rarlibrary;

namespace {

constexpr int kIn = 0;
constexpr int kOut = 1;
constexpr size_t kVolumeBuffer = 65536;

// The reader went away or broke the protocol: nothing more to do.
[[noreturn]] void Quit() {
    _exit(0);
}

void Send(Message type, const std::string& body) {
    const std::string frame = Frame(type, body);
    if (platform::WriteAll(kOut, frame.data(), frame.size()) != ssize_t(frame.size()))
        Quit();
}

Message Receive(std::string& body) {
    char header[kHeaderBytes];
    if (platform::ReadAll(kIn, header, sizeof header) != ssize_t(sizeof header))
        Quit();
    const uint32_t length = BodyLength(header);
    if (length > kMaxBody)
        Quit();
    body.assign(length, '\0');
    if (length && platform::ReadAll(kIn, body.data(), length) != ssize_t(length))
        Quit();
    return Message(uint8_t(header[0]));
}

struct Volume {
    std::string path;
    int fd = -1;
    bool givenUp = false;
    std::vector<uint8_t> buffer;
};

// Opens the volume; while it is missing the reader is asked for another path.
bool OpenVolume(Volume& v) {
    if (v.givenUp)
        return false;
    for (;;) {
        v.fd = open(v.path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st{};
        if (v.fd >= 0 && fstat(v.fd, &st) == 0 && !S_ISDIR(st.st_mode))
            return true;
        if (v.fd >= 0)
            close(v.fd);
        v.fd = -1;
        Send(kVolumeMissing, v.path);
        std::string answer;
        if (Receive(answer) != kVolumeAnswer)
            Quit();
        if (answer.empty()) {
            v.givenUp = true;
            return false;
        }
        v.path = answer;
    }
}

Volume& VolumeOf(void* data) {
    return *static_cast<Volume*>(data);
}

la_ssize_t ReadVolume(struct archive*, void* data, const void** buffer) {
    Volume& v = VolumeOf(data);
    if (v.fd < 0 && !OpenVolume(v))
        return ARCHIVE_FATAL;
    const ssize_t n = read(v.fd, v.buffer.data(), v.buffer.size());
    *buffer = v.buffer.data();
    return n < 0 ? ARCHIVE_FATAL : n;
}

la_int64_t SeekVolume(struct archive*, void* data, la_int64_t offset, int whence) {
    Volume& v = VolumeOf(data);
    if (v.fd < 0 && !OpenVolume(v))
        return ARCHIVE_FATAL;
    const off_t at = lseek(v.fd, offset, whence);
    return at < 0 ? ARCHIVE_FATAL : at;
}

la_int64_t SkipVolume(struct archive*, void* data, la_int64_t request) {
    Volume& v = VolumeOf(data);
    if (v.fd < 0 && !OpenVolume(v))
        return ARCHIVE_FATAL;
    const off_t here = lseek(v.fd, 0, SEEK_CUR);
    const off_t end = lseek(v.fd, 0, SEEK_END);
    if (here < 0 || end < 0)
        return 0;
    const off_t to = std::min<off_t>(end, here + request);
    lseek(v.fd, to, SEEK_SET);
    return to - here;
}

int CloseVolume(struct archive*, void* data) {
    Volume& v = VolumeOf(data);
    if (v.fd >= 0)
        close(v.fd);
    v.fd = -1;
    return ARCHIVE_OK;
}

// The next volume is opened by its first read.
int SwitchVolume(struct archive* a, void* from, void*) {
    if (from)
        CloseVolume(a, from);
    return ARCHIVE_OK;
}

int OpenNothing(struct archive*, void*) {
    return ARCHIVE_OK;
}

void SendResult(struct archive* a, int64_t code) {
    std::string body;
    PutNumber(body, code);
    PutNumber(body, archive_read_has_encrypted_entries(a) > 0 ? 1 : 0);
    const char* error = archive_error_string(a);
    if (code != ARCHIVE_OK && code != ARCHIVE_EOF && error)
        body += error;
    Send(kResult, body);
}

int OpenArchive(struct archive* a, const std::string& paths, std::vector<std::unique_ptr<Volume>>& volumes) {
    for (size_t from = 0; from < paths.size();) {
        const size_t end = paths.find('\0', from);
        if (end == std::string::npos)
            Quit();
        auto volume = std::make_unique<Volume>();
        volume->path = paths.substr(from, end - from);
        volume->buffer.resize(kVolumeBuffer);
        volumes.push_back(std::move(volume));
        from = end + 1;
    }
    if (volumes.empty())
        Quit();
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_set_options(a, "rar:hdrcharset=CP866");
    archive_read_set_open_callback(a, OpenNothing);
    archive_read_set_read_callback(a, ReadVolume);
    archive_read_set_seek_callback(a, SeekVolume);
    archive_read_set_skip_callback(a, SkipVolume);
    archive_read_set_close_callback(a, CloseVolume);
    archive_read_set_switch_callback(a, SwitchVolume);
    archive_read_set_callback_data(a, volumes[0].get());
    for (size_t i = 1; i < volumes.size(); ++i)
        archive_read_append_callback_data(a, volumes[i].get());
    return archive_read_open1(a);
}

void NextHeader(struct archive* a) {
    struct archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF || r < ARCHIVE_WARN) {
        SendResult(a, r);
        return;
    }
    // Hard links name another member's data: like symbolic links, they are not files.
    const bool regular = archive_entry_filetype(entry) == AE_IFREG && !archive_entry_hardlink(entry);
    std::string body;
    PutNumber(body, regular ? 1 : 0);
    PutNumber(body, archive_entry_size_is_set(entry) ? 1 : 0);
    PutNumber(body, archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0);
    PutNumber(body, archive_entry_is_data_encrypted(entry) ? 1 : 0);
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* name = utf8 ? utf8 : archive_entry_pathname(entry);
    if (name)
        body += name;
    Send(kEntry, body);
}

void ReadData(struct archive* a, std::vector<char>& buffer) {
    const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
    if (n < 0)
        SendResult(a, n);
    else
        Send(kData, std::string(buffer.data(), size_t(n)));
}

void Limit(int resource, rlim_t value) {
    const rlimit limit{value, value};
    setrlimit(resource, &limit);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    char* end = nullptr;
    const unsigned long long addressSpace = strtoull(argv[1], &end, 10);
    if (!end || *end || addressSpace == 0)
        return 2;
    Limit(RLIMIT_AS, rlim_t(addressSpace));
    Limit(RLIMIT_CORE, 0);
    // It writes no file: its output is the socket.
    Limit(RLIMIT_FSIZE, 0);
    // libarchive converts names to the locale's character set: UTF-8 for the reader.
    setlocale(LC_ALL, "C.UTF-8");

    struct archive* a = archive_read_new();
    if (!a)
        return 1;
    std::vector<std::unique_ptr<Volume>> volumes;
    std::vector<char> buffer(kDataPiece);
    std::string body;
    if (Receive(body) != kOpen)
        return 2;
    SendResult(a, OpenArchive(a, body, volumes));
    for (;;) {
        switch (Receive(body)) {
        case kNextHeader:
            NextHeader(a);
            break;
        case kSkipData:
            SendResult(a, archive_read_data_skip(a));
            break;
        case kReadData:
            ReadData(a, buffer);
            break;
        default:
            Quit();
        }
    }
}
