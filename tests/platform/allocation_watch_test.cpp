// A watched thread's allocations pass its watch: counted net of what it frees, looked at before
// the count reaches the allowance, refused where the owner refuses, and never refused where a
// throw cannot pass (while an exception unwinds, inside the look, after a refusal).

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/allocation_watch.h"

namespace {

struct Refusal : std::bad_alloc {
    const char* what() const noexcept override { return "over the test's ceiling"; }
};

// An owner that looks as the import's budget does: what its watch counted joins what it holds,
// and an allocation that would take that past the ceiling is refused.
class Owner {
public:
    explicit Owner(int64_t ceiling, int64_t allowance) : ceiling_(ceiling), allowance_(allowance) {}
    ~Owner() { watch.Stop(); }

    void Start() {
        held = 0;
        watch.Start(allowance_, ceiling_);
    }

    platform::AllocationWatch watch{&Look, &Refuse, this};
    int64_t held = 0;
    int looks = 0;
    int64_t mostCountedAtLook = 0;  // the most the count had reached at a look, with what came
    std::string lookNote;           // written inside the look: its own allocation

private:
    static void Look(void* self, int64_t coming) {
        auto& owner = *static_cast<Owner*>(self);
        ++owner.looks;
        owner.mostCountedAtLook = std::max(owner.mostCountedAtLook, owner.watch.Counted());
        owner.lookNote.assign(256, 'x');
        owner.held += owner.watch.Counted();
        if (owner.held + coming > owner.ceiling_) {
            owner.watch.SetRefused(true);
            throw Refusal();
        }
        owner.watch.Restart(owner.allowance_, owner.ceiling_ - owner.held);
    }
    static void Refuse(void*) { throw Refusal(); }

    int64_t ceiling_;
    int64_t allowance_;
};

// What the heap holds for a block: its usable bytes and the allocator's header.
int64_t Usable(const void* block) {
    return int64_t(malloc_usable_size(const_cast<void*>(block)) + sizeof(void*));
}

// The watch counts a block as no less than the heap holds for it, and more by no more than the
// allocator's rounding.
void ExpectCounted(const platform::AllocationWatch& watch, const void* block) {
    EXPECT_GE(watch.Counted(), Usable(block));
    EXPECT_LE(watch.Counted(), Usable(block) + 32);
}

TEST(AllocationWatch, CountsWhatTheWatchedThreadAllocatesNetOfWhatItFrees) {
    Owner owner(int64_t(1) << 30, int64_t(1) << 30);
    owner.Start();
    EXPECT_EQ(platform::AllocationWatch::OfThisThread(), &owner.watch);
    auto block = std::make_unique<char[]>(1000);
    ExpectCounted(owner.watch, block.get());
    block.reset();
    EXPECT_EQ(owner.watch.Counted(), 0);

    struct alignas(256) Wide {
        char bytes[300];
    };
    auto wide = std::make_unique<Wide>();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide.get()) % 256, 0u);
    ExpectCounted(owner.watch, wide.get());  // the aligned forms pass the watch too
    wide.reset();
    EXPECT_EQ(owner.watch.Counted(), 0);
    std::unique_ptr<char> nothrow(new (std::nothrow) char);
    ExpectCounted(owner.watch, nothrow.get());
    nothrow.reset();
    EXPECT_EQ(owner.watch.Counted(), 0);

    {
        const platform::UnwatchedAllocations unwatched;
        const std::vector<char> notCounted(5000);
        EXPECT_EQ(owner.watch.Counted(), 0) << "work that is not the watched job's";
    }
    std::thread([&owner] {
        const int64_t before = owner.watch.Counted();  // the thread's own record, made by the watched one
        const std::vector<char> otherThread(5000);
        EXPECT_EQ(owner.watch.Counted(), before);
        EXPECT_EQ(platform::AllocationWatch::OfThisThread(), nullptr);
    }).join();
    const int64_t beforeStop = owner.watch.Counted();
    owner.watch.Stop();
    const std::vector<char> afterStop(5000);
    EXPECT_EQ(owner.watch.Counted(), beforeStop);
    EXPECT_EQ(platform::AllocationWatch::OfThisThread(), nullptr);
}

