/*
 * Exercises a message queue between one sender and one receiver. Post appends a coded node with an
 * optional copy of bytes, PeekNext returns the oldest unconsumed node, and Consume marks that node
 * as finished. Release is delayed: a consumed node leaves Count only when PeekNext is called
 * again, so the receiver must finish with a node's data before that call. The last test runs both
 * ends on separate threads, the others on one.
 */
#include "common/threads/channel.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "common/records/opt_tiny.h"

namespace {

// A new channel already holds one node that carries no message. Count includes it until the first
// PeekNext steps past it, and further calls on the empty channel change nothing.
TEST(Channel, NewChannelUncountsItsFirstNode) {
    QivChannel channel;
    EXPECT_EQ(channel.Count(), 1);
    EXPECT_EQ(channel.PeekNext(), nullptr);
    EXPECT_EQ(channel.Count(), 0);
    EXPECT_EQ(channel.PeekNext(), nullptr);
    EXPECT_EQ(channel.Count(), 0);
}

TEST(Channel, ConsumedNodesAreFreedOnTheNextCall) {
    QivChannel channel;
    // Gets the initial node out of the count, so the three posts below give 3 and not 4.
    channel.PeekNext();
    channel.Post(1, "a", 1);
    channel.Post(2);
    channel.Post(3, "xyz", 3);
    EXPECT_EQ(channel.Count(), 3);

    QivChannelData* first = channel.PeekNext();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->code, 1);
    EXPECT_EQ(first->data, std::vector<uint8_t>{'a'});
    EXPECT_EQ(first->owner, &channel);
    EXPECT_EQ(channel.PeekNext(), first) << "a pending node is returned until consumed";
    first->Consume();

    QivChannelData* second = channel.PeekNext();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->code, 2);
    // The first message was uncounted by the PeekNext that returned the second; the second itself
    // still counts while it is pending.
    EXPECT_EQ(channel.Count(), 2);
    second->Consume();

    QivChannelData* third = channel.PeekNext();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->code, 3);
    EXPECT_EQ(third->Size(), 3);
    EXPECT_EQ(channel.Count(), 1);
    EXPECT_EQ(channel.PeekNext(), third);
    third->Consume();
    EXPECT_EQ(channel.PeekNext(), nullptr);
    EXPECT_EQ(channel.Count(), 0);
}

TEST(Channel, PostAfterDiscardAllIsReceived) {
    QivChannel channel;
    channel.Post(5);
    channel.Post(6);
    channel.DiscardAll();
    EXPECT_EQ(channel.PeekNext(), nullptr);
    EXPECT_EQ(channel.Count(), 0);
    channel.Post(7, "z", 1);
    QivChannelData* node = channel.PeekNext();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->code, 7);
}

// Bytes the C library's allocator has handed out and not taken back. The sanitizers' allocators
// keep books of their own and check for leaks at the exit; there the heap is not measured.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kHeapMeasured = false;
#else
constexpr bool kHeapMeasured = true;
#endif
int64_t HeapInUse() {
    const struct mallinfo2 heap = mallinfo2();
    // Large blocks may be mapped on their own instead of coming from an arena, so both totals are
    // added.
    return int64_t(heap.uordblks + heap.hblkhd);
}

// Pending messages stay whole and in order until the channel goes; its destructor frees every
// node and its data.
TEST(Channel, DestroyedWithPendingMessages) {
    // At 64 KiB a message, the hundred come to 6,553,600 bytes, far above the heap's other small
    // changes.
    const std::vector<uint8_t> payload(64 * 1024, 0x5A);
    const int64_t before = HeapInUse();
    {
        QivChannel channel;
        for (int i = 0; i < 100; ++i)
            channel.Post(i, payload.data(), int32_t(payload.size()));
        EXPECT_EQ(channel.Count(), 101) << "the first node and the hundred messages";
        if (kHeapMeasured) {
            EXPECT_GE(HeapInUse() - before, int64_t(100 * payload.size()));
        }
        QivChannelData* first = channel.PeekNext();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->code, 0);
        EXPECT_EQ(first->data, payload);
        // Only the initial node went; message 0 was peeked but not consumed, so it is still
        // counted.
        EXPECT_EQ(channel.Count(), 100);
    }
    if (kHeapMeasured) {
        // The slack is less than one payload, so even a single message's data left behind would
        // fail here.
        EXPECT_LT(HeapInUse() - before, int64_t(payload.size())) << "every node and its data are freed";
    }
}

// One sender, one receiver, no lock: every message arrives once, in order, with its data intact.
// The messages carry a serialised store, as the export's workers do.
TEST(Channel, TwoThreadsLoseAndReorderNothing) {
    constexpr int kMessages = 200000;
    QivChannel channel;
    std::thread sender([&channel] {
        QivOptTiny store;
        store.Resize(1);
        std::vector<uint8_t> bytes;
        for (int i = 0; i < kMessages; ++i) {
            store.items[0].id = i;
            const int pair[2] = {i, i};
            // The length cycles through 0, 4 and 8 bytes. Both halves of the pair hold i, so the
            // first four bytes read back as i whenever there are any.
            store.items[0].SetBytes(pair, int32_t(sizeof i) * (i % 3));
            bytes.resize(size_t(store.SerializedSize()));
            store.Serialize(bytes.data());
            channel.Post(i, bytes.data(), int32_t(bytes.size()));
        }
        // Ends the receiver's loop; message codes run from 0 to 199999, so -2 cannot be mistaken
        // for one.
        channel.Post(-2);
    });

    int expected = 0;
    int mismatches = 0;
    QivOptTiny store;
    for (;;) {
        QivChannelData* node = channel.PeekNext();
        if (!node) {
            std::this_thread::yield();
            continue;
        }
        if (node->code == -2) {
            node->Consume();
            break;
        }
        store.Deserialize(node->data.data(), node->Size());
        int payload = 0;
        store.items[0].GetBytes(&payload, int32_t(sizeof payload));
        // Every third message carries no bytes and leaves the zero set above: message 3 expects 0,
        // message 4 expects 4.
        const int wantPayload = expected % 3 ? expected : 0;
        if (node->code != expected || store.Count() != 1 || store.items[0].id != expected || payload != wantPayload)
            ++mismatches;
        node->Consume();
        ++expected;
    }
    sender.join();
    EXPECT_EQ(expected, kMessages);
    EXPECT_EQ(mismatches, 0);
    // This call also releases the consumed end marker, which is why the count can then be 0.
    EXPECT_EQ(channel.PeekNext(), nullptr);
    EXPECT_EQ(channel.Count(), 0);
}

}  // namespace
