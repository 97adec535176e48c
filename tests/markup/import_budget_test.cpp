// A book's allowance: the limit a file's size gives, charges past it refused with the counts
// left as they were, the engine's appends charged by the bytes they hold, the poll's pace.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "markup/import_budget.h"
#include "markup/import_engine.h"
#include "platform/heap_use.h"
#include "tests/support/poll_pace.h"

namespace {

constexpr int64_t kMost = ImportBudget::kMostBytes;
constexpr int64_t kRatio = ImportBudget::kExpansion;

// Past the poll's pace: the next poll or charge looks again.
void AfterThePace() { testsupport::WaitOutThePollsPace(); }

TEST(ImportBudget, TheLimitIsTheFilesSizeTimesTheBestRatioAtMostWhatTheImportReads) {
    const struct {
        int64_t fileSize;
        int64_t limit;
    } cases[] = {
        {-5, kRatio},  // a size that cannot be told counts as one byte
        {0, kRatio},
        {1, kRatio},
        {1000, 1000 * kRatio},
        {kMost / kRatio, kMost / kRatio * kRatio},
        {kMost / kRatio + 1, kMost},
        {kMost, kMost},
        {INT64_MAX, kMost},  // no overflow on the way
    };
    for (const auto& c : cases) {
        ImportBudget budget;
        budget.Start(c.fileSize);
        EXPECT_EQ(budget.Limit(), c.limit) << c.fileSize;
    }
    ImportBudget fresh;
    EXPECT_EQ(fresh.Limit(), kMost) << "no book started: what the import reads at all";
}

TEST(ImportBudget, AChargePastTheLimitThrowsAndLeavesTheCount) {
    ImportBudget budget;
    budget.Start(10);  // 10320 bytes
    budget.ChargeDecoded(10000);
    EXPECT_TRUE(budget.AllowsDecoded(320));
    EXPECT_FALSE(budget.AllowsDecoded(321));
    EXPECT_THROW(budget.ChargeDecoded(321), ImportBudgetExceeded);
    EXPECT_EQ(budget.Decoded(), 10000);
    budget.ChargeDecoded(320);
    EXPECT_THROW(budget.ChargeDecoded(1), ImportBudgetExceeded);
    // The two counts are apart: what is handed has a limit of its own.
    budget.ChargeHanded(10320);
    EXPECT_THROW(budget.ChargeHanded(UINT64_MAX), ImportBudgetExceeded) << "a huge charge does not wrap";
    EXPECT_EQ(budget.Handed(), 10320);
    budget.Start(10);
    EXPECT_EQ(budget.Decoded(), 0);
    EXPECT_EQ(budget.Handed(), 0);
}

// A book that draws on an allowance shared with others: what it decodes and hands together
// stays within the bound, each count still within the book's own limit; a bound is only ever
// lowered, and the next book starts without one.
TEST(ImportBudget, ATotalBoundsWhatTheBookDecodesAndHandsTogether) {
    ImportBudget budget;
    budget.Start(10);  // 10320 bytes each
    budget.CapTotal(12000);
    budget.ChargeDecoded(7000);
    budget.ChargeHanded(4000);
    EXPECT_TRUE(budget.AllowsDecoded(1000));
    EXPECT_FALSE(budget.AllowsDecoded(1001));
    EXPECT_THROW(budget.ChargeHanded(1001), ImportBudgetExceeded);
    EXPECT_THROW(budget.ChargeDecoded(1001), ImportBudgetExceeded);
    EXPECT_EQ(budget.Decoded(), 7000);
    EXPECT_EQ(budget.Handed(), 4000);
    budget.CapTotal(20000);
    budget.ChargeHanded(1000);
    EXPECT_THROW(budget.ChargeHanded(1), ImportBudgetExceeded) << "a higher bound does not lift the lower";
    budget.Start(10);
    budget.CapTotal(30000);
    EXPECT_THROW(budget.ChargeDecoded(10321), ImportBudgetExceeded) << "each count keeps the book's limit";
    budget.Start(10);
    budget.ChargeDecoded(10320);
    budget.ChargeHanded(10320);
}

TEST(ImportBudget, TheEnginesAppendsChargeWhatTheyHoldAndResetKeepsTheBook) {
    QivImport engine;
    engine.budget.Start(1);  // 1032 bytes
    engine.AppendBytes("abcd", 4);
    engine.AppendWideText(QivWideString(u"xyz"));
    const uint8_t picture[10] = {};
    QivImportBin* chunk = engine.AppendPicture(2, 1, QivWideString(u"a.png"), picture, sizeof picture);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->used, 10);
    EXPECT_EQ(engine.budget.Handed(), 4 + 6 + 10) << "UTF-16 text counts two bytes a unit";
    engine.Reset();
    EXPECT_EQ(engine.budget.Handed(), 20) << "a reader may reset the engine inside its book";
    QivMem big;
    big.Allocate(1032 - 20 + 1);
    EXPECT_THROW(engine.AppendBytes(std::move(big)), ImportBudgetExceeded);
    EXPECT_EQ(engine.firstChunk, nullptr) << "nothing refused reaches the chain";
    const std::vector<char16_t> units(507, u'a');
    EXPECT_THROW(engine.AppendWideChars(units.data(), int(units.size())), ImportBudgetExceeded);
    engine.budget.Clear();
    EXPECT_EQ(engine.budget.Limit(), kMost);
}

