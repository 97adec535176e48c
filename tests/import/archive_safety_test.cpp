// What the ARJ, LZH, HA and RAR readers do with hostile names and damaged data: nothing lands
// outside the extraction folder, nothing is written through a link, nothing partial stays.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "archive_walk.h"
#include "archive_writers.h"
#include "import/archives/archive_member_walk.h"
#include "import/archives/qiv_arj.h"
#include "import/archives/qiv_ha.h"
#include "import/archives/qiv_lzh.h"
#include "import/archives/qiv_rar.h"
#include "tests/support/damage_input.h"
#include "tests/support/test_files.h"

using namespace archivewriters;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

enum class Kind { kArj, kLzh, kHa, kRar };

const char* Extension(Kind kind) {
    switch (kind) {
    case Kind::kArj: return "arj";
    case Kind::kLzh: return "lzh";
    case Kind::kHa: return "ha";
    case Kind::kRar: return "rar";
    }
    return "";
}

Bytes StoredArchive(Kind kind, const std::string& name, const std::string& data, int arjHost = 0) {
    switch (kind) {
    case Kind::kArj: {
        ArjHeaderFields fields;
        fields.hostSystem = arjHost;
        return StoredArj({{name, data}}, fields);
    }
    case Kind::kLzh:
        return StoredLzh({{name, data}});
    default:
        return HaArchive({HaStored(name, data)});
    }
}

// Walks the archive at path into folder with the reader of its kind.
std::vector<WalkedMember> Extract(Kind kind, const std::string& path, const std::string& folder) {
    switch (kind) {
    case Kind::kArj: {
        QivArj r;
        return r.Open(Wide(folder), Wide(path)) ? WalkArchive(r) : std::vector<WalkedMember>{};
    }
    case Kind::kLzh: {
        QivLZH r;
        return r.Open(Wide(folder), Wide(path)) ? WalkArchive(r) : std::vector<WalkedMember>{};
    }
    case Kind::kHa: {
        Qiv_HA r;
        return r.Open(Wide(folder), Wide(path)) ? WalkArchive(r) : std::vector<WalkedMember>{};
    }
    case Kind::kRar: {
        QivRar r;
        return r.Open(Wide(folder), Wide(path)) ? WalkArchive(r) : std::vector<WalkedMember>{};
    }
    }
    return {};
}

}  // namespace

// Each hostile name lands, if at all, as "x" in the folder.
TEST(ArchiveNames, HostileNamesStayInTheFolder) {
    struct NameCase {
        std::string name;
        int arjHost;
    };
    const NameCase names[] = {
        {"../x", 0}, {"/etc/x", 0}, {"..\\x", 0}, {"C:\\x", 0}, {"C:x", 0}, {"a/../../x", 0},
        {"", 0}, {".", 0}, {"..", 0}, {"a/..", 0},
        {"\xAE\xAE\xAFx", 2},  // bit 7 cleared by ARJ for a host other than MS-DOS: "../x"
    };
    for (Kind kind : {Kind::kArj, Kind::kLzh, Kind::kHa}) {
        for (const auto& c : names) {
            if (c.arjHost != 0 && kind != Kind::kArj)
                continue;
            SCOPED_TRACE(std::string(Extension(kind)) + " \"" + c.name + "\"");
            TempDir root;
            fs::create_directories(root.Path() / "a/b/target");
            const std::string archive = root / "a/b/archive";
            testsupport::WriteAll(archive, StoredArchive(kind, c.name, "payload", c.arjHost));
            const auto members = Extract(kind, archive, root / "a/b/target");
            const auto files = FilesBelow(root.Path());
            for (const auto& f : files) {
                EXPECT_TRUE(f == "a/b/archive" || f == "a/b/target/x") << f;
            }
            for (const auto& m : members) {
                if (!m.path.empty()) {
                    EXPECT_EQ(m.path, root / "a/b/target/x");
                }
            }
        }
    }
}

