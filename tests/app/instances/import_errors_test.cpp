// "/IMPORT=" of a missing path, an empty file and a folder, on the program as `cmake --install`
// lays it out, under a new home: at the first start and from a second start alike, the missing
// and the empty file end in the summary box over the import window, whose button reads Close;
// the folder's book is imported. So does a ZIP archive cut short. An import killed while it
// writes its book leaves a hidden file that the next start removes; Escape while a large ZIP
// member is read stops it within moments and leaves nothing. Books that name one piece of data
// many times import as ordinary books, or are refused in the summary box. The screenshots stay
// in the build tree (the log lines' words are the unit tests' to check).

#include "installed_program.h"
#include "tests/support/zip_writer.h"

#include <cstdio>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/import_errors.sh";
const std::string kData = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/data/";

// A file made by hand, imported from a start of its own.
struct ImportShape {
    const char* file;   // under tests/import/data
    const char* ended;  // "closed": the import ends without a word; "box": in the summary box
    int books;          // the book files it adds
};

class ImportErrors : public installed::InstalledProgram {
protected:
    ImportErrors() : InstalledProgram(QIV_IMPORT_ERRORS_OUTPUT) {}

    void ExpectOrdinaryImports(const std::vector<ImportShape>& shapes);

    // The session's lines "<step> <what>=<value>" by "<step> <what>"; other lines as they are.
    std::map<std::string, std::string> Run(const std::string& session) {
        const std::string work = (Dir() / "work").string();
        std::map<std::string, std::string> lines;
        for (const std::string& line : installed::Lines(
                 Session(kScript, {session, work + "/missing.txt", work + "/empty.txt", work + "/shelf"}))) {
            const size_t equals = line.find('=');
            lines[line.substr(0, equals)] = equals == std::string::npos ? "" : line.substr(equals + 1);
        }
        return lines;
    }

    // The lines of a session of the script's other kinds, "<step> <what>" by step.
    std::map<std::string, std::string> RunSession(const std::string& session, const std::string& path) {
        return installed::StepLines(Session(kScript, {session, path, "", ""}));
    }

    // How a session's program ended, for a failure's message: its "closed" line and its output.
    std::string Ending(const std::map<std::string, std::string>& lines, const std::string& session) const {
        std::string text;
        for (const auto& [line, value] : lines)
            if (line.starts_with("closed"))
                text += line + (value.empty() ? "" : "=" + value) + "\n";
        const fs::path log = fs::path(Out()) / (session + ".log");
        return (text.empty() ? "no closed line\n" : text) +
               (fs::exists(log) ? "the program's output:\n" + testsupport::ReadText(log.string()) : "");
    }

    // The import window lay over the main window under the box, and its button read Close.
    void CheckErrorsShown(std::map<std::string, std::string>& lines, const std::string& step) {
        SCOPED_TRACE(step + ", pictures in " + Out());
        const std::string stack = lines[step + " stack"];
        const std::string main = "Lumivexaranthos Professional 9.1.0 Rus";
        EXPECT_TRUE(stack.starts_with("Ошибка|")) << stack;
        const size_t second = stack.find('|') + 1;
        EXPECT_FALSE(stack.substr(second).starts_with(main)) << "the import window lies under the main window: " << stack;
        EXPECT_NE(stack.find(main), std::string::npos) << stack;
        EXPECT_NE(lines[step + " button"].find("Закрыть"), std::string::npos) << lines[step + " button"];
    }
};

