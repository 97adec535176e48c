// The archive branch of the import run over a dispatch that records what it would import (nested
// archives are queued by the real dispatch): origins, private folders, the member dialog, the
// member filter, nesting and size caps, errors in the log, random damage, and a clean temporary
// folder after every run.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archive_walk.h"
#include "archive_writers.h"
#include "import/archives/archive_dialogs.h"
#include "common/containers/zip_reader.h"
#include "import/archives/archive_import.h"
#include "import/format_dispatch.h"
#include "import/format_importers.h"
#include "import_window_fixture.h"
#include "imported_books.h"
#include "tests/support/damage_input.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using platform::ModalResult;

// Mode bits of a path's own entry.
unsigned ModeOf(const fs::path& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0;
}

// Records each file it is handed (its bytes, its origin, whether it came from a private folder of
// its own); archives go to the real dispatch, which queues them behind the job in hand.
class RecordingDispatch : public ImportDispatch {
public:
    explicit RecordingDispatch(ImportHost& host) : real(host) {}

    struct Seen {
        std::string name;
        std::string origin;
        std::string bytes;
        bool ownFolder = false;
        std::string label;  // the window's file label while the file is handed on
    };

    bool ImportDispatchByExtension(TAA_Import& window, const QivWideString& path, const QivWideString& origin) override {
        const fs::path file(Utf8(path));
        Seen seen{file.filename().string(), Utf8(origin), testsupport::ReadText(file.string()), false,
                  window.TntLabelFileName->text().toStdString()};
        // The member's folder holds it alone; that folder and the operation's are the owner's.
        const auto count = std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator());
        seen.ownFolder = count == 1 && ModeOf(file.parent_path()) == 0700 &&
                         ModeOf(file.parent_path().parent_path()) == 0700;
        records.push_back(seen);
        if (onFile)
            onFile(window, file);
        if (ImportKindOfPath(path) == ImportKind::Archive)
            return real.ImportDispatchByExtension(window, path, origin);
        return true;
    }
    void ImportTextJob(TAA_Import&, QivImportFileQueueItem&) override {}

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Seen& s : records)
            names.push_back(s.name);
        return names;
    }

    FormatImporters real;
    std::vector<Seen> records;
    std::function<void(TAA_Import&, const fs::path&)> onFile;
};

const std::string kZips = TestData("zip/");

struct ArchiveRun : importwindowtest::WindowFixture {
    ArchiveRun() : recording(host) {
        host.temporary = Wide(temporary.Path().string() + "/");
        window.dispatch = &recording;
        window.files = &files;
        window.password = &password;
        // The password dialog takes the next prepared answer ("" cancels), or Cancel when none
        // is left, unless a test answers it itself.
        passwordTimer.setInterval(5);
        QObject::connect(&passwordTimer, &QTimer::timeout, &password, [this] {
            if (!autoPassword || !password.isVisible() || password.GetModalResult() != ModalResult::None)
                return;
            asked.push_back(password.LabelFileName->text().toStdString() + " in " +
                            password.LabelArchive->text().toStdString());
            const std::string answer = answers.empty() ? "" : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            password.Edit1->setText(QString::fromStdString(answer));
            (answer.empty() ? password.BitBtn2 : password.BitBtn1)->click();
        });
        passwordTimer.start();
    }
    void Queue(const std::string& path, const std::string& filter = "") {
        QivImportFileQueueItem* job = window.queue.Append();
        job->path = Wide(path);
        job->memberFilter = Wide(filter);
        job->kind = kImportJobFile;
    }
    std::string Log() const { return Utf8(QivWideString::FromWideString(window.LogText())); }
    std::vector<std::string> LeftInTemporary() const { return FilesBelow(temporary.Path()); }
    bool TemporaryIsEmpty() const { return fs::is_empty(temporary.Path()); }
    // Answers the member dialog each time it shows; counts the showings.
    void AnswerDialog(std::function<void(TAA_Files&)> answer) {
        dialogTimer.setInterval(5);
        QObject::connect(&dialogTimer, &QTimer::timeout, &files, [this, answer] {
            if (files.isVisible() && files.GetModalResult() == ModalResult::None) {
                ++dialogShown;
                answer(files);
            }
        });
        dialogTimer.start();
    }

    testsupport::TempDir temporary;
    RecordingDispatch recording;
    TAA_Files files;
    TAA_Password password;
    QTimer dialogTimer;
    int dialogShown = 0;
    QTimer passwordTimer;
    bool autoPassword = true;
    std::vector<std::string> answers;
    std::vector<std::string> asked;  // "member in archive", each time the password dialog showed
};

// Imports the archive at path without asking for its members, and checks the names of the books
// imported, the log and that nothing is left in the temporary folder. Each expected line is a key
// text followed by " - " and the tail of the origin after the archive's path.
void ExpectArchiveImport(const std::string& path, const std::vector<std::string>& imported,
                         const std::vector<std::string>& lines) {
    ArchiveRun f;
    f.files.AskMembers = false;
    f.Queue(path);
    f.Run();
    EXPECT_EQ(f.recording.Names(), imported);
    std::string expected;
    for (const std::string& line : lines) {
        const size_t cut = line.find(" - ") + 3;
        expected += (expected.empty() ? "" : "\n") + line.substr(0, cut) + path + line.substr(cut);
    }
    EXPECT_EQ(f.Log(), expected);
    EXPECT_TRUE(f.TemporaryIsEmpty());
}

