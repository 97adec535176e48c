/*
 * Tests the translation of Qt key events into Windows virtual-key codes, the packing of such a
 * code with its modifiers into a shortcut number, and the text shown for that number. Expected
 * values come from two kinds of listing in the test data: virtual-key names with their values, and
 * the X keycodes of a US and a Russian layout. A keysym leads to a keycode in the layout listing
 * and to a Windows name, whose value the platform functions must return for that keycode. The
 * fallback, packing and text tests use literal values instead and read no listing.
 */
#include "platform/forms/key_codes.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The program's QApplication is form_test.cpp's environment.

std::string DataPath(const std::string& name) {
    return std::string(QIV_SOURCE_DIR) + "/tests/platform/forms/data/" + name;
}

// "#define VK_NAME 0x2D" lines of winuser.h: name to value.
std::map<std::string, int> VirtualKeyNames() {
    std::map<std::string, int> names;
    std::istringstream in(testsupport::ReadText(DataPath("winuser_vk.txt")));
    std::string define, name, value;
    // Tokens are taken in threes regardless of line ends, so a define without a value would shift
    // every later triple. Base 0 lets stoi read the prefix: "0x2D" gives 45, and a plain decimal
    // works too. A value that is not a number throws.
    while (in >> define >> name >> value)
        names[name] = std::stoi(value, nullptr, 0);
    return names;
}

// "keycode  41 = f F f F" lines of xmodmap -pke: keycode to its first keysym.
std::map<uint32_t, std::string> Keysyms(const std::string& layout) {
    std::map<uint32_t, std::string> keys;
    std::istringstream in(testsupport::ReadText(DataPath("xmodmap_" + layout + ".txt")));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string keycode, equals, keysym;
        uint32_t code = 0;
        // A keycode with nothing after its equals sign fails the last extraction and gets no
        // entry, so lookups with at() throw for it.
        if (words >> keycode >> code >> equals >> keysym)
            keys[code] = keysym;
    }
    return keys;
}

// Searches by value in ascending keycode order, so a keysym found on several keys gives the lowest
// keycode. 0 means not found.
uint32_t KeycodeOf(const std::map<uint32_t, std::string>& keys, const std::string& keysym) {
    for (const auto& [code, name] : keys)
        if (name == keysym)
            return code;
    return 0;
}

// The Windows names of the US keyboard's punctuation keys, by their X keysym.
const std::map<std::string, std::string> kPunctuation = {
    {"minus", "VK_OEM_MINUS"},  {"equal", "VK_OEM_PLUS"},     {"bracketleft", "VK_OEM_4"},
    {"bracketright", "VK_OEM_6"}, {"semicolon", "VK_OEM_1"},  {"apostrophe", "VK_OEM_7"},
    {"grave", "VK_OEM_3"},      {"backslash", "VK_OEM_5"},    {"comma", "VK_OEM_COMMA"},
    {"period", "VK_OEM_PERIOD"}, {"slash", "VK_OEM_2"},       {"less", "VK_OEM_102"},
};

// Letters and digits are their upper-case ASCII codes (winuser.h names none of them).
int ExpectedVirtualKey(const std::string& keysym, const std::map<std::string, int>& vk) {
    // The size test keeps names such as "F1" out of this branch. The casts matter because the
    // character functions are undefined for negative char values. "f" gives 0x46.
    if (keysym.size() == 1 && std::isalnum(static_cast<unsigned char>(keysym[0])))
        return std::toupper(static_cast<unsigned char>(keysym[0]));
    auto it = kPunctuation.find(keysym);
    // -1 marks a key outside the letters, digits and punctuation, which the caller skips. A
    // punctuation name absent from the listing throws instead of being skipped.
    return it == kPunctuation.end() ? -1 : vk.at(it->second);
}