TEST_F(ImportErrors, MissingEmptyAndFolderAtTheFirstStartAndFromASecondStart) {
    const std::string missing = installed::MissingTools(
        {"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/tesseract", "/usr/bin/cmake"});
    if (!missing.empty())
        GTEST_SKIP() << "the run needs " << missing;
    Install();
    const fs::path work = Dir() / "work";
    testsupport::WriteAll((work / "empty.txt").string(), std::string());
    fs::create_directories(work / "shelf");
    fs::copy_file(kData + "einstein-cp1251.txt", work / "shelf/einstein.txt");

    std::map<std::string, std::string> a = Run("a");
    CheckErrorsShown(a, "first-missing");
    CheckErrorsShown(a, "second-empty");
    EXPECT_EQ(a.count("books 1"), 1u) << "the folder's book from a second start";
    EXPECT_EQ(a.count("closed 0"), 1u) << Ending(a, "a");

    std::map<std::string, std::string> b = Run("b");
    CheckErrorsShown(b, "first-empty");
    CheckErrorsShown(b, "second-missing");
    EXPECT_EQ(b.count("closed 0"), 1u) << Ending(b, "b");

    std::map<std::string, std::string> c = Run("c");
    EXPECT_EQ(c.count("books 2"), 1u) << "the folder's book from the first start";
    EXPECT_EQ(c.count("closed 0"), 1u) << Ending(c, "c");
}

// A ZIP archive cut short in its second member: the first is imported, and the lost one is named
// in the log, so the run ends in the summary box over the import window.
TEST_F(ImportErrors, ACutShortZipEndsInTheSummaryBox) {
    const std::string missing = installed::MissingTools(
        {"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/tesseract", "/usr/bin/cmake"});
    if (!missing.empty())
        GTEST_SKIP() << "the run needs " << missing;
    Install();
    const std::string whole = testsupport::ReadText(std::string(QIV_SOURCE_DIR) + "/tests/import/data/zip/three.zip");
    const std::string cut = (Dir() / "work/cut.zip").string();
    testsupport::WriteAll(cut, whole.substr(0, 82));  // into b.txt's data
    std::map<std::string, std::string> lines;
    for (const std::string& line : installed::Lines(Session(kScript, {"d", cut, "", ""}))) {
        const size_t equals = line.find('=');
        lines[line.substr(0, equals)] = equals == std::string::npos ? "" : line.substr(equals + 1);
    }
    CheckErrorsShown(lines, "first-damaged");
    EXPECT_EQ(lines.count("closed 0"), 1u) << Ending(lines, "d");
}

// The import of a large text killed while its book is written: the hidden file it wrote stays
// until the next start, which removes it; a hidden file of the same pattern that is no book of
// the program's stays.
TEST_F(ImportErrors, AKilledImportLeavesNoHiddenBookAfterTheNextStart) {
    const std::string missing = installed::MissingTools({"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/cmake"});
    if (!missing.empty())
        GTEST_SKIP() << "the run needs " << missing;
    Install();
    const std::string text = (Dir() / "work/big.txt").string();
    {
        const std::string prose = testsupport::ReadText(kData + "einstein-cp1251.txt");
        std::string big;
        while (big.size() < (size_t(23) << 20))
            big += prose;
        testsupport::WriteAll(text, big);
    }
    std::filesystem::create_directories(BooksFolder());
    const std::string users = BooksFolder() + ".notes.ibk.0123456789ab.tmp";
    testsupport::WriteAll(users, std::string("the user's own notes"));
    std::map<std::string, std::string> run = RunSession("e", text);
    EXPECT_EQ(run["writing"], "1") << "the book was being written when the program was killed";
    EXPECT_EQ(run["left"], "1") << "the killed program's hidden file stays until the next start";
    EXPECT_EQ(run["after"], "0") << "the next start removes it";
    EXPECT_EQ(run["closed"], "0");
    EXPECT_EQ(testsupport::ReadText(users), "the user's own notes");
}

