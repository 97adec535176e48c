/*
 * Checks file mask matching, folder walks with wide and 8-bit names, and the queries for file size
 * and times, using real files in a temporary folder. The walk tests build a small tree, run First
 * and then Next until it fails, and compare the entries gathered on the way. The order in which a
 * file system returns names is not fixed, so names are compared as sets, and folder order is
 * compared with the order met during the same walk. A recursive walk keeps found sub-folders in a
 * queue, whose head is visible as firstItem.
 */
#include "common/files/file_search.h"

#include "tests/support/date_time.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Pairs worth knowing: "*.*" also takes "abc", "book.*" also takes "book", and "file?.txt" also
// takes "file.txt". A "?" in the middle needs a character other than a dot, so "a?c" refuses both
// "ac" and "a.c". An empty mask matches no name here.
TEST(FileMask, WindowsSemantics) {
    struct Case {
        std::u16string name, mask;
        bool matches;
    } cases[] = {
        {u"abc", u"*", true},
        {u"abc", u"*.*", true},  // also names without a dot
        {u".", u"*", true},
        {u"..", u"*.*", true},
        {u"a.txt", u"*.txt", true},
        {u"A.TXT", u"*.txt", true},
        {u"a.b.txt", u"*.txt", true},
        {u".txt", u"*.txt", true},
        {u"a.txt.bak", u"*.txt", false},
        {u"txt", u"*.txt", false},
        {u"abc", u"a*.*", true},
        {u"abc.d", u"a*.*", true},
        {u"xbc", u"a*.*", false},
        {u"book", u"book.*", true},
        {u"book.fb2", u"book.*", true},
        {u"books", u"book.*", false},
        {u"file1.txt", u"file?.txt", true},
        {u"file.txt", u"file?.txt", true},  // "?" before a dot may match nothing
        {u"file12.txt", u"file?.txt", false},
        {u"ab", u"ab??", true},  // and at the end
        {u"abcd", u"ab??", true},
        {u"abcde", u"ab??", false},
        {u"abc", u"a?c", true},
        {u"ac", u"a?c", false},
        {u"a.c", u"a?c", false},
        {u"Readme.TXT", u"readme.txt", true},
        {u"\u0416\u0443\u043a.txt", u"\u0436\u0423\u041a.TXT", true},  // Cyrillic without case
        {u"\u00e9t\u00e9", u"\u00c9T\u00c9", true},
        {u"a", u"", false},
        {u"x*y", u"x*y", true},
        {u"xay", u"x*y", true},
    };
    // The narrowing to std::string serves only the failure message; Cyrillic characters are cut
    // there, but the match itself uses the full names.
    for (const Case& c : cases)
        EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.matches)
            << std::string(c.name.begin(), c.name.end()) << " / " << std::string(c.mask.begin(), c.mask.end());
}

class FileSearch : public ::testing::Test {
protected:
    void File(const std::string& name, const std::string& content = "x") const {
        testsupport::WriteAll(dir_ / name, content);
    }
    // Missing parents are created too, so Folder("A/A1/A11") makes three levels at once.
    void Folder(const std::string& name) const { fs::create_directories(dir_ / name); }
    QivWideString Root() const { return testsupport::WidePath(root_); }

public:
    // One entry of a walk: its relative folder, name and attributes.
    struct Entry {
        // The folder is relative to the root, empty for the root itself, with "/" between levels.
        std::string folder, name;
        uint32_t attributes;
    };

protected:
    // Runs a complete walk and checks the state on the way: currentFolder must be the root, "/"
    // and the relative folder with a closing "/", so "A/A1" gives root/A/A1/. After the last entry
    // the search must be inactive with an empty queue. Names are narrowed character by character,
    // so trees walked this way need ASCII names.
    std::vector<Entry> Walk(const std::u16string& mask, bool recursive) const {
        std::vector<Entry> entries;
        QivFileSearchW search;
        for (bool found = search.First(Root(), QivWideString(mask), recursive); found; found = search.Next()) {
            std::u16string folder = search.relativeFolder.ToWideString(), name = search.currentName.ToWideString();
            EXPECT_EQ(search.currentFolder.ToWideString(),
                      Root().ToWideString() + u"/" + (folder.empty() ? u"" : folder + u"/"));
            entries.push_back({std::string(folder.begin(), folder.end()), std::string(name.begin(), name.end()),
                               search.findData.attributes});
        }
        EXPECT_FALSE(search.active);
        EXPECT_EQ(search.firstItem, nullptr);
        EXPECT_FALSE(search.notAvailable);
        return entries;
    }
    // Must stay declared before root_, which is initialised from it.
    testsupport::TempDir dir_;
    const std::string root_ = dir_.Path().string();
};

