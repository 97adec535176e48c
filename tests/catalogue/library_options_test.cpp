// The library settings record: defaults of every getter, the import's start-up defaults, the
// column catalogue, set and width records, and the languages list kept in step with the folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/records/property_record.h"
#include "catalogue/library_options.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

using Id = LibraryOptions::Id;

// The entries of a set as "column" or "column r" (reversed), with their IDs.
std::vector<std::pair<uint32_t, std::string>> Entries(const QivOpt* set) {
    std::vector<std::pair<uint32_t, std::string>> out;
    // Reads through ReadSetEntries rather than the raw children, so a result lists what the
    // library makes of a set; entries that function drops do not appear here.
    for (const LibrarySetEntry& e : ReadSetEntries(set))
        out.emplace_back(e.id, std::to_string(e.column) + (e.reverse ? " r" : ""));
    return out;
}

// Walks the raw children in stored order. Unlike Entries and Columns it applies no filter, so
// surplus children, gaps in the numbering and a changed order all show up in a comparison.
std::vector<uint32_t> ChildIds(const QivOpt& record) {
    std::vector<uint32_t> ids;
    for (const QivOpt* c = record.FirstChild(); c; c = record.NextChild(c)) ids.push_back(c->Id());
    return ids;
}

// Keeps the order of the entries but drops their IDs and the reverse flag, for checks where only
// the sequence of columns matters.
std::vector<int32_t> Columns(const QivOpt* set) {
    std::vector<int32_t> columns;
    for (const LibrarySetEntry& e : ReadSetEntries(set)) columns.push_back(e.column);
    return columns;
}

