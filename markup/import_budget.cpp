#include "markup/import_budget.h"

#include "platform/heap_use.h"

#include <algorithm>
#include <chrono>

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
    total_ = INT64_MAX;
    ceiling_ = ceilingSetting_ > 0 ? ceilingSetting_ : MachineCeiling();
    heldAtStart_ = platform::HeapBytesInUse();
    residentAtStart_ = platform::ResidentBytes();
    lastPoll_ = lastPollCheck_ = lastChargeCheck_ = kLongAgoMs;
    steps_ = 0;
}

void ImportBudget::Clear() {
    limit_ = kMostBytes;
    decoded_ = 0;
    handed_ = 0;
    total_ = INT64_MAX;
    poll_ = nullptr;
    pollUser_ = nullptr;
    ceiling_ = 0;
    heldAtStart_ = 0;
    residentAtStart_ = 0;
}

void ImportBudget::CapTotal(int64_t bytes) {
    total_ = std::clamp<int64_t>(bytes, decoded_ + handed_, total_);
}

int64_t ImportBudget::MachineCeiling() {
    const int64_t quarter = platform::PhysicalMemoryBytes() / 4;
    return quarter > 0 ? std::min(kMostHeld, quarter) : kMostHeld;
}

void ImportBudget::ChargeDecoded(uint64_t bytes) {
    if (bytes > TotalLeft()) throw ImportBudgetExceeded();
    Charge(decoded_, bytes, limit_);
    WatchHeld();
}

void ImportBudget::ChargeHanded(uint64_t bytes) {
    if (bytes > TotalLeft()) throw ImportBudgetExceeded();
    Charge(handed_, bytes, limit_);
    WatchHeld();
}

void ImportBudget::CheckHeld() {
    if (ceiling_ <= 0) return;
    // The heap can grow into free pages it already held without the resident size growing: at
    // most the pages resident at the start beyond the heap in use then. A test's watch reads the
    // heap at every check, as the figure it reports.
    const int64_t slack = std::max<int64_t>(residentAtStart_ - heldAtStart_, 0);
    if (!platform::HeapPeakWatch::Active() && platform::ResidentBytes() - residentAtStart_ <= ceiling_ - slack) return;
    const auto start = std::chrono::steady_clock::now();
    const int64_t held = platform::HeapBytesInUse() - heldAtStart_;
    const int64_t costUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    heldPeriodMs_ = std::clamp(costUs * kHeldCostShare / 1000, kPollPeriodMs, kMostHeldPeriodMs);
    if (held > ceiling_) throw ImportCeilingExceeded(ceiling_);
}

void ImportBudget::PollNow() {
    if (Due(lastPollCheck_, heldPeriodMs_)) CheckHeld();
    if (poll_) poll_(pollUser_);
}