TEST(KeyCodes, PlacesOfTheUsKeyboardGiveWindowsCodesUnderEveryLayout) {
    const auto vk = VirtualKeyNames();
    const auto us = Keysyms("us");
    const auto ru = Keysyms("ru");
    int checked = 0;
    for (const auto& [keycode, keysym] : us) {
        const int expected = ExpectedVirtualKey(keysym, vk);
        if (expected < 0)
            continue;
        ++checked;
        EXPECT_EQ(platform::VirtualKeyOfXKeycode(keycode), expected) << keysym << " at " << keycode;
        // Under the Russian layout the key reports a Cyrillic letter; its place decides.
        const QKeyEvent ctrl(QEvent::KeyPress, 0x0430 /* a Cyrillic key */, Qt::ControlModifier, keycode, 0, 0);
        // The keycode travels as the event's native scan code. For the US "f" key the expected
        // result is 0x4000 | 0x46 = 0x4046, although the event's Qt key is Cyrillic.
        EXPECT_EQ(platform::ShortcutCodeOf(ctrl), 0x4000 | expected) << ru.at(keycode) << " at " << keycode;
    }
    // Without this count the loop would also pass on an empty or unreadable listing, having
    // compared nothing.
    EXPECT_EQ(checked, 26 + 10 + 12) << "every letter, digit and punctuation key of the listing";
    EXPECT_EQ(ru.at(KeycodeOf(us, "f")), "Cyrillic_a") << "the listings are of two layouts";
}

// One row ties three lookups together: keysym finds the keycode in the US listing, qtKey and
// keypad form the call, and vkName finds the expected value.
struct NamedKey {
    const char* keysym;
    int qtKey;
    bool keypad;
    const char* vkName;
};

// Named keys by their Qt key (keypad keys carry Qt's keypad flag), checked against the X
// listing's keycode for the same key so that the place never decides for them.
const NamedKey kNamedKeys[] = {
    {"BackSpace", Qt::Key_Backspace, false, "VK_BACK"},  {"Tab", Qt::Key_Tab, false, "VK_TAB"},
    {"Return", Qt::Key_Return, false, "VK_RETURN"},       {"Escape", Qt::Key_Escape, false, "VK_ESCAPE"},
    {"space", Qt::Key_Space, false, "VK_SPACE"},          {"Prior", Qt::Key_PageUp, false, "VK_PRIOR"},
    {"Next", Qt::Key_PageDown, false, "VK_NEXT"},         {"End", Qt::Key_End, false, "VK_END"},
    {"Home", Qt::Key_Home, false, "VK_HOME"},             {"Left", Qt::Key_Left, false, "VK_LEFT"},
    {"Up", Qt::Key_Up, false, "VK_UP"},                   {"Right", Qt::Key_Right, false, "VK_RIGHT"},
    {"Down", Qt::Key_Down, false, "VK_DOWN"},             {"Insert", Qt::Key_Insert, false, "VK_INSERT"},
    {"Delete", Qt::Key_Delete, false, "VK_DELETE"},       {"Pause", Qt::Key_Pause, false, "VK_PAUSE"},
    {"Caps_Lock", Qt::Key_CapsLock, false, "VK_CAPITAL"}, {"Num_Lock", Qt::Key_NumLock, false, "VK_NUMLOCK"},
    {"Scroll_Lock", Qt::Key_ScrollLock, false, "VK_SCROLL"}, {"Menu", Qt::Key_Menu, false, "VK_APPS"},
    {"F1", Qt::Key_F1, false, "VK_F1"},                   {"F5", Qt::Key_F5, false, "VK_F5"},
    {"F12", Qt::Key_F12, false, "VK_F12"},                {"KP_Add", Qt::Key_Plus, true, "VK_ADD"},
    {"KP_Subtract", Qt::Key_Minus, true, "VK_SUBTRACT"},  {"KP_Multiply", Qt::Key_Asterisk, true, "VK_MULTIPLY"},
    {"KP_Divide", Qt::Key_Slash, true, "VK_DIVIDE"},      {"KP_Enter", Qt::Key_Enter, true, "VK_RETURN"},
    {"KP_Home", Qt::Key_Home, true, "VK_HOME"},           {"KP_Delete", Qt::Key_Delete, true, "VK_DELETE"},
};

