#include "import/formats/qiv_rar.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>

#include "common/files/path_names.h"
#include "platform/files.h"
#include "platform/native_path.h"

namespace {

constexpr int kVolumeBuffer = 65536;

// libarchive converts names to the thread's locale: UTF-8 while it works for us, whatever the
// program's locale is.
class Utf8LocaleScope {
public:
    Utf8LocaleScope() : utf8_(newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(0))) {
        if (utf8_ != locale_t(0))
            previous_ = uselocale(utf8_);
    }
    ~Utf8LocaleScope() {
        if (utf8_ == locale_t(0))
            return;
        uselocale(previous_);
        freelocale(utf8_);
    }
    Utf8LocaleScope(const Utf8LocaleScope&) = delete;
    Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

private:
    locale_t utf8_;
    locale_t previous_ = locale_t(0);
};

// Names keep every character (surrogate pairs included).
QivWideString FromUtf8(const char* text) {
    return text ? QivWideString::FromWideString(platform::FromNativePath(text)) : QivWideString();
}

QivRar::Volume& VolumeOf(void* data) {
    return *static_cast<QivRar::Volume*>(data);
}

la_ssize_t ReadVolume(struct archive*, void* data, const void** buffer) {
    QivRar::Volume& v = VolumeOf(data);
    if (v.fd < 0 && !v.owner->OpenVolume(v))
        return ARCHIVE_FATAL;
    const ssize_t n = read(v.fd, v.buffer.data(), v.buffer.size());
    *buffer = v.buffer.data();
    return n < 0 ? ARCHIVE_FATAL : n;
}

la_int64_t SeekVolume(struct archive*, void* data, la_int64_t offset, int whence) {
    QivRar::Volume& v = VolumeOf(data);
    if (v.fd < 0 && !v.owner->OpenVolume(v))
        return ARCHIVE_FATAL;
    const off_t at = lseek(v.fd, offset, whence);
    return at < 0 ? ARCHIVE_FATAL : at;
}

la_int64_t SkipVolume(struct archive*, void* data, la_int64_t request) {
    QivRar::Volume& v = VolumeOf(data);
    if (v.fd < 0 && !v.owner->OpenVolume(v))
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
    QivRar::Volume& v = VolumeOf(data);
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

// The text of a failed read, in the words the import shows.
const char16_t* FailureText(struct archive* a) {
    const char* message = archive_error_string(a);
    const std::string m = message ? message : "";
    if (m.find("CRC") != std::string::npos || m.find("checksum") != std::string::npos)
        return u"File CRC error";
    if (m.find("ncrypt") != std::string::npos || m.find("assphrase") != std::string::npos)
        return u"Encrypted file: it cannot be read";
    if (m.find("runcat") != std::string::npos || m.find("remature") != std::string::npos)
        return u"Read error";
    return u"Unknown Error";
}

}  // namespace

QivRar::QivRar() = default;

QivRar::~QivRar() {
    Close();
}

