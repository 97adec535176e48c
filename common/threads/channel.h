#pragma once
// A single-writer, single-reader message queue without a lock. One thread posts, one other
// thread receives. The sender touches only the last node and nodes it has not linked yet; the
// receiver touches the head and frees only consumed nodes that have a successor, so the node the
// sender links after is never freed under it. The channel always holds at least one node.

#include <atomic>
#include <cstdint>
#include <vector>

class QivChannel;

struct QivChannelData {
    static constexpr int32_t kConsumed = -1;

    std::atomic<QivChannelData*> next{nullptr};
    QivChannel* owner = nullptr;
    // The users' command or result code; the receiver sets kConsumed when it is done with the
    // node. Written by the sender before the node is published, afterwards by the receiver only.
    int32_t code = kConsumed;
    std::vector<uint8_t> data;
    bool counted = false;

    int32_t Size() const { return int32_t(data.size()); }
    void Consume() { code = kConsumed; }
};

class QivChannel {
public:
    // One node: consumed, no data, counted; the count is 1.
    QivChannel();
    // Discards everything, then frees every node. Only once neither side uses the channel.
    ~QivChannel();
    QivChannel(const QivChannel&) = delete;
    QivChannel& operator=(const QivChannel&) = delete;

    // Sender: appends a node with the code and a copy of size bytes of data.
    void Post(int32_t code, const void* data = nullptr, int32_t size = 0);

    // Receiver: the first pending node, or null; frees consumed nodes on its way. The receiver
    // handles the node and then calls Consume() on it; a later call frees it.
    QivChannelData* PeekNext();
    // Receiver: marks every pending node consumed and frees what can be freed.
    void DiscardAll();

    // Counted nodes: raised by the sender, lowered by the receiver as nodes are consumed.
    int32_t Count() const { return count_.load(std::memory_order_relaxed); }

private:
    QivChannelData* head_;  // receiver's end
    QivChannelData* tail_;  // sender's end
    std::atomic<int32_t> count_{0};
};
