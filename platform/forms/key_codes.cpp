#include "platform/forms/key_codes.h"

#include <QKeyEvent>

#include <iterator>

namespace platform {
namespace {

struct KeyPair {
    uint16_t vk;
    int qtKey;
};

// Keys Windows names the same under every layout.
constexpr KeyPair kNamedKeys[] = {
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},        {0x09, Qt::Key_Backtab},
    {0x0C, Qt::Key_Clear},     {0x0D, Qt::Key_Return},     {0x0D, Qt::Key_Enter},
    {0x10, Qt::Key_Shift},     {0x11, Qt::Key_Control},    {0x12, Qt::Key_Alt},
    {0x13, Qt::Key_Pause},     {0x14, Qt::Key_CapsLock},   {0x1B, Qt::Key_Escape},
    {0x20, Qt::Key_Space},     {0x21, Qt::Key_PageUp},     {0x22, Qt::Key_PageDown},
    {0x23, Qt::Key_End},       {0x24, Qt::Key_Home},       {0x25, Qt::Key_Left},
    {0x26, Qt::Key_Up},        {0x27, Qt::Key_Right},      {0x28, Qt::Key_Down},
    {0x2C, Qt::Key_Print},     {0x2D, Qt::Key_Insert},     {0x2E, Qt::Key_Delete},
    {0x2F, Qt::Key_Help},      {0x5B, Qt::Key_Super_L},    {0x5C, Qt::Key_Super_R},
    {0x5D, Qt::Key_Menu},      {0x90, Qt::Key_NumLock},    {0x91, Qt::Key_ScrollLock},
};

// The keypad's own keys; Windows gives them codes apart from the main block's.
constexpr KeyPair kKeypadKeys[] = {
    {0x60, Qt::Key_0}, {0x61, Qt::Key_1},        {0x62, Qt::Key_2},     {0x63, Qt::Key_3},
    {0x64, Qt::Key_4}, {0x65, Qt::Key_5},        {0x66, Qt::Key_6},     {0x67, Qt::Key_7},
    {0x68, Qt::Key_8}, {0x69, Qt::Key_9},        {0x6A, Qt::Key_Asterisk}, {0x6B, Qt::Key_Plus},
    {0x6D, Qt::Key_Minus}, {0x6E, Qt::Key_Period}, {0x6E, Qt::Key_Comma}, {0x6F, Qt::Key_Slash},
};

struct PlacedKey {
    uint32_t xKeycode;
    uint16_t vk;
    int qtKey;  // the key's US character, for its text
};

// Letters, digits and punctuation by their place on a US keyboard (X keycodes, evdev).
constexpr PlacedKey kPlacedKeys[] = {
    {10, '1', Qt::Key_1},   {11, '2', Qt::Key_2},   {12, '3', Qt::Key_3},   {13, '4', Qt::Key_4},
    {14, '5', Qt::Key_5},   {15, '6', Qt::Key_6},   {16, '7', Qt::Key_7},   {17, '8', Qt::Key_8},
    {18, '9', Qt::Key_9},   {19, '0', Qt::Key_0},   {20, 0xBD, Qt::Key_Minus}, {21, 0xBB, Qt::Key_Equal},
    {24, 'Q', Qt::Key_Q},   {25, 'W', Qt::Key_W},   {26, 'E', Qt::Key_E},   {27, 'R', Qt::Key_R},
    {28, 'T', Qt::Key_T},   {29, 'Y', Qt::Key_Y},   {30, 'U', Qt::Key_U},   {31, 'I', Qt::Key_I},
    {32, 'O', Qt::Key_O},   {33, 'P', Qt::Key_P},   {34, 0xDB, Qt::Key_BracketLeft},
    {35, 0xDD, Qt::Key_BracketRight},
    {38, 'A', Qt::Key_A},   {39, 'S', Qt::Key_S},   {40, 'D', Qt::Key_D},   {41, 'F', Qt::Key_F},
    {42, 'G', Qt::Key_G},   {43, 'H', Qt::Key_H},   {44, 'J', Qt::Key_J},   {45, 'K', Qt::Key_K},
    {46, 'L', Qt::Key_L},   {47, 0xBA, Qt::Key_Semicolon}, {48, 0xDE, Qt::Key_Apostrophe},
    {49, 0xC0, Qt::Key_QuoteLeft}, {51, 0xDC, Qt::Key_Backslash},
    {52, 'Z', Qt::Key_Z},   {53, 'X', Qt::Key_X},   {54, 'C', Qt::Key_C},   {55, 'V', Qt::Key_V},
    {56, 'B', Qt::Key_B},   {57, 'N', Qt::Key_N},   {58, 'M', Qt::Key_M},   {59, 0xBC, Qt::Key_Comma},
    {60, 0xBE, Qt::Key_Period}, {61, 0xBF, Qt::Key_Slash}, {94, 0xE2, Qt::Key_Less},
};

uint16_t VkOfQtKey(const KeyPair* first, const KeyPair* last, int qtKey) {
    for (const KeyPair* p = first; p != last; ++p)
        if (p->qtKey == qtKey)
            return p->vk;
    return 0;
}

int QtKeyOfVk(const KeyPair* first, const KeyPair* last, uint16_t vk) {
    for (const KeyPair* p = first; p != last; ++p)
        if (p->vk == vk)
            return p->qtKey;
    return 0;
}

// Without a keycode (a synthetic event) the Latin key Qt reports stands for its place.
uint16_t VkOfPlacedQtKey(int qtKey) {
    for (const PlacedKey& p : kPlacedKeys)
        if (p.qtKey == qtKey)
            return p.vk;
    return 0;
}

int QtKeyOfVk(uint16_t vk) {
    if (int k = QtKeyOfVk(std::begin(kNamedKeys), std::end(kNamedKeys), vk))
        return k;
    if (vk >= 0x70 && vk <= 0x87)
        return Qt::Key_F1 + (vk - 0x70);
    for (const PlacedKey& p : kPlacedKeys)
        if (p.vk == vk)
            return p.qtKey;
    return 0;
}

}  // namespace