// Escape while a ZIP member of 200 MiB of text is read (the test writes the archive: a text
// repeated): the file bar shows how far it is, Escape ends the import window, and no
// temporary file, book or hidden book is left. (Its unpacking lasts a second or two, too short
// to catch from outside for certain: the import window's unit tests press Esc in each phase.)
TEST_F(ImportErrors, EscapeStopsALargeZipMemberLeavingNothing) {
    const std::string missing =
        installed::MissingTools({"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/cmake"});
    if (!missing.empty())
        GTEST_SKIP() << "the run needs " << missing;
    Install();
    const std::string zip = (Dir() / "work/big.zip").string();
    testsupport::WriteZipOfRepeats(zip, "big.txt", testsupport::ReadText(kData + "einstein-cp1251.txt"),
                                   uint32_t(200) << 20);
    std::map<std::string, std::string> run = RunSession("f", zip);
    SCOPED_TRACE("pictures in " + Out());
    EXPECT_EQ(run["bar"], "yes") << "the file bar shows the reading";
    ASSERT_FALSE(run["stopped"].empty());
    std::printf("from Escape to the import window's end: %s ms\n", run["stopped"].c_str());
    // The import of the whole member takes minutes. How soon it stops is the import window's
    // unit tests' to show (the piece in hand); seen from outside, through xdotool, a sanitized
    // program on a busy machine takes some seconds more, so the bound here is only that Escape
    // ended it long before its end.
    EXPECT_LE(std::stoi(run["stopped"]), 30000) << "milliseconds from Escape to the window's end";
    EXPECT_EQ(run["temporary"], "0");
    EXPECT_EQ(run["books"], "0");
    EXPECT_EQ(run["closed"], "0");
}

// A second start while the import window shows the log of a run with errors: the running copy
// takes the file at once, so the second start ends without an error, and imports it once the
// log window is closed.
TEST_F(ImportErrors, ASecondStartWhileTheLogIsOpenIsImportedOnceItCloses) {
    const std::string missing =
        installed::MissingTools({"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/cmake"});
    if (!missing.empty())
        GTEST_SKIP() << "the run needs " << missing;
    Install();
    const std::string book = (Dir() / "work/einstein.txt").string();
    fs::copy_file(kData + "einstein-cp1251.txt", book);
    std::map<std::string, std::string> run =
        installed::StepLines(Session(kScript, {"g", (Dir() / "work/missing.txt").string(), book}));
    SCOPED_TRACE("pictures in " + Out());
    std::istringstream words(run["handed-over"]);
    int code = -1, seconds = -1;
    words >> code >> seconds;
    EXPECT_EQ(code, 0) << "the second start's file was not taken";
    EXPECT_LT(seconds, 20) << "taken only as the hand-over gave up";
    EXPECT_EQ(run["log-open"], "0") << "imported while the log was on screen";
    EXPECT_EQ(run["books"], "1") << "not imported once the log window closed";
    EXPECT_EQ(run["closed"], "0");
}

// Each file from a start of its own: the import ends with its books or with the summary box of
// its refusal or damage, and the program's peak resident size stays that of an ordinary import
// (a sanitized program's own, well under what the data named would take). The seconds and the
// peak of each go to the test's properties.
void ImportErrors::ExpectOrdinaryImports(const std::vector<ImportShape>& shapes) {
    Install();
    std::vector<std::string> arguments = {"h"};
    for (const ImportShape& shape : shapes) {
        const fs::path source = fs::path(QIV_SOURCE_DIR) / "tests/import/data" / shape.file;
        arguments.push_back((Dir() / "work" / source.filename()).string());
        fs::copy_file(source, arguments.back());
    }
    // "<file> <what> <value>" by file and what.
    std::map<std::string, std::map<std::string, std::string>> run;
    for (const std::string& line : installed::Lines(Session(kScript, arguments))) {
        std::istringstream words(line);
        std::string file, what, value;
        words >> file >> what;
        std::getline(words >> std::ws, value);
        run[file][what] = value;
    }
    SCOPED_TRACE("pictures in " + Out());
    int books = 0;
    for (const ImportShape& shape : shapes) {
        const std::string name = fs::path(shape.file).filename().string();
        SCOPED_TRACE(name);
        std::map<std::string, std::string>& lines = run[name];
        RecordProperty(name + " seconds", lines["seconds"]);
        RecordProperty(name + " peak KiB", lines["peak"]);
        EXPECT_EQ(lines["ended"], shape.ended);
        books += shape.books;
        EXPECT_EQ(lines["books"], std::to_string(books));
        const long peakKiB = std::atol(lines["peak"].c_str());
        EXPECT_GT(peakKiB, 0) << "no peak read";
        EXPECT_LT(peakKiB, 1536L * 1024) << "the import held " << peakKiB << " KiB at its peak";
        EXPECT_EQ(lines["closed"], "0");
    }
}

