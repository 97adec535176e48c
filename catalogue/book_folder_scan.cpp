/*
 * Turns a saved book list and the files of a folder into the book objects of one collection.
 * ScanBookFolder picks the way: ListWay goes by the list alone, while FolderWay walks the folder
 * and looks up each book file in the list through a name index. Both create books through AddBook
 * and share the counters of one ScanRun, which drive the progress display and give the result. The
 * window's trees are held first and the library index inside them; the index is let go before
 * changed files are saved, the trees after that and before the refresh.
 */
#include "catalogue/book_folder_scan.h"

#include <set>

#include "common/records/balanced_tree.h"
#include "common/text/char_tables.h"
#include "common/files/file_search.h"
#include "common/files/file_system.h"
#include "common/files/file_times.h"
#include "common/files/path_names.h"
#include "common/text/text_conversions.h"
#include "common/threads/progress.h"
#include "common/records/property_record.h"
#include "common/text/text_utils.h"
#include "common/text/wide_text.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "platform/clock.h"

namespace {

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    return WideCompareNoCase(a.data(), int(a.size()), b.data(), int(b.size())) == 0;
}

// Child 0 is the low half, child 1 the high half. The casts through uint32_t prevent sign
// extension: a size of 3,000,000,000 is stored as -1,294,967,296 and still comes back as
// 3,000,000,000.
uint64_t ListedSize(const QivOpt& child) {
    return uint64_t(uint32_t(child.GetChildInt(0, 0))) | uint64_t(uint32_t(child.GetChildInt(1, 0))) << 32;
}

// A listed name that would leave the folder it is joined to.
bool LeavesFolder(std::u16string_view name) {
    // Any separator is enough to refuse a name, even where the path would stay below the folder,
    // as in "sub/a.ibk".
    return name == u"." || name == u".." || name.find_first_of(u"/\\") != std::u16string_view::npos;
}

// The library window's trees held for a whole run, released in the reverse order however it ends.
class TreeBrackets {
public:
    explicit TreeBrackets(LibraryTreeUpdates* window) : window_(window) {
        if (!window_) return;
        for (LibraryTree tree : {LibraryTree::Category, LibraryTree::Author, LibraryTree::Other})
            window_->BeginTreeUpdate(tree);
    }
    ~TreeBrackets() { End(); }
    TreeBrackets(const TreeBrackets&) = delete;
    TreeBrackets& operator=(const TreeBrackets&) = delete;

    // Clearing window_ makes a second call do nothing, so ScanBookFolder can end the hold early,
    // before its refresh, and the destructor still covers a run left by an exception.
    void End() {
        if (!window_) return;
        for (LibraryTree tree : {LibraryTree::Other, LibraryTree::Author, LibraryTree::Category})
            window_->EndTreeUpdate(tree);
        window_ = nullptr;
    }

private:
    LibraryTreeUpdates* window_;
};

// The state of one scan. It keeps a reference to the setting and plain pointers to the collection
// and the list, so all three must outlive it. i_ counts the entries handled; n_ is the expected
// total, which starts at the number of listed books, or 0 without a list.
class ScanRun {
public:
    ScanRun(const BookFolderScanSetting& setting, QivLibraryCollection* collection, QivOpt* list)
        : s_(setting), collection_(collection), list_(list) {
        if (list_) n_ = list_->ChildCount();
    }

    void ListWay(const QivWideString& prefix);
    void FolderWay(const QivWideString& folder, int32_t version);
    int32_t Added() const { return added_; }

private:
    QivProgress OpenProgress();
    int64_t Counter() const { return s_.counter ? s_.counter() : platform::PerformanceCounter(); }
    void SetLines();
    QivOpt* FindListed(const QivWideString& name);
    bool IsUnchanged(const QivOpt& child, const platform::FolderEntryInfo& entry) const;
    QivLibraryFile* AddBook(const QivOpt* record, const std::string& sizeText, const QivWideString& path);
    void TakeBookFile(QivProgress& progress, const QivWideString& path, const QivWideString& name,
                      const platform::FolderEntryInfo& entry, int32_t version);
    bool ConvertOldBook(QivProgress& progress, const QivWideString& path, std::set<std::u16string>& filed);

    const BookFolderScanSetting& s_;
    QivLibraryCollection* collection_;
    QivOpt* list_;
    QivOpt keyHolder_;  // the search key of the name index, made once for the run
    int32_t added_ = 0, i_ = 0, n_ = 0;
    int64_t t0_ = 0;
};

// Must run before the first SetLines, which measures the elapsed time from the t0_ set here.
QivProgress ScanRun::OpenProgress() {
    t0_ = Counter();
    const int height = s_.lines ? 2 * s_.lines->lineHeight : 0;
    return QivProgress::QivProgressPainted(s_.owner, n_, s_.paint, s_.paintData, height, s_.texts.loading);
}

