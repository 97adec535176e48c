/*
 * Checks how mode-file text becomes a mode number and a library name, first from bytes in memory
 * and then from files on disk. Parse gives the in-memory tests a fresh ModeSettings per call, so a
 * result shows only what those bytes set. The file tests call ReadModeFile on settings they own,
 * which lets one of them fill in values beforehand and see them survive.
 */
#include "app/mode_file.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

namespace {

// Copies by iterator, so zero bytes inside the text reach the parser too.
std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

ModeSettings Parse(const std::vector<uint8_t>& bytes) {
    ModeSettings settings;
    ParseModeFile(bytes, settings);
    return settings;
}

QivWideString FileOf(const std::string& name) {
    return QivWideString::FromAnsiString(std::string(QIV_TEST_DATA) + "/" + name);
}

TEST(ModeFile, LinesAndValues) {
    struct Case {
        std::string text;
        int mode;
        std::u16string lib;
    };
    // The case with a zero byte passes its length, 12, because a plain literal would end at that
    // byte. Its value is then "1", a zero byte and "lib=x", which is no valid mode, so mode stays
    // 0 and lib stays empty.
    const Case cases[] = {
        {"", 0, u""},
        {"mode=1", 1, u""},
        {"MODE = 2\nLib = Library\n", 2, u"Library"},
        {"\r\r mode=2 \r\r\n", 2, u""},
        {"mode=3", 0, u""},
        {"mode=x", 0, u""},
        {"mode=-1", 0, u""},
        {"mode=1\nmode=3\nmode=", 1, u""},      // values that do not fit leave it as it was
        {"mode=1\nmode=2", 2, u""},             // a later line overrides
        {"mode 1\nlib\n", 0, u""},              // no "=": ignored
        {"lib=a=b", 0, u"a=b"},                 // split at the first "="
        {"lib=Books\nlib=\n", 0, u"Books"},     // an empty value is ignored
        {"modes=1\nxlib=y", 0, u""},            // other keys are ignored
        {"\tmode\t=\t1\t", 1, u""},             // characters up to U+0020 trimmed
        {std::string("mode=1\0lib=x", 12), 0, u""},
        {"lib=/srv/books/", 0, u"/srv/books/"},
        // A line ends at CR, LF or CR LF: no carriage return reaches a value.
        {"mode=1\rLIB=a\rb", 1, u"a"},
        {"lib=a\r\nmode=2\r\n", 2, u"a"},
        {"lib=x\n\rlib=y\r\r\nmode=1", 1, u"y"},
    };
    for (const Case& c : cases) {
        const ModeSettings s = Parse(Bytes(c.text));
        EXPECT_EQ(s.mode, c.mode) << c.text;
        EXPECT_EQ(std::u16string(s.lib.View()), c.lib) << c.text;
    }
}

TEST(ModeFile, ByteOrderMarkChoosesUtf16) {
    const std::vector<uint8_t> utf16 = {0xFF, 0xFE, 'm', 0, 'o', 0, 'd', 0, 'e', 0, '=', 0, '2', 0, '\n'};
    EXPECT_EQ(Parse(utf16).mode, 2) << "the odd last byte is dropped";
    const std::vector<uint8_t> bigEndian = {0xFE, 0xFF, 0, 'm', 0, 'o', 0, 'd', 0, 'e', 0, '=', 0, '2'};
    EXPECT_EQ(Parse(bigEndian).mode, 0) << "no mark of ours: 8-bit text with zero bytes in the key";
    // Inputs too short to hold text: half a mark, a mark alone, and a mark with half a UTF-16
    // unit.
    EXPECT_EQ(Parse({0xFF}).mode, 0);
    EXPECT_EQ(Parse({0xFF, 0xFE}).mode, 0);
    EXPECT_EQ(Parse({0xFF, 0xFE, 0x00}).mode, 0);
}

// The same two lines saved as UTF-16, as UTF-16 cut to an odd length and in code page 1251.
TEST(ModeFile, SavedFormsGiveOneResult) {
    for (const char* name : {"mode-utf16.cfg", "mode-utf16-odd.cfg", "mode-cp1251.cfg"}) {
        // Fresh for each file, so a file that sets nothing cannot pass on the previous one's
        // values.
        ModeSettings s;
        ReadModeFile(FileOf(name), s);
        EXPECT_EQ(s.mode, 1) << name;
        EXPECT_EQ(std::u16string(s.lib.View()), u"Библиотека") << name;
    }
}

TEST(ModeFile, MissingEmptyOrUnreadableChangesNothing) {
    testsupport::TempDir dir;
    testsupport::WriteAll(dir / "empty.cfg", "");
    std::filesystem::create_directory(dir.Path() / "folder.cfg");
    for (const char* name : {"missing.cfg", "empty.cfg", "folder.cfg"}) {
        ModeSettings s;
        // Both values differ from the defaults, 0 and empty, so a reset would fail the test as
        // well as a wrong read.
        s.mode = 2;
        s.lib = QivWideString(u"kept");
        ReadModeFile(QivWideString::FromAnsiString(dir / name), s);
        EXPECT_EQ(s.mode, 2) << name;
        EXPECT_EQ(std::u16string(s.lib.View()), u"kept") << name;
    }
}

TEST(ModeFile, AnyBytesAreNoHarm) {
    // An odd size: after a two-byte mark 4097 bytes remain, so the UTF-16 rounds also end in half
    // a unit.
    std::vector<uint8_t> bytes(4099);
    uint32_t x = 12345;
    for (int round = 0; round < 200; ++round) {
        for (uint8_t& b : bytes) {
            // Unsigned arithmetic wraps, and the fixed seed repeats the same bytes on every run; x
            // carries over, so rounds differ.
            x = x * 1103515245 + 12345;
            b = uint8_t(x >> 16);
        }
        // Odd rounds start with the UTF-16 mark, which random bytes would rarely form; even rounds
        // keep their random start.
        bytes[0] = round % 2 ? 0xFF : bytes[0];
        bytes[1] = round % 2 ? 0xFE : bytes[1];
        const ModeSettings s = Parse(bytes);
        EXPECT_GE(s.mode, 0);
        EXPECT_LE(s.mode, 2);
    }
}

}  // namespace
