#include "common/files/path_names.h"

#include <gtest/gtest.h>

namespace {

std::u16string Str(const QivWideString& s) {
    return s.ToWideString();
}

// Folder and name joined give the path again, and the name without extension plus the extension
// give the name; new rows should keep to both.
TEST(PathNames, PartsOfPaths) {
    struct Case {
        std::u16string path, folder, name, ext, nameNoExt;
    } cases[] = {
        {u"/home/u/book.fb2", u"/home/u/", u"book.fb2", u".fb2", u"book"},
        {u"Books\\Author\\a.txt", u"Books\\Author\\", u"a.txt", u".txt", u"a"},
        {u"mixed/dir\\file.tar.gz", u"mixed/dir\\", u"file.tar.gz", u".gz", u"file.tar"},
        {u"name", u"", u"name", u"", u"name"},
        {u"", u"", u"", u"", u""},
        // A dot in a folder name makes no extension.
        {u"/dir.d/file", u"/dir.d/", u"file", u"", u"file"},
        {u"dir.d\\file", u"dir.d\\", u"file", u"", u"file"},
        // Trailing separators: the name part is empty.
        {u"/dir/", u"/dir/", u"", u"", u""},
        {u"dir\\", u"dir\\", u"", u"", u""},
        {u"/", u"/", u"", u"", u""},
        // A name that starts with its only dot is all extension.
        {u"/home/.config", u"/home/", u".config", u".config", u""},
        // No drive letters: the colon is part of the name.
        {u"C:name.txt", u"", u"C:name.txt", u".txt", u"C:name"},
        {u"C:\\Books\\x", u"C:\\Books\\", u"x", u"", u"x"},
        {u"a.b.", u"", u"a.b.", u".", u"a.b"},
    };
    for (const Case& c : cases) {
        // Narrowing one unit at a time is enough for the label because the table's paths are
        // ASCII.
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        QivWideString path(c.path);
        EXPECT_EQ(Str(ExtractFolder(path)), c.folder);
        EXPECT_EQ(Str(ExtractName(path)), c.name);
        EXPECT_EQ(Str(ExtractExt(path)), c.ext);
        EXPECT_EQ(Str(ExtractNameNoExt(path)), c.nameNoExt);
        EXPECT_EQ(ExtractFolderWide(c.path), c.folder);
        EXPECT_EQ(ExtractNameWide(c.path), c.name);
        EXPECT_EQ(ExtractNameView(c.path), c.name);
        EXPECT_EQ(ExtractExtWide(c.path), c.ext);
        EXPECT_EQ(ExtractNameNoExtWide(c.path), c.nameNoExt);
    }
}

// The new extension brings its own dot, so an empty one just strips the old. Only the last
// extension goes: a.fb2.zip becomes a.fb2.ibk, and .hidden, being all extension, is replaced
// whole.
TEST(PathNames, ReplaceExt) {
    struct Case {
        std::u16string path, ext, result;
    } cases[] = {
        {u"/books/a.fb2", u".ibk", u"/books/a.ibk"},
        {u"/books/a.fb2.zip", u".ibk", u"/books/a.fb2.ibk"},
        {u"/dir.d/file", u".ibk", u"/dir.d/file.ibk"},
        {u"dir.d\\file", u".tmp", u"dir.d\\file.tmp"},
        {u".hidden", u".tmp", u".tmp"},
        {u"a.txt", u"", u"a"},
        {u"", u".x", u".x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(ReplaceExt(QivWideString(c.path), QivWideString(c.ext))), c.result);
}

TEST(PathNames, TrailingSeparators) {
    struct Case {
        std::u16string path, added, removed;
    } cases[] = {
        {u"", u"/", u""},
        {u"/home/u", u"/home/u/", u"/home/u"},
        {u"/home/u/", u"/home/u/", u"/home/u"},
        {u"dir\\", u"dir\\", u"dir"},
        {u"/", u"/", u""},
        {u"a//", u"a//", u"a/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        EXPECT_EQ(Str(AddTrailingBackslash(QivWideString(c.path))), c.added);
        EXPECT_EQ(AddTrailingBackslashWide(c.path), c.added);
        EXPECT_EQ(AddTrailingBackslashAnsi(std::string(c.path.begin(), c.path.end())),
                  std::string(c.added.begin(), c.added.end()));
        EXPECT_EQ(Str(RemoveTrailingBackslash(QivWideString(c.path))), c.removed);
        EXPECT_EQ(RemoveTrailingBackslashWide(c.path), c.removed);
    }
    // An 8-bit path in the ANSI code page: the bytes above 127 are never separators.
    EXPECT_EQ(AddTrailingBackslashAnsi("\xC4\xEE\xEC"), "\xC4\xEE\xEC/");
}

TEST(PathNames, ValidFileNamesAndPaths) {
    std::u16string text = u"a\\b:c?d@e=f#g\"h*i/j<k>l|m";
    text += char16_t(1);
    text += char16_t(31);
    text += char16_t(127);
    text += u"\u0416";
    EXPECT_EQ(MakeValidFileNameWide(text), u"a_bcde=f#ghijklm\u0416");
    EXPECT_EQ(Str(MakeValidFileName(QivWideString(text))), u"a_bcde=f#ghijklm\u0416");
    // In a path \, / and : are kept, and the rest of that set is still dropped.
    EXPECT_EQ(MakeValidPathWide(text), u"a\\b:cde=f#ghi/jklm\u0416");
    EXPECT_EQ(MakeValidPathWide(u"/home/u/Books\\A?<b>"), u"/home/u/Books\\Ab");
    // A name of nothing but forbidden characters comes back empty, so callers have to expect that.
    EXPECT_TRUE(MakeValidFileName(QivWideString(u"?*")).IsEmpty());
}

}  // namespace
