/*
 * Lists the entries of a folder, or of a whole tree, that match a Windows-style mask, one entry
 * per call. First opens the root folder and Next drains the open folder before it takes the oldest
 * queued sub-folder; both pass each entry they find to QueueCurrent, which is how the queue grows
 * during the walk. The mask is rewritten and matched by a memoized recursion over mask and name
 * positions. The 8-bit walker drives a wide one and converts its current entry, and the size and
 * time queries are single non-recursive searches that stop at the first match.
 */
#include "common/files/file_search.h"

#include <vector>

#include "common/text/char_tables.h"
#include "common/base/linked_list.h"
#include "common/files/path_names.h"
#include "platform/date_time.h"
#include "platform/native_path.h"

// ---- masks ------------------------------------------------------------------------------------

namespace {

// Windows' FindFirstFile rewrites a mask before matching: "?" becomes kAnyOne, a "." before "?"
// or "*" becomes kDotOrEnd, a "*" before "." becomes kUpToLastDot.
constexpr char16_t kAnyOne = 1;      // one unit; nothing before a dot or at the end
constexpr char16_t kDotOrEnd = 2;    // a dot, or nothing at the end of the name
constexpr char16_t kUpToLastDot = 3; // any units, but not the name's last dot

// One pass from left to right, looking one unit back. "*.txt" becomes kUpToLastDot followed by
// ".txt"; "name.*" becomes "name", kDotOrEnd, "*", which is why it also accepts plain "name".
std::u16string RewriteMask(std::u16string_view mask) {
    std::u16string out(mask);
    for (size_t i = 0; i < out.size(); ++i) {
        // The unit before is still a literal "*" here, because a star is replaced only when the
        // dot after it is reached.
        if (i > 0 && out[i] == u'.' && out[i - 1] == u'*')
            out[i - 1] = kUpToLastDot;
        if (out[i] == u'?' || out[i] == u'*') {
            if (out[i] == u'?')
                out[i] = kAnyOne;
            if (i > 0 && out[i - 1] == u'.')
                out[i - 1] = kDotOrEnd;
        }
    }
    return out;
}

// Matches the mask from position m against the name from position n. Both texts are held as views,
// so they must outlive the matcher.
class MaskMatcher {
public:
    MaskMatcher(std::u16string_view name, std::u16string_view mask)
        : name_(name), mask_(mask), memo_((name.size() + 1) * (mask.size() + 1), kUnknown) {
        size_t dot = name.rfind(u'.');
        // Without a dot the limit is the name's length, so kUpToLastDot can run to the end.
        lastDot_ = dot == std::u16string_view::npos ? name.size() : dot;
    }

    bool Match(size_t m, size_t n) {
        // Each pair (m, n) is computed once, which keeps masks with several stars from taking
        // exponential time. The reference stays good through the recursion because the table is
        // never resized, and no pair waits on itself because each step advances m or n.
        signed char& known = memo_[m * (name_.size() + 1) + n];
        if (known == kUnknown)
            known = Compute(m, n) ? 1 : 0;
        return known == 1;
    }

private:
    static constexpr signed char kUnknown = -1;

    bool Compute(size_t m, size_t n) {
        bool atEnd = n == name_.size();
        if (m == mask_.size())
            return atEnd;
        char16_t c = mask_[m];
        switch (c) {
        case u'*':
            return Match(m + 1, n) || (!atEnd && Match(m, n + 1));
        case kUpToLastDot:
            // In "a.b.txt" the last dot is at 3, so the star may pass the dot at 1 but must stop
            // at 3. "*.txt" therefore accepts this name and rejects "a.txt.bak".
            return Match(m + 1, n) || (!atEnd && n != lastDot_ && Match(m, n + 1));
        case kAnyOne:
            if (!atEnd && name_[n] != u'.')
                return Match(m + 1, n + 1);
            while (m < mask_.size() && mask_[m] == kAnyOne)
                ++m;
            return Match(m, n);
        case kDotOrEnd:
            return atEnd ? Match(m + 1, n) : name_[n] == u'.' && Match(m + 1, n + 1);
        default:
            return !atEnd && UpperMap[name_[n]] == UpperMap[c] && Match(m + 1, n + 1);
        }
    }

    std::u16string_view name_, mask_;
    size_t lastDot_;
    std::vector<signed char> memo_;
};

bool IsDotEntry(const QivWideString& name) {
    return name.View() == u"." || name.View() == u"..";
}

}  // namespace

bool MatchesFileMask(std::u16string_view name, std::u16string_view mask) {
    // Skips the rewriting and the table for the two masks that accept everything. An empty mask
    // goes on and matches only an empty name.
    if (mask == u"*" || mask == u"*.*")
        return true;
    std::u16string rewritten = RewriteMask(mask);
    return MaskMatcher(name, rewritten).Match(0, 0);
}

// ---- queue --------------------------------------------------------------------------------------

QivFileSearchQuenueW::QivFileSearchQuenueW(QivFileSearchW* owner_, const QivWideString& path)
    : owner(owner_), relativePath(path) {
    // Appending at the end while Next takes from the front makes the walk breadth-first.
    LinkLast(owner->firstItem, owner->lastItem, this);
}

QivFileSearchQuenueW::~QivFileSearchQuenueW() {
    Unlink(owner->firstItem, owner->lastItem, this);
}

// ---- wide walker ------------------------------------------------------------------------------

