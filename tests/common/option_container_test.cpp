/*
 * Checks that QivOpt trees survive being written into a named entry of a QivContainer and read
 * back after the container has been flushed, closed and opened again. The fixture keeps one book
 * file in a temporary folder, and its Create and Open pass the same check length and seed. Trees
 * lie back to back in an entry: the offset that a write returns is where the next tree starts, and
 * a reader has to be given that start.
 */
#include "common/containers/option_container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/files/format_constants.h"
#include "platform/files.h"
#include "tests/support/opt_bytes.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::OptBytes;

constexpr int64_t kCacheLimit = 1 << 20;
constexpr int64_t kDataStart = 16;
constexpr int kCheckLength = 8;

class OptionContainer : public ::testing::Test {
protected:
    QivWideString Path() const { return testsupport::WidePath(path_); }
    void Create(QivContainer& c) {
        c.Create(kCacheLimit, platform::CreateFileTruncating(path_), nullptr, 1, kDataStart, kCheckLength,
                 kBookContainerCheckSeed, Path());
    }
    void Open(QivContainer& c) {
        c.ContainerOpen(kCacheLimit, platform::OpenFileExisting(path_, true), nullptr, kCheckLength,
                        kBookContainerCheckSeed, Path());
    }

    // path_ is initialised from dir_, so dir_ has to stay declared first.
    testsupport::TempDir dir_;
    const std::string path_ = dir_ / "book.ibk";
};

// Turns the int that a failed read throws into a return value, with 0 for a read that returned.
// Exceptions of other types pass through and fail the test.
int ReadThrown(QivOpt& opt, QivContainerOpenedFile* file, int64_t start) {
    try {
        ReadOptFromContainerFile(&opt, file, start);
    } catch (int code) {
        return code;
    }
    return 0;
}

TEST_F(OptionContainer, TreesRoundTripThroughAnEntry) {
    QivOpt settings;
    settings.SetChildInt(1, -1);
    settings.SetChildText(2, QivWideString(u"Глава первая"));
    settings.SetChildInt64(3, int64_t(1) << 40);
    QivOpt* patches = settings.SetChildInt(2049, 0);
    // IDs run 0, 3 and so on to 297 and sizes from 300 to 399, so the blobs alone take 34950
    // bytes.
    for (uint32_t p = 0; p < 100; ++p) {
        Bytes atoms(300 + p, uint8_t(p));  // past the opened file's 256-byte window
        patches->SetChildBinary(p * 3, atoms.data(), uint32_t(atoms.size()));
    }
    QivOpt second;
    second.SetChildTextAnsi(7, "second");

    int64_t endFirst = 0;
    int64_t endSecond = 0;
    {
        // The writing container is closed and destroyed before the file is opened again below.
        QivContainer c;
        Create(c);
        QivContainerOpenedFile* file = c.CreateFile(1, QivWideString(u"Options"), QivWideString(), nullptr);
        endFirst = WriteOptToContainerFile(&settings, file, 0);
        endSecond = WriteOptToContainerFile(&second, file, endFirst);
        c.ContainerFlush();
        c.Close();
    }
    EXPECT_EQ(endFirst, int64_t(OptBytes(settings).size()));
    EXPECT_EQ(endSecond, endFirst + int64_t(OptBytes(second).size()));

    QivContainer c;
    Open(c);
    QivContainerOpenedFile* file = c.OpenFile(nullptr, QivWideString(u"Options"), QivWideString());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Size(), endSecond);
    QivOpt first;
    ASSERT_EQ(ReadThrown(first, file, 0), 0);
    EXPECT_EQ(OptBytes(first), OptBytes(settings));
    QivOpt other;
    ASSERT_EQ(ReadThrown(other, file, endFirst), 0);
    EXPECT_EQ(other.GetChildTextAnsi(7, ""), "second");

    // A read that starts inside the last tree runs off the entry's end.
    QivOpt cut;
    EXPECT_EQ(ReadThrown(cut, file, endSecond - 3), 1);
    EXPECT_EQ(ReadThrown(cut, file, endSecond), 1);
    c.ReleaseOpenedFile(file);
}

TEST_F(OptionContainer, LengthBeyondTheEntryFailsBeforeReading) {
    QivContainer c;
    Create(c);
    QivContainerOpenedFile* file = c.CreateFile(1, QivWideString(u"PubInfo"), QivWideString(), nullptr);
    // Root with a 4-byte length of 0x7FFFFFF0 and only three value bytes behind it.
    const Bytes bytes{0x3E, 0x00, 0xF0, 0xFF, 0xFF, 0x7F, 1, 2, 3};
    // The header takes six of the nine bytes. The read below goes through the same open entry,
    // with no flush between.
    file->Write(bytes.data(), int64_t(bytes.size()), 0);
    QivOpt opt;
    EXPECT_EQ(ReadThrown(opt, file, 0), 1);
}

}  // namespace