// A link planted under the member's name is never written through: the member is refused.
TEST(ArchiveNames, PlantedLinkIsNotWrittenThrough) {
    for (Kind kind : {Kind::kArj, Kind::kLzh, Kind::kHa}) {
        SCOPED_TRACE(Extension(kind));
        TempDir root;
        fs::create_directory(root.Path() / "target");
        testsupport::WriteAll(root / "victim", std::string("keep me"));
        fs::create_symlink(root / "victim", root.Path() / "target/x");
        fs::create_symlink(root / "nowhere", root.Path() / "target/y");
        const std::string archive = root / "archive";
        Bytes bytes;
        if (kind == Kind::kArj)
            bytes = StoredArj({{"x", "evil"}, {"y", "evil"}});
        else if (kind == Kind::kLzh)
            bytes = StoredLzh({{"x", "evil"}, {"y", "evil"}});
        else
            bytes = HaArchive({HaStored("x", "evil"), HaStored("y", "evil")});
        testsupport::WriteAll(archive, bytes);
        const auto members = Extract(kind, archive, root / "target");
        ASSERT_EQ(members.size(), 2u);
        for (const auto& m : members) {
            EXPECT_TRUE(m.path.empty());
            EXPECT_EQ(m.fault, ArchiveMemberFault::kExists);
        }
        EXPECT_EQ(testsupport::ReadText(root / "victim"), "keep me");
        EXPECT_FALSE(fs::exists(root / "nowhere"));
        EXPECT_TRUE(fs::is_symlink(root.Path() / "target/x"));
    }
}

// Members listed larger than the import reads, packed implausibly well, or running past the
// archive's end are not unpacked; the walk goes on.
TEST(ArchiveCaps, OversizedMembersAreNotUnpacked) {
    TempDir root;
    fs::create_directory(root.Path() / "x");
    // HA: a method-2 member that claims 2 GiB, one that claims 2000 times its packed size, one
    // whose data runs past the end.
    HaMember huge = HaPacked("huge.txt", "abc", 2);
    huge.unpackedLength = 0x80000000u;
    HaMember ratio = HaPacked("ratio.txt", "abc", 2);
    ratio.unpackedLength = uint32_t(ratio.packed.size() * 2000);
    HaMember good = HaStored("good.txt", "good");
    Bytes bytes = HaArchive({huge, ratio, good});
    Bytes cut = HaArchive({HaStored("cut.txt", std::string(100, 'c'))});
    cut.resize(cut.size() - 50);
    bytes.insert(bytes.end(), cut.begin() + 4, cut.end());
    testsupport::WriteAll(root / "caps.ha", bytes);
    const auto members = Extract(Kind::kHa, root / "caps.ha", root / "x");
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(members[0].fault, ArchiveMemberFault::kCapped);
    EXPECT_EQ(members[1].fault, ArchiveMemberFault::kCapped);
    EXPECT_EQ(members[2].fault, ArchiveMemberFault::kNone);
    EXPECT_EQ(members[3].fault, ArchiveMemberFault::kCapped);
    EXPECT_EQ(FilesBelow(root.Path() / "x"), std::vector<std::string>{"good.txt"});
}

