#include "app/program_folders.h"

#include "app/program_state.h"
#include "app/program_values.h"
#include "common/files/file_search.h"
#include "common/files/file_system.h"
#include "common/files/path_names.h"
#include "common/text/text_conversions.h"
#include "common/text/wide_text.h"
#include "catalogue/book_file_keys.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/user_folders.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kCopyBlockExponent = 20;       // 1 MB blocks
constexpr int kMaxLogonName = 1023;
constexpr int kMaxTemporaryNumber = 100000;  // a root this full is not usable
constexpr char kTemporaryPrefix[] = "Lumivex-";

QivWideString FromNative(const std::string& path) {
    return QivWideString(platform::FromNativePath(path));
}

QivWideString FolderJoin(const QivWideString& folder, std::u16string_view name) {
    return AddTrailingBackslash(JoinedText(folder, name));
}

const platform::FormTexts& FolderMessageTexts() {
    static const platform::FormTexts texts = [] {
        platform::FormTexts t;
        t.Set(FolderMessageRows());
        return t;
    }();
    return texts;
}

// The message of a fatal folder failure: its text in the active language, a line break, the
// folder.
[[noreturn]] void FolderFailure(const char* key, const QivWideString& folder) {
    FatalExit(FolderMessageTexts().GetText(key) + u"\n" + std::u16string(folder.View()));
}

bool SameFolder(const QivWideString& a, const QivWideString& b) {
    return platform::SamePath(NativePath(RemoveTrailingBackslash(a)), NativePath(RemoveTrailingBackslash(b)));
}

// Moves a file into place, or copies it there and deletes the source; a file that exists at the
// target is never replaced, so the source then stays where it is.
void MoveOrCopy(const QivWideString& from, const QivWideString& to) {
    if (IsExistingPath(to) || MoveFileTo(from, to))
        return;
    if (CopyFileTo(from, to, kCopyBlockExponent) == 0)
        EraseFile(from);
}

bool IsControlCharacter(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The name with each control character written out as "<U+XXXX>", so that a box shows it.
std::u16string ShownName(std::u16string_view name) {
    std::u16string shown;
    for (char16_t c : name) {
        if (!IsControlCharacter(c)) {
            shown += c;
            continue;
        }
        char code[16];
        std::snprintf(code, sizeof code, "<U+%04X>", unsigned(c));
        shown.append(code, code + std::strlen(code));
    }
    return shown;
}

// The logon name as a folder-name part: trimmed, "\" made "_", unusable characters dropped.
QivWideString BooksNameOf(const QivWideString& logonName) {
    QivWideString name = logonName.SubString(0, kMaxLogonName).Trim();
    return MakeValidFileName(name);
}

// Beside the dictionary folder while the copy of the shipped dictionaries into it is unfinished:
// a start that finds it finishes the copy. A dictionary folder without it holds what the user
// left there, and a shipped dictionary deleted from it is never copied again.
constexpr char16_t kDictionaryCopyMark[] = u".SpchDict.copying";

// Makes the dictionary folder, the mark of its unfinished copy on the disk first, so that no cut
// (a kill, a power cut) leaves the folder without it before the copy is done. False, and no mark
// left, when either cannot be made.
bool MakeDictionaryFolder(const QivWideString& folder, const QivWideString& mark) {
    const std::string nativeMark = NativePath(mark);
    if (!platform::EntryExists(nativeMark)) {
        if (!ForceFolders(ExtractFolder(mark)))
            return false;
        const platform::FileHandle handle = platform::CreateFileTruncating(nativeMark);
        if (handle == platform::kInvalidHandle)
            return false;
        const bool stored = platform::FlushFile(handle);
        platform::CloseFile(handle);
        if (!stored || !platform::SyncFolder(NativePath(RemoveTrailingBackslash(ExtractFolder(mark))))) {
            platform::RemoveFile(nativeMark);
            return false;
        }
    }
    if (ForceFolders(folder))
        return true;
    platform::RemoveFile(nativeMark);
    return false;
}

// Copies each shipped "*.dic" that the folder lacks, under a temporary name that takes the
// dictionary's name only once the copy is whole. True when every one is in the folder.
bool CopyShippedDictionaries(const QivWideString& shipped, const QivWideString& folder) {
    bool whole = true;
    QivFileSearchW search;
    for (bool found = search.First(shipped, QivWideString(u"*.dic"), false); found; found = search.Next()) {
        if (search.findData.attributes & platform::kAttrDirectory)
            continue;
        const QivWideString target = JoinedText(folder, search.currentName.View());
        // The temporary file of a copy that a kill cut short.
        platform::RemoveStaleTemporaries(NativePath(target));
        if (IsExistingPath(target))
            continue;
        if (CopyFileNoReplaceTo(JoinedText(shipped, search.currentName.View()), target, kCopyBlockExponent) != 0)
            whole = false;
    }
    search.Close();
    return whole;
}

}  // namespace

