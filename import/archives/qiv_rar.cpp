#include "import/archives/qiv_rar.h"

#include <archive.h>
#include <unistd.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "common/files/path_names.h"
#include "platform/child_process.h"
#include "platform/files.h"
#include "platform/native_path.h"

namespace {

// Names keep every character (surrogate pairs included).
QivWideString FromUtf8(const char* text) {
    return text ? QivWideString::FromWideString(platform::FromNativePath(text)) : QivWideString();
}

// The text of a failed read, in the words the import shows.
const char16_t* FailureText(const std::string& m) {
    if (m.find("CRC") != std::string::npos || m.find("checksum") != std::string::npos)
        return u"File CRC error";
    if (m.find("ncrypt") != std::string::npos || m.find("assphrase") != std::string::npos)
        return u"Encrypted file: it cannot be read";
    if (m.find("runcat") != std::string::npos || m.find("remature") != std::string::npos)
        return u"Read error";
    return u"Unknown Error";
}

// True when the file starts as a RAR archive does (RAR 1.5 to 4.x and RAR 5 alike).
bool HasRarSignature(const std::string& path) {
    const int fd = platform::OpenFileExisting(path, false);
    if (fd < 0)
        return false;
    char head[6] = {};
    const ssize_t n = read(fd, head, sizeof head);
    close(fd);
    return n == ssize_t(sizeof head) && std::string_view(head, sizeof head) == std::string_view("Rar!\x1a\x07", 6);
}

// libarchive's words for an archive whose headers it cannot read for their encryption.
bool HeadersEncrypted(const RarLibraryChild& library) {
    return library.EncryptedEntries() || library.Error().find("ncrypt") != std::string::npos;
}

// One batch run of unar unpacks at most this many members, of at most this many bytes in all.
constexpr size_t kBatchMembers = 4096;
constexpr int64_t kBatchBytes = int64_t(1) << 30;

std::string Utf8Name(const QivWideString& name) {
    std::string text = platform::ToNativePath(name.View());
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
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

std::string QivRar::AskVolume(const std::string& path) {
    QivWideString answer;
    if (!OnNextVolume || !OnNextVolume(OnNextVolumeUser, QivWideString::FromWideString(platform::FromNativePath(path)), answer) ||
        answer.IsEmpty()) {
        volumeFailed_ = true;
        return {};
    }
    return platform::ToNativePath(answer.View());
}

void QivRar::LibraryDied() {
    FreeLibarchive();
    Report(archiveName_, headersRead_ ? u"Read error" : u"Unknown archive format");
    Close();
}

bool QivRar::Open(const QivWideString& folder, const QivWideString& archivePath, bool unicode) {
    Close();
    unicode_ = unicode;
    const std::string path = platform::ToNativePath(archivePath.View());
    if (!platform::EntryExists(path))
        return false;
    std::error_code ec;
    archivePath_ = std::filesystem::absolute(path, ec).string();
    if (ec)
        archivePath_ = path;
    // A password for encrypted headers holds for the passes over the same archive.
    if (headerPasswordOf_ != archivePath_) {
        headerPassword_.clear();
        headerPasswordOf_ = archivePath_;
    }
    secondListed_ = false;
    secondListFailed_ = false;
    secondList_.clear();
    batchTried_.clear();
    bySecond_ = false;
    secondAt_ = 0;
    secondMissing_ = false;
    secondNeedsPassword_ = false;
    secondTooMany_ = false;
    fileOrdinal_ = -1;
    nameless_.Clear();
    namelessAt_.clear();
    entriesWalked_ = 0;
    folder_ = AddTrailingBackslash(folder);
    headersRead_ = 0;
    archiveName_ = ExtractName(archivePath);
    const std::vector<std::string> volumes = FindVolumes(path);
    int64_t volumeBytes = 0;
    for (const std::string& v : volumes) {
        const auto b = std::filesystem::file_size(v, ec);
        volumeBytes += ec ? 0 : int64_t(b);
    }
    // The second reader's runs over this opening share one time limit from the volumes' bytes.
    second_.StartArchive(volumeBytes);
    if (library_.Open(volumes, volumeBytes, [this](const std::string& v) { return AskVolume(v); }) != ARCHIVE_OK) {
        const bool encrypted = HeadersEncrypted(library_);
        const bool died = library_.Died();
        FreeLibarchive();
        // A library that died opening the archive: the import says the archive cannot be read.
        if (died) {
            Close();
            return false;
        }
        // A RAR archive that libarchive cannot open (its headers encrypted, among others) may
        // still be one that lsar lists.
        if (HasRarSignature(path) && ContinueBySecond()) {
            state_ = kNoHeader;
            return true;
        }
        if (encrypted || secondNeedsPassword_)
            Report(archiveName_, u"Encrypted archive headers: the archive cannot be read");
        Close();
        return false;
    }
    state_ = kNoHeader;
    return true;
}

// The next regular file; folders, links and other entries are passed over, and so is a file
// without a name (noted). An archive whose headers cannot be read (encrypted ones among them) is
// reported once.
bool QivRar::ReadHeader() {
    if (bySecond_) {
        while (secondAt_ < secondList_.size()) {
            if (!GoOnWalking())
                return false;
            const RarListedMember& member = secondList_[secondAt_++];
            name_ = FromUtf8(member.name.c_str());
            if (name_.IsEmpty()) {
                NoteNameless(secondAt_ - 1);
                continue;
            }
            size_ = member.size;
            encrypted_ = member.encrypted;
            return true;
        }
        return false;
    }
    for (;;) {
        if (!GoOnWalking())
            return false;
        RarLibraryEntry entry;
        const int r = library_.NextHeader(entry);
        if (library_.Died()) {
            LibraryDied();
            return false;
        }
        if (r == ARCHIVE_EOF)
            return false;
        if (r < ARCHIVE_WARN) {
            const bool encrypted = HeadersEncrypted(library_);
            FreeLibarchive();
            if (ContinueBySecond())
                return ReadHeader();
            // An archive of too many members has been said to be unreadable already.
            if (!secondTooMany_)
                Report(archiveName_, encrypted || secondNeedsPassword_ ? u"Encrypted archive headers: the archive cannot be read"
                                 : headersRead_ ? u"Read error" : u"Unknown archive format");
            return false;
        }
        ++headersRead_;
        // Hard links name another member's data: like symbolic links, they are not files.
        if (!entry.regular) {
            if (!SkipLibraryData())
                return false;
            continue;
        }
        ++fileOrdinal_;
        name_ = FromUtf8(entry.name.c_str());
        if (name_.IsEmpty()) {
            NoteNameless(size_t(fileOrdinal_));
            if (!SkipLibraryData())
                return false;
            continue;
        }
        size_ = entry.sizeSet ? entry.size : 0;
        encrypted_ = entry.encrypted;
        return true;
    }
}

// A walk stopped here ends: the reader closes itself.
bool QivRar::GoOnWalking() {
    return !walkPoll_ || ++entriesWalked_ % kPollHeaders != 0 || walkPoll_(walkPollUser_);
}

bool QivRar::EnsureHeader() {
    if (state_ == kClosed)
        return false;
    if (state_ == kNoHeader) {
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
    state_ = kNoHeader;
    if (!bySecond_)
        SkipLibraryData();
}

void QivRar::NoteNameless(size_t place) {
    nameless_.AddPlace(int64_t(place) + 1);
    if (namelessAt_.size() <= place)
        namelessAt_.resize(place + 1, false);
    namelessAt_[place] = true;
}

// The caller counts the members the last walk listed; the places count the nameless ones too,
// which the next walk passes over again.
void QivRar::SetWanted(const std::vector<bool>& wanted) {
    wanted_.clear();
    for (const bool member : wanted) {
        while (wanted_.size() < namelessAt_.size() && namelessAt_[wanted_.size()])
            wanted_.push_back(false);
        wanted_.push_back(member);
    }
}

void QivRar::Report(const QivWideString& member, const char16_t* text) {
    if (OnError)
        OnError(OnErrorUser, member, QivWideString::FromWChars(text));
}

void QivRar::Fail(ArchiveMemberFault fault, const char16_t* text, const QivWideString& part) {
    fault_ = fault;
    if (text)
        Report(part.IsEmpty() ? name_ : part, text);
    state_ = kNoHeader;
    if (!bySecond_)
        SkipLibraryData();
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
    if (size_ > kMaxArchiveMemberSize) {
        Fail(ArchiveMemberFault::kCapped, nullptr, part);
        return QivWideString();
    }
    if (bySecond_) {
        state_ = kNoHeader;
        return ExtractBySecond(secondList_[secondAt_ - 1], part, encrypted_, u"Unknown Error");
    }
    if (encrypted_) {
        // libarchive cannot decrypt: the member is passed and unar asked for it.
        state_ = kNoHeader;
        if (!SkipLibraryData())
            return QivWideString();
        if (const RarListedMember* member = SecondEntryOfCurrent())
            return ExtractBySecond(*member, part, true, u"Encrypted file: it cannot be read");
        fault_ = ArchiveMemberFault::kEncrypted;
        Report(part, u"Encrypted file: it cannot be read");
        return QivWideString();
    }
    const QivWideString path(folder_.ToWideString() + part.ToWideString());
    ArchiveMemberOutput output;
    const ArchiveMemberFault created = output.Create(path);
    if (created != ArchiveMemberFault::kNone) {
        Fail(created, u"File create error", part);
        return QivWideString();
    }
    std::string buffer;
    volumeFailed_ = false;
    for (;;) {
        const int64_t n = library_.ReadData(buffer);
        if (library_.Died()) {
            output.Discard();
            fault_ = ArchiveMemberFault::kDamaged;
            LibraryDied();
            return QivWideString();
        }
        if (n == 0)
            break;
        if (n < 0 || output.Written() + n > size_) {
            const char16_t* text = volumeFailed_ ? u"Volume open error" : n < 0 ? FailureText(library_.Error()) : u"Write error";
            output.Discard();
            if (n < 0 && !volumeFailed_)
                return RetryBySecond(n == ARCHIVE_FATAL, part, text);
            Fail(ArchiveMemberFault::kDamaged, text, part);
            return QivWideString();
        }
        try {
            output.Write(reinterpret_cast<const uint8_t*>(buffer.data()), int(n));
        } catch (...) {
            // A member that cannot be written is its own fault: the walk goes on at the next.
            output.Discard();
            state_ = kNoHeader;
            SkipLibraryData();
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

void QivRar::FreeLibarchive() {
    library_.Stop();
}

bool QivRar::SkipLibraryData() {
    library_.SkipData();
    if (!library_.Died())
        return true;
    LibraryDied();
    return false;
}

void QivRar::Close() {
    FreeLibarchive();
    DropBatches();
    bySecond_ = false;
    state_ = kClosed;
}

// ---- the second reader -------------------------------------------------------------------------

std::string QivRar::AskPassword(const QivWideString& member) {
    std::string password;
    if (OnPassword)
        OnPassword(OnPasswordUser, member, archiveName_, password);
    return password;
}

bool QivRar::ListBySecond() {
    if (secondListed_ || secondListFailed_)
        return secondListed_;
    RarToolOutcome outcome = second_.List(archivePath_, headerPassword_, secondList_);
    // Encrypted headers: the password is asked for once, with the archive's name.
    if (outcome == RarToolOutcome::kNeedsPassword && headerPassword_.empty()) {
        headerPassword_ = AskPassword(archiveName_);
        if (!headerPassword_.empty())
            outcome = second_.List(archivePath_, headerPassword_, secondList_);
    }
    secondMissing_ = secondMissing_ || outcome == RarToolOutcome::kMissing;
    secondNeedsPassword_ = outcome == RarToolOutcome::kNeedsPassword;
    secondListed_ = outcome == RarToolOutcome::kDone;
    secondListFailed_ = !secondListed_;
    if (outcome == RarToolOutcome::kTooMany && !secondTooMany_)
        Report(archiveName_, u"Too many members: the archive cannot be read");
    secondTooMany_ = secondTooMany_ || outcome == RarToolOutcome::kTooMany;
    batchTried_.assign(secondList_.size(), false);
    if (!secondListed_) {
        // A wrong password is asked for again at the next opening.
        headerPassword_.clear();
        secondList_.clear();
    }
    return secondListed_;
}

bool QivRar::ContinueBySecond() {
    if (!ListBySecond())
        return false;
    const size_t next = size_t(fileOrdinal_ + 1);
    if (next >= secondList_.size())
        return false;
    bySecond_ = true;
    secondAt_ = next;
    return true;
}

// lsar lists the regular files in the order libarchive reads them; the name (or, for names in
// an 8-bit code page that the two decode differently, the size) confirms the match.
const RarListedMember* QivRar::SecondEntryOfCurrent() {
    if (!ListBySecond() || fileOrdinal_ < 0 || size_t(fileOrdinal_) >= secondList_.size())
        return nullptr;
    const RarListedMember& member = secondList_[size_t(fileOrdinal_)];
    return member.name == Utf8Name(name_) || member.size == size_ ? &member : nullptr;
}

QivWideString QivRar::RetryBySecond(bool fatal, const QivWideString& part, const char16_t* text) {
    state_ = kNoHeader;
    if (!fatal && !SkipLibraryData())
        return QivWideString();
    const RarListedMember* member = SecondEntryOfCurrent();
    QivWideString written;
    if (member) {
        written = ExtractBySecond(*member, part, member->encrypted, text);
    } else {
        fault_ = ArchiveMemberFault::kDamaged;
        Report(part, text);
    }
    // libarchive cannot go on after a fatal error: lsar's listing takes the walk on from the
    // member after this one.
    if (fatal && member) {
        FreeLibarchive();
        bySecond_ = true;
        secondAt_ = size_t(fileOrdinal_) + 1;
    }
    return written;
}

QivWideString QivRar::ExtractBySecond(const RarListedMember& member, const QivWideString& part, bool encrypted,
                                      const char16_t* failText) {
    if (platform::FindProgram("unar").empty()) {
        secondMissing_ = true;
        fault_ = encrypted ? ArchiveMemberFault::kEncrypted : ArchiveMemberFault::kDamaged;
        Report(part, failText);
        return QivWideString();
    }
    const std::string folder = platform::ToNativePath(folder_.View());
    const size_t place = size_t(&member - secondList_.data());
    std::string work;
    std::string file;
    RarToolOutcome outcome = RarToolOutcome::kFailed;
    // A member that an earlier run unpacked with others needs no password of its own.
    const auto batched = batchFiles_.find(place);
    std::string password;
    if (encrypted && batched == batchFiles_.end()) {
        password = !headerPassword_.empty() ? headerPassword_ : AskPassword(part);
        if (password.empty()) {
            fault_ = ArchiveMemberFault::kEncrypted;
            Report(part, u"Encrypted file: it cannot be read");
            return QivWideString();
        }
    }
    if (batched == batchFiles_.end() && place < batchTried_.size() && !batchTried_[place])
        ExtractBatch(place, password);
    if (const auto ready = batchFiles_.find(place); ready != batchFiles_.end()) {
        file = ready->second;
        batchFiles_.erase(ready);
        outcome = RarToolOutcome::kDone;
    } else {
        work = folder + ".unar-XXXXXX";
        if (!mkdtemp(work.data())) {
            fault_ = ArchiveMemberFault::kCannotCreate;
            Report(part, u"File create error");
            return QivWideString();
        }
        // unar writes one level down, so that even a "../" it might follow stays in our folder.
        const std::string output = work + "/o";
        outcome = mkdir(output.c_str(), 0700) == 0 ? second_.Extract(archivePath_, member, password, output, file)
                                                   : RarToolOutcome::kFailed;
    }
    QivWideString written;
    if (outcome == RarToolOutcome::kDone) {
        const std::string target = folder + platform::ToNativePath(part.View());
        if (platform::MoveNoReplace(file, target)) {
            written = QivWideString(folder_.ToWideString() + part.ToWideString());
        } else {
            fault_ = platform::EntryExists(target) ? ArchiveMemberFault::kExists : ArchiveMemberFault::kCannotCreate;
            Report(part, u"File create error");
        }
    } else {
        if (outcome == RarToolOutcome::kMissing)
            secondMissing_ = true;
        fault_ = encrypted ? ArchiveMemberFault::kEncrypted : ArchiveMemberFault::kDamaged;
        // A wrong password shows as a failed check of the decrypted data.
        Report(part, encrypted && outcome == RarToolOutcome::kFailed ? u"File CRC error" : failText);
    }
    if (!work.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(work, ignored);
    }
    return written;
}

void QivRar::ExtractBatch(size_t place, const std::string& password) {
    const RarListedMember& first = secondList_[place];
    std::vector<size_t> places;
    std::vector<RarListedMember> members;
    std::set<std::string> names;
    int64_t bytes = 0;
    for (size_t at = place; at < secondList_.size() && members.size() < kBatchMembers; ++at) {
        const RarListedMember& member = secondList_[at];
        if (at > place) {
            // Later members go to unar too when the walk goes on over lsar's listing, or, while
            // libarchive reads the walk, when they are encrypted as this one is; one password
            // serves a run.
            if (!Wanted(at) || batchTried_[at] || member.encrypted != first.encrypted || !(bySecond_ || member.encrypted))
                continue;
        }
        // Two members of one name would land on one file.
        if (member.size > kMaxArchiveMemberSize || bytes + member.size > kBatchBytes || names.count(member.name))
            continue;
        places.push_back(at);
        members.push_back(member);
        names.insert(member.name);
        bytes += member.size;
    }
    for (size_t at : places)
        batchTried_[at] = true;
    if (members.size() < 2)
        return;
    std::string work = platform::ToNativePath(folder_.View()) + ".unar-XXXXXX";
    if (!mkdtemp(work.data()))
        return;
    const std::string output = work + "/o";
    std::vector<std::string> files;
    bool any = false;
    if (mkdir(output.c_str(), 0700) == 0 &&
        second_.ExtractMany(archivePath_, members, password, output, files) == RarToolOutcome::kDone) {
        for (size_t i = 0; i < members.size(); ++i) {
            if (!files[i].empty()) {
                batchFiles_[places[i]] = files[i];
                any = true;
            }
        }
    }
    // A run that failed, or whose files are at none of their names (unar changed them), is of no
    // use: each member then has a run of its own.
    if (any) {
        batchFolders_.push_back(work);
    } else {
        std::error_code ignored;
        std::filesystem::remove_all(work, ignored);
    }
}

void QivRar::DropBatches() {
    batchFiles_.clear();
    std::error_code ignored;
    for (const std::string& work : batchFolders_)
        std::filesystem::remove_all(work, ignored);
    batchFolders_.clear();
}
