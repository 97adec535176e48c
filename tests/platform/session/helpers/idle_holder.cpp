// Holds the idle lock on the buses at the addresses given as arguments (session, then system)
// until it is killed.

#include "platform/session/idle_inhibitor.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    QCoreApplication application(argc, argv);
    const QDBusConnection session = QDBusConnection::connectToBus(QString::fromUtf8(argv[1]), QStringLiteral("session"));
    const QDBusConnection system = QDBusConnection::connectToBus(QString::fromUtf8(argv[2]), QStringLiteral("system"));
    platform::IdleInhibitor inhibitor(session, system);
    inhibitor.Hold();
    return QCoreApplication::exec();
}
