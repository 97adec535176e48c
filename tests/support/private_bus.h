#pragma once
// A D-Bus of a test's own (a dbus-daemon with the session configuration, which serves as a
// session or a system bus alike) and python3-dbusmock services on it from a template.

#include "tests/support/child_process.h"
#include "tests/support/event_wait.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <string>

namespace testsupport {

inline constexpr int kBusWaitMs = kConditionWaitMs;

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