TEST(AllocationWatch, LooksBeforeTheCountReachesTheAllowanceAndRefusesWhereTheOwnerDoes) {
    constexpr int64_t kCeiling = int64_t(1) << 20, kAllowance = int64_t(64) << 10;
    Owner owner(kCeiling, kAllowance);
    owner.Start();
    std::vector<std::unique_ptr<char[]>> kept;
    kept.reserve(4096);
    int64_t made = 0;
    try {
        for (;;) {
            kept.push_back(std::make_unique<char[]>(1024));
            made += Usable(kept.back().get());
        }
    } catch (const Refusal&) {
    }
    EXPECT_GT(owner.looks, int(kCeiling / kAllowance) - 2);
    EXPECT_LT(owner.mostCountedAtLook, kAllowance) << "the look comes before the allowance is passed";
    EXPECT_LE(made, kCeiling) << "nothing past the room the last look left was made";
    EXPECT_GT(made, kCeiling - 2 * kAllowance);
    EXPECT_TRUE(owner.watch.Refused());

    // Refused: the code that handles the refusal allocates freely, however much.
    const int looks = owner.looks;
    EXPECT_NO_THROW(kept.push_back(std::make_unique<char[]>(size_t(kCeiling))));
    EXPECT_EQ(owner.looks, looks);
    kept.clear();
    owner.Start();
    EXPECT_FALSE(owner.watch.Refused()) << "the next job starts unrefused";
    EXPECT_THROW(kept.push_back(std::make_unique<char[]>(size_t(2 * kCeiling))), std::bad_alloc)
        << "one allocation larger than the room is refused before it is made";
}

// A nothrow allocation gives null where the others throw, and the refusal stays the job's: a
// caller that copes with the null (a smaller buffer, another way) cannot go on to finish a
// refused job. What follows allocates freely, as after any refusal.
TEST(AllocationWatch, TheNothrowFormsGiveNullAndTheJobStaysRefused) {
    constexpr int64_t kCeiling = int64_t(1) << 20;
    struct alignas(64) Block {
        char bytes[64];
    };
    Owner owner(kCeiling, int64_t(64) << 10);
    for (const bool aligned : {false, true}) {
        SCOPED_TRACE(aligned ? "aligned" : "plain");
        owner.Start();
        void* big = aligned ? static_cast<void*>(new (std::nothrow) Block[size_t(2 * kCeiling / 64)])
                            : static_cast<void*>(new (std::nothrow) char[size_t(2 * kCeiling)]);
        EXPECT_EQ(big, nullptr);
        EXPECT_TRUE(owner.watch.Refused());
        std::unique_ptr<char[]> after(new (std::nothrow) char[size_t(2 * kCeiling)]);
        EXPECT_NE(after, nullptr) << "the refusal is on its way: nothing more is refused";
    }
}

// An allocation made while an exception unwinds (a destructor that logs, say) cannot throw: it
// passes, and the refusal comes at the next one after.
TEST(AllocationWatch, NothingIsRefusedWhileAnExceptionUnwinds) {
    constexpr int64_t kCeiling = int64_t(1) << 20;
    Owner owner(kCeiling, int64_t(64) << 10);
    owner.Start();
    struct AllocatesWhenUnwound {
        std::unique_ptr<char[]>* out;
        ~AllocatesWhenUnwound() { *out = std::make_unique<char[]>(size_t(4) << 20); }
    };
    std::unique_ptr<char[]> madeWhileUnwinding;
    try {
        const AllocatesWhenUnwound later{&madeWhileUnwinding};
        throw std::runtime_error("a reader's failure");
    } catch (const std::runtime_error&) {
    }
    EXPECT_NE(madeWhileUnwinding, nullptr);
    EXPECT_FALSE(owner.watch.Refused());
    EXPECT_THROW(std::vector<char>(1024), Refusal) << "the count kept what was made";
}

// A worker that does the watched thread's work counts towards its watch; one of its
// allocations past the room the last look left is refused, and the job is refused with it.
TEST(AllocationWatch, WorkersCountTowardsTheWatchTheyWorkFor) {
    constexpr int64_t kCeiling = int64_t(1) << 20;
    Owner owner(kCeiling, int64_t(1) << 20);
    owner.Start();
    platform::AllocationWatch* watch = platform::AllocationWatch::OfThisThread();
    int64_t counted = -1, freed = -1;
    bool refused = false;
    std::thread([&] {
        const platform::HandedAllocations handed(watch);
        EXPECT_EQ(platform::AllocationWatch::OfThisThread(), watch);
        const int64_t before = watch->Counted();
        auto block = std::make_unique<char[]>(4000);
        counted = watch->Counted() - before;
        block.reset();
        freed = watch->Counted() - before;
        try {
            const std::vector<char> tooLarge(size_t(2 * kCeiling));
        } catch (const Refusal&) {
            refused = true;
        }
    }).join();
    EXPECT_GE(counted, 4000);
    EXPECT_GE(freed, 0);
    EXPECT_LE(freed, 32) << "what the worker freed left the count, but for the allocator's rounding";
    EXPECT_TRUE(refused);
    EXPECT_TRUE(owner.watch.Refused());
    EXPECT_EQ(owner.looks, 0) << "a worker never looks itself";

    owner.Start();
    owner.watch.Stop();
    std::thread([watch] {
        const platform::HandedAllocations handed(watch);
        const std::vector<char> afterStop(size_t(4) << 20);
        EXPECT_EQ(watch->Counted(), 0) << "a stopped watch counts no more work";
    }).join();
}

}  // namespace
