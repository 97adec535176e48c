// Tree and property-record speed: every node of every tree comes from the shared node pool, so
// these rows show what the pool costs per insertion and removal, and what building and freeing
// many small records (the commonest trees) costs.
//
//   build/release/bench/bench_balanced_tree_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "common/records/balanced_tree.h"
#include "common/records/property_record.h"

namespace {

struct Item : TBTreeItem {
    int key = 0;
};

int CompareItems(void*, const void* a, const void* b) {
    const int x = static_cast<const Item*>(a)->key, y = static_cast<const Item*>(b)->key;
    return x < y ? -1 : x > y ? 1 : 0;
}

// Inserts n items in random order and removes them in another.
void BM_TreeInsertRemove(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<Item> items(static_cast<size_t>(n));
    std::mt19937 rng(7);
    for (int i = 0; i < n; ++i)
        items[size_t(i)].key = int(rng());
    std::vector<Item*> order;
    for (Item& item : items)
        order.push_back(&item);
    std::vector<Item*> removal = order;
    std::shuffle(removal.begin(), removal.end(), rng);
    TBTree tree(0, CompareItems, nullptr);
    for (auto _ : state) {
        for (Item* item : order)
            tree.Insert(item);
        for (Item* item : removal)
            tree.Remove(item);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TreeInsertRemove)->Arg(1000)->Arg(100000);

// Builds and frees records of 64 children with 8 grandchildren each, as settings and catalogue
// records look.
void BM_PropertyRecordBuild(benchmark::State& state) {
    for (auto _ : state) {
        auto root = std::make_unique<QivOpt>();
        for (uint32_t i = 0; i < 64; ++i) {
            QivOpt* child = root->FindOrAddChild(i);
            for (uint32_t j = 0; j < 8; ++j)
                child->SetChildInt(j, int32_t(i * j));
        }
        benchmark::DoNotOptimize(root.get());
    }
    state.SetItemsProcessed(state.iterations() * 64 * 9);
}
BENCHMARK(BM_PropertyRecordBuild);

}  // namespace
