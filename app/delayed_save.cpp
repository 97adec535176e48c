#include "app/delayed_save.h"

#include "common/base/scoped_flag.h"

DelayedSave::DelayedSave(DelayedSaveHost& host, int delayMs) : host_(host) {
    timer_.setSingleShot(true);
    timer_.setInterval(delayMs);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Due(); });
}

void DelayedSave::Start() {
    started_ = true;
}

void DelayedSave::Mark() {
    if (started_ && !stopped_ && !timer_.isActive())
        timer_.start();
}

void DelayedSave::Stop() {
    stopped_ = true;
    timer_.stop();
}

void DelayedSave::Due() {
    if (stopped_)
        return;
    if (saving_ || host_.SaveMustWait()) {
        timer_.start();
        return;
    }
    {
        const ScopedFlag during(saving_, true);
        host_.SaveChangedBookState();
        host_.SaveChangedConfiguration();
    }
    if (!stopped_ && host_.TextMovesByItself())
        timer_.start();
}