std::span<const platform::TextRow> FolderMessageRows() {
    static constexpr platform::TextRow kRows[] = {
        {"ErrBooksFolder", u"Can not create directory for the books:", u"Не удалось создать папку для книг:"},
        {"ErrFullAccess",
         u"Full access rights (Read, Write, Create, Erase, Modify, File-scan) must be granted for the directory:",
         u"Для папки нужны полные права доступа (чтение, запись, создание, удаление, изменение, просмотр "
         u"файлов):"},
        {"ErrTemporaryFolder", u"Can not create temporary directory:", u"Не удалось создать временную папку:"},
    };
    return kRows;
}

FolderEnvironment SystemFolderEnvironment() {
    FolderEnvironment environment;
    environment.programFile = QivWideString(std::u16string_view(GetProgramPathWide()));
    environment.userDataRoot = FromNative(platform::UserDataFolder());
    environment.logonName = FromNative(platform::LogonName());
    environment.temporaryRoot = FromNative(platform::TemporaryFolder());
    return environment;
}

ProgramFolders ProgramFolderOf(const FolderEnvironment& environment) {
    ProgramFolders folders;
    folders.program = AddTrailingBackslash(ExtractFolder(environment.programFile));
    folders.userData = folders.program;
    folders.sharedData = folders.program;
    return folders;
}

void SettleDataFolders(ProgramFolders& folders, const FolderEnvironment& environment, const ModeSettings& mode) {
    if (mode.mode != 1)
        return;
    if (!environment.userDataRoot.IsEmpty()) {
        folders.userData = FolderJoin(AddTrailingBackslash(environment.userDataRoot), kDataSubFolder);
        folders.userDataIsProgram = false;
    }
    // The program lives in <prefix>/bin: its shared data in <prefix>/share.
    QivWideString prefix = ExtractFolder(RemoveTrailingBackslash(folders.program));
    if (prefix.IsEmpty())
        prefix = QivWideString(u"/");
    folders.sharedData = FolderJoin(JoinedText(prefix, u"share/"), kDataSubFolder);
}

QivWideString ChooseBooksFolder(const ProgramFolders& folders, const StartupSwitches& switches,
                                const ModeSettings& mode, const FolderEnvironment& environment) {
    if (switches.booksPathGiven)
        return switches.booksPath;
    if (mode.mode == 1 || mode.mode == 2) {
        // A line break or another control character in a folder name is a damaged file, never
        // a name the user meant: no folder is made of it.
        const std::u16string_view lib = mode.lib.View();
        if (std::any_of(lib.begin(), lib.end(), IsControlCharacter))
            FatalExit(u"The books folder named in \"Mode.cfg\" holds a control character:\n" + ShownName(lib));
        if (mode.lib.IsEmpty())
            return JoinedText(folders.userData, u"Books/");
        if (IsPathSeparator(mode.lib[0]))
            return AddTrailingBackslash(mode.lib);
        return FolderJoin(folders.userData, mode.lib.View());
    }
    const QivWideString name = BooksNameOf(environment.logonName);
    if (name.IsEmpty())
        return JoinedText(folders.userData, u"Books/");
    return FolderJoin(JoinedText(folders.userData, u"Books-"), name.View());
}

void EnsureBooksFolder(const QivWideString& books) {
    constexpr const char* kMessage = "ErrBooksFolder";
    // The root is no books folder: an empty "/BOOKS_PATH=" names it.
    if (RemoveTrailingBackslash(books).IsEmpty())
        FolderFailure(kMessage, books);
    if (IsExistingFolder(books)) {
        CheckFolderAccess(books);
        return;
    }
    if (!ForceFolders(books) || !IsExistingFolder(books))
        FolderFailure(kMessage, books);
}

void RemoveStaleBookTemporaries(const QivWideString& books) {
    platform::RemoveStaleTemporariesIn(NativePath(books), std::string_view(kBookFileSignature, sizeof kBookFileSignature));
}