TEST(ArchiveImport, ArchiveKindsByTheirExtensionOnly) {
    struct Case {
        const char16_t* path;
        bool archive;
        ArchiveKind kind;
    };
    const Case cases[] = {
        {u"/in/book.zip", true, ArchiveKind::Zip},  {u"/in/B.Rar", true, ArchiveKind::Rar},
        {u"/in/a.arj", true, ArchiveKind::Arj},     {u"/in/a.LZH", true, ArchiveKind::Lzh},
        {u"/in/a.ha", true, ArchiveKind::Ha},       {u"/in/a.har", false, ArchiveKind::Zip},
        {u"/in/a.lha", false, ArchiveKind::Zip},    {u"/in/zip", false, ArchiveKind::Zip},
        {u"/in.zip/a.txt", false, ArchiveKind::Zip},
    };
    for (const Case& c : cases) {
        ArchiveKind kind = ArchiveKind::Zip;
        EXPECT_EQ(ArchiveKindOfPath(QivWideString(c.path), kind), c.archive) << Utf8(QivWideString(c.path));
        if (c.archive) {
            EXPECT_EQ(kind, c.kind);
        }
    }
    EXPECT_EQ(ArchiveLevelOfOrigin(QivWideString(u"/in/a.zip")), 1);
    EXPECT_EQ(ArchiveLevelOfOrigin(QivWideString(u"/in/a.zip | b.zip | c.zip")), 3);
}

TEST(ArchiveImport, OneMemberIsImportedFromAFolderOfItsOwnWithoutDialog) {
    ArchiveRun f;
    f.Queue(kZips + "book.zip");
    f.AnswerDialog([](TAA_Files& d) { d.BitBtn2->click(); });
    EXPECT_EQ(f.Run(), ModalResult::Ok) << f.Log();
    ASSERT_EQ(f.recording.records.size(), 1u);
    const RecordingDispatch::Seen& seen = f.recording.records[0];
    EXPECT_EQ(seen.name, "text.txt");
    EXPECT_EQ(seen.origin, kZips + "book.zip | text.txt");
    EXPECT_EQ(seen.bytes, "One short text of a book.\n");
    EXPECT_TRUE(seen.ownFolder);
    EXPECT_EQ(f.dialogShown, 0);
    EXPECT_EQ(f.Log(), "");
    EXPECT_TRUE(f.TemporaryIsEmpty());
}

TEST(ArchiveImport, MembersInFoldersLandByTheirNameAndFolderEntriesAreNoErrors) {
    ArchiveRun f;
    f.files.AskMembers = false;
    f.Queue(kZips + "paths.zip");
    EXPECT_EQ(f.Run(), ModalResult::Ok) << f.Log();
    EXPECT_EQ(f.recording.Names(), std::vector<std::string>{"x.fb2"});
    EXPECT_EQ(f.recording.records[0].origin, kZips + "paths.zip | x.fb2");
    EXPECT_EQ(f.Log(), "");
    EXPECT_TRUE(f.TemporaryIsEmpty());
}