// A set hides duplicates, so a test that cares about repeated entries has to check the number of
// entries as well.
std::set<std::string> NamesIn(const std::vector<FileSearch::Entry>& entries, const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : entries)
        if (e.folder == folder)
            names.insert(e.name);
    return names;
}

// The folders of a walk in the order they were listed; each must appear as one run.
std::vector<std::string> FolderOrder(const std::vector<FileSearch::Entry>& entries) {
    // Notes a folder whenever it differs from the one before. Coming back to an earlier folder, as
    // in "", "A", "", gives three runs but two distinct names, and the check below fails.
    std::vector<std::string> order;
    for (const auto& e : entries)
        if (order.empty() || order.back() != e.folder)
            order.push_back(e.folder);
    std::set<std::string> distinct(order.begin(), order.end());
    EXPECT_EQ(distinct.size(), order.size()) << "a folder was listed in more than one run";
    return order;
}

TEST_F(FileSearch, OneFolderListsEveryEntry) {
    File("a.txt");
    File(".hidden");
    Folder("sub");
    File("sub/inner");
    auto entries = Walk(u"*", false);
    EXPECT_EQ(NamesIn(entries, ""), (std::set<std::string>{".", "..", "a.txt", ".hidden", "sub"}));
    // Together with the set above this rules out doubled entries, and it shows that sub/inner was
    // not visited.
    EXPECT_EQ(entries.size(), 5u);
    for (const auto& e : entries) {
        bool folder = e.name == "." || e.name == ".." || e.name == "sub";
        EXPECT_EQ((e.attributes & platform::kAttrDirectory) != 0, folder) << e.name;
    }
}

TEST_F(FileSearch, RecursiveWalkIsBreadthFirstInFoundOrder) {
    File("r1");
    Folder("A/A1/A11");
    Folder("A/A2");
    Folder("B/B1");
    File("A/fa");
    File("A/A1/fa1");
    File("A/A1/A11/fa11");
    File("B/B1/fb1");
    auto entries = Walk(u"*.*", true);
    std::vector<std::string> order = FolderOrder(entries);
    // The root, A, B, A/A1, A/A2, B/B1 and A/A1/A11 make seven.
    ASSERT_EQ(order.size(), 7u);
    EXPECT_EQ(order[0], "");
    // Depth never decreases: every level comes after the one above it.
    auto depth = [](const std::string& f) { return f.empty() ? 0 : 1 + int(std::count(f.begin(), f.end(), '/')); };
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LE(depth(order[i - 1]), depth(order[i])) << order[i - 1] << " then " << order[i];
    // First in, first out: sub-folders are listed in the order their entries were met.
    std::vector<std::string> met;
    for (const auto& e : entries)
        if ((e.attributes & platform::kAttrDirectory) && e.name != "." && e.name != "..")
            met.push_back(e.folder.empty() ? e.name : e.folder + "/" + e.name);
    // The root is skipped because it is never met as an entry. The remaining folders must equal
    // the found order exactly, which covers folders of the same level that the depth check cannot
    // tell apart.
    EXPECT_EQ(std::vector<std::string>(order.begin() + 1, order.end()), met);
    EXPECT_EQ(NamesIn(entries, "A/A1/A11"), (std::set<std::string>{".", "..", "fa11"}));
    EXPECT_EQ(NamesIn(entries, "B/B1"), (std::set<std::string>{".", "..", "fb1"}));
}

