/*
 * Runs the idle inhibitor against private buses and checks the outcome from the services' side, by
 * asking them which locks they have. In the fixture's tests a mock screen saver sits on the
 * session bus and a mock logind on the system bus, and both must own their names before a test
 * begins. Locks are asked for and given back by messages, so the tests wait for a state with
 * WaitFor instead of reading it once. The Qt application that the event loop needs is set up at
 * the end, for the whole test program.
 */
#include "platform/session/idle_inhibitor.h"

#include "tests/support/child_process.h"
#include "tests/support/private_bus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>

#include <functional>
#include <memory>

namespace {

using testsupport::ChildProcess;

using testsupport::PrivateBus;
using testsupport::StartMock;
using testsupport::WaitFor;

constexpr int kWaitMs = testsupport::kBusWaitMs;

// Blocks until the reply comes. An error gives an empty list, and so would a reply without
// arguments, so callers must ask only for methods that return something and take an empty list as
// "no answer".
QList<QVariant> Call(QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                     const QString& method) {
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(service, path, interface, method));
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments() : QList<QVariant>();
}

class IdleInhibitorOnBuses : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(session.Address().empty());
        ASSERT_FALSE(system.Address().empty());
        screenSaver = StartMock("DBUS_SESSION_BUS_ADDRESS", session.Address(), QIV_SCREEN_SAVER_MOCK);
        logind = StartMock("DBUS_SYSTEM_BUS_ADDRESS", system.Address(), "logind");
        // Without this wait a test could ask for its lock before the service exists, and the
        // request would be lost.
        ASSERT_TRUE(WaitFor([&] { return session.Has(QStringLiteral("org.freedesktop.ScreenSaver")); }))
            << screenSaver->Errors();
        ASSERT_TRUE(WaitFor([&] { return system.Has(QStringLiteral("org.freedesktop.login1")); })) << logind->Errors();
    }

    int ScreenSaverHolders() {
        const QList<QVariant> answer = Call(session.Connection(), "org.freedesktop.ScreenSaver",
                                            "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "Holders");
        // -1 is neither of the counts the tests wait for, so a failed call passes neither for held
        // nor for released.
        return answer.isEmpty() ? -1 : answer.at(0).toInt();
    }

    // The logind locks as "what/mode".
    QStringList IdleLocks() {
        const QList<QVariant> answer = Call(system.Connection(), "org.freedesktop.login1", "/org/freedesktop/login1",
                                            "org.freedesktop.login1.Manager", "ListInhibitors");
        QStringList locks;
        // An empty list would read as "all locks released", so a missing answer gets an entry that
        // matches nothing.
        if (answer.isEmpty())
            return {"no answer"};
        // The argument must be const: on a const QDBusArgument beginStructure() reads, on any
        // other it starts writing. Qt hands over an array of structures in this raw form when no
        // type is registered for it.
        const QDBusArgument list = answer.at(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            list.beginStructure();
            // Fields can be read only in the order they were sent, so all six are taken although
            // only two are used: what "idle" and mode "block" give "idle/block".
            list >> what >> who >> why >> mode >> uid >> pid;
            list.endStructure();
            locks << what + "/" + mode;
        }
        list.endArray();
        return locks;
    }

    // How often each service was asked for a lock.
    int InhibitCalls(QDBusConnection& bus, const QString& service, const QString& path) {
        const QList<QVariant> answer = Call(bus, service, path, "org.freedesktop.DBus.Mock", "GetCalls");
        if (answer.isEmpty())
            return -1;
        const QDBusArgument calls = answer.at(0).value<QDBusArgument>();
        int count = 0;
        calls.beginArray();
        while (!calls.atEnd()) {
            qulonglong time = 0;
            QString method;
            calls.beginStructure();
            // Whatever an entry holds after the method's name stays unread; endStructure() steps
            // past it.
            calls >> time >> method;
            calls.endStructure();
            // Adds 1 for a match and 0 otherwise, so calls of other methods, which the mock logs
            // too, do not count.
            count += method == "Inhibit";
        }
        calls.endArray();
        return count;
    }

    // Both comparisons are exact, so a second lock of either kind fails them as surely as a
    // missing one.
    bool BothHeld() { return ScreenSaverHolders() == 1 && IdleLocks() == QStringList{"idle/block"}; }
    bool NoneHeld() { return ScreenSaverHolders() == 0 && IdleLocks().isEmpty(); }

    PrivateBus session{QStringLiteral("test-session")};
    PrivateBus system{QStringLiteral("test-system")};
    // The mocks are declared after the buses they are connected to and so are destroyed before
    // them.
    std::unique_ptr<ChildProcess> screenSaver;
    std::unique_ptr<ChildProcess> logind;
};

