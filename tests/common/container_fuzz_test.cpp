// Random damage to valid container files, many rounds: every round either reads the file or
// raises QivContainerError with a reason; a file that opened takes a change and reads it back
// after the flush; nothing crashes, reads out of bounds or allocates without bound (the
// sanitizers watch). Some rounds edit the directory and seal it again, so that damage gets
// past the check bytes and reaches the directory's own checks. Each round's file is kept (see
// tests/support/damage_input.h) until the test passes.

#include "container_test_util.h"
#include "tests/support/damage_input.h"

namespace {

using namespace container_test;

struct Sample {
    TempDir dir;
    std::string path = dir / "fuzz.ibk";
    DiskImage im;

    explicit Sample(int defaultLevel) {
        {
            QivContainer c;
            CreateAt(c, path, defaultLevel);
            Put(c, u"Text", TextBytes(130000, 1), 1);
            Put(c, u"Gone", RandomBytes(700, 2), 0);
            Put(c, u"Raw", RandomBytes(3000, 3), 0);
            QivContainerOpenedFile* f = c.CreateFile(9, W(u"Index"), W(u"group/one"), nullptr);
            f->Write(TextBytes(20000, 4).data(), 20000, 0);
            c.ReleaseOpenedFile(f);
            Put(c, u"Gone", Bytes(), 0);
        }
        im = ReadImage(path, dir / "scratch");
    }
};

// The round's damaged file at path; a copy is kept, since the round changes the file.
void WriteRound(testsupport::DamageInput& damage, const Bytes& file, const std::string& path) {
    damage.Keep(file);
    WriteAll(path, file);
}

// What a round came to: the file refused with a reason in words, or opened, changed and flushed,
// and the change read back from the flushed file.
struct Outcome {
    bool flushed = false;
    std::string refusal;  // the error's text when the file was refused
};

// Open, read every entry, then change something and flush, so that whatever a damaged file
// let through also meets the free-space and placement code; a flushed file opens again with the
// change in it.
Outcome Exercise(const std::string& path) {
    Outcome outcome;
    try {
        QivContainer c;
        OpenAt(c, path);
        for (QivContainerFile* e : c.Entries()) {
            QivContainerOpenedFile* f = c.OpenFile(nullptr, e->fileName, e->groupName);
            Bytes data(size_t(std::min<int64_t>(f->Size(), 1 << 20)));
            if (!data.empty())
                f->Read(data.data(), int64_t(data.size()), 0);
            c.ReleaseOpenedFile(f);
        }
        Put(c, u"New", TextBytes(5000, 9), 1);
        Put(c, u"Raw", RandomBytes(40, 9), 0);
        c.Close();
    } catch (const QivContainerError& error) {
        outcome.refusal = error.what();
        EXPECT_FALSE(outcome.refusal.empty()) << "a refusal says why";
        return outcome;
    }
    outcome.flushed = true;
    QivContainer again;
    OpenAt(again, path);
    EXPECT_EQ(Get(again, u"New"), TextBytes(5000, 9));
    EXPECT_EQ(Get(again, u"Raw"), RandomBytes(40, 9));
    return outcome;
}

uint64_t Extreme(std::mt19937& rng) {
    static const uint64_t values[] = {0, 1, 7, 8, 9, 16, 0x7F, 0x80, 0xFF, 0xFFFF, 0x10000, 100000, 0x7FFFFFFF,
                                      0xFFFFFFFF, 1ull << 32, 1ull << 62, ~0ull};
    return rng() % 3 ? values[rng() % 17] : uint64_t(rng());
}

TEST(ContainerFuzz, RandomBytesChangedCutOrAdded) {
    Sample s(1);
    std::mt19937 rng(20240601);
    const std::string path = s.dir / "round.ibk";
    testsupport::DamageInput damage("container-bytes.ibk");
    int flushed = 0;
    int refused = 0;
    for (int round = 0; round < 600; ++round) {
        Bytes f = s.im.file;
        switch (rng() % 4) {
        case 0:
        case 1:
            for (int n = 1 + int(rng() % 4); n > 0; --n)
                f[rng() % f.size()] ^= uint8_t(1 + rng() % 255);
            break;
        case 2:
            f.resize(rng() % f.size());
            break;
        default:
            for (int n = 1 + int(rng() % 64); n > 0; --n)
                f.push_back(uint8_t(rng()));
        }
        WriteRound(damage, f, path);
        const Outcome outcome = Exercise(path);
        flushed += outcome.flushed;
        refused += !outcome.flushed;
    }
    EXPECT_GT(flushed, 0) << "some damage leaves a file that opens and takes a change";
    EXPECT_GT(refused, 0) << "some damage is refused";
}

TEST(ContainerFuzz, SealedDirectoryEdits) {
    Sample s(0);  // a raw directory, edited in place
    std::mt19937 rng(77);
    const std::string path = s.dir / "round.ibk";
    testsupport::DamageInput damage("container-directory.ibk");
    int opened = 0;
    for (int round = 0; round < 600; ++round) {
        Bytes d = s.im.directory;
        for (int n = 1 + int(rng() % 3); n > 0; --n) {
            switch (rng() % 4) {
            case 0:
                d[rng() % d.size()] ^= uint8_t(1 + rng() % 255);
                break;
            case 1: {  // a field of 1, 2, 4 or 8 bytes set to a telling value
                const int width = 1 << (rng() % 4);
                const size_t at = rng() % d.size();
                const uint64_t v = Extreme(rng);
                PutLE(&d[at], v, int(std::min<size_t>(size_t(width), d.size() - at)));
                break;
            }
            case 2:
                d.resize(rng() % (d.size() + 1));
                break;
            default:
                for (int k = 1 + int(rng() % 40); k > 0; --k)
                    d.push_back(uint8_t(rng()));
            }
            if (d.empty())
                break;
        }
        WriteRound(damage, WithDirectory(s.im, d), path);
        const int site = SiteOf([&] {
            QivContainer c;
            OpenAt(c, path);
        });
        opened += site == 0;
        Exercise(path);
    }
    EXPECT_GT(opened, 0) << "some edits keep the directory valid";
}

TEST(ContainerFuzz, SealedClusterEdits) {
    // A cluster's bytes changed under fresh check bytes: raw clusters read changed data,
    // compressed ones fail to unpack or unpack to other bytes of the same length.
    Sample s(0);
    std::mt19937 rng(5);
    const std::string path = s.dir / "round.ibk";
    testsupport::DamageInput damage("container-cluster.ibk");
    std::vector<const ImageCluster*> single;
    for (const ImageEntry& e : s.im.entries)
        for (const ImageCluster& c : e.clusters)
            if (c.blocks.size() == 1)
                single.push_back(&c);
    ASSERT_FALSE(single.empty());
    for (int round = 0; round < 150; ++round) {
        const ImageCluster& c = *single[rng() % single.size()];
        DiskImage im = s.im;
        Bytes stored = StoredForm(im, c);
        Bytes payload(stored.begin(), stored.end() - kCheck);
        for (int n = 1 + int(rng() % 6); n > 0; --n)
            payload[rng() % payload.size()] ^= uint8_t(1 + rng() % 255);
        const Bytes check = CheckBytes(payload.data(), payload.size());
        payload.insert(payload.end(), check.begin(), check.end());
        std::copy(payload.begin(), payload.end(), im.file.begin() + long(c.blocks[0].offset));
        WriteRound(damage, im.file, path);
        Exercise(path);
    }
}

}  // namespace