TEST(ImportBudget, ThePollRunsAtMostEveryFiftyMilliseconds) {
    ImportBudget budget;
    int calls = 0;
    budget.Poll();  // no poll set: nothing to call
    budget.SetPoll([](void* n) { ++*static_cast<int*>(n); }, &calls);
    for (int i = 0; i < 1000; ++i) budget.Poll();
    EXPECT_EQ(calls, 1);
    AfterThePace();
    budget.Poll();
    EXPECT_EQ(calls, 2);
    budget.Clear();
    AfterThePace();
    budget.Poll();
    EXPECT_EQ(calls, 2) << "a cleared budget has no poll";
    budget.SetPoll([](void* n) { ++*static_cast<int*>(n); }, &calls);
    budget.Poll();
    EXPECT_EQ(calls, 3) << "a poll set runs at the next Poll, though the heap was looked at just before";
    budget.Start(1);
    budget.Poll();
    EXPECT_EQ(calls, 4) << "a book just started polls at once";
}

// Each book's first poll takes its turn, however lately the book before it polled; the steps of a
// loop over items reach the poll, at its pace.
TEST(ImportBudget, ABooksFirstPollTakesItsTurnAndStepsReachThePoll) {
    ImportBudget budget;
    int calls = 0;
    budget.SetPoll([](void* n) { ++*static_cast<int*>(n); }, &calls);
    budget.Start(1);
    budget.Poll();
    EXPECT_EQ(calls, 1);
    budget.Start(1);
    budget.Poll();
    EXPECT_EQ(calls, 2) << "the next book polls at once";
    budget.Start(1);
    for (int i = 0; i < 1000; ++i) budget.Step();
    EXPECT_EQ(calls, 3) << "a thousand steps poll once within the pace";
    AfterThePace();
    for (int i = 0; i < 1000; ++i) budget.Step();
    EXPECT_EQ(calls, 4);
    budget.Clear();
}

// What a C library allocates with malloc is not counted: the heap's looks at the polls and charges
// see it.
struct MallocBlock {
    explicit MallocBlock(int64_t bytes) : bytes(static_cast<char*>(std::malloc(size_t(bytes)))) {
        std::memset(this->bytes, 1, size_t(bytes));
    }
    ~MallocBlock() { std::free(bytes); }
    MallocBlock(const MallocBlock&) = delete;
    MallocBlock& operator=(const MallocBlock&) = delete;
    char* bytes;
};

TEST(ImportBudget, TheHeapGrownPastTheCeilingRefusesTheBookAtAPollOrACharge) {
    constexpr int64_t kCeiling = int64_t(8) << 20;
    ImportBudget budget;
    budget.SetCeiling(kCeiling);
    budget.Start(1);
    EXPECT_EQ(budget.Ceiling(), kCeiling);
    int calls = 0;
    budget.SetPoll([](void* n) { ++*static_cast<int*>(n); }, &calls);
    AfterThePace();
    budget.Poll();
    EXPECT_EQ(calls, 1) << "within the ceiling the poll runs";
    auto block = std::make_unique<MallocBlock>(4 * kCeiling);
    AfterThePace();
    try {
        budget.Poll();
        ADD_FAILURE() << "the heap passed the ceiling unseen";
    } catch (const ImportCeilingExceeded& over) {
        EXPECT_EQ(over.Ceiling(), kCeiling);
    }
    EXPECT_EQ(calls, 1) << "a refused book is not polled";
    EXPECT_THROW(budget.ChargeDecoded(1), ImportCeilingExceeded) << "a refused book stays refused";
    block.reset();
    EXPECT_THROW(budget.Poll(), ImportCeilingExceeded) << "even once the heap is back within the ceiling";
    budget.Start(1);
    AfterThePace();
    block = std::make_unique<MallocBlock>(4 * kCeiling);
    AfterThePace();
    EXPECT_THROW(budget.ChargeDecoded(1), ImportCeilingExceeded) << "a charge looks at the heap too";
    block.reset();
    budget.Start(1);
    AfterThePace();
    EXPECT_NO_THROW(budget.Poll());
    EXPECT_EQ(calls, 2);
    // A book started while the heap holds much counts from there.
    block = std::make_unique<MallocBlock>(4 * kCeiling);
    budget.Start(1);
    AfterThePace();
    EXPECT_NO_THROW(budget.Poll());
    budget.Clear();
    EXPECT_EQ(budget.Ceiling(), 0);
    budget.Start(1);
    EXPECT_EQ(budget.Ceiling(), kCeiling) << "the setting outlives the book";
    budget.SetCeiling(0);
    budget.Start(1);
    EXPECT_EQ(budget.Ceiling(), ImportBudget::MachineCeiling());
}