TEST(ArchiveImport, TheMemberFilterIgnoresCaseAndComparesTheWholeName) {
    struct Case {
        std::string archive;
        std::string filter;
        std::vector<std::string> imported;
        std::string log;
    };
    const Case cases[] = {
        {"cases.zip", "x.txt", {"x.txt", "X.TXT"}, ""},
        {"cases.zip", "OTHER.txt", {"other.txt"}, ""},
        {"one-in-folder.zip", "x.txt", {}, "ERROR: Nothing imported from the archive - " + kZips + "one-in-folder.zip"},
        {"one-in-folder.zip", "DIR/X.TXT", {"x.txt"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive + " " + c.filter);
        ArchiveRun f;
        f.AnswerDialog([](TAA_Files& d) { d.BitBtn2->click(); });
        f.Queue(kZips + c.archive, c.filter);
        f.Run();
        EXPECT_EQ(f.recording.Names(), c.imported);
        EXPECT_EQ(f.Log(), c.log);
        EXPECT_EQ(f.dialogShown, 0) << "a filtered request never asks";
        EXPECT_TRUE(f.TemporaryIsEmpty());
    }
}

TEST(ArchiveImport, TheMemberDialogChoosesAndTheQueueGoesOn) {
    struct Case {
        const char* what;
        std::function<void(TAA_Files&)> answer;
        std::vector<std::string> imported;
    };
    const Case cases[] = {
        {"Abort", [](TAA_Files& d) { d.BitBtn3->click(); }, {"after.txt"}},
        {"Do Not Import", [](TAA_Files& d) { d.BitBtn2->click(); }, {"after.txt"}},
        {"Escape", [](TAA_Files& d) { d.SetModalResult(ModalResult::Cancel); }, {"after.txt"}},
        {"b unmarked",
         [](TAA_Files& d) {
             d.TntListView1->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
             d.BitBtn1->click();
         },
         {"a.txt", "c.txt", "after.txt"}},
        {"none marked",
         [](TAA_Files& d) {
             d.Label1Click();
             d.BitBtn1->click();
         },
         {"after.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveRun f;
        f.AnswerDialog(c.answer);
        f.Queue(kZips + "three.zip");
        f.Queue(f.temporary.Path().string() + "/after.txt");
        testsupport::WriteAll(f.temporary.Path().string() + "/after.txt", std::string("after"));
        EXPECT_EQ(f.Run(), ModalResult::Ok) << f.Log();
        EXPECT_EQ(f.recording.Names(), c.imported);
        EXPECT_EQ(f.dialogShown, 1);
        EXPECT_EQ(f.Log(), "") << "the user's choice is no error";
        EXPECT_EQ(f.LeftInTemporary(), std::vector<std::string>{"after.txt"});
    }
}

TEST(ArchiveImport, ImportAllStopsAskingForTheRestOfTheProgram) {
    ArchiveRun f;
    f.AnswerDialog([](TAA_Files& d) { d.BitBtn4->click(); });
    f.Queue(kZips + "three.zip");
    f.Queue(kZips + "cases.zip");
    f.Run();
    f.Queue(kZips + "three.zip");
    f.Run();
    EXPECT_EQ(f.recording.Names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "x.txt", "X.TXT", "other.txt",
                                                             "a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(f.dialogShown, 1);
    EXPECT_FALSE(f.files.AskMembers);
}

// What a box showed as: a dialog window of the import window (which a window manager keeps above
// it) or not, and whether it was the active window once its activation arrived (within a second).
std::string ShownAs(const platform::Form& box, const TAA_Import& window) {
    for (int i = 0; i < 100 && QApplication::activeWindow() != &box; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    const QWindow* owner = box.windowHandle() ? box.windowHandle()->transientParent() : nullptr;
    return std::string(box.windowType() == Qt::Dialog ? "a dialog" : "a window") +
           (owner && owner == window.windowHandle() ? " of the import window" : " of another window or none") +
           (QApplication::activeWindow() == &box ? ", active" : ", inactive");
}

// The member and password boxes, at each showing in a session, after another window (the main
// window a handed-over import raises) came to the front and the import window raised itself.
TEST(ArchiveImport, TheBoxesShowAsActiveDialogsOfTheImportWindowEachTime) {
    for (const bool members : {true, false}) {
        SCOPED_TRACE(members ? "member box" : "password box");
        ArchiveRun f;
        f.autoPassword = false;
        platform::Form& box = members ? static_cast<platform::Form&>(f.files) : f.password;
        QPushButton* cancel = members ? f.files.BitBtn2 : f.password.BitBtn2;
        std::vector<std::string> shown;
        QTimer answer;
        answer.setInterval(5);
        QObject::connect(&answer, &QTimer::timeout, &box, [&] {
            if (box.isVisible() && box.GetModalResult() == ModalResult::None) {
                shown.push_back(ShownAs(box, f.window));
                cancel->click();
            }
        });
        answer.start();
        QWidget other;
        other.show();
        for (int run = 0; run < 2; ++run) {
            other.raise();
            other.activateWindow();
            QCoreApplication::processEvents();
            f.Queue(members ? kZips + "three.zip" : TestData("rar/rarfile/rar5-hpsw.rar"));
            f.Run();
        }
        EXPECT_EQ(shown, std::vector<std::string>(2, "a dialog of the import window, active"));
    }
}

TEST(ArchiveImport, TwoNestedArchivesOfOneNameAreBothImported) {
    ArchiveRun f;
    f.files.AskMembers = false;
    f.Queue(kZips + "nested.zip");
    EXPECT_EQ(f.Run(), ModalResult::Ok) << f.Log();
    const std::string outer = kZips + "nested.zip";
    // Each nested archive is queued right behind the job in hand: the later one comes first.
    ASSERT_EQ(f.recording.Names(), (std::vector<std::string>{"inner.zip", "inner.zip", "b.txt", "a.txt"}));
    EXPECT_EQ(f.recording.records[2].origin, outer + " | inner.zip | b.txt");
    EXPECT_EQ(f.recording.records[2].bytes, "from b\n");
    EXPECT_EQ(f.recording.records[3].origin, outer + " | inner.zip | a.txt");
    EXPECT_EQ(f.recording.records[3].bytes, "from a\n");
    for (const auto& seen : f.recording.records)
        EXPECT_TRUE(seen.ownFolder) << seen.origin;
    EXPECT_TRUE(f.TemporaryIsEmpty()) << testing::PrintToString(f.LeftInTemporary());
}

// The job of a nested archive is shown as the user knows it: the archive chosen and the member
// it came as, never the temporary file it was unpacked to.
TEST(ArchiveImport, ANestedArchivesJobIsShownByItsOrigin) {
    ArchiveRun f;
    f.files.AskMembers = false;
    f.Queue(kZips + "nested.zip");
    f.Run();
    ASSERT_EQ(f.recording.Names(), (std::vector<std::string>{"inner.zip", "inner.zip", "b.txt", "a.txt"}));
    for (const auto& seen : f.recording.records) {
        const bool nested = seen.name.ends_with(".txt");
        EXPECT_TRUE(seen.label.ends_with(nested ? "nested.zip | inner.zip" : "nested.zip")) << seen.label;
        EXPECT_EQ(seen.label.find(f.temporary.Path().string()), std::string::npos) << seen.label;
    }
}

TEST(ArchiveImport, NestingEndsAtEightLevels) {
    ArchiveRun f;
    f.Queue(kZips + "level1.zip");
    f.Run();
    std::vector<std::string> expected;
    std::string origin = kZips + "level1.zip";
    for (int level = 2; level <= 9; ++level) {
        expected.push_back("level" + std::to_string(level) + ".zip");
        origin += " | level" + std::to_string(level) + ".zip";
    }
    EXPECT_EQ(f.recording.Names(), expected);
    EXPECT_EQ(f.Log(), "ERROR: Archive nested too deeply - " + origin);
    EXPECT_TRUE(f.TemporaryIsEmpty());
}

// A ZIP whose member is the archive itself: each level unpacks the same archive again, so only
// the count of levels in the origin ends it. The member is given the archive's bytes as it is
// handed on (a ZIP that really holds itself costs a search for a CRC fixed point).
TEST(ArchiveImport, AnArchiveHoldingItselfEnds) {
    ArchiveRun f;
    const std::string self = kZips + "self.zip";
    f.recording.onFile = [&](TAA_Import&, const fs::path& file) {
        testsupport::WriteAll(file.string(), testsupport::ReadAll(self));
    };
    f.Queue(self);
    f.Run();
    EXPECT_EQ(f.recording.Names(), std::vector<std::string>(8, "self.zip"));
    EXPECT_NE(f.Log().find("ERROR: Archive nested too deeply - " + self + " | self.zip"), std::string::npos);
    EXPECT_TRUE(f.TemporaryIsEmpty());
}

// The 4 GiB cap counts every level below one top-level archive: lowered here so that the second
// nested text (the first queued, b.txt, is the first unpacked) no longer fits.
TEST(ArchiveImport, WhatOneArchiveUnpacksInAllIsCapped) {
    ArchiveRun f;
    f.files.AskMembers = false;
    EXPECT_EQ(f.window.archives().unpackedCap, int64_t(4) << 30);
    const std::string outer = kZips + "nested.zip";
    QivZIP zip;
    ASSERT_TRUE(zip.Open(Wide(outer), Wide("/nowhere/")));
    int64_t inner = 0;
    for (int64_t size = 0; !zip.NextEntry(size).IsEmpty(); zip.SkipEntry())
        inner += size;
    f.window.archives().unpackedCap = inner + int64_t(std::string("from b\n").size());
    f.Queue(outer);
    f.Queue(kZips + "book.zip");  // a new top-level archive starts from nothing again
    f.Run();
    EXPECT_EQ(f.recording.Names(), (std::vector<std::string>{"inner.zip", "inner.zip", "b.txt", "text.txt"}));
    EXPECT_EQ(f.Log(), "ERROR: Archive unpacks to more than 4 GB - " + outer + " | inner.zip | a.txt");
    EXPECT_TRUE(f.TemporaryIsEmpty());
}

TEST(ArchiveImport, ACancelledRunLeavesNothingInTheTemporaryFolder) {
    ArchiveRun f;
    f.files.AskMembers = false;
    f.recording.onFile = [&](TAA_Import&, const fs::path&) { f.host.pressed = true; };
    f.Queue(kZips + "nested.zip");
    EXPECT_EQ(f.Run(), ModalResult::Cancel);
    EXPECT_EQ(f.recording.Names(), std::vector<std::string>{"inner.zip"});
    EXPECT_TRUE(f.TemporaryIsEmpty()) << testing::PrintToString(f.LeftInTemporary());
}

// Archives that yield nothing, and members that yield no file, each get a line; the rest import.
TEST(ArchiveImport, WhatYieldsNoFileIsLogged) {
    struct Case {
        std::string archive;
        std::vector<std::string> imported;
        std::vector<std::string> lines;  // each "key text" + the origin's tail after the archive
    };
    const Case cases[] = {
        {"zip/folders-only.zip", {}, {"ERROR: Nothing imported from the archive - "}},
        {"arj/made/garbled.arj", {"one.txt"}, {"ERROR: Archive member protected by a password -  | long.txt"}},
        {"lzh/libarchive/test_read_format_lha_header1.lzh",
         {},
         {"ERROR: LZH header level not supported -  | file1", "ERROR: LZH header level not supported -  | file2"}},
        {"rar/libarchive/test_read_format_rar4_encrypted.rar",
         {"a.txt", "c.txt"},
         {"ERROR: Archive member encrypted -  | b.txt", "ERROR: Archive member encrypted -  | d.txt"}},
        {"lzh/lhasa/lharc113/lh1.lzh", {}, {"ERROR: Archive member packed by an unsupported method -  | GPL-2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        ExpectArchiveImport(TestData(c.archive), c.imported, c.lines);
    }
}

// A ZIP archive cut short (its central directory gone, its members walked from the front): the
// members before the cut are imported, the one the cut went through is named when its name could
// be read, and the archive is said to have maybe lost members after the damage.
TEST(ArchiveImport, ACutShortZipNamesTheMemberItLostAndThoseThatMayFollow) {
    // three.zip: a.txt's header at 0 (its data at 35), b.txt's at 43 (data at 78), c.txt's at 87.
    const std::string three = testsupport::ReadText(TestData("zip/three.zip"));
    // Five books of 20 bytes, each member 59 bytes: book3.txt's header at 118, its data at 157.
    std::vector<std::pair<std::string, std::string>> books;
    for (char n = '1'; n <= '5'; ++n)
        books.push_back({std::string("book") + n + ".txt", std::string("The text of book ") + n + ".\n"});
    const testsupport::Bytes five = testsupport::StoredZip(books);
    const std::string fiveBooks(five.begin(), five.end());
    const std::string lostAfter = "ERROR: Archive cut short or damaged, members after the damaged place may be lost - ";
    struct Case {
        const std::string& whole;
        size_t length;
        std::vector<std::string> imported;
        std::vector<std::string> lines;  // each "key text" + the origin's tail after the archive
    };
    const Case cases[] = {
        {three,
         82,
         {"a.txt"},
         {"ERROR: Archive member lost, the archive is cut short or damaged -  | b.txt", lostAfter}},
        {three, 53, {"a.txt"}, {lostAfter}},
        {three,
         38,
         {},
         {"ERROR: Archive member lost, the archive is cut short or damaged -  | a.txt", lostAfter,
          "ERROR: Nothing imported from the archive - "}},
        {fiveBooks,
         160,
         {"book1.txt", "book2.txt"},
         {"ERROR: Archive member lost, the archive is cut short or damaged -  | book3.txt", lostAfter}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        testsupport::TempDir made;
        const std::string path = made / "cut.zip";
        testsupport::WriteAll(path, c.whole.substr(0, c.length));
        ExpectArchiveImport(path, c.imported, c.lines);
    }
}

// Twenty central entries that all name one member's local header, then a member of its own: the
// first name and the member after them are imported, the first ten other names are a damaged
// member's line each and the nine after them one line that counts them; the one text is not
// unpacked twenty times.
TEST(ArchiveImport, AZipNamingOneMemberManyTimesIsDamagedAfterItsFirstName) {
    std::vector<std::string> lines;
    for (int n = 2; n <= 11; ++n)
        lines.push_back("ERROR: Archive member damaged -  | book-" + std::string(n < 10 ? "0" : "") + std::to_string(n) +
                        ".txt");
    lines.push_back("ERROR: Further archive members damaged: 9 - ");
    ExpectArchiveImport(TestData("zip/shared.zip"), {"book-01.txt", "book-21.txt"}, lines);
}

// a.txt, three thousand members without a name and c.txt, as ZIP, ARJ and
// HA; and the log lines of the nameless ones: the first ten by place, then the count of the rest.
struct ManyNameless {
    static constexpr int kNameless = 3000;
    ManyNameless() {
        std::vector<archivewriters::Member> members = {{"a.txt", "alpha"}};
        std::vector<std::pair<std::string, std::string>> zipped = {{"a.txt", "alpha"}};
        std::vector<archivewriters::HaMember> haMembers = {archivewriters::HaStored("a.txt", "alpha")};
        for (int n = 0; n < kNameless; ++n) {
            members.push_back({"", ""});
            zipped.push_back({"", ""});
            haMembers.push_back(archivewriters::HaStored("", ""));
        }
        members.push_back({"c.txt", "charlie"});
        zipped.push_back({"c.txt", "charlie"});
        haMembers.push_back(archivewriters::HaStored("c.txt", "charlie"));
        testsupport::WriteAll(zip, testsupport::StoredZip(zipped));
        testsupport::WriteAll(arj, archivewriters::StoredArj(members));
        testsupport::WriteAll(ha, archivewriters::HaArchive(haMembers));
        for (int place = 2; place <= 11; ++place)
            lines.push_back("ERROR: Archive member damaged -  | #" + std::to_string(place));
        lines.push_back("ERROR: Further archive members damaged: " + std::to_string(kNameless - 10) + " - ");
    }
    testsupport::TempDir made;
    const std::string zip = made / "many.zip";
    const std::string arj = made / "many.arj";
    const std::string ha = made / "many.ha";
    std::vector<std::string> lines;
};

// A member without a name, wherever it stands, is a damaged member's line named by its place in
// the archive, and the members after it are imported, whatever the reader (ZIP: make_zips.py, the
// name of the first in nameless-first.zip begins with a zero byte; RAR: make_solid_stored.py).
TEST(ArchiveImport, AMemberWithoutANameIsDamagedAndTheOthersImport) {
    testsupport::TempDir made;
    const auto write = [&made](const std::string& name, const testsupport::Bytes& bytes) {
        testsupport::WriteAll(made / name, bytes);
        return made / name;
    };
    const std::vector<archivewriters::Member> three = {{"a.txt", "alpha"}, {"", "bravo"}, {"c.txt", "charlie"}};
    // Three thousand without a name between two members: the first ten are a line each, the
    // rest one line that counts them.
    const ManyNameless many;
    const std::vector<std::string> oneLine = {"ERROR: Archive member damaged -  | #2"};
    struct Case {
        std::string archive;
        std::vector<std::string> imported;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {TestData("zip/nameless-middle.zip"), {"a.txt", "c.txt"}, oneLine},
        {TestData("zip/nameless-first.zip"), {"b.txt", "c.txt"}, {"ERROR: Archive member damaged -  | #1"}},
        {TestData("zip/nameless-last.zip"), {"a.txt", "b.txt"}, {"ERROR: Archive member damaged -  | #3"}},
        {write("nameless.arj", archivewriters::StoredArj(three)), {"a.txt", "c.txt"}, oneLine},
        {write("nameless.lzh", archivewriters::StoredLzh(three)), {"a.txt", "c.txt"}, oneLine},
        {write("nameless.ha", archivewriters::HaArchive({archivewriters::HaStored("a.txt", "alpha"),
                                                         archivewriters::HaStored("", "bravo"),
                                                         archivewriters::HaStored("c.txt", "charlie")})),
         {"a.txt", "c.txt"},
         oneLine},
        // Read by libarchive; and solid, where unar reads the members after the first.
        {TestData("rar/made/nameless.rar"), {"a.txt", "c.txt"}, oneLine},
        {TestData("rar/made/solid-nameless.rar"), {"a.txt", "c.txt", "d.txt"}, oneLine},
        {many.zip, {"a.txt", "c.txt"}, many.lines},
        {many.arj, {"a.txt", "c.txt"}, many.lines},
        {many.ha, {"a.txt", "c.txt"}, many.lines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        ExpectArchiveImport(c.archive, c.imported, c.lines);
    }
}

// Esc pressed once the walk has listed the first member, in the middle of thousands without a
// name: the walk stops there, the member after them is never listed, nothing is imported and
// nothing logged.
TEST(ArchiveImport, EscStopsTheWalkThroughMembersWithoutAName) {
    const ManyNameless many;
    for (const std::string& archive : {many.zip, many.arj, many.ha}) {
        SCOPED_TRACE(archive);
        ArchiveRun f;
        f.files.AskMembers = false;
        f.host.pressWhen = [&f] { return f.files.Archive.count >= 1; };
        f.Queue(archive);
        f.Run();
        EXPECT_EQ(f.files.Archive.count, 1);
        EXPECT_EQ(f.window.GetModalResult(), ModalResult::Cancel);
        EXPECT_TRUE(f.recording.Names().empty());
        EXPECT_EQ(f.Log(), "");
        EXPECT_TRUE(f.TemporaryIsEmpty());
    }
}

// A member whose file cannot be written (no file may grow past 0 bytes here) is that member's
// line, with the file layer's words, and the archive goes on with its next member.
TEST(ArchiveImport, AMemberThatCannotBeWrittenIsItsOwnLine) {
    testsupport::TempDir made;
    const std::vector<archivewriters::Member> two = {{"a.txt", "alpha"}, {"b.txt", "bravo"}};
    const auto write = [&made](const std::string& name, const testsupport::Bytes& bytes) {
        testsupport::WriteAll(made / name, bytes);
        return made / name;
    };
    struct Case {
        std::string archive;
        std::vector<std::string> members;
    };
    const Case cases[] = {
        {TestData("zip/three.zip"), {"a.txt", "b.txt", "c.txt"}},
        {write("two.arj", archivewriters::StoredArj(two)), {"a.txt", "b.txt"}},
        {write("two.lzh", archivewriters::StoredLzh(two)), {"a.txt", "b.txt"}},
        {write("two.ha", archivewriters::HaArchive({archivewriters::HaStored("a.txt", "alpha"),
                                                    archivewriters::HaStored("b.txt", "bravo")})),
         {"a.txt", "b.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        ArchiveRun f;
        f.files.AskMembers = false;
        f.Queue(c.archive);
        {
            importtest::FileSizeLimit limit(0);
            f.Run();
        }
        EXPECT_TRUE(f.recording.records.empty());
        std::vector<std::string> lines;
        std::istringstream log(f.Log());
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        ASSERT_EQ(lines.size(), c.members.size()) << f.Log();
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].starts_with("ERROR: Archive member not written - " + c.archive + " | " + c.members[i] +
                                             " (Qiv_Files: "))
                << lines[i];
        EXPECT_TRUE(f.TemporaryIsEmpty()) << testing::PrintToString(f.LeftInTemporary());
    }
}

TEST(ArchiveImport, AFileThatIsNoArchiveCannotBeOpenedOrYieldsNothing) {
    ArchiveRun f;
    const std::string fake = f.temporary.Path().string() + "/books.Zip";
    testsupport::WriteAll(fake, std::string("text"));
    const std::string rar = f.temporary.Path().string() + "/books.rar";
    testsupport::WriteAll(rar, std::string("text"));
    f.Queue(fake);
    f.Queue(rar);
    f.Run();
    EXPECT_TRUE(f.recording.records.empty());
    EXPECT_EQ(f.Log(), "ERROR: Nothing imported from the archive - " + fake + "\nERROR: Archive cannot be opened - " + rar);
    EXPECT_EQ(f.LeftInTemporary(), (std::vector<std::string>{"books.Zip", "books.rar"}));
}

TEST(ArchiveImport, RarCallbacksGoThroughTheWindowsBoxes) {
    ArchiveRun f;
    f.window.archives().RarError(QivWideString(u"a.txt"), QivWideString(u"File CRC error"));
    EXPECT_EQ(f.host.boxes.back(), u"File CRC error\r\na.txt");
    struct Case {
        ModalResult answer;
        const char16_t* volume;
    };
    for (const Case& c : {Case{ModalResult::Ok, u"/in/a.part2.rar"}, Case{ModalResult::Cancel, u""}}) {
        f.host.onBox = [&](const std::u16string&) { return c.answer; };
        EXPECT_EQ(f.window.archives().RarNextVolume(QivWideString(u"/in/a.part2.rar")).View(), c.volume);
        EXPECT_EQ(f.host.boxes.back(), u"Next Volume is Required/in/a.part2.rar");
    }
}

TEST(ArchiveImport, ThePasswordDialogIsEmptiedAfterEveryAnswer) {
    ArchiveRun f;
    f.autoPassword = false;
    struct Case {
        const char* button;
        const char16_t* password;
    };
    for (const Case& c : {Case{"OK", u"secret"}, Case{"Cancel", u""}}) {
        SCOPED_TRACE(c.button);
        QTimer::singleShot(0, &f.password, [&] {
            EXPECT_EQ(f.password.LabelArchive->text().toStdString(), "book.rar");
            EXPECT_EQ(f.password.LabelFileName->text().toStdString(), "a.txt");
            f.password.Edit1->setText(QStringLiteral("secret"));
            (std::string(c.button) == "OK" ? f.password.BitBtn1 : f.password.BitBtn2)->click();
        });
        EXPECT_EQ(f.window.archives().RarPassword(QivWideString(u"a.txt"), QivWideString(u"book.rar")).View(), c.password);
        EXPECT_TRUE(f.password.Edit1->text().isEmpty());
    }
}

// Encrypted RAR members and headers through the whole import, the password dialog answered in
// turn: the right password imports the member and the encrypted members after it (unar unpacks
// them in one run), Cancel and a wrong one give the member's line, the next member is asked for
// again, and the other members still import. Headers are asked for once, with the archive's name.
TEST(ArchiveImport, RarPasswordsThroughTheDialog) {
    struct Case {
        std::string archive;
        std::vector<std::string> answers;  // "" cancels
        std::vector<std::string> imported;
        std::vector<std::string> asked;
        std::vector<std::string> lines;  // after "ERROR: ... - <path>"
    };
    const std::string psw = "rar/rarfile/rar5-psw.rar";
    const std::string hpsw = "rar/rarfile/rar5-hpsw.rar";
    const std::string partial = "rar/libarchive/test_read_format_rar_encryption_partially.rar";
    const Case cases[] = {
        {psw, {"password"}, {"stest1.txt", "stest2.txt"}, {"stest1.txt in rar5-psw.rar"}, {}},
        {psw, {"wrong", "password"}, {"stest2.txt"},
         {"stest1.txt in rar5-psw.rar", "stest2.txt in rar5-psw.rar"},
         {"ERROR: Archive member encrypted -  | stest1.txt"}},
        {psw, {}, {},
         {"stest1.txt in rar5-psw.rar", "stest2.txt in rar5-psw.rar"},
         {"ERROR: Archive member encrypted -  | stest1.txt", "ERROR: Archive member encrypted -  | stest2.txt"}},
        {"rar/rarfile/rar202-comment-psw.rar", {"password"}, {"FILE1.TXT", "FILE2.TXT"},
         {"FILE1.TXT in rar202-comment-psw.rar"}, {}},
        // unar 1.10 cannot decrypt foo.txt with the password its source gives: its line; bar.txt
        // is not encrypted and imports.
        {partial, {"12345678"}, {"bar.txt"}, {"foo.txt in test_read_format_rar_encryption_partially.rar"},
         {"ERROR: Archive member encrypted -  | foo.txt"}},
        {partial, {}, {"bar.txt"}, {"foo.txt in test_read_format_rar_encryption_partially.rar"},
         {"ERROR: Archive member encrypted -  | foo.txt"}},
        {hpsw, {"password"}, {"stest1.txt", "stest2.txt"}, {"rar5-hpsw.rar in rar5-hpsw.rar"}, {}},
        {hpsw, {"wrong"}, {}, {"rar5-hpsw.rar in rar5-hpsw.rar"}, {"ERROR: Nothing imported from the archive - "}},
        {hpsw, {}, {}, {"rar5-hpsw.rar in rar5-hpsw.rar"}, {"ERROR: Nothing imported from the archive - "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive + " " + testing::PrintToString(c.answers));
        ArchiveRun f;
        f.files.AskMembers = false;
        f.answers = c.answers;
        const std::string path = TestData(c.archive);
        f.Queue(path);
        f.Run();
        EXPECT_EQ(f.recording.Names(), c.imported);
        const auto expected = ExpectedFiles(c.archive);
        for (const auto& seen : f.recording.records)
            EXPECT_TRUE(MatchesAnExpectedBytes(testsupport::Bytes(seen.bytes.begin(), seen.bytes.end()), expected))
                << seen.name;
        EXPECT_EQ(f.asked, c.asked);
        std::string log;
        for (const std::string& line : c.lines) {
            const size_t cut = line.find(" - ") + 3;
            log += (log.empty() ? "" : "\n") + line.substr(0, cut) + path + line.substr(cut);
        }
        EXPECT_EQ(f.Log(), log);
        EXPECT_TRUE(f.TemporaryIsEmpty()) << testing::PrintToString(f.LeftInTemporary());
    }
}

// Without unar on PATH the lines of today stay, with one more that names the package.
TEST(ArchiveImport, RarWithoutUnarNamesThePackage) {
    testsupport::TempDir emptyPath;
    const std::string saved = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", emptyPath.Path().c_str(), 1);
    ArchiveRun f;
    f.files.AskMembers = false;
    const std::string partial = TestData("rar/libarchive/test_read_format_rar_encryption_partially.rar");
    const std::string solid = TestData("rar/junrar/rar4-solid.rar");
    f.Queue(partial);
    f.Queue(solid);
    f.Run();
    setenv("PATH", saved.c_str(), 1);
    EXPECT_TRUE(f.asked.empty());
    EXPECT_EQ(f.recording.Names(), (std::vector<std::string>{"bar.txt", "file1.txt"}));
    const std::string naming = "ERROR: Install the unar package to read every member of this RAR archive - ";
    std::istringstream log(f.Log());
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    ASSERT_FALSE(lines.empty()) << f.Log();
    EXPECT_EQ(lines[0], "ERROR: Archive member encrypted - " + partial + " | foo.txt");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), naming + partial), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), naming + solid), 1);
    EXPECT_TRUE(f.TemporaryIsEmpty());
}

// A RAR that makes libarchive 3.6.2 allocate and touch about 1 GB, and then hand out 4 bytes of
// its member, is its member's line (neither reader can read it), and the next archive of the
// same import follows.
TEST(ArchiveImport, AHostileRarIsItsLineAndTheImportGoesOn) {
    ArchiveRun f;
    f.files.AskMembers = false;
    const std::string hostile = TestData("rar/libarchive/malformed/test_read_format_rar_unbound_staticdata.rar");
    f.Queue(hostile);
    f.Queue(TestData("rar/libarchive/test_read_format_rar_subblock.rar"));
    f.Run();
    EXPECT_EQ(f.recording.Names(), std::vector<std::string>{"test.txt"});
    EXPECT_EQ(f.Log(), "ERROR: Archive member damaged - " + hostile + " | poc_b76.txt");
    EXPECT_TRUE(f.TemporaryIsEmpty());
}

// Random damage of one archive per kind through the whole branch (fixed seeds): no crash or hang,
// every file handed on is one of the archive's members whole, nothing stays behind.
TEST(ArchiveImport, RandomDamageHandsOnOnlyWholeMembers) {
    const char* const fixtures[] = {"zip/three.zip", "rar/libarchive/test_read_format_rar5_multiple_files.rar",
                                    "arj/made/m4.arj", "lzh/libarchive/test_read_format_lha_header0.lzh",
                                    "ha/coders.ha"};
    ArchiveRun f;
    f.files.AskMembers = false;
    for (const char* fixture : fixtures) {
        SCOPED_TRACE(fixture);
        const testsupport::Bytes original = testsupport::ReadAll(TestData(fixture));
        f.recording.records.clear();
        f.window.ImportFileOrArchive(Wide(TestData(fixture)), QivWideString(), Wide(TestData(fixture)));
        std::set<std::string> members;
        for (const auto& seen : f.recording.records)
            members.insert(seen.bytes);
        ASSERT_GE(members.size(), 2u) << f.Log();
        std::mt19937 random(20261213);
        for (int round = 0; round < 60; ++round) {
            testsupport::Bytes damaged = original;
            const int flips = 1 + int(random() % 8);
            for (int k = 0; k < flips; ++k)
                damaged[random() % damaged.size()] = uint8_t(random());
            if (round % 5 == 4)
                damaged.resize(random() % damaged.size());
            testsupport::DamageInput input("archive-import-damage" + fs::path(fixture).extension().string());
            const std::string path = input.Keep(damaged);
            f.recording.records.clear();
            f.window.ImportFileOrArchive(Wide(path), QivWideString(), Wide(path));
            for (const auto& seen : f.recording.records)
                EXPECT_TRUE(members.count(seen.bytes)) << seen.origin << "; " << input.Note();
            EXPECT_TRUE(f.TemporaryIsEmpty()) << input.Note();
        }
    }
}

}  // namespace