// The record has no children at all, so every value read below comes from the fallback inside a
// getter. A changed default in the library therefore fails here by name.
TEST(LibraryOptionsDefaults, EveryGetterOfAnEmptyRecord) {
    const QivOpt empty;
    const LibraryOptions o(empty);
    struct Case {
        const char* name;
        // Returning int64_t lets getters of flags, 32-bit numbers and colours share one table. The
        // lambdas capture the options object by reference, so they have to be called before this
        // test ends.
        std::function<int64_t()> read;
        int64_t expected;
    };
    // The number in a name is the child ID of the setting. ID 18 stands here twice because its
    // default depends on who asks: StorePreview() reads 0 from an empty record, while the constant
    // meant for the dialog is 1. The font colour has its top bit set, so it is cast to int32_t and
    // compared as a negative number.
    const Case cases[] = {
        {"1 book saving", [&] { return o.BookSaving(); }, 1},
        {"1 in place", [&] { return o.WritesBooksInPlace(); }, 1},
        {"6 preview delay", [&] { return o.PreviewDelay(); }, 2},
        {"7 author hierarchy", [&] { return o.AuthorHierarchy(); }, 0},
        {"8 combo box sorting", [&] { return o.ComboBoxSorting(); }, 0},
        {"9 book name length", [&] { return o.BookNameMaxLength(); }, 128},
        {"10 book transliterate", [&] { return o.BookNameTransliterate(); }, 0},
        {"11 book underscores", [&] { return o.BookNameUnderscores(); }, 0},
        {"12 export name length", [&] { return o.ExportNameMaxLength(); }, 64},
        {"13 export transliterate", [&] { return o.ExportNameTransliterate(); }, 0},
        {"14 export underscores", [&] { return o.ExportNameUnderscores(); }, 0},
        {"15 author format", [&] { return o.AuthorFormat(); }, 0},
        {"16 right mouse", [&] { return o.RightMouseAction(); }, 0},
        {"17 middle mouse", [&] { return o.MiddleMouseAction(); }, 1},
        {"18 store preview (library)", [&] { return o.StorePreview(); }, 0},
        {"18 store preview (dialog)", [&] { return LibraryOptions::kDialogStorePreviewDefault; }, 1},
        {"32 detection length", [&] { return o.DetectionLength(); }, 32768},
        {"33 paragraph size", [&] { return o.MaxParagraphSize(); }, 16384},
        {"34 image width", [&] { return o.MinImageWidth(); }, 64},
        {"35 image height", [&] { return o.MinImageHeight(); }, 64},
        {"36 compression", [&] { return o.CompressionLevel(); }, 1},
        {"37 office", [&] { return o.PreferredOffice(); }, 0},
        {"38 clipboard", [&] { return o.ClipboardMonitor(); }, 0},
        {"39 save original", [&] { return o.SaveOriginal(); }, 1},
        {"266 font size", [&] { return o.FontSize(); }, 8},
        {"267 font charset", [&] { return o.FontCharset(); }, 1},
        {"268 bold", [&] { return o.FontBold(); }, 0},
        {"269 italic", [&] { return o.FontItalic(); }, 0},
        {"271 font colour", [&] { return o.FontColor(); }, int32_t(0x80000008u)},
        {"272 categories", [&] { return o.CategoryTreeColor(); }, 14745568},
        {"273 authors", [&] { return o.AuthorTreeColor(); }, 16769248},
        {"274 others", [&] { return o.OtherTreeColor(); }, 16777215},
        {"299 page header", [&] { return o.PicturePageHeader(); }, 1},
        {"300 header", [&] { return o.PictureHeader(); }, 1},
        {"301 view mode", [&] { return o.PictureViewMode(); }, 0},
        {"321 picture format", [&] { return o.PictureFormat(); }, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(), c.expected) << c.name;

    EXPECT_EQ(o.BookNameTemplate(), QivWideString(u"%A - %T - %F"));
    EXPECT_EQ(o.ExportNameTemplate(), QivWideString(u"%A - %T - %F"));
    EXPECT_TRUE(o.ExportFolder().IsEmpty());
    EXPECT_TRUE(o.VideoCompressor().IsEmpty());
    EXPECT_EQ(o.FontName(), "Arial");
    // These picture settings are numbers by content but their getters return text, so they are
    // compared as strings: a default of "050" would not equal "50". PictureMargin takes an index
    // from 0 to 3.
    const std::vector<std::string> texts = {o.PictureBefore(), o.PictureAfter(), o.PictureWidth(),
                                            o.PictureHeight(), o.PictureMargin(0), o.PictureMargin(1),
                                            o.PictureMargin(2), o.PictureMargin(3), o.PictureJpegQuality(),
                                            o.PictureMaxFiles()};
    EXPECT_EQ(texts, (std::vector<std::string>{"100", "50", "720", "568", "20", "20", "20", "20", "90", "200"}));
    // The two getters treat a missing set differently. ColumnSet reports it as null, so its
    // callers must be ready for that, while GridColumns falls back to column 1 so that the grid is
    // left with something to show.
    for (int set = 1; set <= 3; ++set) {
        EXPECT_EQ(o.ColumnSet(set), nullptr);
        EXPECT_EQ(o.GridColumns(set), std::vector<int32_t>{1}) << "an absent set shows column 1 alone";
    }
    EXPECT_TRUE(o.LanguageList().empty());
}

// Apart from the clipboard value, each stored value is the opposite of, or differs from, the
// default checked in the test above; a getter that ignored the record would be caught.
TEST(LibraryOptionsDefaults, StoredValuesAreReadAndTheClipboardBytesSplit) {
    QivOpt record;
    record.SetChildInt(Id::kIdBookSaving, 0);
    record.SetChildInt(Id::kIdStorePreview, 1);
    // One number carries two settings: the low byte is the current mode and the next byte the
    // remembered one. 0x0201 therefore splits into mode 1 and remembered mode 2.
    record.SetChildInt(Id::kIdClipboardMonitor, 0x0201);
    record.SetChildTextWide(Id::kIdBookNameTemplate, u"%T");
    record.SetChildBool(Id::kIdSaveOriginal, 0);
    const LibraryOptions o(record);
    EXPECT_FALSE(o.WritesBooksInPlace());
    EXPECT_EQ(o.StorePreview(), 1);
    EXPECT_EQ(o.ClipboardMode(), 1);
    EXPECT_EQ(o.RememberedClipboardMode(), 2);
    EXPECT_EQ(o.BookNameTemplate(), QivWideString(u"%T"));
    EXPECT_FALSE(o.SaveOriginal());
}

// A damaged configuration must not stall or fail an import: values the options dialog would
// never store read as the default.
TEST(LibraryOptionsDefaults, ImportValuesOutsideTheDialogsRangeReadAsTheDefault) {
    struct Case {
        uint32_t id;
        int32_t stored;
        int32_t read;
    };
    // Each limit is tried from both sides. Detection length accepts 128 to 1048575, and
    // compression accepts 0 to 9. A value outside is replaced by the default and not moved to the
    // nearest limit: 127 reads as 32768, not as 128, and compression 10 reads as 1, not as 9. Zero
    // is a valid compression level but not a valid detection length.
    const Case cases[] = {
        {Id::kIdDetectionLength, 128, 128},         {Id::kIdDetectionLength, 1048575, 1048575},
        {Id::kIdDetectionLength, 127, 32768},       {Id::kIdDetectionLength, 1048576, 32768},
        {Id::kIdDetectionLength, -5, 32768},        {Id::kIdDetectionLength, 0, 32768},
        {Id::kIdMaxParagraphSize, 32, 32},          {Id::kIdMaxParagraphSize, 100, 100},
        {Id::kIdMaxParagraphSize, 31, 16384},       {Id::kIdMaxParagraphSize, 1048576, 16384},
        {Id::kIdMaxParagraphSize, INT32_MIN, 16384}, {Id::kIdCompressionLevel, 0, 0},
        {Id::kIdCompressionLevel, 9, 9},            {Id::kIdCompressionLevel, 10, 1},
        {Id::kIdCompressionLevel, -1, 1},
    };
    for (const Case& c : cases) {
        // A fresh record for each case keeps the value of one case from being read by the next.
        QivOpt record;
        record.SetChildInt(c.id, c.stored);
        const LibraryOptions o(record);
        // The last branch takes whatever is not one of the first two IDs, so a case for another
        // setting needs a branch of its own or it would be read as the compression level.
        const int32_t read = c.id == Id::kIdDetectionLength    ? o.DetectionLength()
                             : c.id == Id::kIdMaxParagraphSize ? o.MaxParagraphSize()
                                                               : o.CompressionLevel();
        EXPECT_EQ(read, c.read) << "ID " << c.id << " stored " << c.stored;
    }
}

// ---- start-up defaults ---------------------------------------------------------------------------

TEST(InitLibraryDefaultSettings, FillsAnEmptyRecordWithTheSixSetsAndTheImportValues) {
    QivOpt record;
    InitLibraryDefaultSettings(record, QivWideString());
    // The comparison covers order as well as presence. ID 20 is the languages node, 32 to 36 are
    // the import values, 256 to 258 the column sets and 259 to 261 the sort sets, so set n is
    // found at 255 + n or 258 + n.
    EXPECT_EQ(ChildIds(record), (std::vector<uint32_t>{20, 32, 33, 34, 35, 36, 256, 257, 258, 259, 260, 261}));
    const LibraryOptions o(record);
    // The first column set holds the whole column catalogue in number order, gaps at 13 and 17 to
    // 19 included; the same list is checked against kLibraryColumns further down. A column added
    // to the catalogue has to be considered in both places.
    EXPECT_EQ(Columns(o.ColumnSet(1)), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16,
                                                             20, 21, 22, 23, 24, 25, 26, 27, 28}));
    EXPECT_EQ(Columns(o.ColumnSet(2)), (std::vector<int32_t>{25, 2, 3, 9, 4, 21, 10}));
    EXPECT_EQ(Columns(o.ColumnSet(3)), (std::vector<int32_t>{5, 3, 9, 4}));
    EXPECT_EQ(Columns(o.SortSet(1)), (std::vector<int32_t>{3, 9, 4, 1}));
    EXPECT_EQ(Columns(o.SortSet(2)), (std::vector<int32_t>{3, 9, 4, 1}));
    EXPECT_EQ(Columns(o.SortSet(3)), (std::vector<int32_t>{5, 3, 9, 4}));
    // Entries are numbered from 0, each holds only its column: no reverse flag, no value.
    for (uint32_t id = 256; id <= 261; ++id) {
        const QivOpt* set = record.FindChild(id);
        // Counts along with the children, so an entry with a skipped or repeated ID fails. In an
        // entry, child 2 is the column number and child 3 the reverse flag; a missing child 3
        // means not reversed.
        uint32_t expected = 0;
        for (const QivOpt* e = set->FirstChild(); e; e = set->NextChild(e), ++expected) {
            EXPECT_EQ(e->Id(), expected) << "set " << id;
            EXPECT_EQ(ChildIds(*e), std::vector<uint32_t>{2}) << "set " << id;
            EXPECT_EQ(e->ValueLength(), 0u);
        }
    }
    // Reads the children directly with a fallback of 0. The getters would return the same numbers
    // from an empty record and so could not show whether the values were really written.
    const std::vector<int32_t> values = {record.GetChildInt(32, 0), record.GetChildInt(33, 0),
                                         record.GetChildInt(34, 0), record.GetChildInt(35, 0),
                                         record.GetChildInt(36, 0)};
    EXPECT_EQ(values, (std::vector<int32_t>{32768, 16384, 64, 64, 1}));
    EXPECT_EQ(record.FindChild(20)->ChildCount(), 0);
}

