#pragma once
// The battery's charge in per cent: 0 to 100, or 255
// when it is not known (no battery, or no reading that makes sense).
//
// UPower's display device (the combined battery the desktop shows) is asked first, on the system
// bus, with a short time-out; when no bus or no UPower answers in time, the batteries under the
// power-supply folder are read: the first entry, in name order, of type "Battery" that powers the
// system (not a mouse's or a keyboard's) and has a capacity from 0 to 100.

#include <QDBusConnection>

#include <filesystem>
#include <string_view>

namespace platform {

inline constexpr int kBatteryUnknown = 255;

// The system bus, "/sys/class/power_supply" and a time-out of 250 ms.
int BatteryPercent();
int BatteryPercent(const QDBusConnection& system, const std::filesystem::path& powerSupplyRoot, int timeoutMs);
// The power-supply folder's reading alone.
int PowerSupplyBatteryPercent(const std::filesystem::path& powerSupplyRoot);
// A capacity file's text: a whole number from 0 to 100 with an optional line end; anything
// else (empty, "abc", "150", "-3") is unknown.
int ParseBatteryCapacity(std::string_view text);

}  // namespace platform