bool QivFileSearchW::First(const QivWideString& folder, const QivWideString& mask_, bool recursive_) {
    if (active)
        Close();
    recursive = recursive_;
    rootFolder = folder;
    mask = mask_;
    currentFolder = AddTrailingBackslash(folder);
    relativeFolder = QivWideString();
    notAvailable = false;
    // Without a match in the root no sub-folder can have been queued, so a recursive walk is over
    // as well.
    if (!FindFirst())
        return false;
    QueueCurrent();
    active = true;
    return true;
}

bool QivFileSearchW::Next() {
    if (!active || !find_.IsOpen())
        return false;
    if (FindNext()) {
        QueueCurrent();
        return true;
    }
    find_.Close();
    while (firstItem) {
        QivFileSearchQuenueW* item = firstItem;
        currentFolder = QivWideString(AddTrailingBackslash(rootFolder).ToWideString() +
                                      AddTrailingBackslash(item->relativePath).ToWideString());
        // Must be copied before the delete frees it, and set before QueueCurrent, which puts it in
        // front of the names found in this folder. A sub-folder that cannot be opened or holds no
        // match is passed over and the loop takes the next one.
        relativeFolder = item->relativePath;
        delete item;
        if (FindFirst()) {
            QueueCurrent();
            return true;
        }
    }
    Close();
    return false;
}

void QivFileSearchW::Close() {
    // Ends because each destructor unlinks its item and so moves firstItem on.
    while (firstItem)
        delete firstItem;
    find_.Close();
    active = false;
}

bool QivFileSearchW::FindFirst() {
    searchPattern = QivWideString(currentFolder.ToWideString() + mask.ToWideString());
    if (!find_.Open(platform::ToNativePath(currentFolder.View())))
        return false;
    if (FindNext())
        return true;
    find_.Close();
    return false;
}

bool QivFileSearchW::FindNext() {
    std::string native;
    while (find_.Next(native)) {
        std::u16string name = platform::FromNativePath(native);
        // Filled apart from findData, so that currentName and findData change together and keep
        // the last accepted entry when the folder runs out.
        QivFindDataW info;
        // An entry that vanished between listing and looking is passed over.
        if (!MatchesFileMask(name, mask.View()) || !find_.Describe(native, info))
            continue;
        currentName = QivWideString(name);
        findData = info;
        return true;
    }
    return false;
}

void QivFileSearchW::QueueCurrent() {
    uint32_t attributes = findData.attributes;
    // Queueing "." or ".." would walk the same folder or its parent again and never finish.
    if (!recursive || !(attributes & platform::kAttrDirectory) || (attributes & platform::kAttrReparsePoint) ||
        IsDotEntry(currentName))
        return;
    QivWideString path = relativeFolder.IsEmpty()
                             ? currentName
                             : QivWideString(AddTrailingBackslash(relativeFolder).ToWideString() +
                                             currentName.ToWideString());
    // The constructor links the item into the queue, which owns it from then on; Next or Close
    // deletes it.
    new QivFileSearchQuenueW(this, path);
}

// ---- 8-bit walker -----------------------------------------------------------------------------

namespace {

int DosStampOf(uint64_t fileTime) {
    uint64_t local = 0;
    SYSTEMTIME st;
    uint32_t stamp = 0;
    if (platform::FileTimeToLocalFileTime(fileTime, local) && platform::FileTimeToSystemTime(local, st) &&
        platform::SystemTimeToDosDateTime(st, stamp))
        return int(stamp);
    return 0;
}

}  // namespace

bool QivFileSearch::First(const std::string& folder, const std::string& mask_, bool recursive_) {
    rootFolder = folder;
    mask = mask_;
    recursive = recursive_;
    return Take(wide_.First(QivWideString::FromAnsiString(folder), QivWideString::FromAnsiString(mask_), recursive_));
}

bool QivFileSearch::Next() {
    return Take(wide_.Next());
}

void QivFileSearch::Close() {
    wide_.Close();
    active = false;
}

bool QivFileSearch::Take(bool found) {
    // Copied before the test so that the end of the walk shows here too. The other fields then
    // keep the last entry found.
    active = wide_.active;
    if (!found)
        return false;
    currentFolder = wide_.currentFolder.ToAnsiString();
    relativeFolder = wide_.relativeFolder.ToAnsiString();
    searchRec.name = wide_.currentName.ToAnsiString();
    searchRec.attr = int(wide_.findData.attributes);
    // A file of 5 GiB (5368709120 bytes) shows as 1073741824.
    searchRec.size = int(uint32_t(wide_.findData.size));
    searchRec.time = DosStampOf(wide_.findData.lastWriteTime);
    return true;
}

// ---- file information ---------------------------------------------------------------------------

namespace {

// The first entry matching the path's name in its folder; an empty folder is the current one.
bool FindEntry(const QivWideString& path, QivFindDataW& data) {
    QivWideString folder = ExtractFolder(path);
    if (folder.IsEmpty())
        folder = QivWideString(u".");
    QivFileSearchW search;
    if (!search.First(folder, ExtractName(path), false))
        return false;
    data = search.findData;
    return true;
}

}  // namespace

int64_t GetFileSizeOf(const QivWideString& path) {
    QivFindDataW data;
    // Attributes are not tested, so a matching folder yields the size recorded for its entry.
    return FindEntry(path, data) ? int64_t(data.size) : -1;
}

int GetFileSizeAndTimes(const QivWideString& path, uint64_t& size, uint64_t& creationStamp,
                        uint64_t& lastWriteStamp) {
    QivFindDataW data;
    if (!FindEntry(path, data))
        return 0;
    size = data.size;
    creationStamp = data.creationTime;
    lastWriteStamp = data.lastWriteTime;
    return 1;
}