// Folders without files still yield their "." and ".." entries, so even the empty x/y appears in
// the folder order.
TEST_F(FileSearch, RootWithOnlyFoldersListsEachLevelWithDotEntries) {
    Folder("x/y");
    auto entries = Walk(u"*", true);
    EXPECT_EQ(FolderOrder(entries), (std::vector<std::string>{"", "x", "x/y"}));
    EXPECT_EQ(NamesIn(entries, ""), (std::set<std::string>{".", "..", "x"}));
    EXPECT_EQ(NamesIn(entries, "x"), (std::set<std::string>{".", "..", "y"}));
    EXPECT_EQ(NamesIn(entries, "x/y"), (std::set<std::string>{".", ".."}));
}

TEST_F(FileSearch, MaskAppliesToSubFolderNamesToo) {
    File("a.txt");
    File("b.TXT");
    File("c.doc");
    Folder("plain");
    File("plain/hidden.txt");
    Folder("notes.txt");
    File("notes.txt/z.txt");
    File("notes.txt/z.doc");
    Folder("notes.txt/inner.txt");
    File("notes.txt/inner.txt/w.txt");
    auto entries = Walk(u"*.txt", true);
    EXPECT_EQ(FolderOrder(entries), (std::vector<std::string>{"", "notes.txt", "notes.txt/inner.txt"}));
    EXPECT_EQ(NamesIn(entries, ""), (std::set<std::string>{"a.txt", "b.TXT", "notes.txt"}));
    EXPECT_EQ(NamesIn(entries, "notes.txt"), (std::set<std::string>{"z.txt", "inner.txt"}));
    EXPECT_EQ(NamesIn(entries, "notes.txt/inner.txt"), (std::set<std::string>{"w.txt"}));
}

TEST_F(FileSearch, LinksToFoldersAreListedButNotEntered) {
    Folder("sub");
    // The link points back to the root, so a walk that followed it would list the same tree again
    // below "loop".
    ASSERT_EQ(symlink(root_.c_str(), (root_ + "/loop").c_str()), 0);
    auto entries = Walk(u"*", true);
    EXPECT_EQ(FolderOrder(entries), (std::vector<std::string>{"", "sub"}));
    bool sawLoop = false;
    for (const auto& e : entries)
        if (e.name == "loop") {
            sawLoop = true;
            EXPECT_EQ(e.attributes, platform::kAttrDirectory | platform::kAttrReparsePoint);
        }
    EXPECT_TRUE(sawLoop);
}

TEST_F(FileSearch, StartsCloseAndRestarts) {
    Folder("a/b");
    File("f.txt");
    QivFileSearchW search;
    EXPECT_FALSE(search.First(QivWideString(u"/nonexistent/folder"), QivWideString(u"*"), true));
    EXPECT_FALSE(search.active);
    EXPECT_FALSE(search.Next());
    // An existing folder with no matching name makes First fail just as a missing folder does.
    EXPECT_FALSE(search.First(Root(), QivWideString(u"*.none"), true));

    // Closing in the middle drops the queue (the sanitizer build checks for leaks).
    ASSERT_TRUE(search.First(Root(), QivWideString(u"*"), true));
    // Steps only until the first sub-folder is queued. Whether "a" comes before or after the other
    // entries depends on the file system, so a fixed number of steps would not do.
    while (!search.firstItem && search.Next()) {
    }
    EXPECT_NE(search.firstItem, nullptr);
    search.Close();
    EXPECT_EQ(search.firstItem, nullptr);
    EXPECT_FALSE(search.active);
    EXPECT_FALSE(search.Next());

    // First again while a walk is active starts over.
    ASSERT_TRUE(search.First(Root(), QivWideString(u"*"), true));
    // The first walk is left unfinished on purpose. The single result, followed by a failing Next,
    // shows that nothing of its queue or pattern survives the second First.
    ASSERT_TRUE(search.First(Root(), QivWideString(u"f.txt"), false));
    EXPECT_EQ(search.currentName.ToWideString(), u"f.txt");
    EXPECT_EQ(search.searchPattern.ToWideString(), Root().ToWideString() + u"/f.txt");
    EXPECT_EQ(search.rootFolder, Root());
    EXPECT_FALSE(search.Next());
}

