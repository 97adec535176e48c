#include "app/delayed_save.h"

#include "common/base/scoped_flag.h"

#include <utility>

DelayedSave::DelayedSave(DelayedSaveHost& host, int delayMs, int movingIntervalMs)
    : host_(host), movingIntervalMs_(movingIntervalMs) {
    timer_.setSingleShot(true);
    timer_.setInterval(delayMs);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Due(); });
    goOn_.setSingleShot(true);
    goOn_.setInterval(kGoOnMs);
    QObject::connect(&goOn_, &QTimer::timeout, &goOn_, [this] { GoOn(); });
}

void DelayedSave::Start() {
    started_ = true;
}

void DelayedSave::Mark() {
    if (!started_ || stopped_)
        return;
    if (timer_.isActive())
        markedAgain_ = true;
    else
        timer_.start();
}

void DelayedSave::Stop() {
    stopped_ = true;
    timer_.stop();
    goOn_.stop();
}

void DelayedSave::Due() {
    if (stopped_)
        return;
    if (saving_ || host_.SaveMustWait()) {
        timer_.start();
        return;
    }
    // The text that moves by itself is looked at each delay, and saved when the moving interval
    // has passed or once it stands.
    if (host_.TextMovesByItself() && lastSave_.isValid() && lastSave_.elapsed() < movingIntervalMs_) {
        timer_.start();
        return;
    }
    // The change of a mark that came while the save was due may land after this save (its event
    // still being handled): one more look follows the delay.
    const bool markedAgain = std::exchange(markedAgain_, false);
    bool unfinished = false;
    {
        const ScopedFlag during(saving_, true);
        host_.SaveChangedBookState();
        unfinished = host_.SaveChangedConfiguration();
    }
    lastSave_.start();
    if (stopped_)
        return;
    if (unfinished)
        goOn_.start();
    if (markedAgain || host_.TextMovesByItself())
        timer_.start();
}

void DelayedSave::GoOn() {
    if (stopped_)
        return;
    bool unfinished = true;
    if (!saving_ && !host_.SaveMustWait()) {
        const ScopedFlag during(saving_, true);
        unfinished = host_.SaveChangedConfiguration();
    }
    if (unfinished && !stopped_)
        goOn_.start();
}
