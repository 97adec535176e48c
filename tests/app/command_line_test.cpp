#include "app/command_line.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

namespace {

ProgramArguments Args(std::initializer_list<const char16_t*> list) {
    ProgramArguments arguments;
    for (const char16_t* a : list)
        arguments.emplace_back(a);
    return arguments;
}

std::u16string Text(const QivWideString& s) {
    return std::u16string(s.View());
}

TEST(CommandLine, MultiSwitchAllowsASecondCopyOnlyWhenExact) {
    struct Case {
        ProgramArguments arguments;
        bool multi;
    };
    const Case cases[] = {
        {Args({}), false},
        {Args({u"/MULTI"}), true},
        {Args({u"/multi"}), true},
        {Args({u"/IMPORT=x", u"/MuLtI"}), true},
        {Args({u"/MULTIX"}), false},
        {Args({u"x/MULTI"}), false},
        {Args({u"/MULT"}), false},
        {Args({u"MULTI"}), false},
        {Args({u"/ıMPORT=x", u"/MULTİ"}), false},  // dotless i and dotted I are no Latin letters
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsMultiInstanceSwitch(c.arguments), c.multi) << testing::PrintToString(c.arguments.size());
}

TEST(CommandLine, ImportSwitchPathsInParameterOrder) {
    const ProgramArguments arguments =
        Args({u"/IMPORT=a.txt", u"/import=", u"/Import=b c.fb2", u"/IMPORT", u"/IMPORTS=x", u"X/IMPORT=y"});
    const std::vector<QivWideString> paths = ImportSwitchPaths(arguments);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(Text(paths[0]), u"a.txt");
    EXPECT_EQ(Text(paths[1]), u"");
    EXPECT_EQ(Text(paths[2]), u"b c.fb2");
}

TEST(CommandLine, StartupSwitches) {
    testsupport::TempDir dir;
    testsupport::WriteAll(dir / "book.txt", "text");
    const std::u16string book = QivWideString::FromAnsiString(dir / "book.txt").ToWideString();
    const std::u16string folder = QivWideString::FromAnsiString(dir.Path().string()).ToWideString();
    const std::u16string current =
        QivWideString::FromAnsiString(std::filesystem::current_path().string()).ToWideString();
    struct Case {
        ProgramArguments arguments;
        bool booksGiven;
        std::u16string books;
        bool noScan;
        std::u16string import;
    };
    const Case cases[] = {
        {Args({}), false, u"", false, u""},
        {Args({u"/BOOKS_PATH=/srv/lib"}), true, u"/srv/lib/", false, u""},
        {Args({u"/books_path=lib"}), true, u"lib/", false, u""},  // relative stays relative
        {Args({u"/BOOKS_PATH="}), true, u"/", false, u""},        // the root: refused later
        {Args({u"/BOOKS_PATH", u"/BOOKS_PATHX"}), false, u"", false, u""},
        {Args({u"/BOOKS_PATH=/a", u"/BOOKS_PATH=/b/"}), true, u"/b/", false, u""},
        {Args({u"/noscanlib"}), false, u"", true, u""},
        {Args({u"/NOSCANLIBX", u"x/NOSCANLIB"}), false, u"", false, u""},
        // Whatever the path names, it becomes a full path: the import names what is missing.
        {Args({u"/IMPORT=missing.txt"}), false, u"", false, current + u"/missing.txt"},
        {Args({(u"/IMPORT=" + folder).c_str()}), false, u"", false, folder},
        {Args({(u"/import=" + book).c_str()}), false, u"", false, book},
        {Args({u"/IMPORT="}), false, u"", false, u""},
    };
    for (const Case& c : cases) {
        const StartupSwitches s = ReadStartupSwitches(c.arguments);
        EXPECT_EQ(s.booksPathGiven, c.booksGiven);
        EXPECT_EQ(Text(s.booksPath), c.books);
        EXPECT_EQ(s.noScanLib, c.noScan);
        EXPECT_EQ(Text(s.importPath), c.import);
    }
}

TEST(CommandLine, ImportOfAnExistingRelativeFileBecomesAFullPath) {
    testsupport::TempDir dir;
    testsupport::WriteAll(dir / "book.txt", "text");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    const StartupSwitches s = ReadStartupSwitches(Args({u"/IMPORT=./book.txt"}));
    std::filesystem::current_path(before);
    EXPECT_EQ(s.importPath.ToAnsiString(), dir / "book.txt");
}

TEST(CommandLine, OldSpeechListing) {
    EXPECT_TRUE(HasOldSpeechListingSwitch(Args({u"x", u"/sapi4_old"})));
    EXPECT_FALSE(HasOldSpeechListingSwitch(Args({u"/SAPI4_OLDER", u"/SAPI4"})));
}

TEST(CommandLine, ArgumentsAreUtf8AndBadBytesNoHarm) {
    const char* argv[] = {"program", "/IMPORT=\xd0\x9a\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb0.txt", "/IMPORT=\xff\xfe\xc0", ""};
    const ProgramArguments arguments = ReadProgramArguments(4, argv);
    ASSERT_EQ(arguments.size(), 3u) << "the program path is not a parameter";
    EXPECT_EQ(arguments[0], u"/IMPORT=Книга.txt");
    EXPECT_EQ(arguments[1].substr(0, 8), u"/IMPORT=");
    EXPECT_NE(arguments[1].find(u'\uFFFD'), std::u16string::npos);
    EXPECT_EQ(arguments[2], u"");
    EXPECT_EQ(ImportSwitchPaths(arguments).size(), 2u);
}

}  // namespace
