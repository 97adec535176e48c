#pragma once
// While a long job of a window runs and lets pending events through (a search that keeps the
// window responsive), the window takes no new work: clicks, wheel turns and keys aimed at it are
// dropped and closing it is refused until the job ends, each time told through refused. Escape
// passes, for the job's own stop, and painting goes on.

#include <QObject>

#include <functional>

class QWidget;

class LongJobGuard : public QObject {
public:
    // Holds back input to window (and everything in it) until destroyed; count (the window's
    // running-job count) is raised for the guard's life. refused (may be empty) is called for
    // each press, key, wheel turn, context menu and close held back.
    LongJobGuard(QWidget& window, int& count, std::function<void()> refused = {});
    ~LongJobGuard() override;
    LongJobGuard(const LongJobGuard&) = delete;
    LongJobGuard& operator=(const LongJobGuard&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Tells the user that the event was held back; returns true (the event is handled).
    bool Refuse();

    QWidget& window_;
    int& count_;
    std::function<void()> refused_;
};
