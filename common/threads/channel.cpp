/*
 * Hands messages from a posting thread to a receiving one through a linked list: Post links a
 * filled node behind the tail, and PeekNext returns the first unconsumed node after freeing the
 * consumed ones before it.
 */
#include "common/threads/channel.h"

QivChannel::QivChannel() {
    auto* node = new QivChannelData;
    node->owner = this;
    node->counted = true;
    count_.store(1, std::memory_order_relaxed);
    head_ = tail_ = node;
}

QivChannel::~QivChannel() {
    DiscardAll();
    for (QivChannelData* node = head_; node;) {
        QivChannelData* next = node->next.load(std::memory_order_acquire);
        delete node;
        node = next;
    }
}

void QivChannel::Post(int32_t code, const void* data, int32_t size) {
    auto* node = new QivChannelData;
    node->owner = this;
    node->code = code;
    if (data && size > 0) {
        const auto* p = static_cast<const uint8_t*>(data);
        node->data.assign(p, p + size);
    }
    node->counted = true;
    // Raised before the node is linked, so the receiver cannot lower the count for a node not yet
    // added to it.
    count_.fetch_add(1, std::memory_order_relaxed);
    // The node is complete before the receiver can reach it.
    tail_->next.store(node, std::memory_order_release);
    tail_ = node;
}

QivChannelData* QivChannel::PeekNext() {
    for (;;) {
        QivChannelData* node = head_;
        if (!node)
            return nullptr;
        if (node->code != QivChannelData::kConsumed)
            return node;
        // A consumed last node is met again on later calls; the flag keeps it from being counted
        // off twice.
        if (node->counted) {
            node->counted = false;
            count_.fetch_sub(1, std::memory_order_relaxed);
        }
        QivChannelData* next = node->next.load(std::memory_order_acquire);
        // The last node stays: the sender links its next message after it.
        if (!next)
            return nullptr;
        head_ = next;
        delete node;
    }
}

void QivChannel::DiscardAll() {
    while (QivChannelData* node = PeekNext())
        node->Consume();
}
