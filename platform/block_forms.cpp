#include "platform/block_forms.h"

#ifdef QIV_BLOCK_FORMS

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <cstdio>
#include <cstdlib>

// The sanitizer's interface for reports of its own kind (g++ ships no header of it).
extern "C" {
void __sanitizer_print_stack_trace();
void __sanitizer_report_error_summary(const char* summary);
int __sanitizer_get_ownership(const volatile void* p);
void __asan_describe_address(void* addr);
}

namespace platform::blockforms {

namespace {

// A live block: its address (0 for a free slot) and its size and form (size << 2 | form).
struct Entry {
    uintptr_t block;
    uint64_t sizeAndForm;
};

constexpr int kShardBits = 6;
constexpr size_t kShards = size_t(1) << kShardBits;
constexpr size_t kFirstCapacity = 4096;

uint64_t Mix(uintptr_t block) {
    uint64_t x = uint64_t(block >> 4) * 0x9E3779B97F4A7C15ull;
    return x ^ (x >> 29);
}

// Blocks of a share of the addresses, in a table of open addressing with linear probing, kept
// at most half full in a mapping of its own. Held for a few instructions at a time: a spin that
// yields.
class Shard {
public:
    void Add(uintptr_t block, uint64_t sizeAndForm) {
        const std::lock_guard hold(*this);
        if ((count_ + 1) * 2 > capacity_) Grow();
        Put(block, sizeAndForm);
        ++count_;
    }

    // The block's record, taken out; false when there is none.
    bool Take(uintptr_t block, uint64_t& sizeAndForm) {
        const std::lock_guard hold(*this);
        if (capacity_ == 0) return false;
        const size_t mask = capacity_ - 1;
        size_t at = Home(block);
        for (; entries_[at].block != block; at = (at + 1) & mask)
            if (entries_[at].block == 0) return false;
        sizeAndForm = entries_[at].sizeAndForm;
        // The entries after it move back into the hole where their probe passes it.
        size_t hole = at;
        for (size_t next = (at + 1) & mask; entries_[next].block != 0; next = (next + 1) & mask) {
            if (((next - Home(entries_[next].block)) & mask) >= ((next - hole) & mask)) {
                entries_[hole] = entries_[next];
                hole = next;
            }
        }
        entries_[hole] = Entry{};
        --count_;
        return true;
    }

    // Named as std::lock_guard takes them.
    void lock() {
        while (lock_.exchange(true, std::memory_order_acquire)) sched_yield();
    }
    void unlock() { lock_.store(false, std::memory_order_release); }

private:
    size_t Home(uintptr_t block) const { return size_t(Mix(block) >> kShardBits) & (capacity_ - 1); }

    void Put(uintptr_t block, uint64_t sizeAndForm) {
        size_t at = Home(block);
        while (entries_[at].block != 0) at = (at + 1) & (capacity_ - 1);
        entries_[at] = Entry{block, sizeAndForm};
    }

    void Grow() {
        const size_t capacity = capacity_ == 0 ? kFirstCapacity : capacity_ * 2;
        void* mapped = mmap(nullptr, capacity * sizeof(Entry), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            fputs("The record of the heap blocks' forms found no memory\n", stderr);
            abort();
        }
        Entry* const old = entries_;
        const size_t oldCapacity = capacity_;
        entries_ = static_cast<Entry*>(mapped);
        capacity_ = capacity;
        for (size_t i = 0; i < oldCapacity; ++i)
            if (old[i].block != 0) Put(old[i].block, old[i].sizeAndForm);
        if (old != nullptr) munmap(old, oldCapacity * sizeof(Entry));
    }

    std::atomic<bool> lock_{false};
    Entry* entries_ = nullptr;
    size_t capacity_ = 0;
    size_t count_ = 0;
};

constinit Shard shards[kShards];

Shard& ShardOf(uintptr_t block) {
    return shards[Mix(block) & (kShards - 1)];
}

// A child forked while another thread holds a shard would wait on it for ever: every shard is
// held across the fork.
void LockAll() {
    for (Shard& shard : shards) shard.lock();
}
void UnlockAll() {
    for (Shard& shard : shards) shard.unlock();
}
const bool forkHandled = pthread_atfork(&LockAll, &UnlockAll, &UnlockAll) == 0;

const char* NewName(Form form) {
    return form == Form::kArray ? "operator new []" : "operator new";
}

const char* DeleteName(Form form) {
    return form == Form::kArray ? "operator delete []" : "operator delete";
}

// A report in the sanitizer's own words and layout, then the end of the process.
[[noreturn]] void Report(const char* kind, const char* detail, void* block) {
    fprintf(stderr,
            "=================================================================\n"
            "==%d==ERROR: AddressSanitizer: %s (%s) on %p\n",
            int(getpid()), kind, detail, block);
    __sanitizer_print_stack_trace();
    __asan_describe_address(block);
    char summary[128];
    snprintf(summary, sizeof summary, "SUMMARY: AddressSanitizer: %s", kind);
    __sanitizer_report_error_summary(summary);
    abort();
}

// The form and size recorded for a block that a delete of that form frees; reports a block
// that came from malloc or from the other form.
uint64_t TakeChecked(void* block, Form form) {
    (void)forkHandled;
    uint64_t sizeAndForm = 0;
    if (!ShardOf(uintptr_t(block)).Take(uintptr_t(block), sizeAndForm)) {
        if (__sanitizer_get_ownership(block)) {
            char detail[64];
            snprintf(detail, sizeof detail, "malloc vs %s", DeleteName(form));
            Report("alloc-dealloc-mismatch", detail, block);
        }
        return 0;  // not a live block: free reports it (a second free, a wild pointer)
    }
    const Form made = Form(sizeAndForm & 3);
    if (made != form) {
        char detail[64];
        snprintf(detail, sizeof detail, "%s vs %s", NewName(made), DeleteName(form));
        Report("alloc-dealloc-mismatch", detail, block);
    }
    return sizeAndForm;
}

}  // namespace

void Made(void* block, Form form, std::size_t bytes) noexcept {
    ShardOf(uintptr_t(block)).Add(uintptr_t(block), uint64_t(bytes) << 2 | uint64_t(form));
}

void Freed(void* block, Form form) noexcept {
    TakeChecked(block, form);
}

void FreedSized(void* block, Form form, std::size_t bytes) noexcept {
    const uint64_t sizeAndForm = TakeChecked(block, form);
    if (sizeAndForm != 0 && (sizeAndForm >> 2) != uint64_t(bytes)) {
        char detail[128];
        snprintf(detail, sizeof detail, "size of the allocated type: %llu bytes; size of the deallocated type: %llu bytes",
                 static_cast<unsigned long long>(sizeAndForm >> 2), static_cast<unsigned long long>(bytes));
        Report("new-delete-type-mismatch", detail, block);
    }
}

}  // namespace platform::blockforms

#endif