void ScanRun::SetLines() {
    if (!s_.lines) return;
    s_.lines->line1 = QivWideString(s_.texts.find01 + DecimalText(i_) + u" / " + DecimalText(n_));
    s_.lines->line2 = QivWideString();
    const double elapsed = double(Counter() - t0_) / s_.frequency;
    // Average time per handled entry times the entries left: 50 of 200 done in 10 seconds leaves
    // 10 * 150 / 50 = 30 seconds. With nothing left the second line stays empty.
    const double remaining = i_ > 0 ? elapsed * (n_ - i_) / i_ : 0;
    if (remaining > 0) {
        const std::string hms = SecondsToHms(remaining);
        s_.lines->line2 = QivWideString(s_.texts.find02 + std::u16string(hms.begin(), hms.end()));
    }
}

QivLibraryFile* ScanRun::AddBook(const QivOpt* record, const std::string& sizeText, const QivWideString& path) {
    // The library owns its books: it deletes them when it is cleared.
    auto* book = new QivLibraryFile(s_.library, record, collection_, sizeText, path);
    added_++;
    return book;
}

// No file is looked at, so a listed book is added even if its file has gone. With an empty prefix
// the names are full paths and are taken as they stand. The caller makes sure that there is a
// list.
void ScanRun::ListWay(const QivWideString& prefix) {
    QivProgress progress = OpenProgress();
    // The listed records are read where they are stored, not made one by one.
    list_->VisitChildren([&](const QivOpt& child) {
        i_++;
        SetLines();
        progress.Step(i_);
        const QivWideString name = child.GetText();
        // A refused name has already been counted, so the progress still reaches its total
        // although no book is added.
        if (!prefix.IsEmpty() && LeavesFolder(name.View())) return;
        AddBook(&child, std::to_string(ListedSize(child)), QivWideString(prefix.ToWideString() + name.ToWideString()));
    });
}

QivOpt* ScanRun::FindListed(const QivWideString& name) {
    // Until FolderWay has built the index nothing can be found, and without a list every book file
    // is read as a new one.
    if (!list_ || !list_->SecondaryIndex()) return nullptr;
    const QivOpt* key = keyHolder_.SetChildText(0, name);
    TBTreeItem* item = list_->SecondaryIndex()->Find(key);
    if (!item) return nullptr;
    QivOpt* child = QivOpt::FromItem(item);
    return EqualNoCase(child->GetText().View(), name.View()) ? child : nullptr;
}

// The size comes first because it needs no conversion. The write times are compared as converted
// calendar times, not as raw stamps. A file with the same size but another write time counts as
// changed and is read again.
bool ScanRun::IsUnchanged(const QivOpt& child, const platform::FolderEntryInfo& entry) const {
    if (ListedSize(child) != entry.size) return false;
    SYSTEMTIME listed{}, found{};
    FileStampToSystemTime(listed, uint32_t(child.GetChildInt(4, 0)), uint32_t(child.GetChildInt(5, 0)));
    FileTimeToLocalSystemTime(found, uint32_t(entry.lastWriteTime), uint32_t(entry.lastWriteTime >> 32));
    return CompareSystemTimes(listed, found) == 0;
}

void ScanRun::TakeBookFile(QivProgress& progress, const QivWideString& path, const QivWideString& name,
                           const platform::FolderEntryInfo& entry, int32_t version) {
    const QivOpt* child = FindListed(name);
    if (child && IsUnchanged(*child, entry)) {
        i_++;
        SetLines();
        progress.Step(i_);
        QivLibraryFile* book = AddBook(child, std::to_string(ListedSize(*child)), path);
        // A list of version 719 gets its books marked, one of version 720 does not; a list without
        // a version reads as 0 and is marked too. Books of other collections are left unmarked.
        if (version < kFirstFullRecordVersion && collection_->kind == QivLibraryCollection::kOwnLibrary)
            book->MarkChanged();
        return;
    }
    i_++;
    // The total began with the listed books alone, so a file read from disk raises it together
    // with i_: 100 unchanged listed books and 3 new files end at 103 / 103.
    n_++;
    SetLines();
    progress.SetMax(i_, n_);
    QivLibrary::ReadNewBookRecord(AddBook(nullptr, std::to_string(entry.size), path));
}

bool ScanRun::ConvertOldBook(QivProgress& progress, const QivWideString& path, std::set<std::u16string>& filed) {
    QivWideString newPath;
    const int64_t size = ConvertOldBookFile(path, newPath, s_.convert);
    // Nothing has been counted or added up to here, so a failed conversion leaves the run as it
    // was and the walk goes on.
    if (size <= 0 || !IsExistingFile(newPath)) return false;
    if (s_.lines) {
        s_.lines->line1 = QivWideString(s_.texts.find01 + DecimalText(i_ + 1) + u" / " + DecimalText(n_ + 1));
        s_.lines->line2 = QivWideString();
    }
    n_++;
    i_++;
    progress.SetMax(i_, n_);
    // Noted before the walk continues, so that FolderWay does not add the same book again when it
    // meets the new file.
    filed.insert(newPath.ToWideString());
    QivLibrary::ReadNewBookRecord(AddBook(nullptr, std::to_string(size), newPath));
    return true;
}

