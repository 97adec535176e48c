/*
 * One thread takes the lock twice while a second waits for it; the second may get in only after
 * both holds have ended.
 */
#include "speech/speech_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(SpeechLock, RecursiveForItsHolderExclusiveForOthers) {
    std::atomic<bool> otherHolds{false};
    std::thread other;
    {
        Qiv_SAPI_Mutex outer;
        {
            Qiv_SAPI_Mutex inner;  // the same thread takes it again without blocking
            other = std::thread([&] {
                Qiv_SAPI_Mutex lock;
                otherHolds = true;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(otherHolds);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(otherHolds) << "still held once";
    }
    // Joining must wait until outer is gone, or the other thread could never take the lock and
    // finish.
    other.join();
    EXPECT_TRUE(otherHolds);
}

}  // namespace
