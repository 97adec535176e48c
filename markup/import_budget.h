#pragma once
// One book's allowance of work. A file of a few kilobytes can name one piece of data many times
// over (a page listed under many names, a document many times in a reading order, one range of a
// compressed stream under many entries), and each naming would cost a full decoding. So a book
// may decode, and hand to the markup engine, no more bytes than its file could hold packed at the
// best ratio any of its coders reach, and never more than the import reads of any file.
//
// The format readers charge what they decode; the engine charges what it is handed. A charge past
// the limit throws ImportBudgetExceeded, which the import catches: the book is not filed and its
// log line names it. Long loops of the readers, the markup pipeline and the book writer call
// Poll (loops over items Step, which polls every so many steps), through which the import
// window's Cancel and Esc reach them (the poll throws what the window throws for a cancel).
//
// The budget also bounds what the process really holds while the book is read: its ceiling. From
// Start to Clear the thread that started the book is watched (platform/allocation_watch.h): every
// allocation it makes through operator new, and those of the workers it hands work to, is
// counted net of what it frees, whatever route made it, and once the count since the last look
// at the heap reaches the larger of kLeastLook (1 MiB) and a kRoomShare-th (1/32) of the room that
// look left, or would pass that room, the heap is looked at again before the allocation is made.
// An allocation that would take the heap past the ceiling is refused: operator new throws
// ImportCeilingExceeded (a std::bad_alloc), which the import catches as it catches a refused
// poll, and the book is not filed. So the last look's figure and every allocation counted since
// stay under the ceiling; the heap itself passes it only by what grew uncounted. The polls and
// charges look at the heap too (every kPollPeriodMs, more often while the heap nears the ceiling
// fast), and throw ImportCeilingExceeded once it has grown past the ceiling since Start. A
// refused book stays refused until the next Start: the code that handles the refusal allocates
// freely, and a poll or a room check throws the refusal again to a loop that swallowed it.
//
// What the count does not see, and only the looks bound: blocks of malloc itself (the C
// libraries' own, Qt's containers and strings, the picture decoders' within the picture check's
// own limit), mappings, and the work that is not the book's, which runs unwatched (the window's
// events, its log and progress, the catalogue's filing). Among them the bzip2 work areas of the
// workers that compress the book file's clusters: a process-wide cache of at most 21 areas,
// a bound fixed whatever the file. Once the book file is committed (Settle) nothing more is
// refused: what follows, up to the catalogue's filing, cannot leave a book file unfiled.
// CheckRoomFor still asks for the room of an allocation, or of several, before they are made:
// the refusal comes before the first of them.
// The ceiling is kMostHeld, or a quarter of the machine's memory (or of the memory its control
// group may use) if that is less. The heap's own figure is dear in a fragmented heap, so it is
// read only once the resident size (cheap) has grown near the ceiling: past it less the free
// pages the heap may have held at the start (the heap grows into those unseen); and less often
// while a reading is dear.

#include <cstdint>
#include <ctime>
#include <new>
#include <stdexcept>

#include "platform/allocation_watch.h"

// A book asked for more than its budget.
class ImportBudgetExceeded : public std::runtime_error {
public:
    ImportBudgetExceeded() : std::runtime_error("the book names more data than its file can hold") {}
};

// The heap grew past the import's ceiling while a book was read, or an allocation would have
// taken it past: the book is not filed. A std::bad_alloc, as operator new throws it; made without
// allocating.
class ImportCeilingExceeded : public std::bad_alloc {
public:
    explicit ImportCeilingExceeded(int64_t ceiling) noexcept : ceiling_(ceiling) {}
    const char* what() const noexcept override { return "the import of the book needed more memory than it may hold"; }
    // The ceiling passed, in bytes.
    int64_t Ceiling() const { return ceiling_; }

private:
    int64_t ceiling_;
};

class ImportBudget {
public:
    // The import reads no larger file; no book decodes or is handed more.
    static constexpr int64_t kMostBytes = int64_t(1) << 30;
    // No coder of the formats read packs better than this (deflate's and LZX's best is under it).
    static constexpr int64_t kExpansion = 1032;
    // The most the heap may grow while one book is imported (less on a machine whose quarter
    // memory is less).
    static constexpr int64_t kMostHeld = int64_t(1) << 30;