std::vector<std::string> QivRar::FindVolumes(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path p(path);
    const std::string name = p.filename().string();
    const fs::path folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    std::smatch m;
    // "name.partN.rar": every number of the same width; "name.rar": "name.r00" on.
    static const std::regex newStyle(R"(^(.*\.part)(\d+)(\.rar)$)", std::regex::icase);
    static const std::regex oldStyle(R"(^(.*)\.rar$)", std::regex::icase);
    std::string prefix, suffix;
    int width = 0;
    int first = 0;
    if (std::regex_match(name, m, newStyle)) {
        prefix = m[1];
        suffix = m[3];
        width = int(m[2].length());
        first = std::stoi(m[2]);
    } else if (std::regex_match(name, m, oldStyle)) {
        prefix = std::string(m[1]) + ".r";
        width = 2;
        first = -1;  // the ".rar" itself
    } else {
        return {path};
    }
    auto volumeName = [&](int k) {
        if (k < 0)
            return name;
        std::string digits = std::to_string(k);
        if (int(digits.size()) < width)
            digits.insert(0, size_t(width) - digits.size(), '0');
        return prefix + digits + suffix;
    };
    // The numbers present beside the first, from one listing of the folder (extensions and
    // names compared without regard to case).
    auto lower = [](std::string text) {
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string lowPrefix = lower(prefix);
    const std::string lowSuffix = lower(suffix);
    std::map<int, std::string> present;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string other = e.path().filename().string();
        const std::string low = lower(other);
        if (low.size() != prefix.size() + size_t(width) + suffix.size() || low.compare(0, prefix.size(), lowPrefix) != 0 ||
            low.compare(low.size() - suffix.size(), suffix.size(), lowSuffix) != 0)
            continue;
        const std::string digits = low.substr(prefix.size(), size_t(width));
        if (digits.find_first_not_of("0123456789") == std::string::npos && std::stoi(digits) > first)
            present[std::stoi(digits)] = other;
    }
    const int last = present.empty() ? first : std::min(present.rbegin()->first, first + 999);
    std::vector<std::string> volumes = {path};
    for (int k = first + 1; k <= last; ++k)
        volumes.push_back((folder / (present.count(k) ? present[k] : volumeName(k))).string());
    return volumes;
}

bool QivRar::OpenVolume(Volume& v) {
    if (v.givenUp)
        return false;
    for (;;) {
        v.fd = platform::OpenFileExisting(v.path, false);
        if (v.fd >= 0)
            return true;
        QivWideString answer;
        if (!OnNextVolume || !OnNextVolume(OnNextVolumeUser, QivWideString::FromWideString(platform::FromNativePath(v.path)), answer) ||
            answer.IsEmpty()) {
            v.givenUp = true;
            volumeFailed_ = true;
            return false;
        }
        v.path = platform::ToNativePath(answer.View());
    }
}

bool QivRar::Open(const QivWideString& folder, const QivWideString& archivePath, bool unicode) {
    Close();
    unicode_ = unicode;
    const std::string path = platform::ToNativePath(archivePath.View());
    if (!platform::EntryExists(path))
        return false;
    Utf8LocaleScope utf8;
    archive_ = archive_read_new();
    if (!archive_)
        return false;
    archive_read_support_format_rar(archive_);
    archive_read_support_format_rar5(archive_);
    archive_read_set_options(archive_, "rar:hdrcharset=CP866");
    for (const std::string& v : FindVolumes(path)) {
        auto volume = std::make_unique<Volume>();
        volume->owner = this;
        volume->path = v;
        volume->buffer.resize(kVolumeBuffer);
        volumes_.push_back(std::move(volume));
    }
    archive_read_set_open_callback(archive_, OpenNothing);
    archive_read_set_read_callback(archive_, ReadVolume);
    archive_read_set_seek_callback(archive_, SeekVolume);
    archive_read_set_skip_callback(archive_, SkipVolume);
    archive_read_set_close_callback(archive_, CloseVolume);
    archive_read_set_switch_callback(archive_, SwitchVolume);
    archive_read_set_callback_data(archive_, volumes_[0].get());
    for (size_t i = 1; i < volumes_.size(); ++i)
        archive_read_append_callback_data(archive_, volumes_[i].get());
    if (archive_read_open1(archive_) != ARCHIVE_OK) {
        Close();
        return false;
    }
    folder_ = AddTrailingBackslash(folder);
    headersRead_ = 0;
    archiveName_ = ExtractName(archivePath);
    state_ = kNoHeader;
    return true;
}

