/*
 * Checks the order and bookkeeping of the lists that audio work passes through. A new queue entry
 * or task links itself into the list handed to its constructor, so no test calls an insert method.
 * The queue is then walked along both link directions, and the task list is searched by the number
 * a task received when it was made.
 */
#include "speech/audio_jobs.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Entries in ascending key order (signed), a new one before those of an equal key.
TEST(AudioQuenue, KeyOrder) {
    // In the first row, keys 5, 2, 9, 2 end up as 2, 2, 5, 9, and the later 2 (index 3) stands
    // ahead of the earlier one (index 1), giving 3, 1, 0, 2.
    struct Case {
        std::vector<int32_t> keys;  // in the order the entries are made
        std::vector<int> made;      // the list afterwards, as indexes into keys
    } cases[] = {
        {{5, 2, 9, 2}, {3, 1, 0, 2}},
        {{1, 2, 3}, {0, 1, 2}},
        {{3, 2, 1}, {2, 1, 0}},
        {{4, 4, 4}, {2, 1, 0}},
        {{-1, INT_MIN, INT_MAX, 0}, {1, 0, 3, 2}},
    };
    for (const Case& c : cases) {
        QivAudioQuenue q;
        std::vector<QivAudioQuenueItem*> items;
        for (int32_t key : c.keys)
            items.push_back(new QivAudioQuenueItem(&q, key));
        std::vector<int> order;
        for (const QivAudioQuenueItem* e = q.first; e != nullptr; e = e->next) {
            order.push_back(int(std::find(items.begin(), items.end(), e) - items.begin()));
            EXPECT_TRUE(e->text.IsEmpty());
            EXPECT_EQ(e->owner, &q);
        }
        EXPECT_EQ(order, c.made) << testing::PrintToString(c.keys);
        std::vector<int> backwards;
        // Walking from the end and inserting at the front gives front-to-back order, so the same
        // expected list serves.
        for (const QivAudioQuenueItem* e = q.last; e != nullptr; e = e->previous)
            backwards.insert(backwards.begin(), int(std::find(items.begin(), items.end(), e) - items.begin()));
        EXPECT_EQ(backwards, c.made) << "the links agree both ways";
    }
}

TEST(AudioTask, RequestNumbersAndFindById) {
    QivAudioTask tasks;
    EXPECT_EQ(tasks.FindById(0), nullptr) << "empty";
    QivSAPICodec voices;
    auto* voice = new QivSAPICodecItem(&voices);
    EXPECT_EQ(voice->formatState, 0);
    EXPECT_EQ(voice->sampleRate, -1);
    EXPECT_EQ(voice->channelMode, -1);
    auto* a = new QivAudioTaskItem(&tasks);
    auto* b = new QivAudioTaskItem(&tasks);
    b->voice = voice;
    EXPECT_EQ(a->requestNumber, 0);
    EXPECT_EQ(b->requestNumber, 1);
    EXPECT_EQ(tasks.FindById(1), b);
    EXPECT_EQ(tasks.FindById(2), nullptr) << "never handed out";
    // With the head gone, b must move up to be the first item.
    delete a;
    EXPECT_EQ(tasks.FindById(0), nullptr) << "a destroyed item leaves the list";
    EXPECT_EQ(tasks.first, b);
    tasks.Clear();
    EXPECT_EQ(tasks.first, nullptr);
    EXPECT_EQ(tasks.FindById(1), nullptr);
    EXPECT_EQ((new QivAudioTaskItem(&tasks))->requestNumber, 2) << "the numbers go on after Clear";
    voices.Clear();
    EXPECT_EQ(voices.first, nullptr);
    EXPECT_EQ(voices.last, nullptr);
}

}  // namespace
