// Refusals made on purpose: an armed plan sees, numbered, every allocation a watch could refuse
// (the watched thread's and its workers' apart), and refuses the one it picks as the watch
// refuses past its ceiling, or fails it as malloc does when it finds no memory. Allocations the
// watch could never refuse are neither numbered nor refused.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "platform/allocation_watch.h"

namespace {

using platform::PlannedRefusals;

struct Refusal : std::bad_alloc {
    const char* what() const noexcept override { return "over the test's ceiling"; }
};

// A watch whose looks never refuse: only the plan does.
class Job {
public:
    Job() { watch.Start(kLarge, kLarge); }
    ~Job() { watch.Stop(); }
    platform::AllocationWatch watch{&Look, &Refuse, this};

private:
    static constexpr int64_t kLarge = int64_t(1) << 40;
    static void Look(void* self, int64_t) { static_cast<Job*>(self)->watch.Restart(kLarge, kLarge); }
    static void Refuse(void*) { throw Refusal(); }
};

// A plan that takes one choice at one number of one kind, and keeps what it was shown.
struct Plan {
    bool handed = false;
    int64_t at = 0;
    PlannedRefusals::Choice choice = PlannedRefusals::Choice::Refuse;
    std::mutex mutex;
    std::vector<int64_t> own, workers;  // the numbers shown

    static PlannedRefusals::Choice Choose(void* self, bool handed, int64_t number, int64_t) {
        auto& plan = *static_cast<Plan*>(self);
        const std::lock_guard hold(plan.mutex);
        (handed ? plan.workers : plan.own).push_back(number);
        return handed == plan.handed && number == plan.at ? plan.choice : PlannedRefusals::Choice::Pass;
    }
};

// An allocation the optimiser cannot leave out: its address escapes.
void* volatile escaped = nullptr;

std::unique_ptr<int> Made(int value) {
    auto made = std::make_unique<int>(value);
    escaped = made.get();
    return made;
}

std::vector<int64_t> Upto(int64_t last) {
    std::vector<int64_t> numbers;
    for (int64_t n = 1; n <= last; ++n) numbers.push_back(n);
    return numbers;
}

TEST(PlannedRefusals, RefusesTheChosenAllocationAsTheWatchRefusesPastItsCeiling) {
    Plan plan;
    plan.at = 3;
    const PlannedRefusals armed(&Plan::Choose, &plan);
    Job job;
    std::vector<std::unique_ptr<int>> made;
    made.reserve(8);  // number 1
    made.push_back(Made(1));  // 2
    EXPECT_THROW(made.push_back(Made(2)), Refusal);
    EXPECT_TRUE(job.watch.Refused());
    EXPECT_NO_THROW(made.push_back(Made(3))) << "nothing is refused after a refusal";
    EXPECT_EQ(plan.own, Upto(3)) << "nor shown to the plan";
}

TEST(PlannedRefusals, TheNothrowFormsGiveNullAndTheJobIsRefused) {
    Plan plan;
    plan.at = 1;
    const PlannedRefusals armed(&Plan::Choose, &plan);
    Job job;
    EXPECT_EQ(new (std::nothrow) char[16], nullptr);
    EXPECT_TRUE(job.watch.Refused());
}

// As a malloc that found no memory: a plain std::bad_alloc (there is no new-handler), and the job
// refused with it so that no loop that swallows it files what it read; but not for a block its
// caller can do without, which reports that item's failure itself.
TEST(PlannedRefusals, AFailureOfTheHeapRefusesTheJobUnlessItsCallerCanDoWithout) {
    for (const bool refusable : {false, true}) {
        SCOPED_TRACE(refusable ? "a block its caller can do without" : "a block of the job");
        Plan plan;
        plan.at = 2;
        plan.choice = PlannedRefusals::Choice::OutOfMemory;
        const PlannedRefusals armed(&Plan::Choose, &plan);
        Job job;
        const auto first = Made(1);
        bool plain = false;
        try {
            std::optional<platform::RefusableAllocation> scope;
            if (refusable) scope.emplace();
            const auto second = Made(2);
        } catch (const Refusal&) {
        } catch (const std::bad_alloc&) {
            plain = true;
        }
        EXPECT_TRUE(plain);
        EXPECT_EQ(job.watch.Refused(), !refusable);
    }
}

// Never while an exception unwinds, in an unwatched scope, on an unwatched thread, or with no
// plan armed.
TEST(PlannedRefusals, ShowsOnlyAllocationsTheWatchCouldRefuse) {
    Plan plan;
    plan.at = 1;
    {
        const PlannedRefusals armed(&Plan::Choose, &plan);
        Job job;
        struct AllocatesWhenUnwound {
            ~AllocatesWhenUnwound() { const std::vector<char> made(64); }
        };
        try {
            const AllocatesWhenUnwound later;
            throw 1;  // a reader's failure
        } catch (int) {
        }
        {
            const platform::UnwatchedAllocations unwatched;
            const std::vector<char> notShown(64);
            EXPECT_EQ(platform::AllocationWatch::OfThisThread(), nullptr)
                << "work in an unwatched scope hands nothing over to the job's workers";
        }
        {
            const platform::UnwatchedAllocations unwatched;  // the thread's own record
            std::thread([] { const std::vector<char> otherThread(64); }).join();
        }
        EXPECT_FALSE(job.watch.Refused());
        EXPECT_TRUE(plan.own.empty());
    }
    Job job;
    const std::vector<char> disarmed(64);
    EXPECT_FALSE(job.watch.Refused());
    EXPECT_TRUE(plan.own.empty());
}

// A worker's allocations are numbered apart from the watched thread's, and one of them refused
// is the job's refusal, as past the room the last look left.
TEST(PlannedRefusals, WorkersAllocationsAreNumberedApartAndRefusedForTheJob) {
    Plan plan;
    plan.handed = true;
    plan.at = 2;
    const PlannedRefusals armed(&Plan::Choose, &plan);
    Job job;
    platform::AllocationWatch* watch = platform::AllocationWatch::OfThisThread();
    const auto own = Made(1);
    bool refused = false;
    const platform::UnwatchedAllocations unwatched;  // the thread's own record
    std::thread([&] {
        const platform::HandedAllocations handed(watch);
        const auto first = Made(1);
        try {
            const auto second = Made(2);
        } catch (const Refusal&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(job.watch.Refused());
    EXPECT_EQ(plan.own, Upto(1));
    EXPECT_EQ(plan.workers, Upto(2));
}

}  // namespace