// The next regular file; folders, links and other entries are passed over. An archive whose
// headers cannot be read (encrypted ones among them) is reported once.
bool QivRar::ReadHeader() {
    for (;;) {
        const int r = archive_read_next_header(archive_, &entry_);
        if (r == ARCHIVE_EOF)
            return false;
        if (r < ARCHIVE_WARN) {
            const bool encrypted = archive_read_has_encrypted_entries(archive_) > 0;
            Report(archiveName_, encrypted ? u"Encrypted archive headers: the archive cannot be read"
                                 : headersRead_ ? u"Read error" : u"Unknown archive format");
            return false;
        }
        ++headersRead_;
        // Hard links name another member's data: like symbolic links, they are not files.
        if (archive_entry_filetype(entry_) != AE_IFREG || archive_entry_hardlink(entry_)) {
            archive_read_data_skip(archive_);
            continue;
        }
        const char* utf8 = archive_entry_pathname_utf8(entry_);
        name_ = FromUtf8(utf8 ? utf8 : archive_entry_pathname(entry_));
        size_ = archive_entry_size_is_set(entry_) ? archive_entry_size(entry_) : 0;
        encrypted_ = archive_entry_is_data_encrypted(entry_) != 0;
        return true;
    }
}

bool QivRar::EnsureHeader() {
    if (state_ == kClosed)
        return false;
    if (state_ == kNoHeader) {
        Utf8LocaleScope utf8;
        if (!ReadHeader()) {
            Close();
            return false;
        }
        state_ = kHeaderPending;
    }
    return true;
}

QivWideString QivRar::NextEntry(int64_t& size) {
    if (!EnsureHeader())
        return QivWideString();
    size = size_;
    return name_;
}

void QivRar::SkipEntry() {
    if (!EnsureHeader())
        return;
    archive_read_data_skip(archive_);
    state_ = kNoHeader;
}

void QivRar::Report(const QivWideString& member, const char16_t* text) {
    if (OnError)
        OnError(OnErrorUser, member, QivWideString::FromWChars(text));
}

void QivRar::Fail(ArchiveMemberFault fault, const char16_t* text, const QivWideString& part) {
    fault_ = fault;
    if (text)
        Report(part.IsEmpty() ? name_ : part, text);
    archive_read_data_skip(archive_);
    state_ = kNoHeader;
}

QivWideString QivRar::ExtractToFolder() {
    fault_ = ArchiveMemberFault::kNone;
    if (!EnsureHeader())
        return QivWideString();
    const QivWideString part = ArchiveMemberFileName(name_);
    if (part.IsEmpty()) {
        Fail(ArchiveMemberFault::kBadName, nullptr, part);
        return QivWideString();
    }
    if (encrypted_) {
        Fail(ArchiveMemberFault::kEncrypted, u"Encrypted file: it cannot be read", part);
        return QivWideString();
    }
    if (size_ > kMaxArchiveMemberSize) {
        Fail(ArchiveMemberFault::kCapped, nullptr, part);
        return QivWideString();
    }
    const QivWideString path(folder_.ToWideString() + part.ToWideString());
    ArchiveMemberOutput output;
    const ArchiveMemberFault created = output.Create(path);
    if (created != ArchiveMemberFault::kNone) {
        Fail(created, u"File create error", part);
        return QivWideString();
    }
    Utf8LocaleScope utf8;
    std::vector<uint8_t> buffer(kVolumeBuffer);
    volumeFailed_ = false;
    for (;;) {
        const la_ssize_t n = archive_read_data(archive_, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0 || output.Written() + n > size_) {
            const char16_t* text = volumeFailed_ ? u"Volume open error" : n < 0 ? FailureText(archive_) : u"Write error";
            output.Discard();
            Fail(ArchiveMemberFault::kDamaged, text, part);
            return QivWideString();
        }
        try {
            output.Write(buffer.data(), int(n));
        } catch (...) {
            // A member that cannot be written is its own fault: the walk goes on at the next.
            output.Discard();
            archive_read_data_skip(archive_);
            state_ = kNoHeader;
            throw;
        }
    }
    state_ = kNoHeader;
    if (output.Written() != size_) {
        output.Discard();
        fault_ = ArchiveMemberFault::kDamaged;
        Report(part, u"Write error");
        return QivWideString();
    }
    output.Keep();
    return path;
}

void QivRar::Close() {
    if (archive_) {
        archive_read_free(archive_);
        archive_ = nullptr;
    }
    entry_ = nullptr;
    volumes_.clear();
    state_ = kClosed;
}
