#pragma once
// One book's allowance of work. A file of a few kilobytes can name one piece of data many times
// over (a page listed under many names, a document many times in a reading order, one range of a
// compressed stream under many entries), and each naming would cost a full decoding. So a book
// may decode, and hand to the markup engine, no more bytes than its file could hold packed at the
// best ratio any of its coders reach, and never more than the import reads of any file.
//
// The format readers charge what they decode; the engine charges what it is handed. A charge past
// the limit throws ImportBudgetExceeded, which the import catches: the book is not filed and its
// log line names it. Long loops of the readers call Poll, through which the import window's
// Cancel and Esc reach them (the poll throws what the window throws for a cancel).

#include <chrono>
#include <cstdint>
#include <stdexcept>

// A book asked for more than its budget.
class ImportBudgetExceeded : public std::runtime_error {
public:
    ImportBudgetExceeded() : std::runtime_error("the book names more data than its file can hold") {}
};

class ImportBudget {
public:
    // The import reads no larger file; no book decodes or is handed more.
    static constexpr int64_t kMostBytes = int64_t(1) << 30;
    // No coder of the formats read packs better than this (deflate's and LZX's best is under it).
    static constexpr int64_t kExpansion = 1032;

    using PollFn = void (*)(void* user);

    // The allowance of a book read from a file of that many bytes: kExpansion times its size, at
    // most kMostBytes; the counts start again. Until Start the limit is kMostBytes.
    void Start(int64_t fileSize);
    // Back to no book: the limit kMostBytes, the counts zero, no poll.
    void Clear();

    // Bytes a reader decoded (unpacked, inflated, assembled). Throws past the limit.
    void ChargeDecoded(uint64_t bytes);
    // Bytes handed to the engine. Throws past the limit.
    void ChargeHanded(uint64_t bytes);
    // True when that many more decoded bytes would still be within the limit.
    bool AllowsDecoded(uint64_t bytes) const { return bytes <= uint64_t(limit_ - decoded_); }

    // Calls the poll at most every kPollPeriod: cheap enough for every step of a loop.
    void Poll();
    void SetPoll(PollFn poll, void* user) {
        poll_ = poll;
        pollUser_ = user;
    }

    int64_t Limit() const { return limit_; }
    int64_t Decoded() const { return decoded_; }
    int64_t Handed() const { return handed_; }

private:
    static constexpr std::chrono::milliseconds kPollPeriod{50};

    int64_t limit_ = kMostBytes;
    int64_t decoded_ = 0;
    int64_t handed_ = 0;
    PollFn poll_ = nullptr;
    void* pollUser_ = nullptr;
    std::chrono::steady_clock::time_point lastPoll_{};
};
