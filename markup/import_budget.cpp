#include "markup/import_budget.h"

#include "platform/heap_use.h"

#include <algorithm>

namespace {

// Adds bytes to a count that may not pass limit; throws (and leaves the count) when it would.
void Charge(int64_t& count, uint64_t bytes, int64_t limit) {
    if (bytes > uint64_t(limit - count)) throw ImportBudgetExceeded();
    count += int64_t(bytes);
}

}  // namespace

void ImportBudget::Start(int64_t fileSize) {
    const int64_t size = std::max<int64_t>(fileSize, 1);
    limit_ = size > kMostBytes / kExpansion ? kMostBytes : size * kExpansion;
    decoded_ = 0;
    handed_ = 0;
    ceiling_ = ceilingSetting_ > 0 ? ceilingSetting_ : MachineCeiling();
    heldAtStart_ = platform::HeapBytesInUse();
    nextLook_ = {};
}

void ImportBudget::Clear() {
    limit_ = kMostBytes;
    decoded_ = 0;
    handed_ = 0;
    poll_ = nullptr;
    pollUser_ = nullptr;
    ceiling_ = 0;
    heldAtStart_ = 0;
    nextLook_ = {};
}

int64_t ImportBudget::MachineCeiling() {
    const int64_t quarter = platform::PhysicalMemoryBytes() / 4;
    return quarter > 0 ? std::min(kMostHeld, quarter) : kMostHeld;
}

void ImportBudget::ChargeDecoded(uint64_t bytes) {
    Charge(decoded_, bytes, limit_);
    WatchHeld();
}

void ImportBudget::ChargeHanded(uint64_t bytes) {
    Charge(handed_, bytes, limit_);
    WatchHeld();
}

bool ImportBudget::Due(std::chrono::steady_clock::time_point& last) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last < kPollPeriod) return false;
    last = now;
    return true;
}

void ImportBudget::CheckHeld() {
    if (ceiling_ <= 0) return;
    const auto start = std::chrono::steady_clock::now();
    if (start < nextLook_) return;
    const int64_t held = platform::HeapBytesInUse();
    const auto end = std::chrono::steady_clock::now();
    if (end - start >= kSlowLook) nextLook_ = end + 10 * (end - start);
    if (held - heldAtStart_ > ceiling_) throw ImportCeilingExceeded(ceiling_);
}

void ImportBudget::Poll() {
    if (!Due(lastPoll_)) return;
    CheckHeld();
    if (poll_) poll_(pollUser_);
}
