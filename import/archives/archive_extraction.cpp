// The archive branch of the import window's run: an archive's members listed, chosen in the
// member dialog, unpacked one by one into a private folder and each handed to the dispatch.

#include "import/archives/archive_import.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <new>
#include <climits>
#include <filesystem>
#include <system_error>
#include <type_traits>

#include "common/containers/passed_over_entries.h"
#include "common/files/path_names.h"
#include "common/text/wide_text.h"
#include "common/containers/zip_reader.h"
#include "import/archives/archive_dialogs.h"
#include "import/archives/archive_member.h"
#include "import/archives/archive_member_walk.h"
#include "import/archives/qiv_arj.h"
#include "import/archives/qiv_ha.h"
#include "import/archives/qiv_lzh.h"
#include "import/archives/qiv_rar.h"
#include "import/import_window.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/ui_thread.h"

namespace {

QivWideString WidePath(const std::string& native) {
    return QivWideString::FromWideString(platform::FromNativePath(native));
}

QivWideString OriginOf(const QivWideString& origin, const QivWideString& part) {
    return QivWideString::FromWideString(origin.ToWideString() + kOriginSeparator + part.ToWideString());
}

// The readers share their operations but not their argument order or their fault report.
bool OpenArchive(QivZIP& reader, const QivWideString& folder, const QivWideString& path) {
    return reader.Open(path, folder);
}

template <class Reader>
bool OpenArchive(Reader& reader, const QivWideString& folder, const QivWideString& path) {
    return reader.Open(folder, path);
}

ArchiveMemberFault WhyNoFile(QivZIP& reader, const QivWideString& name) {
    if (reader.CreateFailed())
        return ArchiveMemberFault::kCannotCreate;
    const std::u16string_view view = name.View();
    if (!view.empty() && (view.back() == u'/' || view.back() == u'\\'))
        return ArchiveMemberFault::kFolder;
    return ArchiveMemberFileName(name).IsEmpty() ? ArchiveMemberFault::kBadName : ArchiveMemberFault::kDamaged;
}

// Only the RAR reader has a second reader that may be missing.
bool SecondReaderMissing(const QivRar& reader) {
    return reader.SecondReaderMissing();
}

template <class Reader>
bool SecondReaderMissing(const Reader&) {
    return false;
}

// The size of the file at the path; -1 when there is no file to tell it.
int64_t FileSizeOf(const QivWideString& path) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(platform::ToNativePath(path.View()), error);
    return error ? -1 : int64_t(std::min<uintmax_t>(size, INT64_MAX));
}

// A member this large shows its unpacking in the file bar.
constexpr int64_t kShownMember = int64_t(16) << 20;

// A reader's progress in a member: the file bar follows it and processes pending messages, so
// that Esc or Cancel stops the member at its next piece.
bool MemberProgress(void* window, int64_t done, int64_t total) {
    auto& w = *static_cast<TAA_Import*>(window);
    if (total >= kShownMember)
        w.SetFileProgress(int32_t(w.PaintBoxProgressFile->width() * std::clamp<int64_t>(done, 0, total) / total));
    platform::ProcessPendingMessages();
    return !w.CancelRequested();
}

// Between the records of a reader's walk: pending messages processed, so that Esc or Cancel
// stops a walk through many entries.
bool WalkProgress(void* window) {
    platform::ProcessPendingMessages();
    return !static_cast<TAA_Import*>(window)->CancelRequested();
}

// Every reader polls its walk; all but the RAR reader also report their progress in a member.
template <class Reader>
void FollowProgress(Reader& reader, TAA_Import& window) {
    if constexpr (!std::is_same_v<QivRar, Reader>)
        reader.SetProgress(&MemberProgress, &window);
    reader.SetWalkPoll(&WalkProgress, &window);
}