// Random damage of each kind, fixed seeds: no crash or hang, and the files left are exactly the
// ones whose paths the reader returned, each of its listed size.
TEST(ArchiveDamage, RandomDamageLeavesNoPartialFile) {
    struct Source {
        Kind kind;
        std::string fixture;
    };
    const Source sources[] = {
        {Kind::kArj, "arj/made/m1.arj"}, {Kind::kArj, "arj/made/m4.arj"},
        {Kind::kLzh, "lzh/lhasa/lha_unix114i/h0_lh5.lzh"}, {Kind::kHa, "ha/coders.ha"},
        {Kind::kRar, "rar/libarchive/test_read_format_rar_compress_normal.rar"},
        {Kind::kRar, "rar/libarchive/test_read_format_rar5_multiple_files.rar"},
    };
    for (const auto& source : sources) {
        const Bytes original = testsupport::ReadAll(TestData(source.fixture));
        std::mt19937 random(20261213);
        for (int round = 0; round < 60; ++round) {
            Bytes damaged = original;
            const int flips = 1 + int(random() % 8);
            for (int k = 0; k < flips; ++k)
                damaged[random() % damaged.size()] = uint8_t(random());
            if (round % 5 == 4)
                damaged.resize(random() % damaged.size());
            testsupport::DamageInput input(std::string("archive-damage.") + Extension(source.kind));
            const std::string path = input.Keep(damaged);
            TempDir out;
            const auto members = Extract(source.kind, path, out.Path().string());
            std::set<std::string> returned;
            for (const auto& m : members) {
                if (m.path.empty())
                    continue;
                returned.insert(fs::path(m.path).filename().string());
                EXPECT_EQ(int64_t(fs::file_size(m.path)), m.size) << m.name << "; " << input.Note();
            }
            const auto files = FilesBelow(out.Path());
            EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), returned)
                << source.fixture << " round " << round << "; " << input.Note();
        }
    }
}

// Each reader drops a member whose data fails its CRC alone, leaving nothing of it, and goes on
// with the next; when the walk ends at the last header, LastFault speaks of that end and no
// longer of the member before it.
TEST(ArchiveDamage, ADamagedMemberDropsAloneAndTheEndSaysNoFault) {
    const std::vector<Member> members = {{"a.txt", "alpha"}, {"b.txt", "bravo"}, {"c.txt", "charlie"},
                                         {"d.txt", "delta"}};
    for (Kind kind : {Kind::kArj, Kind::kLzh, Kind::kHa}) {
        SCOPED_TRACE(Extension(kind));
        Bytes bytes;
        if (kind == Kind::kArj) {
            bytes = StoredArj(members);
        } else if (kind == Kind::kLzh) {
            bytes = StoredLzh(members);
        } else {
            std::vector<HaMember> ha;
            for (const auto& m : members)
                ha.push_back(HaStored(m.name, m.data));
            bytes = HaArchive(ha);
        }
        // The data of b.txt and d.txt changed after their CRCs were taken.
        for (const std::string data : {"bravo", "delta"}) {
            const auto at = std::search(bytes.begin(), bytes.end(), data.begin(), data.end());
            ASSERT_NE(at, bytes.end());
            at[2] = 'X';
        }
        TempDir root;
        fs::create_directory(root.Path() / "x");
        testsupport::WriteAll(root / "archive", bytes);
        QivArj arj;
        QivLZH lzh;
        Qiv_HA ha;
        const QivWideString folder = Wide(root / "x"), archive = Wide(root / "archive");
        ArchiveMemberWalk* walk = &arj;
        bool opened = false;
        if (kind == Kind::kArj) {
            opened = arj.Open(folder, archive);
        } else if (kind == Kind::kLzh) {
            opened = lzh.Open(folder, archive);
            walk = &lzh;
        } else {
            opened = ha.Open(folder, archive);
            walk = &ha;
        }
        ASSERT_TRUE(opened);
        const auto walked = WalkArchive(*walk);
        ASSERT_EQ(walked.size(), 4u);
        const ArchiveMemberFault faults[] = {ArchiveMemberFault::kNone, ArchiveMemberFault::kDamaged,
                                             ArchiveMemberFault::kNone, ArchiveMemberFault::kDamaged};
        for (size_t i = 0; i < walked.size(); ++i) {
            EXPECT_EQ(walked[i].fault, faults[i]) << walked[i].name;
            EXPECT_EQ(walked[i].path.empty(), faults[i] != ArchiveMemberFault::kNone) << walked[i].name;
        }
        EXPECT_EQ(FilesBelow(root.Path() / "x"), (std::vector<std::string>{"a.txt", "c.txt"}));
        EXPECT_EQ(testsupport::ReadText(root / "x/c.txt"), "charlie");
        EXPECT_EQ(walk->GetState(), ArchiveMemberWalk::kClosed);
        EXPECT_EQ(walk->LastFault(), ArchiveMemberFault::kNone);
    }
}
