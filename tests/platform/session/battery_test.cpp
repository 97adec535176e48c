// The battery's charge from UPower's display device (python3-dbusmock's UPower template on a bus
// of the test's own) and from a power-supply folder the test makes.

#include "platform/session/battery.h"

#include "tests/support/private_bus.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QElapsedTimer>

#include <signal.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

using platform::kBatteryUnknown;
using testsupport::PrivateBus;
using testsupport::WaitFor;

TEST(BatteryCapacity, OnlyAWholeNumberUpToAHundredIsACharge) {
    // One newline at the end is allowed, as sysfs files have it, but no blank, sign, fraction or
    // leading zero. So "57\n" gives 57, while "0100" is unknown although its value would be 100,
    // and "150" is unknown because it is over the limit.
    const std::pair<const char*, int> cases[] = {
        {"57\n", 57}, {"0", 0},     {"100\n", 100},          {"abc", kBatteryUnknown}, {"150", kBatteryUnknown},
        {"", kBatteryUnknown},  {"\n", kBatteryUnknown}, {"-3", kBatteryUnknown}, {" 5", kBatteryUnknown},
        {"5 ", kBatteryUnknown}, {"0100", kBatteryUnknown}, {"57.5", kBatteryUnknown},
    };
    for (const auto& [text, percent] : cases)
        EXPECT_EQ(platform::ParseBatteryCapacity(text), percent) << '"' << text << '"';
}

// A power-supply folder: each supply a folder of attribute files.
using Supply = std::map<std::string, std::string>;
// An attribute left out of the map gets no file at all, which differs from one with empty text: "a
// battery without a charge" has no capacity file, "capacity empty" has one of no bytes. The root
// is made even for an empty map, so "no supplies" means an empty folder, not a missing one.
void MakeSupplies(const std::filesystem::path& root, const std::map<std::string, Supply>& supplies) {
    std::filesystem::create_directories(root);
    for (const auto& [name, attributes] : supplies) {
        std::filesystem::create_directories(root / name);
        for (const auto& [attribute, text] : attributes)
            testsupport::WriteAll(root / name / attribute, text);
    }
}

TEST(BatteryPowerSupplies, TheFirstSystemBatteryWithAChargeCounts) {
    struct Case {
        const char* name;
        std::map<std::string, Supply> supplies;
        int percent;
    };
    // A supply must pass several tests before its charge counts: type Battery, scope not Device,
    // present not 0, and a capacity that parses. One that fails is passed over and the search goes
    // on, so "abc" in BAT0 leads to BAT1's 63. A folder is listed in no fixed order, so the 90 of
    // BAT0 can be relied on only if the names decide.
    const Case cases[] = {
        {"no supplies", {}, kBatteryUnknown},
        {"mains only", {{"AC", {{"type", "Mains\n"}, {"online", "1\n"}}}}, kBatteryUnknown},
        {"mains and a battery", {{"AC", {{"type", "Mains\n"}}}, {"BAT0", {{"type", "Battery\n"}, {"capacity", "57\n"}}}}, 57},
        {"a battery without a charge", {{"BAT0", {{"type", "Battery\n"}}}}, kBatteryUnknown},
        {"capacity abc", {{"BAT0", {{"type", "Battery\n"}, {"capacity", "abc\n"}}}}, kBatteryUnknown},
        {"capacity 150", {{"BAT0", {{"type", "Battery\n"}, {"capacity", "150\n"}}}}, kBatteryUnknown},
        {"capacity empty", {{"BAT0", {{"type", "Battery\n"}, {"capacity", ""}}}}, kBatteryUnknown},
        {"the first bad, the second good",
         {{"BAT0", {{"type", "Battery\n"}, {"capacity", "abc\n"}}}, {"BAT1", {{"type", "Battery\n"}, {"capacity", "63\n"}}}},
         63},
        {"in name order",
         {{"BAT1", {{"type", "Battery\n"}, {"capacity", "20\n"}}}, {"BAT0", {{"type", "Battery\n"}, {"capacity", "90\n"}}}},
         90},
        {"a mouse's battery is not the system's",
         {{"hid-mouse-battery", {{"type", "Battery\n"}, {"scope", "Device\n"}, {"capacity", "5\n"}}},
          {"BAT0", {{"type", "Battery\n"}, {"scope", "System\n"}, {"capacity", "71\n"}}}},
         71},
        {"a battery taken out", {{"BAT0", {{"type", "Battery\n"}, {"present", "0\n"}, {"capacity", "40\n"}}}}, kBatteryUnknown},
    };
    for (const Case& c : cases) {
        // A new folder for each case, or the supplies of an earlier case would still be found in a
        // later one.
        testsupport::TempDir dir;
        MakeSupplies(dir / "power_supply", c.supplies);
        EXPECT_EQ(platform::PowerSupplyBatteryPercent(dir / "power_supply"), c.percent) << c.name;
    }
    testsupport::TempDir dir;
    // The folder itself does not exist here, which must give the unknown value like an empty one.
    EXPECT_EQ(platform::PowerSupplyBatteryPercent(dir / "missing"), kBatteryUnknown);
}