void ScanRun::FolderWay(const QivWideString& folder, int32_t version) {
    // The files found are looked up among the listed ones by name.
    if (list_) list_->BuildSecondaryIndex(&CompareBookListNames, nullptr);
    QivFileSearchW search;
    // Returning here, before OpenProgress, means that a folder with no entries shows no progress
    // window.
    if (!search.First(folder, u"*.*", false)) return;
    QivProgress progress = OpenProgress();
    // The walk may meet the book file that a conversion has just made: those alone are kept
    // (the walk meets every other name once).
    std::set<std::u16string> filed;
    do {
        const platform::FolderEntryInfo entry = search.findData;
        const QivWideString name = search.currentName;
        // In this do-while loop, continue still runs search.Next(), so a skipped entry cannot
        // stall the walk.
        if ((entry.attributes & platform::kAttrDirectory) || name.View() == u"." || name.View() == u"..") continue;
        const QivWideString path(search.currentFolder.ToWideString() + name.ToWideString());
        if (!filed.empty() && filed.count(path.ToWideString())) continue;
        const QivWideString ext = ExtractExt(name);
        if (EqualNoCase(ext.View(), u".ibk")) {
            TakeBookFile(progress, path, name, entry, version);
        } else if (collection_->kind == QivLibraryCollection::kOwnLibrary && EqualNoCase(ext.View(), u".book")) {
            ConvertOldBook(progress, path, filed);
        }
    } while (search.Next());
}

// The first own-library collection is reused with its name and folder unchanged; both arguments
// matter only when one has to be made.
QivLibraryCollection* MainCollection(QivLibrary& library, const std::u16string& name, const QivWideString& folder) {
    for (QivLibraryCollection* c = library.firstCollection; c; c = c->next)
        if (c->kind == QivLibraryCollection::kOwnLibrary) return c;
    // The library owns its collections; renaming by template starts from this folder.
    auto* made = new QivLibraryCollection(&library, QivLibraryCollection::kOwnLibrary, QivWideString(name));
    made->folder = folder;
    return made;
}

}  // namespace

int CompareBookListNames(void*, const void* a, const void* b) {
    // Straight from the stored bytes (UTF-16LE, an odd last byte a unit of its own): the name
    // index of a large library compares names millions of times at every start, and copying
    // both names out per compare took a sixth of that start.
    const QivOpt* x = QivOpt::FromItem(a);
    const QivOpt* y = QivOpt::FromItem(b);
    const uint8_t* p = x->Value();
    const uint8_t* q = y->Value();
    const uint32_t lengthX = x->ValueLength(), lengthY = y->ValueLength();
    const auto unit = [](const uint8_t* bytes, uint32_t length, uint32_t at) {
        // The high byte is read only if it lies within the value: the 3 bytes 41 00 42 give the
        // units "A" and "B".
        return char16_t(bytes[at] | (at + 1 < length ? bytes[at + 1] << 8 : 0));
    };
    for (uint32_t at = 0; at < lengthX && at < lengthY; at += 2) {
        const char16_t u = UpperMap[unit(p, lengthX, at)], v = UpperMap[unit(q, lengthY, at)];
        if (u != v) return u < v ? -1 : 1;
    }
    // Rounding up counts an odd last byte as a unit, as the loop does. When one name begins with
    // the other, the shorter sorts first.
    const uint32_t unitsX = (lengthX + 1) / 2, unitsY = (lengthY + 1) / 2;
    return unitsX < unitsY ? -1 : unitsX > unitsY ? 1 : 0;
}

int32_t ScanBookFolder(const BookFolderScanSetting& setting, const QivWideString& folder, QivOpt& saved,
                       QivLibraryCollection* collection) {
    if (!collection) collection = MainCollection(*setting.library, setting.texts.collectionMain, folder);
    // A saved record without a version reads as 0, which is below kFirstFullRecordVersion and so
    // is treated as an old one.
    const int32_t version = saved.GetChildInt(kSavedVersionId, 0);
    QivOpt* list = saved.FindChild(kSavedBookListId);
    ScanRun run(setting, collection, list);
    TreeBrackets brackets(setting.window);
    {
        // Released before the window's trees: the nodes are placed while those are held.
        QivLibraryIndexHold hold(*setting.library);
        if (collection->kind == QivLibraryCollection::kMountedIndex) {
            if (list) run.ListWay(QivWideString());
        } else if (setting.noScanLib) {
            // The listed names are relative here, so the folder is put before them and ListWay
            // checks each one. Without a list the collection gets no books.
            if (list) run.ListWay(folder);
        } else {
            run.FolderWay(folder, version);
        }
    }
    setting.library->SaveChangedFiles(setting.owner, setting.texts.saving);
    brackets.End();
    if (setting.window) setting.window->RefreshCurrentTreeNode();
    return run.Added();
}
