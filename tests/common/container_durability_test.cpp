// The last flushed state of a container stays readable until the next flush completes: clusters
// stored in between (released entries, cache evictions) and a container dropped without a flush
// leave a file that opens and reads back exactly what the last flush wrote. A power cut, which
// keeps only what was synced, finds the last flush or the new one; Close leaves the file
// compact.

#include <algorithm>
#include <functional>
#include <map>
#include <new>

#include "container_test_util.h"
#include "tests/support/crash_replay.h"

namespace {

using namespace container_test;
using Model = std::map<std::u16string, Bytes>;

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// How the container file at path differs from the model; empty when it opens and holds exactly
// the model's entries.
std::string Difference(const std::string& path, const Model& model) {
    QivContainer c;
    if (const int site = SiteOf([&] { OpenAt(c, path); }))
        return "does not open (site " + std::to_string(site) + ")";
    std::vector<std::u16string> names;
    for (QivContainerFile* e : c.Entries())
        names.push_back(std::u16string(e->fileName.View()));
    std::vector<std::u16string> expected;
    for (const auto& [name, data] : model)
        expected.push_back(name);
    if (names != expected)
        return "holds other entries";
    for (const auto& [name, data] : model) {
        Bytes got;
        if (const int site = SiteOf([&] { got = Get(c, name); }))
            return Narrow(name) + " does not read (site " + std::to_string(site) + ")";
        if (got != data)
            return Narrow(name) + " holds other bytes";
    }
    return {};
}

// What a crash at this moment leaves: the file's bytes as they are, opened as a copy, must hold
// exactly the model's entries.
void ExpectFileHolds(const std::string& path, const Model& model, const std::string& copy) {
    WriteAll(copy, ReadAll(path));
    EXPECT_EQ(Difference(copy, model), "");
}

// The layout a plain flush leaves: the directory right after the last block (or at the data
// start when there is none), the trailer right after it, no free range before the directory.
void ExpectCompact(const std::string& path, const std::string& scratch) {
    const DiskImage im = ReadImage(path, scratch);
    uint64_t dataEnd = im.dataStart;
    for (const ImageEntry& e : im.entries)
        for (const ImageCluster& k : e.clusters)
            for (const ImageBlock& b : k.blocks)
                dataEnd = std::max(dataEnd, b.offset + b.size);
    EXPECT_EQ(im.directoryAt, dataEnd) << "room between the data end and the directory";
    for (const ImageBlock& r : im.freeRanges)
        EXPECT_LT(r.offset + r.size, im.directoryAt);
    EXPECT_EQ(im.file.size(), im.trailerAt + 20 + kCheck);
}

// Drops the container as a book made unavailable does: the handle goes first, so nothing more
// reaches the file.
void Abandon(QivContainer& c) {
    platform::CloseFile(c.Handle());
    c.SwitchFile(platform::kInvalidHandle, QivWideString());
    SiteOf([&] { c.Close(); });
}

void AppendTo(QivContainer& c, Model& m, std::u16string_view name, const Bytes& data) {
    QivContainerOpenedFile* f = c.OpenFile(nullptr, W(name), QivWideString());
    f->Write(data.data(), int64_t(data.size()), f->Size());
    c.ReleaseOpenedFile(f);
    Bytes& e = m[std::u16string(name)];
    e.insert(e.end(), data.begin(), data.end());
}

void OverwriteIn(QivContainer& c, Model& m, std::u16string_view name, const Bytes& data, int64_t at) {
    QivContainerOpenedFile* f = c.OpenFile(nullptr, W(name), QivWideString());
    f->Write(data.data(), int64_t(data.size()), at);
    c.ReleaseOpenedFile(f);
    std::copy(data.begin(), data.end(), m[std::u16string(name)].begin() + at);
}

void Replace(QivContainer& c, Model& m, std::u16string_view name, const Bytes& data, int level) {
    Put(c, name, data, level);
    m[std::u16string(name)] = data;
}

// Text: three level-1 clusters; Options: one raw level-0 cluster in the middle of the data area;
// Last: the entry whose block ends at the data end, right before the directory.
Model BaseModel() {
    return {{u"Text", TextBytes(250000, 1)}, {u"Options", RandomBytes(3000, 2)}, {u"Last", RandomBytes(500, 3)}};
}

void WriteBase(const std::string& path, const Model& m) {
    QivContainer c;
    CreateAt(c, path, 1);
    Put(c, u"Text", m.at(u"Text"), 1);
    Put(c, u"Options", m.at(u"Options"), 0);
    Put(c, u"Last", m.at(u"Last"), 0);
    c.Close();
}

TEST(ContainerDurability, UnflushedChangesLeaveTheLastFlushReadable) {
    struct Case {
        const char* what;
        std::function<void(QivContainer&, Model&)> change;
    };
    const Case cases[] = {
        {"50000 bytes written into a small entry",
         [](QivContainer& c, Model& m) {
             OverwriteIn(c, m, u"Options", RandomBytes(3000, 4), 0);
             AppendTo(c, m, u"Options", RandomBytes(47000, 5));
         }},
        {"the entry before the directory grows",
         [](QivContainer& c, Model& m) { AppendTo(c, m, u"Last", RandomBytes(50000, 6)); }},
        {"a byte changed inside a compressed cluster",
         [](QivContainer& c, Model& m) { OverwriteIn(c, m, u"Text", Bytes{'#'}, 150000); }},
        {"an entry replaced by shorter bytes",
         [](QivContainer& c, Model& m) { Replace(c, m, u"Options", RandomBytes(1000, 7), 0); }},
        {"an entry emptied and its space offered to a new one",
         [](QivContainer& c, Model& m) {
             Replace(c, m, u"Options", Bytes(), 0);
             Replace(c, m, u"New", RandomBytes(2500, 8), 0);
         }},
        {"a new entry of many clusters through the cache",
         [](QivContainer& c, Model& m) { Replace(c, m, u"Big", RandomBytes(700000, 9), 1); }},
        {"every cluster rewritten",
         [](QivContainer& c, Model& m) {
             for (const std::u16string name : {u"Text", u"Options", u"Last"})
                 OverwriteIn(c, m, name, RandomBytes(m[name].size(), 10), 0);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TempDir dir;
        const std::string path = dir / "book.ibk", copy = dir / "crash.ibk";
        const Model flushed = BaseModel();
        for (bool flushAtEnd : {false, true}) {
            WriteBase(path, flushed);
            Model changed = flushed;
            QivContainer c;
            OpenAt(c, path, nullptr, 200000);
            k.change(c, changed);
            ExpectTiled(c);
            ExpectFileHolds(path, flushed, copy);
            if (flushAtEnd) {
                c.Close();
                ExpectFileHolds(path, changed, copy);
                ExpectCompact(path, dir / "scratch");
            } else {
                Abandon(c);
                ExpectFileHolds(path, flushed, copy);
            }
        }
    }
}

// Random changes over many sessions; after every single change a crash must find the last
// flush intact, some sessions end without a flush, and the free space stays exact throughout.
TEST(ContainerDurability, CrashAfterAnyChangeFindsTheLastFlush) {
    TempDir dir;
    const std::string path = dir / "random.ibk", copy = dir / "crash.ibk";
    Model flushed;
    std::mt19937 rng(31);
    {
        QivContainer c;
        CreateAt(c, path, 1, nullptr, 250000);
        c.ContainerFlush();
    }
    for (int session = 0; session < 12; ++session) {
        QivContainer c;
        OpenAt(c, path, nullptr, 250000);
        Model model = flushed;
        for (int op = 0; op < 10; ++op) {
            const std::u16string name = u"e" + std::u16string(1, char16_t(u'A' + rng() % 5));
            const size_t n = rng() % 5 == 0 ? 1 + rng() % 150000 : 1 + rng() % 4000;
            const Bytes data = rng() % 2 ? TextBytes(n, rng()) : RandomBytes(n, rng());
            const int kind = int(rng() % 3);
            if (kind == 0 || !model.count(name) || model[name].empty()) {
                const int level = int(rng() % 3) * 4 + int(rng() % 2);
                Replace(c, model, name, data, level);
            } else if (kind == 1) {
                AppendTo(c, model, name, data);
            } else {
                const Bytes& m = model[name];
                const size_t at = rng() % m.size();
                const Bytes part(data.begin(), data.begin() + long(std::min(data.size(), m.size() - at)));
                OverwriteIn(c, model, name, part, int64_t(at));
            }
            ExpectTiled(c);
            ExpectFileHolds(path, flushed, copy);
            if (op % 4 == 3 && session % 3 != 2) {
                c.ContainerFlush();
                flushed = model;
                ExpectTiled(c);
                EXPECT_TRUE(c.PendingRanges().empty());
                ExpectFileHolds(path, flushed, copy);
            }
        }
        if (session % 3 == 2) {
            Abandon(c);
        } else {
            c.Close();
            flushed = model;
        }
        ExpectFileHolds(path, flushed, copy);
    }
}

// Flushes that change little keep the file's size steady: the directory that cannot be written
// over its predecessor goes after it, and the next one goes back into the room before it.
TEST(ContainerDurability, RepeatedFlushesKeepTheFileSizeSteady) {
    TempDir dir;
    const std::string path = dir / "steady.ibk";
    WriteBase(path, BaseModel());
    const int64_t base = int64_t(ReadAll(path).size());
    int64_t largest = 0;
    for (int round = 0; round < 30; ++round) {
        QivContainer c;
        OpenAt(c, path);
        Put(c, u"Counter", Bytes{uint8_t(round)}, 0);
        c.Close();
        largest = std::max<int64_t>(largest, int64_t(ReadAll(path).size()));
    }
    EXPECT_LT(largest, base + 1000);
}

}  // namespace

namespace {

constexpr char kMagicText[] = "Qiv1";

// Sets a recorder of the file layer for as long as it lives.
struct RecorderScope {
    RecorderScope(platform::FileOperationRecorder recorder, void* userData) {
        platform::SetFileOperationRecorder(recorder, userData);
    }
    ~RecorderScope() { platform::SetFileOperationRecorder(nullptr, nullptr); }
};

// Emptied entries give their space back: closing leaves the directory at the data start and
// the file ending after it, as a plain flush does, though the flush itself cannot write there.
TEST(ContainerDurability, CloseShrinksAnEmptiedFileToItsDirectory) {
    TempDir dir;
    const std::string path = dir / "book.ibk";
    WriteBase(path, BaseModel());
    QivContainer c;
    OpenAt(c, path);
    Model emptied;
    for (const auto& [name, data] : BaseModel())
        Replace(c, emptied, name, Bytes(), 0);
    c.Close();
    ExpectFileHolds(path, emptied, dir / "crash.ibk");
    const DiskImage im = ReadImage(path, dir / "scratch");
    EXPECT_EQ(im.directoryAt, uint64_t(kStart));
    EXPECT_EQ(im.file.size(), kStart + im.storedSize + 20 + kCheck);
}

// Appending to an opened file moves the copy of the flushed directory past the file's end; the
// room left below it takes the blocks that follow, so that few copies are written.
TEST(ContainerDurability, AppendsMoveTheDirectoryCopyRarely) {
    TempDir dir;
    const std::string path = dir / "book.ibk";
    WriteBase(path, BaseModel());
    Model model = BaseModel();
    QivContainer c;
    OpenAt(c, path, nullptr, 200000);
    int copies = 0;
    {
        testsupport::FileOperationLog log;
        for (int step = 0; step < 20; ++step)
            AppendTo(c, model, u"Text", RandomBytes(30000, 40 + uint32_t(step)));
        log.Stop();
        // A copy is a directory block followed by its trailer, in one write.
        for (const platform::FileOperation& op : log.Operations())
            if (op.kind == platform::FileOperation::Kind::kWrite && op.bytes.size() >= 20 + kCheck &&
                std::equal(kMagicText, kMagicText + 4, op.bytes.end() - 20 - kCheck))
                ++copies;
    }
    EXPECT_GE(copies, 1);
    EXPECT_LE(copies, 3) << "a copy for every few blocks, not before each";
    ExpectFileHolds(path, BaseModel(), dir / "crash.ibk");
    c.Close();
    ExpectFileHolds(path, model, dir / "crash.ibk");
    ExpectCompact(path, dir / "scratch");
}

// Memory running out while the directory is written is no failure of the container's own: the
// destructor reports and counts it as any other, and the file keeps its last flush.
TEST(ContainerDurability, DestructorSurvivesAnyFailureOfItsClose) {
    TempDir dir;
    const std::string path = dir / "book.ibk";
    WriteBase(path, BaseModel());
    const int dropped = QivContainer::DroppedCloseFailures();
    auto c = std::make_unique<QivContainer>();
    OpenAt(*c, path);
    Put(*c, u"New", RandomBytes(1000, 1), 0);
    {
        RecorderScope failing([](void*, const platform::FileOperation&) { throw std::bad_alloc(); }, nullptr);
        c.reset();
    }
    EXPECT_EQ(QivContainer::DroppedCloseFailures(), dropped + 1);
    ExpectFileHolds(path, BaseModel(), dir / "crash.ibk");
}

// One session over the base file that ends in Close, its file changes recorded.
struct Session {
    const char* what;
    std::function<void(QivContainer&, Model&)> change;
    bool powerCut = true;  // also every power cut: the many writes of a large session cost too much
    std::function<void(QivContainer&, Model&)> base;  // what the base file gets before the session
};

// Entries whose names do not compress: a directory of several pages.
void AddManyEntries(QivContainer& c, Model& m) {
    for (uint32_t i = 0; i < 300; ++i) {
        std::u16string name;
        for (uint8_t b : RandomBytes(12, 1000 + i))
            name += char16_t(u'a' + b % 26);
        Replace(c, m, name, RandomBytes(40, 100 + i), 0);
    }
}

const Session kSessions[] = {
    {"clusters rewritten and grown, an entry replaced, a new one through the cache",
     [](QivContainer& c, Model& m) {
         OverwriteIn(c, m, u"Text", Bytes{'#'}, 150000);
         AppendTo(c, m, u"Last", RandomBytes(20000, 6));
         Replace(c, m, u"Options", RandomBytes(1000, 7), 0);
         Replace(c, m, u"Big", RandomBytes(250000, 9), 1);
     },
     true, nullptr},
    {"appends that move the directory copy up",
     [](QivContainer& c, Model& m) {
         for (int step = 0; step < 4; ++step)
             AppendTo(c, m, u"Text", RandomBytes(90000, 20 + uint32_t(step)));
     },
     true, nullptr},
    {"every entry emptied",
     [](QivContainer& c, Model& m) {
         for (const std::u16string name : {u"Text", u"Options", u"Last"})
             Replace(c, m, name, Bytes(), 0);
     },
     true, nullptr},
    {"a directory of several pages, new and copied past the end",
     [](QivContainer& c, Model& m) {
         // The data area grows past the directory: a copy of it goes above, then a new one.
         AppendTo(c, m, u"Last", RandomBytes(100000, 30));
         AddManyEntries(c, m);
     },
     false, AddManyEntries},
};

struct RecordedSession {
    Model flushed, changed;
    testsupport::CrashReplay replay;
};

RecordedSession Record(const Session& session, const TempDir& dir) {
    const std::string path = dir / "book.ibk";
    Model flushed = BaseModel();
    WriteBase(path, flushed);
    if (session.base) {
        QivContainer c;
        OpenAt(c, path, nullptr, 200000);
        session.base(c, flushed);
        c.Close();
    }
    const testsupport::FolderImage before = testsupport::TakeFolderImage(dir.Path().string());
    Model changed = flushed;
    testsupport::FileOperationLog log;
    QivContainer c;
    OpenAt(c, path, nullptr, 200000);
    session.change(c, changed);
    c.Close();
    log.Stop();
    return {flushed, changed, testsupport::CrashReplay(before, log.Operations())};
}

// The file opens whole, at the last flush or at the closed state.
void ExpectOldOrNew(const std::string& file, const RecordedSession& s, const std::string& state) {
    const std::string toOld = Difference(file, s.flushed);
    if (!toOld.empty()) {
        const std::string toNew = Difference(file, s.changed);
        EXPECT_EQ(toNew, "") << "and from the last flush: " << toOld << "\n" << state;
    }
}

// A power cut keeps what was synced and any part of the rest, in any order. Every state that one
// can leave during a session that ends in Close opens whole, at the last flush or at the closed
// state; once Close has returned, what was synced alone is the closed state.
TEST(ContainerDurability, APowerCutFindsTheOldOrTheNewState) {
    int states = 0;
    for (const Session& session : kSessions) {
        if (!session.powerCut)
            continue;
        SCOPED_TRACE(session.what);
        TempDir dir, scratch;
        const RecordedSession s = Record(session, dir);
        const std::string file = scratch / "book.ibk";
        states += s.replay.CheckEveryCrash(scratch.Path().string(), [&](const std::string&, const std::string& state) {
            ExpectOldOrNew(file, s, state);
        });
        testsupport::CrashReplay::WriteImage(s.replay.Synced(s.replay.Size()), scratch.Path().string());
        EXPECT_EQ(Difference(file, s.changed), "") << "a closed container is on the disk";
    }
    std::printf("power-cut states checked: %d\n", states);
}

// A process killed at any moment of the session, a write it was making cut between two pages,
// leaves a file that opens whole at the last flush or at the closed state.
TEST(ContainerDurability, AKilledSaveFindsTheOldOrTheNewState) {
    int states = 0;
    for (const Session& session : kSessions) {
        SCOPED_TRACE(session.what);
        TempDir dir, scratch;
        const RecordedSession s = Record(session, dir);
        const std::string file = scratch / "book.ibk";
        states += s.replay.CheckEveryKill(scratch.Path().string(), [&](const std::string&, const std::string& state) {
            ExpectOldOrNew(file, s, state);
        });
    }
    std::printf("killed states checked: %d\n", states);
}

}  // namespace