// Only the RAR reader unpacks members ahead (those unar reads, in one run): it is told which.
void TellWanted(QivRar& reader, const QivArchive& list) {
    std::vector<bool> wanted;
    for (const QivArchiveFile* member = list.first; member; member = member->next)
        wanted.push_back(member->extract != 0);
    reader.SetWanted(std::move(wanted));
}

template <class Reader>
void TellWanted(Reader&, const QivArchive&) {}

// Only the ZIP reader tells an archive cut short from its end: true when its walk ended on a
// record it could not read, with that member's name when the name could be read.
bool EndedOnDamage(const QivZIP& reader, QivWideString& lost) {
    lost = reader.DamagedMemberName();
    return reader.EndedOnDamage();
}

template <class Reader>
bool EndedOnDamage(const Reader&, QivWideString&) {
    return false;
}

// Only the ZIP reader passes over entries whose bytes are another member's.
PassedOverEntries SharedEntries(const QivZIP& reader) {
    return reader.SharedEntries();
}

template <class Reader>
PassedOverEntries SharedEntries(const Reader&) {
    return {};
}

template <class Reader>
ArchiveMemberFault WhyNoFile(Reader& reader, const QivWideString&) {
    const ArchiveMemberFault fault = reader.LastFault();
    return fault == ArchiveMemberFault::kNone ? ArchiveMemberFault::kDamaged : fault;
}

// The key of the log line of a member that yielded no file; null for no line.
const char* MemberFaultKey(ArchiveMemberFault fault) {
    switch (fault) {
    case ArchiveMemberFault::kNone:
    case ArchiveMemberFault::kFolder:
        return nullptr;
    case ArchiveMemberFault::kCapped:
        return "ErrMember2";
    case ArchiveMemberFault::kGarbled:
        return "ErrMember3";
    case ArchiveMemberFault::kEncrypted:
        return "ErrMember4";
    case ArchiveMemberFault::kUnsupported:
        return "ErrMember5";
    case ArchiveMemberFault::kUnsupportedLevel:
        return "ErrMember6";
    case ArchiveMemberFault::kBadName:
        return "ErrMember7";
    case ArchiveMemberFault::kExists:
    case ArchiveMemberFault::kCannotCreate:
        return "ErrMember8";
    case ArchiveMemberFault::kDamaged:
        break;
    }
    return "ErrMember1";
}

// One archive operation's private folder and the folder its reader unpacks into; both go when
// the operation ends, unless a member kept for a later job still lies in the first.
class OperationFolders {
public:
    OperationFolders(ArchiveWorkFolders& folders, const std::string& temporary)
        : folders_(folders), operation_(folders.MakeOperationFolder(temporary)) {
        if (!operation_.empty() && platform::MakePrivateFolder(operation_ + "/x") == platform::NewFolder::Made)
            extraction_ = operation_ + "/x/";
    }
    ~OperationFolders() {
        if (operation_.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(operation_ + "/x", ignored);
        folders_.ReleaseOperationFolder(operation_);
    }
    OperationFolders(const OperationFolders&) = delete;
    OperationFolders& operator=(const OperationFolders&) = delete;

    bool Made() const { return !extraction_.empty(); }
    const std::string& Operation() const { return operation_; }
    QivWideString Extraction() const { return WidePath(extraction_); }

private:
    ArchiveWorkFolders& folders_;
    std::string operation_;
    std::string extraction_;
};

}  // namespace

ArchiveImport::ArchiveImport(TAA_Import& window, ImportHost& host) : window_(window), host_(host) {}