void MoveOldConfiguration(const ProgramFolders& folders) {
    const QivWideString old = JoinedText(folders.userData, kGlobalConfigName);
    const QivWideString current = JoinedText(folders.books, kGlobalConfigName);
    // One folder for both is nothing to move; a configuration in both places stays in both, so
    // that no configuration is ever deleted here.
    if (!IsExistingFile(old) || SameFolder(folders.userData, folders.books) || IsExistingPath(current))
        return;
    MoveOrCopy(old, current);
}

void MoveOldBookFiles(const ProgramFolders& folders) {
    if (!folders.userDataIsProgram)
        return;
    const QivWideString oldBooks = JoinedText(folders.userData, u"Books/");
    if (!IsExistingFolder(oldBooks) || SameFolder(oldBooks, folders.books))
        return;
    CheckFolderAccess(oldBooks);
    QivFileSearchW search;
    for (bool found = search.First(oldBooks, QivWideString(u"*.ibk"), false); found; found = search.Next()) {
        if (search.findData.attributes & platform::kAttrDirectory)
            continue;
        MoveOrCopy(JoinedText(oldBooks, search.currentName.View()),
                   JoinedText(folders.books, search.currentName.View()));
    }
    search.Close();
    RemoveFolder(RemoveTrailingBackslash(oldBooks));
}

void NameDataSubFolders(ProgramFolders& folders) {
    folders.skins = JoinedText(folders.sharedData, u"Skins/");
    folders.scrollSkins = JoinedText(folders.sharedData, u"SkinsScr/");
    folders.languages = JoinedText(folders.sharedData, u"Languages/");
    // The dictionaries are the user's to add and edit: they live in the user data folder, which
    // an installed copy's shared data folder (read-only under its prefix) is not.
    folders.dictionaries = JoinedText(folders.userData, u"SpchDict/");
    const QivWideString shipped = JoinedText(folders.sharedData, u"SpchDict/");
    if (SameFolder(shipped, folders.dictionaries)) {
        // Modes 0 and 2: the shipped dictionaries are in the folder already.
        if (IsExistingFolder(folders.dictionaries))
            CheckFolderAccess(folders.dictionaries);
        else if (!ForceFolders(folders.dictionaries))
            folders.dictionariesNotMade = folders.dictionaries;
        return;
    }
    const QivWideString mark = JoinedText(folders.userData, kDictionaryCopyMark);
    if (IsExistingFolder(folders.dictionaries)) {
        CheckFolderAccess(folders.dictionaries);
        if (!IsExistingPath(mark))
            return;  // the copy finished: what the folder holds is the user's choice
    } else if (!MakeDictionaryFolder(folders.dictionaries, mark)) {
        // The shipped dictionaries are used where they are, and only read.
        folders.dictionariesNotMade = folders.dictionaries;
        folders.dictionaries = shipped;
        return;
    }
    if (CopyShippedDictionaries(shipped, folders.dictionaries))
        EraseFile(mark);
}

QivWideString MakeTemporaryFolder(const FolderEnvironment& environment) {
    const QivWideString root = AddTrailingBackslash(environment.temporaryRoot);
    ForceFolders(root);
    // The empty folders that copies which did not end by their close (killed, crashed) left.
    platform::RemoveUnheldEmptyFolders(NativePath(root), kTemporaryPrefix);
    QivWideString candidate;
    for (int number = 0; number <= kMaxTemporaryNumber; ++number) {
        const std::string name = kTemporaryPrefix + std::to_string(number);
        candidate = JoinedText(root, std::u16string(name.begin(), name.end()));
        const platform::NewFolder made = platform::MakeHeldFolder(NativePath(candidate));
        if (made == platform::NewFolder::Made)
            return AddTrailingBackslash(candidate);
        if (made == platform::NewFolder::Failed)
            break;
    }
    FolderFailure("ErrTemporaryFolder", AddTrailingBackslash(candidate));
}

void CheckFolderAccess(const QivWideString& folder) {
    if (!IsExistingFolder(folder))
        return;
    // A new file of our own: a "Lumivex.tmp" that the user keeps there is never truncated.
    std::string probe;
    const platform::FileHandle handle =
        platform::CreateTemporaryBeside(NativePath(JoinedText(AddTrailingBackslash(folder), u"Lumivex.tmp")), probe);
    bool ok = handle != platform::kInvalidHandle;
    if (ok) {
        platform::CloseFile(handle);
        ok = platform::RemoveFile(probe);
    }
    if (!ok)
        FolderFailure("ErrFullAccess", folder);
}