// One allocation can be as large as the ceiling itself. A copy for the engine is refused before it
// is made when the heap and the copy together would pass the ceiling, however lately the heap was
// looked at; a buffer the engine takes over is already in the heap and is not counted again.
TEST(ImportBudget, ACopyThatWouldPassTheCeilingIsRefusedBeforeItIsMade) {
    constexpr int64_t kCeiling = int64_t(16) << 20;
    QivImport engine;
    engine.budget.SetCeiling(kCeiling);
    engine.budget.Start(int64_t(1) << 20);  // an allowance of 1 GiB
    QivMem page;
    page.Allocate(int64_t(10) << 20);
    std::memset(page.Data(), 'a', size_t(page.Size()));
    EXPECT_NO_THROW(engine.budget.CheckRoomFor(uint64_t(5) << 20));
    {
        const platform::HeapPeakWatch watch;
        EXPECT_THROW(engine.AppendBytes(page.Data(), int(page.Size())), ImportCeilingExceeded);
        EXPECT_LT(watch.PeakGrowth(), int64_t(1) << 20) << "the copy was never made";
    }
    EXPECT_EQ(engine.firstChunk, nullptr);
    EXPECT_THROW(engine.budget.CheckRoomFor(1), ImportCeilingExceeded) << "the book stays refused";
    engine.budget.Start(int64_t(1) << 20);  // the page was made before this book
    EXPECT_THROW(engine.budget.CheckRoomFor(uint64_t(17) << 20), ImportCeilingExceeded);
    engine.budget.Start(int64_t(1) << 20);
    EXPECT_NO_THROW(engine.AppendBytes(std::move(page)));
    ASSERT_NE(engine.firstChunk, nullptr);
    EXPECT_EQ(engine.firstChunk->used, 10 << 20);
    engine.Reset();
    engine.budget.Clear();
    EXPECT_NO_THROW(engine.budget.CheckRoomFor(uint64_t(1) << 40)) << "no book, no ceiling";
}

// No route of a book's reading has to remember the ceiling: whatever its thread allocates through
// operator new, in whatever container, is counted, and the allocation that would take the heap
// past the ceiling is refused before it is made, as a std::bad_alloc the import catches. A
// nothrow allocation is only given none.
TEST(ImportBudget, EveryAllocationOfTheBooksThreadPassesTheCeilingsCheck) {
    static_assert(std::is_base_of_v<std::bad_alloc, ImportCeilingExceeded>);
    constexpr int64_t kCeiling = int64_t(32) << 20;
    ImportBudget budget;
    budget.SetCeiling(kCeiling);
    std::vector<std::u16string> kept;
    {
        const platform::HeapPeakWatch watch;
        budget.Start(1);
        try {
            for (;;) kept.emplace_back(2000, u'a');
        } catch (const ImportCeilingExceeded& over) {
            EXPECT_EQ(over.Ceiling(), kCeiling);
        }
        EXPECT_LE(watch.PeakGrowth(), kCeiling) << "nothing past the ceiling was made";
        EXPECT_GT(watch.PeakGrowth(), kCeiling - (int64_t(2) << 20));
        EXPECT_TRUE(budget.Refused());
        kept.clear();
        kept.shrink_to_fit();
    }
    budget.Start(1);
    char* whole = new (std::nothrow) char[size_t(2 * kCeiling)];
    EXPECT_EQ(whole, nullptr);
    EXPECT_TRUE(budget.Refused()) << "a nothrow allocation past the ceiling refuses the book all the same";
    EXPECT_THROW(budget.CheckRoomFor(1), ImportCeilingExceeded) << "and the book's next look says so";
    budget.Clear();
    const std::unique_ptr<char[]> noBook(new char[size_t(2 * kCeiling)]);
    EXPECT_NE(noBook, nullptr) << "no book, no ceiling";
}

TEST(ImportBudget, TheMachinesCeilingIsAGibibyteOrAQuarterOfItsMemoryOrOfItsControlGroupsLimit) {
    int64_t memory = platform::PhysicalMemoryBytes();
    const int64_t limit = platform::ControlGroupMemoryLimit();
    if (limit > 0) memory = std::min(memory, limit);
    EXPECT_EQ(ImportBudget::MachineCeiling(), std::min(ImportBudget::kMostHeld, memory / 4));
    ImportBudget budget;
    EXPECT_EQ(budget.Ceiling(), 0) << "no book, no ceiling";
    std::unique_ptr<char[]> block(new char[size_t(64) << 20]);
    std::memset(block.get(), 1, size_t(64) << 20);
    AfterThePace();
    EXPECT_NO_THROW(budget.Poll());
}

}  // namespace
