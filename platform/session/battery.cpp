/*
 * Finds the battery's charge from two sources in turn: UPower's display device over D-Bus, then
 * the power-supply folder. UpowerPercent returns an empty optional when it got no usable reply,
 * and only that leads on to the folder; a reply that yields kBatteryUnknown is final. The D-Bus
 * call blocks the calling thread for up to the time-out.
 */
#include "platform/session/battery.h"

#include <QDBusMessage>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

namespace {

constexpr int kDefaultTimeoutMs = 250;
// UPower's device kind of a battery that powers the system.
constexpr uint32_t kUpowerKindBattery = 2;
// A power-supply attribute is a line of a few characters; more is not one.
constexpr std::streamsize kMaxAttributeBytes = 64;

// Gives at most 64 bytes of the attribute without its line end, or an empty string when the file
// cannot be opened. A supply with no "scope" or "present" file is therefore not skipped for
// lacking it.
std::string ReadAttribute(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    std::string text(size_t(kMaxAttributeBytes), '\0');
    in.read(text.data(), kMaxAttributeBytes);
    // Reading a file shorter than the buffer sets the stream's fail bit, which is normal here;
    // gcount tells how much arrived.
    text.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

int PercentOf(double value) {
    // The range is tested before rounding, so 100.4 is unknown rather than 100, and NaN never
    // reaches lround.
    if (!std::isfinite(value) || value < 0 || value > 100)
        return kBatteryUnknown;
    return int(std::lround(value));
}

// The display device's charge, or nothing when UPower did not answer in time.
std::optional<int> UpowerPercent(const QDBusConnection& system, int timeoutMs) {
    if (!system.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.UPower"), QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    call << QStringLiteral("org.freedesktop.UPower.Device");
    // QDBusConnection::call is not const, so it is made on a copy, which refers to the same bus
    // connection.
    const QDBusMessage reply = QDBusConnection(system).call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().at(0));
    // UPower answered: without a battery present the charge is unknown.
    if (!properties.value(QStringLiteral("IsPresent")).toBool() ||
        properties.value(QStringLiteral("Type")).toUInt() != kUpowerKindBattery)
        return kBatteryUnknown;
    bool number = false;
    const double percentage = properties.value(QStringLiteral("Percentage")).toDouble(&number);
    return number ? PercentOf(percentage) : kBatteryUnknown;
}

}  // namespace

int ParseBatteryCapacity(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    // Three digits at most keep value far from overflow: "150" gets through to the range test
    // below, "1000" does not.
    if (text.empty() || text.size() > 3)
        return kBatteryUnknown;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return kBatteryUnknown;
        value = value * 10 + (c - '0');
    }
    return value <= 100 ? value : kBatteryUnknown;
}

int PowerSupplyBatteryPercent(const std::filesystem::path& root) {
    std::error_code error;
    std::vector<std::filesystem::path> supplies;
    // An error, such as a missing folder, ends the loop without throwing; entries gathered before
    // it are still tried.
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        supplies.push_back(it->path());
    // Directory order is unspecified; sorting makes the choice among several batteries repeatable.
    std::sort(supplies.begin(), supplies.end());
    for (const std::filesystem::path& supply : supplies) {
        if (ReadAttribute(supply / "type") != "Battery" || ReadAttribute(supply / "scope") == "Device" ||
            ReadAttribute(supply / "present") == "0")
            continue;
        // A battery whose capacity is missing or makes no sense leaves the turn to the next one.
        const int percent = ParseBatteryCapacity(ReadAttribute(supply / "capacity"));
        if (percent != kBatteryUnknown)
            return percent;
    }
    return kBatteryUnknown;
}

int BatteryPercent(const QDBusConnection& system, const std::filesystem::path& powerSupplyRoot, int timeoutMs) {
    // Tests whether there is an answer, not its value: a charge of 0 is returned here too.
    if (const std::optional<int> percent = UpowerPercent(system, timeoutMs))
        return *percent;
    return PowerSupplyBatteryPercent(powerSupplyRoot);
}

int BatteryPercent() {
    return BatteryPercent(QDBusConnection::systemBus(), "/sys/class/power_supply", kDefaultTimeoutMs);
}

}  // namespace platform
