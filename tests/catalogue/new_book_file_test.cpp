// A new book file is written beside its target, held against the cleaner of leftovers while it
// is written, and takes the target's name only when committed, never over a file that appeared
// meanwhile.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/book_file_keys.h"
#include "catalogue/new_book_file.h"
#include "platform/files.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kCacheLimit = int64_t(1) << 20;

std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
}

TEST(NewBookFile, IsHeldWhileWrittenAndGoesWhenDropped) {
    testsupport::TempDir dir;
    const std::string target = dir / "book.ibk";
    {
        NewBookFile file(testsupport::WidePath(target), kCacheLimit, 1);
        file.Flush();
        const std::vector<std::string> names = FolderNames(dir.Path());
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].rfind(".book.ibk.", 0), 0u) << names[0];
        // A starting copy cleans up the book files a killed one left, never one being written.
        EXPECT_EQ(platform::RemoveStaleTemporariesIn(dir.Path().string(),
                                                     std::string_view(kBookFileSignature, sizeof kBookFileSignature)),
                  0);
    }
    EXPECT_TRUE(FolderNames(dir.Path()).empty());
}

TEST(NewBookFile, CommitTakesOnlyAFreeName) {
    testsupport::TempDir dir;
    const std::string target = dir / "book.ibk";
    {
        NewBookFile file(testsupport::WidePath(target), kCacheLimit, 1);
        testsupport::WriteAll(target, std::string("theirs"));  // made by someone else meanwhile
        EXPECT_FALSE(file.Commit());
        EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"book.ibk"}) << "the temporary file is gone";
    }
    EXPECT_EQ(testsupport::ReadText(target), "theirs");
    fs::remove(target);
    {
        NewBookFile file(testsupport::WidePath(target), kCacheLimit, 1);
        EXPECT_TRUE(file.Commit());
    }
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"book.ibk"});
    EXPECT_EQ(testsupport::ReadText(target).substr(0, sizeof kBookFileSignature),
              std::string(kBookFileSignature, sizeof kBookFileSignature));
}

}  // namespace
