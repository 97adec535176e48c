/*
 * Exercises linked lists whose items link themselves in when constructed and unlink themselves
 * when deleted. The list object keeps the first and last pointers, the count and an index that has
 * to be built on request. The tests change a list through its items or through whole-list calls
 * such as Rebuild, Clear and Fill, then walk the links to see the result.
 */
#include "common/records/shared_lists.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<int32_t> Numbers(const QivCustomOrder& order) {
    std::vector<int32_t> out;
    for (const QivCustomOrderItem* i = order.first; i != nullptr; i = i->next)
        out.push_back(i->number);
    return out;
}

// The constructor does the linking, so the pointer from new need not be kept. With -1 as the
// number to follow, the items end up in the order given.
void Fill(QivCustomOrder& order, const std::vector<int32_t>& numbers) {
    for (int32_t n : numbers)
        new QivCustomOrderItem(&order, -1, n);
}

// Rebuild(n) has to leave each number from 0 to n - 1 exactly once. The first occurrence of a
// number in range keeps its place, repeats and numbers out of range go, and missing numbers are
// appended in ascending order: {-1, 3, 3, 3} with n = 4 becomes {3, 0, 1, 2}.
TEST(CustomOrder, RebuildKeepsKnownItemsInOrder) {
    struct Case {
        std::vector<int32_t> before;
        int n;
        std::vector<int32_t> after;
    } cases[] = {
        {{2, 0, 0, 5, 1}, 3, {2, 0, 1}},
        {{1, 0}, 4, {1, 0, 2, 3}},
        {{1, 0}, 0, {}},
        {{}, 2, {0, 1}},
        {{-1, 3, 3, 3}, 4, {3, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        QivCustomOrder order;
        Fill(order, c.before);
        order.Rebuild(c.n);
        EXPECT_EQ(Numbers(order), c.after);
        EXPECT_EQ(order.count, int(c.after.size()));
        // A rebuild to 0 items leaves no last item to look at.
        if (order.last != nullptr) {
            EXPECT_EQ(order.last->next, nullptr);
        }
    }
}

TEST(CustomOrder, InsertAfterANumber) {
    QivCustomOrder order;
    Fill(order, {1, 3, 5});
    new QivCustomOrderItem(&order, 3, 7);
    EXPECT_EQ(Numbers(order), (std::vector<int32_t>{1, 3, 7, 5}));
    // No item has the number 9, so the new one goes to the end.
    new QivCustomOrderItem(&order, 9, 8);
    EXPECT_EQ(Numbers(order), (std::vector<int32_t>{1, 3, 7, 5, 8}));
    new QivCustomOrderItem(&order, 5, 2);  // after 5, which is not the last
    EXPECT_EQ(Numbers(order), (std::vector<int32_t>{1, 3, 7, 5, 2, 8}));
    EXPECT_EQ(order.count, 6);
}

TEST(CustomOrder, DeletingUnlinksAndDropsTheIndex) {
    QivCustomOrder order;
    Fill(order, {4, 5, 6});
    order.BuildIndex();
    ASSERT_EQ(order.index.size(), 3u);
    EXPECT_EQ(order.index[1]->number, 5);
    // The index would now hold a pointer to a freed item, so deleting empties it; it must be built
    // again before its next use.
    delete order.index[1];
    EXPECT_TRUE(order.index.empty());
    EXPECT_EQ(order.count, 2);
    EXPECT_EQ(Numbers(order), (std::vector<int32_t>{4, 6}));
    EXPECT_EQ(order.last->previous, order.first);
    // The same expression deletes two different items, because the first deletion moves
    // order.first on.
    delete order.first;
    delete order.first;
    EXPECT_EQ(order.first, nullptr);
    EXPECT_EQ(order.last, nullptr);
    EXPECT_EQ(order.count, 0);
}

TEST(SharedLists, CodePagesAndArchiveMembersClearFromTheLast) {
    QivCodepage pages;
    new QivCodepageObject(&pages, 1251, 1, u"1251  (ANSI - Cyrillic)");
    new QivCodepageObject(&pages, QivCodepageObject::kUtf8, 6, u"UTF-8");
    pages.BuildIndex();
    ASSERT_EQ(pages.count, 2);
    EXPECT_EQ(pages.index[1]->codePage, -3);
    pages.Clear();
    EXPECT_EQ(pages.count, 0);
    EXPECT_EQ(pages.first, nullptr);

    QivArchive archive;
    new QivArchiveFile(&archive, "a/b.txt", 10);
    new QivArchiveFile(&archive, "c.fb2", 20);
    EXPECT_EQ(archive.count, 2);
    EXPECT_EQ(archive.last->name, "c.fb2");
    archive.Clear();
    EXPECT_EQ(archive.count, 0);
}

TEST(SharedLists, DrivesListExistingFoldersWithHomeFirst) {
    const char* savedHome = std::getenv("HOME");
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    const std::string saved = savedHome != nullptr ? savedHome : "";
    // A folder of its own: builds of several checkouts may run this test at once.
    const testsupport::TempDir dir;
    const std::filesystem::path home = dir.Path() / "qiv home \u00e9";
    std::filesystem::create_directories(home);
    // The trailing slash must not show up in the listed path, which is compared below with the
    // path without it.
    setenv("HOME", (home.string() + "/").c_str(), 1);
    QivShellDrives drives;
    drives.Fill();
    // HOME is restored before the first assertion, since a failing ASSERT leaves the test at once
    // and later tests would see the changed value.
    if (savedHome != nullptr)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
    std::filesystem::remove(home);
    ASSERT_NE(drives.first, nullptr);
    EXPECT_EQ(drives.first->path.ToWideString(), home.u16string());
    EXPECT_EQ(drives.first->displayName.ToWideString(), home.filename().u16string());
    std::vector<std::u16string> seen;
    for (QivShellDrivesItem* i = drives.first; i != nullptr; i = i->next) {
        EXPECT_FALSE(i->displayName.IsEmpty());
        for (const std::u16string& s : seen) {
            EXPECT_NE(s, i->path.ToWideString());
        }
        seen.push_back(i->path.ToWideString());
    }
    drives.Fill();  // a second fill starts over
    int again = 0;
    for (QivShellDrivesItem* i = drives.first; i != nullptr; i = i->next)
        ++again;
    EXPECT_EQ(again, int(seen.size()));
}

}  // namespace
