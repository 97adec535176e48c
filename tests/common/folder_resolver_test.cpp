// Names from outside input found inside a folder: part by part, exactly first, then without
// regard to case; never outside the folder; only regular files are read.

#include "common/files/folder_resolver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/native_path.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

const char* Describe(FolderFileResult r) {
    switch (r) {
    case FolderFileResult::kFound: return "found";
    case FolderFileResult::kMissing: return "missing";
    case FolderFileResult::kRefused: return "refused";
    case FolderFileResult::kNotRegular: return "not regular";
    case FolderFileResult::kTooLarge: return "too large";
    case FolderFileResult::kReadFailed: return "read failed";
    }
    return "?";
}

// A book folder beside a folder outside it:
//   outside/secret.txt
//   book/Images/Cover.JPG, book/a.txt, book/A.TXT, book/Обложка.PNG, book/chapters/ch1.html,
//   book/inner -> Images (link), book/out -> ../outside (link), book/leak.txt -> ../outside/secret.txt
class FolderResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        book_ = dir_.Path() / "book";
        fs::create_directories(book_ / "Images");
        fs::create_directories(book_ / "chapters");
        fs::create_directories(dir_.Path() / "outside");
        testsupport::WriteAll((dir_.Path() / "outside" / "secret.txt").string(), std::string("secret"));
        testsupport::WriteAll((book_ / "Images" / "Cover.JPG").string(), std::string("jpeg"));
        testsupport::WriteAll((book_ / "a.txt").string(), std::string("lower"));
        testsupport::WriteAll((book_ / "A.TXT").string(), std::string("upper"));
        testsupport::WriteAll((book_ / "\u041e\u0431\u043b\u043e\u0436\u043a\u0430.PNG").string(), std::string("png"));
        testsupport::WriteAll((book_ / "chapters" / "ch1.html").string(), std::string("<p>"));
        fs::create_directory_symlink("Images", book_ / "inner");
        fs::create_directory_symlink("../outside", book_ / "out");
        fs::create_symlink("../outside/secret.txt", book_ / "leak.txt");
    }

    std::string Read(const char16_t* name, int64_t limit = 1 << 20) {
        FolderResolver resolver(platform::FromNativePath(book_.string()));
        std::vector<uint8_t> bytes;
        const FolderFileResult r = resolver.ReadFile(name, limit, bytes);
        if (r != FolderFileResult::kFound)
            return Describe(r);
        return std::string(bytes.begin(), bytes.end());
    }

    testsupport::TempDir dir_;
    fs::path book_;
};

TEST_F(FolderResolverTest, FindsInsideExactlyFirstThenWithoutCase) {
    struct Case {
        const char16_t* name;
        const char* read;
    } cases[] = {
        {u"Images/Cover.JPG", "jpeg"},
        {u"images/cover.jpg", "jpeg"},       // each part without regard to case
        {u"IMAGES\\COVER.jpg", "jpeg"},      // "\" separates too
        {u"./Images//Cover.JPG", "jpeg"},
        {u"chapters/../Images/Cover.JPG", "jpeg"},
        {u"inner/cover.jpg", "jpeg"},         // a link that stays inside
        {u"a.txt", "lower"},                  // the exact name before another case
        {u"A.TXT", "upper"},
        {u"A.txt", "upper"},                  // of two case twins, the first in byte order
        {u"\u043e\u0431\u043b\u043e\u0436\u043a\u0430.png", "png"},
        {u"missing.jpg", "missing"},
        {u"chapters/ch1.html/x", "missing"},
        {u"", "missing"},
        {u"Images", "not regular"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.name), c.read) << platform::ToNativePath(c.name);
}

TEST_F(FolderResolverTest, RefusesNamesThatLeaveTheFolder) {
    const char16_t* names[] = {
        u"../outside/secret.txt",
        u"chapters/../../outside/secret.txt",
        u"..",
        u"/etc/passwd",
        u"\\etc\\passwd",
        u"leak.txt",        // a link to a file outside
        u"out/secret.txt",  // through a link to a folder outside
        u"OUT/SECRET.TXT",
    };
    for (const char16_t* name : names)
        EXPECT_EQ(Read(name), "refused") << platform::ToNativePath(name);
}

TEST_F(FolderResolverTest, ReadsOnlyRegularFilesUpToTheLimit) {
    ASSERT_EQ(mkfifo((book_ / "pipe.jpg").c_str(), 0600), 0);
    EXPECT_EQ(Read(u"pipe.jpg"), "not regular");  // returns at once: nobody writes to it
    EXPECT_EQ(Read(u"PIPE.JPG"), "not regular");
    EXPECT_EQ(Read(u"a.txt", 5), "lower");
    EXPECT_EQ(Read(u"a.txt", 4), "too large");
    testsupport::WriteAll((book_ / "empty.jpg").string(), std::string());
    EXPECT_EQ(Read(u"empty.jpg"), "");
}

TEST_F(FolderResolverTest, AMissingFolderHoldsNothing) {
    FolderResolver resolver(platform::FromNativePath((dir_.Path() / "none").string()));
    std::string path;
    EXPECT_EQ(resolver.Resolve(u"a.txt", path), FolderFileResult::kMissing);
    EXPECT_EQ(resolver.Resolve(u"../book/a.txt", path), FolderFileResult::kRefused);
}

TEST_F(FolderResolverTest, GivesTheRealPathInside) {
    FolderResolver resolver(platform::FromNativePath(book_.string()));
    std::string path;
    ASSERT_EQ(resolver.Resolve(u"inner/COVER.jpg", path), FolderFileResult::kFound);
    EXPECT_EQ(path, fs::canonical(book_ / "Images" / "Cover.JPG").string());
}

}  // namespace