// The presence of a child decides whether a default is filled in, not its content. An emptied set
// and a stored zero are both choices of the user and must survive the next start.
TEST(InitLibraryDefaultSettings, KeepsWhatTheRecordHolds) {
    QivOpt record;
    record.FindOrAddChild(256);  // a column set the user emptied
    AddSetEntry(*record.FindOrAddChild(259), 20, true);
    record.SetChildInt(33, 100);
    record.SetChildInt(36, 0);
    InitLibraryDefaultSettings(record, QivWideString());
    const LibraryOptions o(record);
    EXPECT_EQ(record.FindChild(256)->ChildCount(), 0);
    EXPECT_EQ(o.GridColumns(1), std::vector<int32_t>{1}) << "an emptied set shows column 1 alone";
    // The existing sort set is kept as a whole. The default columns are not merged into it, or
    // entries for 3, 9, 4 and 1 would follow the reversed 20.
    EXPECT_EQ(Entries(o.SortSet(1)), (std::vector<std::pair<uint32_t, std::string>>{{0, "20 r"}}));
    EXPECT_EQ(Columns(o.ColumnSet(2)).size(), 7u);
    EXPECT_EQ(record.GetChildInt(33, 0), 100);
    // The fallback of 5 tells a stored 0 from a missing child: had the value been dropped, 5 would
    // come back, and had the default been written over it, 1.
    EXPECT_EQ(record.GetChildInt(36, 5), 0);
    EXPECT_EQ(record.GetChildInt(32, 0), 32768);
    EXPECT_EQ(record.GetChildInt(34, 0), 64);
}

