// The save a few seconds after a change, over a host that counts its saves: one save for a
// burst of marks (and one more look for a change that lands after it) and none without a mark,
// none before the start or after the stop, none while the host's work must not be disturbed (then
// one once it may), at most one each moving interval while the text moves by itself and one
// once it stands, never one inside another, and a save of the configuration that is not finished
// gone on with shortly until it is.

#include "app/delayed_save.h"

#include "tests/support/event_wait.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>

namespace {

constexpr int kDelayMs = 40;
constexpr int kMovingIntervalMs = 400;

struct CountingHost : DelayedSaveHost {
    bool mustWait = false;
    bool moving = false;
    int bookSaves = 0;
    int configSaves = 0;
    // The configuration's saves that are not finished yet, one call each.
    int configUnfinished = 0;
    // Runs inside the book's save (a box it shows runs the events).
    std::function<void()> duringSave;
    std::function<void()> duringConfigSave;

    bool SaveMustWait() const override { return mustWait; }
    bool TextMovesByItself() const override { return moving; }
    void SaveChangedBookState() override {
        ++bookSaves;
        if (duringSave)
            duringSave();
    }
    bool SaveChangedConfiguration() override {
        ++configSaves;
        if (duringConfigSave)
            duringConfigSave();
        return configUnfinished > 0 && configUnfinished-- > 0;
    }
};

// Runs the events for ms milliseconds.
void RunEvents(int ms) {
    QElapsedTimer clock;
    clock.start();
    testsupport::WaitFor([&] { return clock.elapsed() >= ms; });
}

TEST(DelayedSave, ABurstOfMarksIsOneSaveAfterTheDelayAndNoMarkNone) {
    CountingHost host;
    DelayedSave save(host, kDelayMs);
    save.Start();
    RunEvents(4 * kDelayMs);
    EXPECT_EQ(host.bookSaves, 0) << "nothing changed, nothing saved";
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; k < 50; ++k)
        save.Mark();
    EXPECT_EQ(host.bookSaves, 0) << "not at once";
    ASSERT_TRUE(testsupport::WaitFor([&] { return host.bookSaves > 0; }));
    EXPECT_GE(clock.elapsed(), kDelayMs - 5);
    RunEvents(4 * kDelayMs);
    EXPECT_EQ(host.bookSaves, 2) << "the save, and one more look for the marks that came meanwhile";
    EXPECT_EQ(host.configSaves, 2);
    save.Mark();
    ASSERT_TRUE(testsupport::WaitFor([&] { return host.bookSaves == 3; })) << "a later change, a later save";
    RunEvents(4 * kDelayMs);
    EXPECT_EQ(host.bookSaves, 3) << "a lone mark, a lone save";
}

// A mark comes before its event is handled: when the save falls between the two, the change
// lands after it, and is saved a delay later all the same.
TEST(DelayedSave, AChangeLandingAfterTheSaveOfItsMarkIsSavedAfterTheNextDelay) {
    struct PlaceHost : CountingHost {
        int place = 0;
        int saved = 0;
        void SaveChangedBookState() override {
            CountingHost::SaveChangedBookState();
            saved = place;
        }
    } host;
    DelayedSave save(host, kDelayMs);
    save.Start();
    save.Mark();
    host.place = 1;
    save.Mark();  // the next key, handled only after the save
    ASSERT_TRUE(testsupport::WaitFor([&] { return host.bookSaves == 1; }));
    EXPECT_EQ(host.saved, 1);
    host.place = 2;
    ASSERT_TRUE(testsupport::WaitFor([&] { return host.saved == 2; })) << "the later change was left unsaved";
}

TEST(DelayedSave, NothingBeforeTheStartOrAfterTheStop) {
    CountingHost host;
    DelayedSave save(host, kDelayMs);
    save.Mark();
    RunEvents(3 * kDelayMs);
    EXPECT_EQ(host.bookSaves, 0) << "the start-up's own changes";
    save.Start();
    save.Mark();
    EXPECT_TRUE(save.Pending());
    save.Stop();
    EXPECT_FALSE(save.Pending());
    save.Mark();
    RunEvents(3 * kDelayMs);
    EXPECT_EQ(host.bookSaves, 0) << "the close saves itself";
}

