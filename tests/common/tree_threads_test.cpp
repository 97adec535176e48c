// Trees on different threads at once. Every tree, property record and container draws its nodes
// from one shared pool; each object here belongs to one thread, as the program's objects do,
// and both threads churn the pool (blocks taken and given back) at the same time.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/records/balanced_tree.h"
#include "common/containers/option_container.h"
#include "common/records/property_record.h"
#include "container_test_util.h"
#include "tests/support/opt_bytes.h"

namespace {

using namespace container_test;

struct Item : TBTreeItem {
    int key = 0;
};

int CompareItems(void*, const void* a, const void* b) {
    const int x = static_cast<const Item*>(a)->key, y = static_cast<const Item*>(b)->key;
    return x < y ? -1 : x > y ? 1 : 0;
}

using ThreadBody = void (*)(int seed, std::string& failure);

void RunCatching(ThreadBody body, int seed, std::string& failure) {
    try {
        body(seed, failure);
    } catch (const std::exception& e) {
        failure = std::string("thrown: ") + e.what();
    } catch (...) {
        failure = "thrown: something other than an exception";
    }
}

// Runs body(0) and body(1) on two threads at once; the failures each reports, in words.
std::vector<std::string> OnTwoThreads(ThreadBody body) {
    std::string failures[2];
    std::thread first(RunCatching, body, 0, std::ref(failures[0]));
    std::thread second(RunCatching, body, 1, std::ref(failures[1]));
    first.join();
    second.join();
    std::vector<std::string> out;
    for (const std::string& f : failures)
        if (!f.empty())
            out.push_back(f);
    return out;
}

// Fills a tree in random order, empties half of it, checks the walk, and empties it; again and
// again, so that blocks of nodes keep leaving and joining the pool.
void ChurnTrees(int seed, std::string& failure) {
    std::mt19937 rng(uint32_t(seed) + 11);
    std::vector<Item> items(3000);
    for (int round = 0; round < 40 && failure.empty(); ++round) {
        TBTree tree(seed % 2, CompareItems, nullptr);
        for (Item& item : items) {
            item.key = int(rng() % 100000);
            tree.Insert(&item);
        }
        for (size_t i = 0; i < items.size(); i += 2)
            tree.Remove(&items[i]);
        std::vector<int> walked;
        for (TBTreeItem* p = tree.First(); p; p = tree.Next(p))
            walked.push_back(static_cast<Item*>(p)->key);
        if (walked.size() != items.size() / 2 || !std::is_sorted(walked.begin(), walked.end()))
            failure = "round " + std::to_string(round) + ": the walk lost its order or items";
        for (size_t i = 1; i < items.size(); i += 2)
            tree.Remove(&items[i]);
        if (!tree.Empty())
            failure = "round " + std::to_string(round) + ": the tree is not empty after removing all";
    }
}

TEST(TreeThreads, TreesOnTwoThreadsStayOrdered) {
    EXPECT_EQ(OnTwoThreads(ChurnTrees), std::vector<std::string>());
}

// A settings record of many small child trees, written into a container entry of a file of
// this thread's own, read back after a reopen and compared byte for byte.
void RecordsThroughContainers(int seed, std::string& failure) {
    TempDir dir;
    const std::string path = dir / "records.ibk";
    for (int round = 0; round < 10 && failure.empty(); ++round) {
        QivOpt record;
        for (uint32_t i = 0; i < 200; ++i) {
            QivOpt* child = record.FindOrAddChild(i);
            for (uint32_t j = 0; j < 6; ++j)
                child->SetChildInt(j, int32_t(i * 31 + j + uint32_t(seed) * 1000 + uint32_t(round)));
        }
        const Bytes written = testsupport::OptBytes(record);
        {
            QivContainer c;
            CreateAt(c, path, 1);
            QivContainerOpenedFile* f = c.CreateFile(1, W(u"Options"), QivWideString(), nullptr);
            WriteOptToContainerFile(&record, f, 0);
            c.ReleaseOpenedFile(f);
            c.Close();
        }
        QivOpt back;
        {
            QivContainer c;
            OpenAt(c, path);
            QivContainerOpenedFile* f = c.OpenFile(nullptr, W(u"Options"), QivWideString());
            ReadOptFromContainerFile(&back, f, 0);
            c.ReleaseOpenedFile(f);
            c.Close();
        }
        if (testsupport::OptBytes(back) != written)
            failure = "round " + std::to_string(round) + ": the record read back differs";
    }
}

TEST(TreeThreads, RecordsAndContainersOnTwoThreadsRoundTrip) {
    EXPECT_EQ(OnTwoThreads(RecordsThroughContainers), std::vector<std::string>());
}

}  // namespace