// ---- columns, sets, widths -----------------------------------------------------------------------

TEST(LibraryColumns, CatalogueAndDefaultWidths) {
    // Widths are kept for the numbers 0 to 31, which covers the columns 1 to 31 that a grid
    // accepts, although the catalogue itself has only 24 columns.
    ASSERT_EQ(DefaultColumnWidths().size(), 32u);
    std::vector<int32_t> numbers;
    for (const LibraryColumn& c : kLibraryColumns) {
        numbers.push_back(c.number);
        // The key is built from the number, so the two fields of a catalogue line must be changed
        // together.
        EXPECT_EQ(std::string(c.key), "Column_" + std::to_string(c.number));
        EXPECT_EQ(DefaultColumnWidth(c.number), c.defaultWidth);
    }
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 20, 21, 22, 23, 24, 25,
                                            26, 27, 28}));
    // The list mixes gaps in the catalogue (0, 13, 17 to 19, 29 to 31) with numbers outside the
    // width table (-1 and 32). Both kinds get the general width of 40, so a caller may pass a
    // number that came from a damaged record.
    for (const int32_t notColumn : {0, 13, 17, 18, 19, 29, 30, 31, 32, -1})
        EXPECT_EQ(DefaultColumnWidth(notColumn), 40) << notColumn;
    EXPECT_EQ(DefaultColumnWidth(3), 150);
    EXPECT_EQ(DefaultColumnWidth(5), 100);
    EXPECT_EQ(DefaultColumnWidth(24), 50);
}

TEST(LibraryColumns, WidthSetFallsBackToTheDefaultBelowOne) {
    QivOpt record;
    // The width sets are numbered from 1, so this is the one for set 2. Its children use the
    // column number itself as their ID and the width as their value, unlike the entries of a
    // column set, which are numbered in sequence.
    QivOpt* widths = record.FindOrAddChild(LibraryOptions::kIdWidthSet1 + 1);
    widths->SetChildInt(3, 222);
    widths->SetChildInt(4, 0);
    widths->SetChildInt(9, -7);
    const LibraryOptions o(record);
    EXPECT_EQ(o.ColumnWidth(2, 3), 222);
    EXPECT_EQ(o.ColumnWidth(2, 4), 150);
    EXPECT_EQ(o.ColumnWidth(2, 9), 100);
    EXPECT_EQ(o.ColumnWidth(2, 5), 100) << "missing child";
    EXPECT_EQ(o.ColumnWidth(1, 3), 150) << "missing width set";
    EXPECT_EQ(o.ColumnWidth(4, 3), 150) << "no such set";
}