uint16_t VirtualKeyOfXKeycode(uint32_t keycode) {
    for (const PlacedKey& p : kPlacedKeys)
        if (p.xKeycode == keycode)
            return p.vk;
    return 0;
}

uint16_t VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers, uint32_t nativeScanCode) {
    if (modifiers & Qt::KeypadModifier)
        if (uint16_t vk = VkOfQtKey(std::begin(kKeypadKeys), std::end(kKeypadKeys), qtKey))
            return vk;
    if (uint16_t vk = VkOfQtKey(std::begin(kNamedKeys), std::end(kNamedKeys), qtKey))
        return vk;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return uint16_t(0x70 + (qtKey - Qt::Key_F1));
    if (uint16_t vk = VirtualKeyOfXKeycode(nativeScanCode))
        return vk;
    return VkOfPlacedQtKey(qtKey);
}

uint16_t VirtualKeyOf(const QKeyEvent& event) {
    return VirtualKeyOf(event.key(), event.modifiers(), event.nativeScanCode());
}

uint16_t ShortcutCode(uint32_t virtualKey, Qt::KeyboardModifiers modifiers) {
    if (virtualKey == 0 || virtualKey > 255)
        return 0;
    uint16_t code = uint16_t(virtualKey);
    if (modifiers & Qt::ShiftModifier)
        code |= kShortcutShiftBit;
    if (modifiers & Qt::ControlModifier)
        code |= kShortcutCtrlBit;
    if (modifiers & Qt::AltModifier)
        code |= kShortcutAltBit;
    return code;
}

uint16_t ShortcutCodeOf(const QKeyEvent& event) {
    return ShortcutCode(VirtualKeyOf(event), event.modifiers());
}

QKeySequence KeySequenceOfShortcut(uint16_t code) {
    const uint16_t vk = code & 0xFF;
    Qt::KeyboardModifiers modifiers;
    int key = QtKeyOfVk(std::begin(kKeypadKeys), std::end(kKeypadKeys), vk);
    if (key)
        modifiers |= Qt::KeypadModifier;
    else
        key = QtKeyOfVk(vk);
    if (key == 0)
        return QKeySequence();
    if (code & kShortcutShiftBit)
        modifiers |= Qt::ShiftModifier;
    if (code & kShortcutCtrlBit)
        modifiers |= Qt::ControlModifier;
    if (code & kShortcutAltBit)
        modifiers |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(key)));
}

QString ShortcutText(uint16_t code) {
    return KeySequenceOfShortcut(code).toString(QKeySequence::NativeText);
}

}  // namespace platform
