#pragma once
// Windows shortcut codes of Qt key events. A code is a Windows virtual-key code (low byte) with
// 0x2000 Shift, 0x4000 Ctrl and 0x8000 Alt, as menus store shortcuts; 0 is no shortcut.
//
// Windows names letters, digits and punctuation keys by their place on a US keyboard whatever
// layout is active, so Ctrl+F stays Ctrl+F under a Russian layout: those keys are taken from the
// X keycode (the native scan code) when Qt has one, and from the Latin key it reports otherwise.

#include <QKeySequence>
#include <Qt>

#include <cstdint>

class QKeyEvent;

namespace platform {

inline constexpr uint16_t kShortcutShiftBit = 0x2000;
inline constexpr uint16_t kShortcutCtrlBit = 0x4000;
inline constexpr uint16_t kShortcutAltBit = 0x8000;

// The virtual-key code of a key event, 0 when the key has none.
uint16_t VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers, uint32_t nativeScanCode);
uint16_t VirtualKeyOf(const QKeyEvent& event);
// The virtual-key code of an X keycode (evdev numbering) by its place on a US keyboard; 0 for
// keys that are not letters, digits or punctuation.
uint16_t VirtualKeyOfXKeycode(uint32_t keycode);

// A key and shift state made into a code the way menus make one: a key above 255 gives 0; of
// the shift state only Shift, Ctrl and Alt count.
uint16_t ShortcutCode(uint32_t virtualKey, Qt::KeyboardModifiers modifiers);
uint16_t ShortcutCodeOf(const QKeyEvent& event);

// The Qt key sequence of a code (empty for 0 or a key Qt has no name for), and its text in the
// platform's own form ("Ctrl+F", "Shift+Ins").
QKeySequence KeySequenceOfShortcut(uint16_t code);
QString ShortcutText(uint16_t code);

}  // namespace platform