// Filtering happens in two stages. ReadSetEntries drops an entry only when its column number is
// missing or negative, so 32 and 0 still pass; GridColumns then narrows the result to 1 to 31. The
// IDs of the remaining entries stay as stored: 0, 7, 9 and 12.
TEST(LibrarySets, ReadingSkipsEntriesWithoutAValidColumnAndTheGridKeepsOneToThirtyOne) {
    QivOpt set;
    set.FindOrAddChild(0)->SetChildInt(2, 4);
    set.FindOrAddChild(3);                     // no column number
    set.FindOrAddChild(5)->SetChildInt(2, -2);  // negative
    set.FindOrAddChild(7)->SetChildInt(2, 32);
    set.FindOrAddChild(9)->SetChildInt(2, 0);
    set.FindOrAddChild(12)->SetChildInt(2, 31);
    set.FindChild(12)->SetChildBool(3, 1);
    EXPECT_EQ(Entries(&set),
              (std::vector<std::pair<uint32_t, std::string>>{{0, "4"}, {7, "32"}, {9, "0"}, {12, "31 r"}}));
    QivOpt record;
    record.FindOrAddChild(257)->CopyFrom(set);
    EXPECT_EQ(LibraryOptions(record).GridColumns(2), (std::vector<int32_t>{4, 31}));
}

// A new ID is one more than that of the last entry, not the number of entries. The two differ as
// soon as an entry in the middle is gone.
TEST(LibrarySets, NewEntryTakesTheLastIdPlusOne) {
    QivOpt set;
    EXPECT_EQ(NextSetEntryId(set), 0u);
    for (int32_t column : {3, 4, 5, 9, 1}) ASSERT_NE(AddSetEntry(set, column), nullptr);
    // A duplicate column is refused with null instead of being added again, so the result has to
    // be checked before it is used.
    EXPECT_EQ(AddSetEntry(set, 9), nullptr) << "a set holds a column once";
    delete set.FindChild(4);
    EXPECT_EQ(NextSetEntryId(set), 4u) << "after removing the last entry";
    // Leaves the IDs 0, 1 and 3. Numbering by count would give 3 again and hit an existing entry;
    // last ID plus one gives 4.
    delete set.FindChild(2);
    EXPECT_EQ(AddSetEntry(set, 20)->Id(), 4u);
    EXPECT_EQ(AddSetEntry(set, 21)->Id(), 5u) << "after removing an entry in the middle";
}

// ---- the languages list --------------------------------------------------------------------------

struct LanguageCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and consist
    // of letters, digits or underscores, as GoogleTest requires.
    const char* name;
    std::vector<LanguageListEntry> before;
    std::vector<std::string> files;
    std::vector<LanguageListEntry> after;
};

// Writes the list as one line such as "English.lng+ German.lng- ", with plus for enabled. Each
// entry ends with a space, the last one too, which is why expected texts written by hand end with
// one. Order, spelling and marks are compared in one go.
std::string Describe(const std::vector<LanguageListEntry>& list) {
    std::string out;
    for (const LanguageListEntry& e : list)
        out += platform::ToNativePath(e.fileName.View()) + (e.enabled ? "+" : "-") + " ";
    return out;
}

class LanguageListUpdate : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageListUpdate, FollowsTheFolder) {
    const LanguageCase& c = GetParam();
    testsupport::TempDir folder;
    // The files hold a single letter, which is enough to be listed: the list depends on the names
    // in the folder, not on usable language text.
    for (const std::string& file : c.files) testsupport::WriteAll(folder / file, std::string("x"));
    QivOpt record;
    QivOpt* languages = record.FindOrAddChild(LibraryOptions::kIdLanguages);
    for (size_t i = 0; i < c.before.size(); ++i) {
        // Three entries get the IDs 0, 3 and 6. After loading they must be 0, 1 and 2, which the
        // last loop of this test checks.
        QivOpt* entry = languages->FindOrAddChild(uint32_t(i * 3));  // gaps are renumbered
        entry->SetChildText(LibraryOptions::kIdLanguageFileName, c.before[i].fileName);
        entry->SetChildBool(LibraryOptions::kIdLanguageEnabled, c.before[i].enabled);
    }
    LoadLanguageFiles(*languages, testsupport::WidePath(folder.Path().string()));
    EXPECT_EQ(Describe(LibraryOptions(record).LanguageList()), Describe(c.after));
    // Counts the raw children, so a leftover entry that LanguageList() might pass over would still
    // be noticed.
    EXPECT_EQ(ChildIds(*languages).size(), c.after.size());
    for (size_t i = 0; i < ChildIds(*languages).size(); ++i) EXPECT_EQ(ChildIds(*languages)[i], i);
}

