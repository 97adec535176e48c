#include "platform/gfx/system_colors.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

namespace platform {

namespace {

// Windows' default scheme, as red, green, blue.
constexpr uint32_t kDefaults[kSystemColorCount] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
};

struct PaletteRole {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// Where the desktop's palette has a colour for a system colour; false for the caption and
// desktop colours, which a palette does not describe.
bool RoleOf(int index, PaletteRole& r) {
    using P = QPalette;
    switch (index) {
    case 0: r = {P::Active, P::Button}; return true;            // scroll bar
    case 4: case 30: r = {P::Active, P::Window}; return true;   // menu, menu bar
    case 5: r = {P::Active, P::Base}; return true;              // window
    case 7: r = {P::Active, P::WindowText}; return true;        // menu text
    case 8: r = {P::Active, P::Text}; return true;              // window text
    case 12: r = {P::Active, P::Dark}; return true;             // application workspace
    case 13: case 29: r = {P::Active, P::Highlight}; return true;
    case 14: r = {P::Active, P::HighlightedText}; return true;
    case 15: r = {P::Active, P::Button}; return true;           // button face
    case 16: r = {P::Active, P::Mid}; return true;              // button shadow
    case 17: r = {P::Disabled, P::Text}; return true;           // grey text
    case 18: r = {P::Active, P::ButtonText}; return true;
    case 20: r = {P::Active, P::Light}; return true;            // button highlight
    case 21: r = {P::Active, P::Shadow}; return true;           // dark shadow
    case 22: r = {P::Active, P::Midlight}; return true;         // 3-D light
    case 23: r = {P::Active, P::ToolTipText}; return true;      // tool tip text
    case 24: r = {P::Active, P::ToolTipBase}; return true;      // tool tip background
    case 26: r = {P::Active, P::Link}; return true;             // hot-tracked item
    default: return false;
    }
}

Color FromRgb(uint32_t rgb) {
    return RgbColor(int(rgb >> 16), int(rgb >> 8 & 0xFF), int(rgb & 0xFF));
}

}  // namespace

Color SystemColor(int index) {
    if (index < 0 || index >= kSystemColorCount)
        return 0;
    PaletteRole r;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && RoleOf(index, r)) {
        QColor c = QGuiApplication::palette().color(r.group, r.role);
        return RgbColor(c.red(), c.green(), c.blue());
    }
    return FromRgb(kDefaults[index]);
}

Color ColorToRGB(TColor color) {
    if (color & kSystemColorFlag)
        return SystemColor(int(color & 0xFF));
    return color;
}

}  // namespace platform