    using PollFn = void (*)(void* user);

    ImportBudget() = default;
    ImportBudget(const ImportBudget&) = delete;
    ImportBudget& operator=(const ImportBudget&) = delete;

    // The allowance of a book read from a file of that many bytes: kExpansion times its size, at
    // most kMostBytes; the counts start again, the heap's ceiling counts from what it holds now,
    // the calling thread's allocations are watched, and the book's first poll takes its turn.
    // Until Start the limit is kMostBytes and the heap is not watched.
    void Start(int64_t fileSize);
    // Back to no book: the limit kMostBytes, the counts zero, no poll, no ceiling, no thread
    // watched. Called on the thread that started the book.
    void Clear();
    // The book is in its file, which must now be filed: from here to the next Start nothing is
    // refused (the watch stops and the ceiling no longer holds). The counts and the poll stay.
    void Settle();
    // Bounds what the book started may decode and hand together to that many bytes, within its
    // limit (a book that draws on an allowance shared with others, such as the members of one
    // archive). Start and Clear lift the bound.
    void CapTotal(int64_t bytes);

    // Bytes a reader decoded (unpacked, inflated, assembled). Throws past the limit (or the total).
    void ChargeDecoded(uint64_t bytes);
    // Bytes handed to the engine. Throws past the limit (or the total).
    void ChargeHanded(uint64_t bytes);
    // True when that many more decoded bytes would still be within the limit.
    bool AllowsDecoded(uint64_t bytes) const { return bytes <= uint64_t(limit_ - decoded_) && bytes <= TotalLeft(); }
    // Before allocations of that many bytes together for the book: throws ImportCeilingExceeded
    // when the heap as the last look saw it, the allocations counted since and these would pass
    // the ceiling (and when the book was refused). The heap is looked at again only when the
    // count and these reach the room's share (or kLeastLook); the allocations themselves are
    // counted as they are made.
    void CheckRoomFor(uint64_t bytes);

    // At most every kPollPeriodMs: checks the heap against the ceiling at its own pace (throws
    // ImportCeilingExceeded past it), then calls the poll. Between its turns a call reads a
    // coarse clock, and looks at the heap only when its pace is due (a heap nearing the ceiling
    // fast is looked at more often than the poll's turns): cheap enough for each document,
    // member, picture or line.
    void Poll() {
        if (Due(lastPoll_, kPollPeriodMs))
            PollNow();
        else
            WatchHeld();
    }
    // One step of a loop over many small things (the items of a document): a Poll every
    // kStepsPerPoll steps, so that a step costs a count and a clock is read only now and then.
    void Step() {
        if (++steps_ < kStepsPerPoll) return;
        steps_ = 0;
        Poll();
    }
    // Only the heap's check of Poll, at the same pace (for loops that poll the window themselves).
    void WatchHeld() {
        RethrowRefusal();
        if (Due(lastChargeCheck_, heldPeriodMs_)) CheckHeld();
    }
    // The poll a turn calls; the next Poll takes its turn.
    void SetPoll(PollFn poll, void* user) {
        poll_ = poll;
        pollUser_ = user;
        lastPoll_ = kLongAgoMs;
    }