// The folder always offers 80 and no test gives UPower that value, so the number alone tells the
// source: 80 was read from the folder, anything else came from the bus. UPower is absent until a
// test calls StartUpower.
class BatteryOnBus : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(system.Address().empty());
        MakeSupplies(dir / "power_supply", {{"BAT0", {{"type", "Battery\n"}, {"capacity", "80\n"}}}});
    }

    void StartUpower() {
        upower = testsupport::StartMock("DBUS_SYSTEM_BUS_ADDRESS", system.Address(), "upower");
        // The mock is a process of its own and takes its bus name some time after its start; a
        // call made earlier would find no service and fall back to the folder.
        ASSERT_TRUE(WaitFor([&] { return system.Has(QStringLiteral("org.freedesktop.UPower")); })) << upower->Errors();
    }

    // The display device as a battery of percentage (present or not).
    void SetDisplayDevice(double percentage, bool present) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.UPower"), QStringLiteral("/org/freedesktop/UPower"),
            QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("SetupDisplayDevice"));
        // The C++ type of each value sets its D-Bus type, and the mock's method is found only with
        // the right signature: 2u must stay unsigned, 30.0 a double, and the times 64-bit. Only
        // percentage and present vary between tests.
        call << 2u << 2u << percentage << 30.0 << 50.0 << 10.0 << qlonglong(3600) << qlonglong(0) << present
             << QStringLiteral("battery") << 1u;
        // The call blocks until the mock has answered, so the next Percent() already sees the new
        // device.
        const QDBusMessage reply = system.Connection().call(call);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    int Percent(int timeoutMs = 2000) { return platform::BatteryPercent(system.Connection(), dir / "power_supply", timeoutMs); }

    testsupport::TempDir dir;
    PrivateBus system{QStringLiteral("battery-system")};
    // Declared after the bus, so it is destroyed before it: members go in reverse order.
    std::unique_ptr<testsupport::ChildProcess> upower;
};

// UPower's answer wins over the power-supply folder, also when it knows of no battery.
TEST_F(BatteryOnBus, UpowersDisplayDeviceIsAskedFirst) {
    StartUpower();
    EXPECT_EQ(Percent(), kBatteryUnknown);  // the template's display device is not present
    SetDisplayDevice(57.0, true);
    EXPECT_EQ(Percent(), 57);
    // Tells rounding from cutting off: 99.6 becomes 100, where a plain conversion to int would
    // give 99.
    SetDisplayDevice(99.6, true);
    EXPECT_EQ(Percent(), 100);
    // The percentage is a good one, but a device that is not present has no charge to report.
    SetDisplayDevice(57.0, false);
    EXPECT_EQ(Percent(), kBatteryUnknown);
    // An answer out of range is still an answer: the result is unknown, not the folder's 80.
    SetDisplayDevice(150.0, true);
    EXPECT_EQ(Percent(), kBatteryUnknown);
}

// No UPower, no bus, or a UPower that does not answer in time: the power-supply folder.
TEST_F(BatteryOnBus, WithoutAnAnswerThePowerSupplyFolderIsRead) {
    // The bus is up but nobody owns UPower's name on it yet.
    EXPECT_EQ(Percent(), 80);
    const QDBusConnection none =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("battery-no-bus"));
    ASSERT_FALSE(none.isConnected());
    EXPECT_EQ(platform::BatteryPercent(none, dir / "power_supply", 2000), 80);
    // Qt keeps a named connection in a list of its own until it is removed by that name.
    QDBusConnection::disconnectFromBus(QStringLiteral("battery-no-bus"));

    StartUpower();
    SetDisplayDevice(57.0, true);
    // A stopped process keeps its connection and its bus name but answers nothing, so only the
    // timeout can end the call.
    upower->Signal(SIGSTOP);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Percent(300), 80);
    // The bound is loose enough for a busy machine, yet far below the 25 seconds D-Bus commonly
    // waits by default, so a timeout that is not passed on would show.
    EXPECT_LT(clock.elapsed(), 5000);
    // A stopped process acts on no ordinary signal until it is continued, so it is woken before
    // the fixture lets go of it.
    upower->Signal(SIGCONT);
}

}  // namespace
