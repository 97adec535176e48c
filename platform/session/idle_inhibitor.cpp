/*
 * Asks both the screen saver service and logind to hold off idling while text scrolls. Hold sends
 * the two requests without waiting; their answers arrive later in callbacks, which store a cookie
 * and a descriptor, and Release gives back what has arrived. Because Release may come before an
 * answer, each request carries the number of its hold, and an answer to an ended hold is given up
 * on arrival. The callbacks need a running Qt event loop.
 */
#include "platform/session/idle_inhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace platform {

namespace {

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kWho = QStringLiteral("Lumivexaranthos Professional");
const QString kWhy = QStringLiteral("Text is scrolling");

// Seconds an answer may take before the call counts as failed; nothing waits for it.
constexpr int kAnswerTimeoutMs = 5000;

}  // namespace

IdleInhibitor::IdleInhibitor() : IdleInhibitor(QDBusConnection::sessionBus(), QDBusConnection::systemBus()) {}

// The pending-call watchers are children of watchers_, so they are deleted with it and their
// callbacks, which capture this, can no longer run.
IdleInhibitor::IdleInhibitor(const QDBusConnection& session, const QDBusConnection& system)
    : session_(session), system_(system), watchers_(std::make_unique<QObject>()) {}

IdleInhibitor::~IdleInhibitor() {
    Release();
}

void IdleInhibitor::Hold() {
    if (held_)
        return;
    held_ = true;
    // After Hold, Release, Hold, an answer to the first request finds held_ true again; only the
    // differing number shows that it belongs to the earlier hold.
    ++hold_;
    AskScreenSaver();
    AskLogind();
}

void IdleInhibitor::Release() {
    if (!held_)
        return;
    held_ = false;
    // The flag, not the cookie's value, tells whether there is one to return; an answer still
    // under way is dealt with by its callback.
    if (cookieHeld_) {
        cookieHeld_ = false;
        GiveBackCookie(cookie_);
    }
    // logind ends an inhibition when its descriptor is closed, so dropping ours is the whole
    // release.
    idleLock_ = QDBusUnixFileDescriptor();
}

void IdleInhibitor::AskScreenSaver() {
    if (!session_.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                                       QStringLiteral("Inhibit"));
    call << kWho << kWhy;
    auto* watcher = new QDBusPendingCallWatcher(session_.asyncCall(call, kAnswerTimeoutMs), watchers_.get());
    const uint64_t hold = hold_;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, hold](QDBusPendingCallWatcher* w) {
        // The watcher is still emitting its signal here, so its deletion has to wait for the event
        // loop.
        w->deleteLater();
        const QDBusPendingReply<uint32_t> reply = *w;
        if (reply.isError())
            return;
        if (held_ && hold == hold_) {
            cookie_ = reply.value();
            cookieHeld_ = true;
        } else {
            // The hold this cookie was asked for is over, and Release had no cookie to return
            // then, so it goes back now.
            GiveBackCookie(reply.value());
        }
    });
}

void IdleInhibitor::AskLogind() {
    if (!system_.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("idle") << kWho << kWhy << QStringLiteral("block");
    auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(call, kAnswerTimeoutMs), watchers_.get());
    const uint64_t hold = hold_;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, hold](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        // A late answer's descriptor closes with the reply.
        if (!reply.isError() && held_ && hold == hold_)
            idleLock_ = reply.value();
    });
}

void IdleInhibitor::GiveBackCookie(uint32_t cookie) {
    if (!session_.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                                       QStringLiteral("UnInhibit"));
    call << cookie;
    session_.asyncCall(call, kAnswerTimeoutMs);
}

}  // namespace platform