    int64_t Limit() const { return limit_; }
    // The heap's allowed growth since Start; 0 when no book is started.
    int64_t Ceiling() const { return ceiling_; }
    // The ceiling the books started from now on have (kept by Clear); 0 for the machine's own.
    void SetCeiling(int64_t bytes) { ceilingSetting_ = bytes; }
    // The ceiling of a book on this machine: kMostHeld, or a quarter of its memory (or of its
    // control group's limit, when that is lower) if less.
    static int64_t MachineCeiling();
    int64_t Decoded() const { return decoded_; }
    int64_t Handed() const { return handed_; }
    // True once the book started was refused for its ceiling (until the next Start).
    bool Refused() const { return watch_.Refused(); }
    // Throws the book's refusal again where a step turned it into a failure of its own (a reader
    // that gave up on a refused allocation, a cache given up): the book ends at its ceiling, with
    // its line, not with that failure. Nothing while no book is being read.
    void RethrowRefusal() const {
        if (ceiling_ > 0 && watch_.Refused()) throw ImportCeilingExceeded(ceiling_);
    }

private:
    static constexpr int64_t kPollPeriodMs = 50;
    static constexpr int64_t kLongAgoMs = INT64_MIN / 2;  // a last turn so far back that a call takes one
    // A step takes a fraction of a microsecond: this many of them pass in some microseconds.
    static constexpr int kStepsPerPoll = 64;
    // The heap is looked at no more than once in this many times the last look took (the
    // allocator counts a heap of many free blocks for milliseconds), and at least once a second;
    // and, while it nears the ceiling, within a quarter of the time it would take to reach it
    // growing as it did since the look before, but no more often than kLeastHeldPeriodMs.
    static constexpr int64_t kHeldCostShare = 64;
    static constexpr int64_t kMostHeldPeriodMs = 1000;
    static constexpr int64_t kLeastHeldPeriodMs = 4;
    // Allocations counted without a look at the heap stay under this share of the room the last
    // look left, or under kLeastLook, whichever is more: with the last look's figure they pass
    // the ceiling by less than kLeastLook.
    static constexpr int64_t kRoomShare = 32;
    static constexpr int64_t kLeastLook = int64_t(1) << 20;

    // Milliseconds of the system's coarse monotonic clock: a few nanoseconds a read, exact to a
    // few milliseconds, which is all the pace needs.
    static int64_t NowMs() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }
    // True once period has passed since the last time it said so for that time (the poll, its
    // look at the heap and the charges keep one each, so that charges never starve the poll).
    static bool Due(int64_t& last, int64_t period) {
        const int64_t now = NowMs();
        if (now - last < period) return false;
        last = now;
        return true;
    }
    // Throws ImportCeilingExceeded when the heap has grown past the ceiling since Start; sets
    // the pace of the next looks from what this one cost and how fast the heap grew.
    void CheckHeld() { LookAtHeld(0); }
    // The same for the heap with `coming` bytes more; starts the watch's count again from what it
    // saw.
    void LookAtHeld(int64_t coming);
    // The book is refused: throws ImportCeilingExceeded, and the watch refuses nothing more.
    [[noreturn]] void Refuse();
    // The count of allocations after which the heap is looked at again, when it holds `held`.
    int64_t RoomShare(int64_t held) const;
    // The look of the watch over the book's allocations, and its refusal on a worker's thread.
    static void LookForWatch(void* budget, int64_t coming);
    [[noreturn]] static void RefuseForWatch(void* budget);
    // The pace of the next looks, from what the last look cost and how fast the heap grew to
    // what it saw.
    void PaceLooks(int64_t held);
    // Poll's turn: the heap's check when it is due, then the poll.
    void PollNow();
    // What may still be decoded and handed together.
    uint64_t TotalLeft() const { return uint64_t(total_ - decoded_ - handed_); }

    int64_t limit_ = kMostBytes;
    int64_t decoded_ = 0;
    int64_t handed_ = 0;
    int64_t total_ = INT64_MAX;
    PollFn poll_ = nullptr;
    void* pollUser_ = nullptr;
    int64_t ceiling_ = 0;
    int64_t ceilingSetting_ = 0;
    int64_t heldAtStart_ = 0;
    int64_t residentAtStart_ = 0;
    int64_t lastPoll_ = kLongAgoMs;
    int64_t lastPollCheck_ = kLongAgoMs;
    int64_t lastChargeCheck_ = kLongAgoMs;
    int64_t heldPeriodMs_ = kPollPeriodMs;
    // The book's allocations since the last look.
    platform::AllocationWatch watch_{&ImportBudget::LookForWatch, &ImportBudget::RefuseForWatch, this};
    // What the last look saw of the heap's growth, and when; the pace its cost allows.
    int64_t lastLookHeld_ = 0;
    int64_t lastLookMs_ = kLongAgoMs;
    int64_t costPeriodMs_ = kPollPeriodMs;
    int steps_ = 0;
};
