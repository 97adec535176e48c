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
    lastLookHeld_ = 0;
    lastLookMs_ = kLongAgoMs;
    steps_ = 0;
    watch_.Start(RoomShare(0), ceiling_);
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
    watch_.Stop();
}

void ImportBudget::Settle() {
    ceiling_ = 0;
    watch_.Stop();
}

void ImportBudget::CapTotal(int64_t bytes) {
    total_ = std::clamp<int64_t>(bytes, decoded_ + handed_, total_);
}

int64_t ImportBudget::MachineCeiling() {
    int64_t memory = platform::PhysicalMemoryBytes();
    // Read once: a few files, the same for every book of the run.
    static const int64_t limit = platform::ControlGroupMemoryLimit();
    if (limit > 0 && (memory <= 0 || limit < memory)) memory = limit;
    const int64_t quarter = memory / 4;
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

void ImportBudget::CheckRoomFor(uint64_t bytes) {
    if (ceiling_ <= 0) return;
    RethrowRefusal();
    const int64_t coming = int64_t(std::min<uint64_t>(bytes, uint64_t(kMostHeld) * 4));
    if (watch_.Due(coming)) LookAtHeld(coming);
}

int64_t ImportBudget::RoomShare(int64_t held) const {
    return std::max((ceiling_ - held) / kRoomShare, kLeastLook);
}

void ImportBudget::Refuse() {
    watch_.SetRefused(true);
    throw ImportCeilingExceeded(ceiling_);
}

void ImportBudget::LookForWatch(void* budget, int64_t coming) {
    static_cast<ImportBudget*>(budget)->LookAtHeld(coming);
}

void ImportBudget::RefuseForWatch(void* budget) {
    throw ImportCeilingExceeded(static_cast<ImportBudget*>(budget)->ceiling_);
}

void ImportBudget::LookAtHeld(int64_t coming) {
    if (ceiling_ <= 0) return;
    // The heap can grow into free pages it already held without the resident size growing: at
    // most the pages resident at the start beyond the heap in use then. A test's watch reads the
    // heap at every check, as the figure it reports.
    const int64_t slack = std::max<int64_t>(residentAtStart_ - heldAtStart_, 0);
    int64_t held = platform::ResidentBytes() - residentAtStart_ + slack;
    if (platform::HeapPeakWatch::Active() || held + coming > ceiling_) {
        const auto start = std::chrono::steady_clock::now();
        held = platform::HeapBytesInUse() - heldAtStart_;
        const int64_t costUs =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        costPeriodMs_ = std::clamp(costUs * kHeldCostShare / 1000, kPollPeriodMs, kMostHeldPeriodMs);
        if (held + coming > ceiling_) Refuse();
    }
    watch_.Restart(RoomShare(held), ceiling_ - held);
    PaceLooks(held);
}

// The poll's turns come every kPollPeriodMs: a pipeline that builds hundreds of megabytes a
// second would pass a small ceiling by much before the next turn, so a heap that nears the
// ceiling fast is looked at sooner.
void ImportBudget::PaceLooks(int64_t held) {
    const int64_t now = NowMs();
    const int64_t since = now - lastLookMs_;
    if (since <= 0) return;  // a second look within the clock's tick: the pace stands
    int64_t period = costPeriodMs_;
    if (since <= kMostHeldPeriodMs && held > lastLookHeld_) {
        const int64_t toCeilingMs = std::max<int64_t>(ceiling_ - held, 0) * since / (held - lastLookHeld_);
        period = std::clamp(toCeilingMs / 4, kLeastHeldPeriodMs, period);
    }
    heldPeriodMs_ = period;
    lastLookHeld_ = held;
    lastLookMs_ = now;
}

void ImportBudget::PollNow() {
    RethrowRefusal();
    if (Due(lastPollCheck_, heldPeriodMs_)) CheckHeld();
    if (poll_) poll_(pollUser_);
}