void ArchiveImport::ExtractArchiveForImport(ArchiveKind kind, const QivWideString& path,
                                         const QivWideString& memberFilter, const QivWideString& origin) {
    // The origin chain counts the levels: an archive that holds itself ends here.
    const int level = ArchiveLevelOfOrigin(origin);
    if (level > kMaxArchiveNesting) {
        window_.LogError("ErrArchive3", origin);
        return;
    }
    const std::u16string root = OriginRoot(origin);
    if (level == 1 || root != unpackedRoot_) {
        unpackedRoot_ = root;
        unpacked_ = 0;
        // A nested archive whose outermost file is gone draws on its own size.
        const int64_t outermost = level == 1 ? -1 : FileSizeOf(QivWideString::FromWideString(root));
        allowance_.Start(outermost >= 0 ? outermost : FileSizeOf(path));
    }
    switch (kind) {
    case ArchiveKind::Zip: {
        QivZIP reader;
        ImportArchiveMembers(reader, path, memberFilter, origin);
        break;
    }
    case ArchiveKind::Rar: {
        QivRar reader;
        reader.OnError = [](void* importer, const QivWideString& member, const QivWideString& text) {
            static_cast<ArchiveImport*>(importer)->RarError(member, text);
        };
        reader.OnErrorUser = this;
        reader.OnNextVolume = [](void* importer, const QivWideString& volume, QivWideString& answer) {
            answer = static_cast<ArchiveImport*>(importer)->RarNextVolume(volume);
            return !answer.IsEmpty();
        };
        reader.OnNextVolumeUser = this;
        reader.OnPassword = [](void* importer, const QivWideString& member, const QivWideString& archive,
                               std::string& text) {
            text = platform::ToNativePath(static_cast<ArchiveImport*>(importer)->RarPassword(member, archive).View());
        };
        reader.OnPasswordUser = this;
        ImportArchiveMembers(reader, path, memberFilter, origin);
        break;
    }
    case ArchiveKind::Arj: {
        QivArj reader;
        ImportArchiveMembers(reader, path, memberFilter, origin);
        break;
    }
    case ArchiveKind::Lzh: {
        QivLZH reader;
        ImportArchiveMembers(reader, path, memberFilter, origin);
        break;
    }
    case ArchiveKind::Ha: {
        Qiv_HA reader;
        ImportArchiveMembers(reader, path, memberFilter, origin);
        break;
    }
    }
}

template <class Reader>
void ArchiveImport::ImportArchiveMembers(Reader& reader, const QivWideString& path, const QivWideString& memberFilter,
                                      const QivWideString& origin) {
    QivArchive ownList;
    QivArchive& list = window_.files ? window_.files->Archive : ownList;
    list.Clear();
    OperationFolders folders(folders_, platform::ToNativePath(host_.TemporaryFolder().View()));
    if (!folders.Made()) {
        window_.LogError("ErrArchive6", origin);
        return;
    }
    // Listing pass.
    if (!OpenArchive(reader, folders.Extraction(), path)) {
        if (SecondReaderMissing(reader))
            window_.LogError("ErrArchive7", origin);
        window_.LogError("ErrArchive1", origin);
        return;
    }
    FollowProgress(reader, window_);
    ListArchiveMembers(reader, list, memberFilter);
    reader.Close();
    if (window_.CancelRequested())
        return;
    // An entry whose bytes are another member's, or that has no name (every reader passes it
    // over, named by its place), is damage; the members after it are listed. The first few are
    // a line each, the rest one line that counts them.
    const PassedOverEntries shared = SharedEntries(reader);
    const PassedOverEntries& nameless = reader.NamelessEntries();
    std::vector<QivWideString> damaged;
    for (const PassedOverEntries* entries : {&shared, &nameless})
        for (const QivWideString& name : entries->Named())
            damaged.push_back(OriginOf(origin, name));
    window_.LogFirstDamaged("ErrMember1", damaged, "ErrMember10", shared.Count() + nameless.Count(), origin);
    // A walk that ended on damage lost the member there and all after it: the member is named
    // when its name could be read, and the archive's line says that members after it may be lost,
    // since nothing tells whether any followed. (A file with no member at all, not even a named
    // lost one, is no archive to say this of.)
    if (QivWideString lost; EndedOnDamage(reader, lost)) {
        if (!lost.IsEmpty())
            window_.LogError("ErrMember9", OriginOf(origin, lost));
        if (!lost.IsEmpty() || list.count > 0)
            window_.LogError("ErrArchive8", origin);
    }
    // The listing may already have needed the second RAR reader (the members it lists).
    const bool listedWithoutSecond = SecondReaderMissing(reader);
    if (list.count == 0) {
        if (SecondReaderMissing(reader))
            window_.LogError("ErrArchive7", origin);
        window_.LogError("ErrArchive2", origin);
        return;
    }
    if (!ChooseMembers(list, !memberFilter.IsEmpty()))
        return;
    // Extraction pass.
    TellWanted(reader, list);
    if (!OpenArchive(reader, folders.Extraction(), path)) {
        window_.LogError("ErrArchive1", origin);
        return;
    }
    bool anyError = false;
    const bool anyImported = ExtractMarkedMembers(reader, list, folders.Operation(), origin, anyError);
    reader.Close();
    if (listedWithoutSecond || SecondReaderMissing(reader))
        window_.LogError("ErrArchive7", origin);
    if (!anyImported && !anyError && !window_.CancelRequested())
        window_.LogError("ErrArchive2", origin);
}

