#pragma once
// The save of the reading place and the settings a few seconds after they change, so that a
// crash or a power cut loses no more than those seconds. Whatever may have changed something
// (the user's keys, clicks and wheel, a book opened, the window moved) marks the state; one
// single-shot timer then saves, once however many marks came meanwhile, what differs from its
// last save, and nothing when nothing does. Marks that came meanwhile bring one more look a
// delay later: a mark comes before its event is handled, whose change may land after the save.
// While the text moves by itself (automatic scrolling, reading aloud) the place changes all the
// time: a look follows each delay, a save at most each moving interval (a book saved safely is
// copied whole), and one more once the text stands still.
//
// A save waits while one would clash with the work in hand (a modal window, a long job, a save
// under way); the close stops the timers before it saves everything itself. A save of the
// configuration that is not finished at once (many records to encode, the file written on
// another thread) is gone on with shortly after, until it is.

#include <QElapsedTimer>
#include <QTimer>

// What the delayed save reaches of the main window.
class DelayedSaveHost {
public:
    // True while a save now could clash with the work in hand: it is tried again after the
    // delay.
    virtual bool SaveMustWait() const = 0;
    // True while the text moves without the user: automatic scrolling or reading aloud.
    virtual bool TextMovesByItself() const = 0;
    // Each saves what changed since its own last save, and nothing when nothing did.
    virtual void SaveChangedBookState() = 0;
    // True while that save is not finished: it is called again shortly, until it is.
    virtual bool SaveChangedConfiguration() = 0;

protected:
    ~DelayedSaveHost() = default;
};

class DelayedSave {
public:
    static constexpr int kDelayMs = 3000;
    static constexpr int kMovingIntervalMs = 30000;
    // How soon an unfinished save of the configuration is gone on with.
    static constexpr int kGoOnMs = 20;

    explicit DelayedSave(DelayedSaveHost& host, int delayMs = kDelayMs, int movingIntervalMs = kMovingIntervalMs);
    DelayedSave(const DelayedSave&) = delete;
    DelayedSave& operator=(const DelayedSave&) = delete;

    // From the end of the start-up on: marks before it (the start-up's own changes) save nothing.
    void Start();
    // Something may have changed: a save follows within the delay, unless one is due already.
    void Mark();
    // The close saves everything itself: no delayed save runs from here on.
    void Stop();
    // A delayed save is under way (a box it shows runs the events).
    bool Saving() const { return saving_; }
    // A save is due, or one of the configuration is to be gone on with.
    bool Pending() const { return timer_.isActive() || goOn_.isActive(); }

private:
    void Due();
    void GoOn();

    DelayedSaveHost& host_;
    const int movingIntervalMs_;
    QTimer timer_;
    QTimer goOn_;
    QElapsedTimer lastSave_;
    bool started_ = false;
    bool stopped_ = false;
    bool saving_ = false;
    bool markedAgain_ = false;  // marked while a save was due
};
