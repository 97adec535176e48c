#include "import/formats/qiv_arj.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "archive_walk.h"
#include "tests/support/test_files.h"

using testsupport::Bytes;
using testsupport::ReadAll;
using testsupport::TempDir;

namespace {

uint32_t Crc32Of(const Bytes& b) {
    return uint32_t(crc32(0, b.data(), uInt(b.size())));
}

std::vector<WalkedMember> ExtractArj(const std::string& archive, const TempDir& out) {
    QivArj arj;
    EXPECT_TRUE(arj.Open(Wide(out.Path().string()), Wide(archive))) << archive;
    auto members = WalkArchive(arj);
    arj.Close();
    return members;
}

}  // namespace

// The four methods of the same text give the same bytes, each checked by its CRC-32 inside.
TEST(QivArj, MethodsOneToFourGiveTheSameText) {
    Bytes first;
    for (int method = 1; method <= 4; ++method) {
        TempDir out;
        const auto members = ExtractArj(TestData("arj/Arj.method" + std::to_string(method) + ".largefile.arj"), out);
        ASSERT_EQ(members.size(), 1u) << method;
        EXPECT_EQ(members[0].name, "alice29.txt");
        EXPECT_EQ(members[0].size, 152089);
        ASSERT_FALSE(members[0].path.empty()) << "method " << method;
        const Bytes text = ReadAll(members[0].path);
        EXPECT_EQ(text.size(), 152089u);
        if (method == 1)
            first = text;
        else
            EXPECT_EQ(text, first) << method;
    }
    EXPECT_TRUE(MatchesAnExpectedFile(TestData("arj/Arj.method1.largefile.arj"), {}) || Crc32Of(first) == 0x66007dbau);
}