// One lock of each kind per run, however often the run asks; each given back when it stops.
TEST_F(IdleInhibitorOnBuses, OneLockOfEachKindPerRunGivenBackAtItsEnd) {
    platform::IdleInhibitor inhibitor(session.Connection(), system.Connection());
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        inhibitor.Hold();
        inhibitor.Hold();
        // True at once, before the event loop has run: Held() tells what the owner asked for, not
        // what the services have granted.
        EXPECT_TRUE(inhibitor.Held());
        ASSERT_TRUE(WaitFor([&] { return BothHeld(); })) << ScreenSaverHolders() << IdleLocks().join(",").toStdString();
        inhibitor.Release();
        inhibitor.Release();
        EXPECT_FALSE(inhibitor.Held());
        ASSERT_TRUE(WaitFor([&] { return NoneHeld(); }));
    }
    // Three runs with two calls of Hold() each make six, but each service may see only three. The
    // count covers the mock's whole life, so a short-lived extra request that BothHeld() missed
    // would show here.
    EXPECT_EQ(InhibitCalls(session.Connection(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"), 3);
    EXPECT_EQ(InhibitCalls(system.Connection(), "org.freedesktop.login1", "/org/freedesktop/login1"), 3);
}

// Released before the answers came, and by its owner's end: nothing stays held.
TEST_F(IdleInhibitorOnBuses, ALateAnswerAndTheOwnersEndGiveBackTheLocks) {
    {
        platform::IdleInhibitor inhibitor(session.Connection(), system.Connection());
        inhibitor.Hold();
        inhibitor.Release();
        // The event loop has not run since the first Hold(), so its answer is still to come when
        // the second begins. BothHeld() asks for exactly one lock of each kind, so the lock of the
        // late answer must be given back and not kept beside the new one.
        inhibitor.Hold();
        ASSERT_TRUE(WaitFor([&] { return BothHeld(); }));
    }
    EXPECT_TRUE(WaitFor([&] { return NoneHeld(); }));
}

// A program killed while it holds the logind lock loses it: the descriptor closes with it.
TEST_F(IdleInhibitorOnBuses, AKilledHolderLosesTheIdleLock) {
    ChildProcess holder(QIV_IDLE_HOLDER, {session.Address(), system.Address()});
    ASSERT_TRUE(holder.Started());
    ASSERT_TRUE(WaitFor([&] { return IdleLocks() == QStringList{"idle/block"}; })) << holder.Errors();
    // SIGKILL lets no destructor run, so the holder cannot give its lock back by a message.
    holder.Signal(SIGKILL);
    holder.Wait(kWaitMs);
    EXPECT_TRUE(WaitFor([&] { return IdleLocks().isEmpty(); }));
}

// No bus at all, or buses without the services: holding and releasing do nothing, and say nothing.
TEST(IdleInhibitor, WithoutBusesOrServicesNothingHappens) {
    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                               QStringLiteral("no-bus"));
    ASSERT_FALSE(none.isConnected());
    platform::IdleInhibitor unconnected(none, none);
    unconnected.Hold();
    // Even without a bus the wish to hold is kept, so owners need not know whether any service
    // exists.
    EXPECT_TRUE(unconnected.Held());
    unconnected.Release();

    PrivateBus empty(QStringLiteral("empty"));
    platform::IdleInhibitor alone(empty.Connection(), empty.Connection());
    alone.Hold();
    // Gives error replies a chance to be handled while the lock is still wanted.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    alone.Release();
    EXPECT_FALSE(alone.Held());
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

class CoreApplication : public testing::Environment {
public:
    void SetUp() override {
        // QCoreApplication keeps references to argc and argv, so they must outlive this function;
        // hence static.
        static int argc = 1;
        static char name[] = "test_platform_session";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Ends the application while main() is still running, not during the destruction of static
    // objects.
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QCoreApplication> app_;
};

// Registered before main() begins, so that SetUp() runs ahead of the first test. GoogleTest owns
// the environment and deletes it, so nothing here may. Tests from other sources linked into the
// same program share this application.
const testing::Environment* const kApplication = testing::AddGlobalTestEnvironment(new CoreApplication);

}  // namespace