TEST(DelayedSave, ASaveWaitsWhileItWouldClashAndComesOnceItMayNot) {
    CountingHost host;
    host.mustWait = true;
    DelayedSave save(host, kDelayMs);
    save.Start();
    save.Mark();
    RunEvents(6 * kDelayMs);
    EXPECT_EQ(host.bookSaves, 0);
    EXPECT_TRUE(save.Pending()) << "still due";
    host.mustWait = false;
    ASSERT_TRUE(testsupport::WaitFor([&] { return host.bookSaves > 0; }));
    RunEvents(3 * kDelayMs);
    EXPECT_EQ(host.bookSaves, 1);
}

// The place changes all the time while the text moves by itself: a save comes at most once a
// moving interval (a book saved safely is copied whole each time), and once more when the text
// stands, with no mark, and then none.
TEST(DelayedSave, WhileTheTextMovesSavesComeEachMovingIntervalAndOnceWhenItStands) {
    CountingHost host;
    host.moving = true;
    DelayedSave save(host, kDelayMs, kMovingIntervalMs);
    save.Start();
    save.Mark();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(testsupport::WaitFor([&] { return host.bookSaves == 1; }));
    RunEvents(3 * kMovingIntervalMs);
    const int moving = host.bookSaves;
    EXPECT_GE(moving, 2) << "the place is saved while the text moves";
    EXPECT_LE(moving, 1 + int(clock.elapsed()) / kMovingIntervalMs) << "at most once a moving interval";
    host.moving = false;
    ASSERT_TRUE(testsupport::WaitFor([&] { return host.bookSaves == moving + 1; }))
        << "the place where the text stood still";
    RunEvents(4 * kDelayMs);
    EXPECT_EQ(host.bookSaves, moving + 1);
    EXPECT_FALSE(save.Pending());
}

// A configuration save not finished at once is called again soon, not a delay later, until it
// is; the book's state is not saved again meanwhile, and nothing goes on while the work in hand
// must not be disturbed.
TEST(DelayedSave, AnUnfinishedConfigurationSaveGoesOnShortlyUntilItIsFinished) {
    constexpr int kLongDelayMs = 2000;
    CountingHost host;
    host.configUnfinished = 3;
    host.duringConfigSave = [&host] { host.mustWait = host.configSaves == 1; };
    DelayedSave save(host, kLongDelayMs);
    save.Start();
    save.Mark();
    ASSERT_TRUE(testsupport::WaitFor([&] { return host.configSaves == 1; }, 2 * kLongDelayMs));
    RunEvents(10 * DelayedSave::kGoOnMs);
    EXPECT_EQ(host.configSaves, 1) << "not while the work in hand must not be disturbed";
    host.mustWait = false;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(testsupport::WaitFor([&] { return host.configSaves == 4; }, kLongDelayMs));
    EXPECT_LT(clock.elapsed(), kLongDelayMs / 2) << "gone on with well before the next delay";
    EXPECT_EQ(host.bookSaves, 1);
    RunEvents(10 * DelayedSave::kGoOnMs);
    EXPECT_EQ(host.configSaves, 4) << "finished";
    EXPECT_FALSE(save.Pending());
}

TEST(DelayedSave, AMarkDuringASaveBringsALaterSaveNeverOneInsideIt) {
    CountingHost host;
    DelayedSave save(host, kDelayMs);
    int nested = 0;
    host.duringSave = [&] {
        if (host.bookSaves > 1)
            return;
        EXPECT_TRUE(save.Saving());
        save.Mark();
        // The events run inside the save for longer than the delay.
        const int before = host.bookSaves;
        RunEvents(4 * kDelayMs);
        nested += host.bookSaves - before;
    };
    save.Start();
    save.Mark();
    ASSERT_TRUE(testsupport::WaitFor([&] { return host.bookSaves >= 2; }));
    EXPECT_EQ(nested, 0);
    EXPECT_FALSE(save.Saving());
}

}  // namespace
