#include "markup/import_budget.h"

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
}

void ImportBudget::Clear() {
    limit_ = kMostBytes;
    decoded_ = 0;
    handed_ = 0;
    poll_ = nullptr;
    pollUser_ = nullptr;
}

void ImportBudget::ChargeDecoded(uint64_t bytes) {
    Charge(decoded_, bytes, limit_);
}

void ImportBudget::ChargeHanded(uint64_t bytes) {
    Charge(handed_, bytes, limit_);
}

void ImportBudget::Poll() {
    if (!poll_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPoll_ < kPollPeriod) return;
    lastPoll_ = now;
    poll_(pollUser_);
}
