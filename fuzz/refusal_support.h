#pragma once
// The import targets read each input twice: once as it comes, counting the allocations the
// import's ceiling could refuse (platform::PlannedRefusals: those of the watched thread and of
// the workers it hands work to), and once more with one of them refused exactly as the ceiling
// refuses it, the one chosen from the input's bytes. A fuzzer that finds new inputs so finds new
// places for the refusal too. The second reading must end as a refused book ends: no crash, no
// leak, no report of the sanitizers, the refusal reaching the reader's caller, nothing left
// behind.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "markup/import_budget.h"
#include "platform/allocation_watch.h"

namespace fuzzsupport {

// While it lives, the allocations a watch could refuse are counted, and the one of number
// `refused` (from 1; 0 refuses none) is refused.
class PlannedRefusal {
public:
    explicit PlannedRefusal(int64_t refused = 0) : refused_(refused) {}

    int64_t Counted() const { return counted_.load(); }
    // True once the chosen allocation was refused.
    bool Made() const { return made_.load(); }

private:
    static platform::PlannedRefusals::Choice Choose(void* self, bool, int64_t, int64_t) {
        auto& plan = *static_cast<PlannedRefusal*>(self);
        if (plan.counted_.fetch_add(1) + 1 != plan.refused_) return platform::PlannedRefusals::Choice::Pass;
        plan.made_ = true;
        return platform::PlannedRefusals::Choice::Refuse;
    }

    const int64_t refused_;
    std::atomic<int64_t> counted_{0};
    std::atomic<bool> made_{false};
    const platform::PlannedRefusals armed_{&PlannedRefusal::Choose, this};  // last: armed once all is set
};

// The allocation an input has refused: one of `count` (from 1), chosen from its bytes.
inline int64_t ChosenAllocation(const uint8_t* data, size_t size, int64_t count) {
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 1099511628211ull;
    }
    return count > 0 ? int64_t(hash % uint64_t(count)) + 1 : 0;
}

// Reads the input once counting, with read(nullptr), then once more with the chosen allocation
// refused, with read(&refusal), which tells whether it was made (a reading that found another way
// may not meet it).
template <typename Read>
void ReadTwice(const uint8_t* data, size_t size, Read read) {
    int64_t count = 0;
    {
        const PlannedRefusal counting;
        read(static_cast<const PlannedRefusal*>(nullptr));
        count = counting.Counted();
    }
    if (count == 0) return;
    const PlannedRefusal refusal(ChosenAllocation(data, size, count));
    read(&refusal);
}

// Runs read() under a book's budget, with the import targets' ceiling, as the import reads a
// book; true when it ended refused (for its budget or its ceiling), which it must have when a
// refusal was made.
template <typename Read>
bool ReadAsABook(ImportBudget& budget, size_t size, const PlannedRefusal* refusal, Read read) {
    budget.SetCeiling(kImportCeiling);
    budget.Start(int64_t(size));
    bool refused = false;
    try {
        read();
        budget.RethrowRefusal();
    } catch (const ImportBudgetExceeded&) {
        refused = true;
    } catch (const ImportCeilingExceeded&) {
        refused = true;
    }
    Check(refusal == nullptr || !refusal->Made() || refused, "a refused allocation refuses the reading");
    budget.Clear();
    return refused;
}

}  // namespace fuzzsupport
