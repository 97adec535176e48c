#pragma once
// QivFileMapping, a named block of shared memory, and QivFileMemStream, a small message channel
// between processes built on it: a table of message slots in one named block, and each message
// in a block of its own named by the base name, "=" and the message number.
//
// Slot table (32-bit little-endian words): slot count n, next message number, then per slot
// owner (the sender's process ID, 0 when free), ready (the owner's ID once the message is
// complete), message number and message size. The table is 8 + 16 n bytes.

#include "common/base/byte_buffer.h"
#include "common/text/wide_string.h"
#include "platform/shared_memory.h"

#include <cstdint>

class QivFileMapping {
public:
    // Maps size bytes of the block under the name, made filled with zeros unless one lives
    // already (used unchanged). Null on failure.
    void* Create(const QivWideString& name, unsigned size);
    // The same, failing when a block lives under the name already.
    void* CreateNew(const QivWideString& name, unsigned size);
    // Maps the whole living block under the name; null when none lives.
    void* Open(const QivWideString& name);
    void Close() { memory_.Close(); }

    void* View() const { return memory_.Address(); }
    size_t Size() const { return memory_.Size(); }

private:
    platform::SharedMemory memory_;
};

class QivFileMemStream {
public:
    // Makes (or joins) the slot table and writes the slot count; 1 on failure, else 0.
    int Create(const QivWideString& baseName, int slots);
    // Joins a living slot table; 1 on failure, else 0.
    int Open(const QivWideString& baseName);
    void Close();

    // Hands one message to a receiver, waiting up to timeoutMs for it to be taken; a message
    // that nobody takes is withdrawn. True when a receiver took it.
    bool Send(const void* data, int size, int timeoutMs);
    // Takes the first complete message into buffer (its old content replaced). Without a buffer
    // it only answers whether a complete message waits.
    bool Receive(QivMem* buffer);

    // The number of slots that the table holds, as far as the mapped view reaches.
    int SlotCount() const;

    QivFileMapping table;
    QivWideString baseName;

private:
    QivWideString MessageName(uint32_t number) const;
    bool SendInSlot(int slot, const void* data, int size, int timeoutMs, bool& sent);
};