// Books and an archive that name one piece of data many times.
TEST_F(ImportErrors, BooksNamingOneDataManyTimesEndAsOrdinaryImports) {
    const std::string missing = installed::MissingTools(
        {"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/tesseract", "/usr/bin/cmake"});
    if (!missing.empty())
        GTEST_SKIP() << "the run needs " << missing;
    ExpectOrdinaryImports({
        {"chm/budget/one-page-512-names.chm", "closed", 1},
        {"chm/budget/zeros-24-pages-one-range.chm", "closed", 1},  // filed empty, with a warning
        {"chm/budget/zeros-8-pages-overlapping.chm", "closed", 1},  // filed empty, with a warning
        {"chm/budget/chain-64-pages.chm", "closed", 1},
        {"chm/budget/overlapping-1000-pages.chm", "closed", 1},
        {"chm/budget/one-picture-2000-names.chm", "closed", 1},
        {"lit/spine-repeats.lit", "closed", 1},
        {"lit/spread-entry.lit", "closed", 1},
        {"lit/spread-items.lit", "box", 0},
        {"lit/shared-storage.lit", "closed", 1},  // 400 sections of one storage
        {"epub/variant-spine-repeats.epub", "closed", 1},
        {"zip/shared-names.zip", "box", 1},  // its first name's book; the other names are damage
    });
}

// Files of other shapes that cost far more than their size: archives nested and packed past
// their allowance, text that unfolds far past its file, an ePub of members no item names, a long
// reading order, a page of 16 MiB, 50,000 pages of 8 bytes, a picture too costly to check, and
// books of long words.
TEST_F(ImportErrors, FilesCostingFarMoreThanTheirSizeEndAsOrdinaryImports) {
    const std::string missing = installed::MissingTools(
        {"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/tesseract", "/usr/bin/cmake"});
    if (!missing.empty())
        GTEST_SKIP() << "the run needs " << missing;
    ExpectOrdinaryImports({
        {"zip/budget/three-levels-200mib.zip", "box", 0},
        {"zip/budget/long-runs-16mib.fb2.zip", "box", 0},
        {"palm/tcr-255-fold.zip", "box", 0},
        {"epub/unnamed-members.zip", "closed", 1},
        {"epub/missing-documents.epub", "box", 1},
        {"lit/long-spine.lit", "closed", 1},
        {"pipeline/big-page.epub", "closed", 1},
        {"pipeline/fragment-pages.zip", "closed", 1},
        {"pipeline/progressive-picture.epub", "closed", 1},  // without its picture, with a warning
        {"words/words-200.zip", "closed", 1},
        {"words/letters-paragraph.zip", "closed", 1},
    });
}

// A second start while the first start's own "/IMPORT=" still runs: the running copy takes the
// file at once (the second start ends content while that import goes on) and imports it after.
TEST_F(ImportErrors, ASecondStartDuringTheFirstStartsImportIsImportedAfterIt) {
    const std::string missing = installed::MissingTools({"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/cmake"});
    if (!missing.empty())
        GTEST_SKIP() << "the run needs " << missing;
    Install();
    const std::string prose = testsupport::ReadText(kData + "einstein-cp1251.txt");
    const std::string large = (Dir() / "work/large.txt").string();
    {
        std::string text;
        while (text.size() < (size_t(23) << 20))
            text += prose;
        testsupport::WriteAll(large, text);
    }
    const std::string book = (Dir() / "work/einstein.txt").string();
    testsupport::WriteAll(book, prose);
    std::map<std::string, std::string> run = installed::StepLines(Session(kScript, {"i", large, book}));
    SCOPED_TRACE("pictures in " + Out());
    std::istringstream words(run["handed-over"]);
    int code = -1, seconds = -1;
    words >> code >> seconds;
    EXPECT_EQ(code, 0) << "the second start's file was not taken";
    EXPECT_EQ(run["importing"], "yes") << "taken only once the first import had ended (" << seconds << " s)";
    EXPECT_EQ(run["books"], "2");
    EXPECT_EQ(run["closed"], "0");
}

}  // namespace