// 1721030706 is 2024-07-15 08:05:06 UTC; as a DOS stamp 0x58ef40a3 (zipinfo, see the platform
// tests); as a FILETIME 1721030706 * 10^7 + 116444736000000000.
constexpr time_t kWhen = 1721030706;
// Counts 100 ns steps from 1601, which gives 133655043060000000 here.
constexpr uint64_t kWhenFileTime = uint64_t(kWhen) * 10000000ull + 116444736000000000ull;

// Sets access and modification time alike, with whole seconds. It returns void because ASSERT_EQ
// can be used only in such functions.
void SetModified(const std::string& path, time_t when) {
    timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(FileSearch, EightBitWalkConvertsNamesTimesAndSizes) {
    // The DOS stamp holds local time, so the expected value is right only with the zone fixed to
    // UTC.
    testsupport::ZoneSetting zone("UTC");
    File("\xD0\x96\xD1\x83\xD0\xBA.txt", "12345");  // UTF-8 on disk
    SetModified(root_ + "/\xD0\x96\xD1\x83\xD0\xBA.txt", kWhen);
    Folder("sub");
    File("sub/inner.txt");
    QivFileSearch search;
    std::map<std::string, TSearchRec> found;
    std::set<std::string> folders;
    for (bool ok = search.First(root_, "*.*", true); ok; ok = search.Next()) {
        EXPECT_TRUE(search.active);
        // The key joins relative folder and name with "|", so a root entry starts with the bar.
        found[search.relativeFolder + "|" + search.searchRec.name] = search.searchRec;
        folders.insert(search.currentFolder);
    }
    EXPECT_FALSE(search.active);
    EXPECT_EQ(folders, (std::set<std::string>{root_ + "/", root_ + "/sub/"}));
    ASSERT_EQ(found.count("|\xC6\xF3\xEA.txt"), 1u);  // the name in code page 1251
    const TSearchRec& rec = found["|\xC6\xF3\xEA.txt"];
    EXPECT_EQ(rec.size, 5);
    // In the DOS layout the upper half, 0x58ef, packs year 44 after 1980, month 7 and day 15; the
    // lower half, 0x40a3, packs hour 8, minute 5 and 3 two-second units.
    EXPECT_EQ(uint32_t(rec.time), 0x58ef40a3u);
    EXPECT_EQ(rec.attr, int(platform::kAttrNormal));
    EXPECT_EQ(found.count("sub|inner.txt"), 1u);
    EXPECT_FALSE(search.First(root_ + "/missing", "*", false));
}

TEST_F(FileSearch, FileSizeAndTimes) {
    File("book.fb2", std::string(1000, 'b'));
    SetModified(root_ + "/book.fb2", kWhen);
    QivWideString path(Root().ToWideString() + u"/book.fb2");
    EXPECT_EQ(GetFileSizeOf(path), 1000);
    // The last part of the path works as a mask, so a wildcard or a different letter case still
    // finds the file.
    EXPECT_EQ(GetFileSizeOf(QivWideString(Root().ToWideString() + u"/*.fb2")), 1000);
    EXPECT_EQ(GetFileSizeOf(QivWideString(Root().ToWideString() + u"/BOOK.FB2")), 1000);
    EXPECT_EQ(GetFileSizeOf(QivWideString(Root().ToWideString() + u"/none")), -1);

    // The value 7 marks untouched outputs. After the failing call further down the three must
    // still add up to 21, so a failure may not write to them.
    uint64_t size = 7, creation = 7, lastWrite = 7;
    EXPECT_EQ(GetFileSizeAndTimes(path, size, creation, lastWrite), 1);
    EXPECT_EQ(size, 1000u);
    EXPECT_EQ(lastWrite, kWhenFileTime);
    EXPECT_NE(creation, 0u);
    size = creation = lastWrite = 7;
    EXPECT_EQ(GetFileSizeAndTimes(QivWideString(u"/nonexistent/x"), size, creation, lastWrite), 0);
    EXPECT_EQ(size + creation + lastWrite, 21u);

    // A name without a folder is looked for in the current folder.
    fs::path saved = fs::current_path();
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    fs::current_path(root_);
    EXPECT_EQ(GetFileSizeOf(QivWideString(u"book.fb2")), 1000);
    fs::current_path(saved);
}

}  // namespace
