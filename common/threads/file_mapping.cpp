#include "common/threads/file_mapping.h"

#include "common/threads/timer.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little, "the slot table is little-endian");

namespace {

constexpr int kSlotWait = 10;                // ms between looks at a slot
constexpr int kMessageNumberAttempts = 16;   // message blocks a sender tries to make
constexpr int kMaxSlots = 1 << 20;

// A word of the table, shared with other processes.
std::atomic_ref<uint32_t> Word(const QivFileMapping& table, size_t offset) {
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(table.View()) + offset));
}

size_t Owner(int i) { return 8 + 16 * size_t(i); }
size_t Ready(int i) { return 12 + 16 * size_t(i); }
size_t Number(int i) { return 16 + 16 * size_t(i); }
size_t Size(int i) { return 20 + 16 * size_t(i); }

uint32_t ThisProcess() {
    return uint32_t(getpid());
}

// A slot claimed by a process that has ended stays claimed forever otherwise.
bool ProcessEnded(uint32_t pid) {
    return pid != 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

// ---- QivFileMapping ---------------------------------------------------------------------------

void* QivFileMapping::Create(const QivWideString& name, unsigned size) {
    return memory_.Create(name.View(), size);
}

void* QivFileMapping::CreateNew(const QivWideString& name, unsigned size) {
    return memory_.Create(name.View(), size, true);
}

void* QivFileMapping::Open(const QivWideString& name) {
    return memory_.Open(name.View());
}

// ---- QivFileMemStream -------------------------------------------------------------------------

int QivFileMemStream::Create(const QivWideString& name, int slots) {
    Close();
    if (slots < 0 || slots > kMaxSlots || !table.Create(name, unsigned(8 + 16 * slots)))
        return 1;
    Word(table, 0).store(uint32_t(slots));
    baseName = name;
    return 0;
}

int QivFileMemStream::Open(const QivWideString& name) {
    Close();
    if (!table.Open(name))
        return 1;
    if (table.Size() < 8) {
        table.Close();
        return 1;
    }
    baseName = name;
    return 0;
}

void QivFileMemStream::Close() {
    table.Close();
    baseName = QivWideString();
}

int QivFileMemStream::SlotCount() const {
    if (!table.View())
        return 0;
    // The count comes from another process: never trust it past the end of the view.
    const int32_t stored = int32_t(Word(table, 0).load());
    const int64_t fits = (int64_t(table.Size()) - 8) / 16;
    return stored < 0 ? 0 : int(stored < fits ? stored : fits);
}

QivWideString QivFileMemStream::MessageName(uint32_t number) const {
    std::u16string name(baseName.View());
    name += u'=';
    for (char c : std::to_string(number))
        name += char16_t(c);
    return QivWideString(std::u16string_view(name));
}

bool QivFileMemStream::Send(const void* data, int size, int timeoutMs) {
    if (!data)
        size = 0;
    if (SlotCount() <= 0 || size <= 0)
        return false;
    const uint32_t self = ThisProcess();
    for (int i = 0; i < SlotCount(); ++i) {
        std::atomic_ref<uint32_t> owner = Word(table, Owner(i));
        uint32_t current = owner.load();
        if (current != 0 && !ProcessEnded(current))
            continue;
        if (current != 0)
            Word(table, Ready(i)).store(0);  // the ended process's message went with it
        // Claimed atomically: two senders cannot both win the slot.
        if (!owner.compare_exchange_strong(current, self))
            continue;
        bool sent = false;
        if (SendInSlot(i, data, size, timeoutMs, sent))
            return sent;
    }
    return false;
}

// Sends through the claimed slot i. False when the slot was lost and the next one should be
// tried; otherwise sent tells whether a receiver took the message.
bool QivFileMemStream::SendInSlot(int i, const void* data, int size, int timeoutMs, bool& sent) {
    const uint32_t self = ThisProcess();
    std::atomic_ref<uint32_t> owner = Word(table, Owner(i));
    std::atomic_ref<uint32_t> ready = Word(table, Ready(i));
    QivFileMapping message;
    uint32_t number = 0;
    for (int attempt = 0; attempt < kMessageNumberAttempts && !message.View(); ++attempt) {
        number = Word(table, 4).fetch_add(1);
        message.CreateNew(MessageName(number), unsigned(size));
    }
    if (!message.View()) {
        uint32_t mine = self;
        owner.compare_exchange_strong(mine, 0);
        return true;  // nothing sent, and no other slot would do better
    }
    Word(table, Number(i)).store(number);
    Word(table, Size(i)).store(uint32_t(size));
    std::memcpy(message.View(), data, size_t(size));
    if (owner.load() != self)
        return false;
    ready.store(self, std::memory_order_release);

    for (int round = 0; round < timeoutMs / kSlotWait && owner.load() == self; ++round)
        WaitTimerEvent(kSlotWait);
    if (owner.load() != self) {
        sent = true;
        return true;
    }
    // Withdraw, unless a receiver has just claimed the message (it clears ready first).
    uint32_t mine = self;
    if (ready.compare_exchange_strong(mine, 0)) {
        owner.store(0);
        return true;
    }
    // Taken: keep the message until the receiver has its own hold on it and frees the slot.
    for (int round = 0; round < 1000 && owner.load() == self; ++round)
        WaitTimerEvent(kSlotWait);
    mine = self;
    sent = !owner.compare_exchange_strong(mine, 0);
    return true;
}

bool QivFileMemStream::Receive(QivMem* buffer) {
    for (int i = 0; i < SlotCount(); ++i) {
        std::atomic_ref<uint32_t> owner = Word(table, Owner(i));
        std::atomic_ref<uint32_t> ready = Word(table, Ready(i));
        uint32_t who = owner.load();
        if (who == 0 || ready.load(std::memory_order_acquire) != who)
            continue;
        if (!buffer)
            return true;
        // Claim the message; a sender withdrawing it at the same moment clears ready too.
        if (!ready.compare_exchange_strong(who, 0, std::memory_order_acquire))
            continue;
        const uint32_t number = Word(table, Number(i)).load();
        const int32_t size = int32_t(Word(table, Size(i)).load());
        QivFileMapping message;
        bool taken = false;
        if (message.Open(MessageName(number))) {
            if (size <= 0) {
                buffer->Clear();
                taken = true;
            } else if (size_t(size) <= message.Size()) {
                buffer->Assign(message.View(), size);
                taken = true;
            }
        }
        message.Close();
        owner.store(0, std::memory_order_release);  // frees the slot and the sender's wait
        if (taken)
            return true;
    }
    return false;
}