// The cases pin down how marks carry over. A file already listed keeps its mark, a new one starts
// off, and one that is gone takes its mark with it. If nothing is left enabled after that, every
// file is enabled: with German the only one on and its file removed, English and Russian both come
// on. Names match without regard to case, the spelling in the folder replaces the stored one, and
// the result is sorted by name.
INSTANTIATE_TEST_SUITE_P(
    Folder, LanguageListUpdate,
    ::testing::Values(
        LanguageCase{"FirstStart", {}, {"Russian.lng", "English.lng"}, {{u"English.lng", true}, {u"Russian.lng", true}}},
        LanguageCase{"NewFileStaysOff",
                     {{u"English.lng", true}, {u"Russian.lng", false}},
                     {"English.lng", "Russian.lng", "German.lng"},
                     {{u"English.lng", true}, {u"German.lng", false}, {u"Russian.lng", false}}},
        LanguageCase{"RenamedFileLosesItsMark",
                     {{u"English.lng", true}, {u"Russian.lng", true}},
                     {"English.lng", "Russian2.lng"},
                     {{u"English.lng", true}, {u"Russian2.lng", false}}},
        LanguageCase{"OnlySelectedFileRemoved",
                     {{u"English.lng", false}, {u"German.lng", true}, {u"Russian.lng", false}},
                     {"English.lng", "Russian.lng"},
                     {{u"English.lng", true}, {u"Russian.lng", true}}},
        LanguageCase{"NoneSelected",
                     {{u"English.lng", false}, {u"Russian.lng", false}},
                     {"English.lng", "Russian.lng"},
                     {{u"English.lng", true}, {u"Russian.lng", true}}},
        LanguageCase{"ExtensionAndNamesWithoutCase",
                     {{u"english.LNG", true}, {u"b.lng", false}},
                     {"English.LNG", "b.Lng", "a.lng", "notes.txt", "x.lng.bak"},
                     {{u"a.lng", false}, {u"b.Lng", false}, {u"English.LNG", true}}},
        LanguageCase{"EmptyFolderEmptiesTheList", {{u"English.lng", true}}, {"readme.txt"}, {}}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

TEST(LanguageList, MissingFolderEmptiesTheListAndFoldersAreNotFiles) {
    testsupport::TempDir folder;
    // A directory whose name ends like a language file; only its kind can keep it out of the list.
    std::filesystem::create_directory(folder / "Folder.lng");
    testsupport::WriteAll(folder / "Polish.lng", std::string("x"));
    QivOpt record;
    QivOpt* languages = record.FindOrAddChild(LibraryOptions::kIdLanguages);
    LoadLanguageFiles(*languages, testsupport::WidePath(folder.Path().string()));
    EXPECT_EQ(Describe(LibraryOptions(record).LanguageList()), "Polish.lng+ ");
    EXPECT_EQ(LibraryOptions(record).EnabledLanguageFiles(), std::vector<QivWideString>{u"Polish.lng"});

    // A folder that cannot be found counts as an empty one: the entries go but the languages node
    // itself stays, so the pointer to it can still be used.
    LoadLanguageFiles(*languages, testsupport::WidePath(folder / "absent"));
    EXPECT_EQ(languages->ChildCount(), 0);
}

// The languages are treated unlike the sets and import values: an existing node is brought in step
// with the folder at each call, not left as it stands.
TEST(InitLibraryDefaultSettings, ListsTheLanguageFilesIntoAnExistingOrNewNode) {
    testsupport::TempDir folder;
    testsupport::WriteAll(folder / "Czech.lng", std::string("x"));
    QivOpt record;
    InitLibraryDefaultSettings(record, testsupport::WidePath(folder.Path().string()));
    EXPECT_EQ(Describe(LibraryOptions(record).LanguageList()), "Czech.lng+ ");
    // Turns off the only enabled file. On the next call Polish is new and would start off as well,
    // which leaves nothing enabled, so both files come out enabled.
    record.FindChild(20)->FindChild(0)->SetChildBool(LibraryOptions::kIdLanguageEnabled, 0);
    testsupport::WriteAll(folder / "Polish.lng", std::string("x"));
    InitLibraryDefaultSettings(record, testsupport::WidePath(folder.Path().string()));
    EXPECT_EQ(Describe(LibraryOptions(record).LanguageList()), "Czech.lng+ Polish.lng+ ");
}

}  // namespace