// Appends every member the reader lists, marked when no filter is given or the name matches it
// without regard to case.
template <class Reader>
void ArchiveImport::ListArchiveMembers(Reader& reader, QivArchive& list, const QivWideString& memberFilter) {
    const QivWideString filter = StrUpperCase(memberFilter);
    for (;;) {
        int64_t size = 0;
        const QivWideString name = reader.NextEntry(size);
        if (name.IsEmpty())
            break;
        auto* member = new QivArchiveFile(&list, platform::ToNativePath(name.View()), size);
        member->extract = filter.IsEmpty() || filter == StrUpperCase(name);
        reader.SkipEntry();
    }
}

bool ArchiveImport::ChooseMembers(const QivArchive& list, bool filtered) {
    // The user is asked unless told to take everything, or the filter chose.
    if (!window_.files || !window_.files->AskMembers || list.count <= 1 || filtered)
        return true;
    if (window_.files->ShowModal(&window_) != platform::ModalResult::Ok)
        return false;
    for (const QivArchiveFile* member = list.first; member; member = member->next)
        if (member->extract)
            return true;
    return false;
}

// True when at least one member was handed on.
template <class Reader>
bool ArchiveImport::ExtractMarkedMembers(Reader& reader, const QivArchive& list, const std::string& operation,
                                      const QivWideString& origin, bool& anyError) {
    bool anyImported = false;
    FollowProgress(reader, window_);
    for (QivArchiveFile* member = list.first; member; member = member->next) {
        platform::ProcessPendingMessages();
        if (host_.EscapePressed() || window_.GetModalResult() == platform::ModalResult::Cancel)
            break;
        int64_t size = 0;
        const QivWideString name = reader.NextEntry(size);
        if (name.IsEmpty())
            break;
        if (!member->extract) {
            reader.SkipEntry();
            continue;
        }
        const QivWideString memberOrigin = OriginOf(origin, name);
        if (const char* refusal = ReserveMember(size)) {
            reader.SkipEntry();
            window_.LogError(refusal, memberOrigin);
            anyError = true;
            continue;
        }
        QivWideString written;
        try {
            written = reader.ExtractToFolder();
        } catch (...) {
            // A member that could not be unpacked or written is that member's line; the reader
            // has passed it, and the archive goes on.
            unpacked_ -= std::max<int64_t>(size, 0);
            window_.SetFileProgress(-1);
            window_.LogError("ErrMember8", memberOrigin, CaughtExceptionWords());
            anyError = true;
            continue;
        }
        window_.SetFileProgress(-1);
        if (written.IsEmpty()) {
            unpacked_ -= std::max<int64_t>(size, 0);
            // Stopped by Esc or Cancel: the member left nothing, and no fault of its own.
            if (window_.CancelRequested())
                break;
            if (const char* key = MemberFaultKey(WhyNoFile(reader, name))) {
                window_.LogError(key, memberOrigin);
                anyError = true;
            }
            continue;
        }
        // A reader may write more than it listed; the allowance counts what it wrote.
        allowance_.Spend(FileSizeOf(written) - std::max<int64_t>(size, 0));
        if (DispatchMember(operation, written, origin))
            anyImported = true;
        else
            anyError = true;
    }
    return anyImported;
}

