#pragma once
// Keeps the screen saver, the screen's power saving and the system's idle actions away while it
// is held: the session's org.freedesktop.ScreenSaver lock (Inhibit, UnInhibit with its cookie) and
// a logind "idle" block lock (a file descriptor: closing it, or the process's end, releases it).
//
// No call waits for an answer: a bus or a service that is missing or never answers only leaves
// that lock untaken, silently. A lock whose answer comes after the release is given back at once.
// User-interface thread (the answers arrive through its event loop).

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <cstdint>
#include <memory>

namespace platform {

class IdleInhibitor {
public:
    // The buses default to the user's session bus and the system bus.
    IdleInhibitor();
    IdleInhibitor(const QDBusConnection& session, const QDBusConnection& system);
    ~IdleInhibitor();
    IdleInhibitor(const IdleInhibitor&) = delete;
    IdleInhibitor& operator=(const IdleInhibitor&) = delete;

    // Asks for both locks unless held already.
    void Hold();
    // Gives back what was taken, and what is still on its way when it arrives.
    void Release();
    bool Held() const { return held_; }

private:
    void AskScreenSaver();
    void AskLogind();
    void GiveBackCookie(uint32_t cookie);

    QDBusConnection session_;
    QDBusConnection system_;
    bool held_ = false;
    // Counts the holds: an answer to an earlier hold is given back.
    uint64_t hold_ = 0;
    bool cookieHeld_ = false;
    uint32_t cookie_ = 0;
    QDBusUnixFileDescriptor idleLock_;
    // Owns the answer watchers: they go with the inhibitor, and an answer that comes later finds
    // nothing to call.
    std::unique_ptr<QObject> watchers_;
};

}  // namespace platform