TEST(KeyCodes, NamedAndKeypadKeysByTheirQtKey) {
    const auto vk = VirtualKeyNames();
    const auto us = Keysyms("us");
    for (const NamedKey& key : kNamedKeys) {
        const uint32_t keycode = KeycodeOf(us, key.keysym);
        // Stops the test here, because keycode 0 would turn the check into that of an event
        // without a keycode.
        ASSERT_NE(keycode, 0u) << key.keysym;
        const Qt::KeyboardModifiers modifiers = key.keypad ? Qt::KeypadModifier : Qt::NoModifier;
        EXPECT_EQ(platform::VirtualKeyOf(key.qtKey, modifiers, keycode), vk.at(key.vkName)) << key.keysym;
    }
    // The keypad's digits (with Num Lock on) and its separator have codes of their own, while
    // the main block's plus sits on the "=" key.
    for (int digit = 0; digit <= 9; ++digit)
        EXPECT_EQ(platform::VirtualKeyOf(Qt::Key_0 + digit, Qt::KeypadModifier,
                                         KeycodeOf(us, "KP_" + std::to_string(digit))),
                  vk.at("VK_NUMPAD" + std::to_string(digit)));
    // The same Qt key with the keypad flag is VK_ADD in the table above, so the flag has to be
    // looked at before the key.
    EXPECT_EQ(platform::VirtualKeyOf(Qt::Key_Plus, Qt::ShiftModifier, KeycodeOf(us, "equal")), vk.at("VK_OEM_PLUS"));
}

TEST(KeyCodes, EventsWithoutAKeycodeFallBackToTheirLatinKey) {
    EXPECT_EQ(platform::VirtualKeyOf(Qt::Key_F, Qt::ControlModifier, 0), 'F');
    // Qt's backslash is 0x5C, so unlike the letter F, whose Qt and Windows codes are equal, it
    // needs a real translation.
    EXPECT_EQ(platform::VirtualKeyOf(Qt::Key_Backslash, Qt::NoModifier, 0), 0xDC);
    EXPECT_EQ(platform::VirtualKeyOf(0x0430, Qt::NoModifier, 0), 0) << "a Cyrillic key without its place";
    EXPECT_EQ(platform::VirtualKeyOf(Qt::Key_VolumeUp, Qt::NoModifier, 0), 0);
}

// The key fills the low byte, with 0x2000 added for Shift, 0x4000 for Ctrl and 0x8000 for Alt.
// Ctrl+Shift+F is therefore 0x4000 + 0x2000 + 0x46 = 0x6046.
TEST(KeyCodes, CodesTakeShiftCtrlAndAltOnly) {
    using platform::ShortcutCode;
    EXPECT_EQ(ShortcutCode(0x20, Qt::NoModifier), 0x20);
    EXPECT_EQ(ShortcutCode(0x20, Qt::ShiftModifier), 0x2020);
    EXPECT_EQ(ShortcutCode('F', Qt::ControlModifier | Qt::ShiftModifier), 0x6046);
    // Meta and the keypad flag leave no trace: 0x8000 + 0x58 is Alt and X alone.
    EXPECT_EQ(ShortcutCode('X', Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier), 0x8058);
    // An unusable key makes the whole result 0, dropping the Ctrl bit as well.
    EXPECT_EQ(ShortcutCode(0x100, Qt::ControlModifier), 0) << "a key above 255";
    EXPECT_EQ(ShortcutCode(0, Qt::ControlModifier), 0) << "a modifier alone";
}

TEST(KeyCodes, TextIsThePlatformsNativeForm) {
    using platform::ShortcutText;
    EXPECT_EQ(ShortcutText(0x4046), QStringLiteral("Ctrl+F"));
    EXPECT_EQ(ShortcutText(0x202D), QStringLiteral("Shift+Ins"));
    EXPECT_EQ(ShortcutText(0x4008), QStringLiteral("Ctrl+Backspace"));
    EXPECT_EQ(ShortcutText(0x22), QStringLiteral("PgDown"));
    // The first plus belongs to the "Num+" prefix and the second is the key itself.
    EXPECT_EQ(ShortcutText(0x6B), QStringLiteral("Num++"));
    EXPECT_EQ(ShortcutText(0xDC), QStringLiteral("\\"));
    EXPECT_EQ(ShortcutText(0), QString());
    EXPECT_EQ(ShortcutText(0xFF), QString()) << "a code Qt has no key for";
}

}  // namespace