// A member that yields no file gives back its share of the cap; its allowance stays spent, as
// a member may fail its check only after it was unpacked whole.
const char* ArchiveImport::ReserveMember(int64_t size) {
    size = std::max<int64_t>(size, 0);
    if (size > unpackedCap - unpacked_)
        return "ErrArchive4";
    if (!allowance_.Take(size))
        return "ErrArchive5";
    unpacked_ += size;
    return nullptr;
}

bool ArchiveImport::DispatchMember(const std::string& operation, const QivWideString& written,
                                const QivWideString& origin) {
    const std::string file = platform::ToNativePath(written.View());
    const std::string folder = folders_.MakeMemberFolder(operation);
    const std::string target = folder + "/" + std::filesystem::path(file).filename().string();
    const QivWideString memberOrigin = OriginOf(origin, ExtractName(written));
    if (folder.empty() || !platform::MoveNoReplace(file, target)) {
        platform::RemoveFile(file);
        window_.LogError("ErrMember8", memberOrigin);
        return false;
    }
    const QivWideString path = WidePath(target);
    bool remove = true;
    memberInHand_ = true;
    try {
        if (window_.dispatch)
            remove = window_.dispatch->ImportDispatchByExtension(window_, path, memberOrigin);
        else
            window_.LogError("ErrImporter1", path);
    } catch (const std::bad_alloc& refusal) {
        // The member's book refused at its ceiling (or by the heap): the archive goes on.
        window_.engine.Reset();
        window_.LogOverCeiling(memberOrigin, refusal);
    } catch (...) {
        // As for a job whose importer failed: the member is given up, the archive goes on.
        window_.engine.Reset();
        window_.LogError("ErrJob1", memberOrigin, CaughtExceptionWords());
    }
    memberInHand_ = false;
    // A member kept (queued as a nested archive) stays for its job; the job after it removes it.
    if (remove) {
        platform::RemoveFile(target);
        folders_.ReleaseMemberFile(target);
    }
    return true;
}

// ---- the RAR reader's callbacks ---------------------------------------------------------------

void ArchiveImport::RarError(const QivWideString& member, const QivWideString& text) {
    host_.ShowMessageBox(text.ToWideString() + u"\r\n" + member.ToWideString(), platform::DialogType::Error,
                         platform::kButtonOk);
}

QivWideString ArchiveImport::RarNextVolume(const QivWideString& volume) {
    const platform::ModalResult answer =
        host_.ShowMessageBox(window_.GetText("Text04") + volume.ToWideString(), platform::DialogType::Warning,
                             platform::kButtonOk | platform::kButtonCancel);
    return answer == platform::ModalResult::Ok ? volume : QivWideString();
}

QivWideString ArchiveImport::RarPassword(const QivWideString& member, const QivWideString& archive) {
    TAA_Password* password = window_.password;
    if (!password)
        return QivWideString();
    password->LabelArchive->setText(QString::fromStdU16String(archive.ToWideString()));
    password->LabelFileName->setText(QString::fromStdU16String(member.ToWideString()));
    const bool ok = password->ShowModal(&window_) == platform::ModalResult::Ok;
    const QivWideString text = ok ? QivWideString::FromWideString(password->Edit1->text().toStdU16String())
                                  : QivWideString();
    // Emptied after every answer: a password typed and cancelled is not kept for the next one.
    password->Edit1->clear();
    return text;
}
