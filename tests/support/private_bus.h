#pragma once
// A D-Bus of a test's own (a dbus-daemon with the session configuration, which serves as a
// session or a system bus alike), python3-dbusmock services on it from a template, and the
// event loop run until a condition holds.

#include "tests/support/child_process.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <string>

namespace testsupport {

inline constexpr int kBusWaitMs = 30000;

// Runs the event loop until done() holds or the wait ends.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = kBusWaitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class PrivateBus {
public:
    explicit PrivateBus(const QString& name)
        : daemon_("/usr/bin/dbus-daemon", {"--session", "--nofork", "--print-address=1"}) {
        std::string line;
        if (daemon_.ReadLine(line, kBusWaitMs))
            address_ = line;
        connection_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(address_), name));
        name_ = name;
    }
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus(name_);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    const std::string& Address() const { return address_; }
    QDBusConnection& Connection() { return *connection_; }
    bool Has(const QString& service) { return Connection().interface()->isServiceRegistered(service); }

private:
    ChildProcess daemon_;
    std::string address_;
    QString name_;
    std::unique_ptr<QDBusConnection> connection_;
};

// python3-dbusmock on a bus (busVariable names it: DBUS_SESSION_BUS_ADDRESS or
// DBUS_SYSTEM_BUS_ADDRESS), from a template; the system Python has the module.
inline std::unique_ptr<ChildProcess> StartMock(const std::string& busVariable, const std::string& address,
                                               const std::string& templateName) {
    return std::make_unique<ChildProcess>("/usr/bin/python3",
                                          std::vector<std::string>{"-m", "dbusmock", "--template", templateName},
                                          ChildProcess::Options{"", {{busVariable, address}}});
}

}  // namespace testsupport
