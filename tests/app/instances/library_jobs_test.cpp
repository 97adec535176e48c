// The library window's jobs on the program as `cmake --install` lays it out, under a new home
// whose books folder holds the test's books: the main window closed while "Repack the Books"
// rewrites them (the close waits, the job stops after the book in hand and its progress window
// says so, and the catalogue the program saves lists every book file as the job left it); the
// repack's progress window over small books and a big one after them; "Set Percent at 100%" on
// the book being read. The screenshots stay in the build tree.

#include "installed_program.h"

#include "common/containers/option_file.h"
#include "catalogue/catalogue_record_ids.h"
#include "common/records/property_record.h"
#include "tests/support/book_files.h"
#include "tests/support/wide_text.h"

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/library_jobs.sh";
// A text of a few screens: its last screen holds much of it.
const std::string kBook = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/data/einstein-cp1251.txt";
constexpr int kBooks = 60;

class LibraryJobs : public installed::InstalledProgram {
protected:
    LibraryJobs() : InstalledProgram(QIV_LIBRARY_JOBS_OUTPUT) {}

    void SetUp() override {
        const std::string missing =
            installed::MissingTools({"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/cmake"});
        if (!missing.empty())
            GTEST_SKIP() << "the run needs " << missing;
        Install();
    }

    // The book list of the "Global.cfg" the program saved; an empty list without one.
    std::vector<const QivOpt*> SavedBooks(QivOpt& saved) {
        std::vector<const QivOpt*> books;
        if (!LoadSealedOptFile(&saved, testsupport::WidePath(BooksFolder() + "Global.cfg")))
            return books;
        if (const QivOpt* list = saved.FindChild(2311))
            for (const QivOpt* child = list->FirstChild(); child; child = list->NextChild(child))
                books.push_back(child);
        return books;
    }
    // The percent read that "Global.cfg" lists for its one book; -1 without.
    int32_t SavedPercent() {
        QivOpt saved;
        const std::vector<const QivOpt*> books = SavedBooks(saved);
        return books.size() == 1 ? books[0]->GetChildInt(catalogue_record::kIdPercentRead, -1) : -1;
    }
};

// Tesseract's reading of a screenshot, Russian and English, enlarged for the small letters.
std::string ReadPicture(const std::string& png) {
    return testsupport::CaptureText("convert " + testsupport::Quote(png) +
                                    " -resize 200% -colorspace Gray png:- | OMP_THREAD_LIMIT=1 tesseract - - "
                                    "-l rus+eng --psm 6 2>/dev/null");
}

// Paragraphs of words of letters in a fixed pseudo-random sequence, which do not pack small.
std::vector<std::vector<std::u16string>> LetterParagraphs(int count) {
    std::vector<std::vector<std::u16string>> paragraphs;
    uint32_t seed = 2024;
    for (int p = 0; p < count; ++p) {
        std::u16string text;
        for (int word = 0; word < 12; ++word) {
            for (int letter = 0; letter < 6; ++letter) {
                seed = seed * 1103515245u + 12345u;
                text += char16_t(u'a' + (seed >> 16) % 26);
            }
            text += u' ';
        }
        paragraphs.push_back({text});
    }
    return paragraphs;
}

TEST_F(LibraryJobs, ClosingTheProgramDuringARepackStopsItAfterTheBookInHand) {
    // Books of some hundred paragraphs, written long ago: a repacked one has a new time.
    fs::create_directories(BooksFolder());
    const std::vector<std::vector<std::u16string>> paragraphs(
        400, {u"A paragraph of the book, long enough for the repack to take its time over it."});
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    std::map<std::string, bookfiles::FileStamps> before;
    for (int i = 0; i < kBooks; i++) {
        const std::string name = "book" + std::to_string(100 + i) + ".ibk";
        bookfiles::WriteBookFile(BooksFolder() + name, bookfiles::TextBook(paragraphs));
        fs::last_write_time(BooksFolder() + name, past);
        before[name] = bookfiles::StatStamps(BooksFolder() + name);
    }

    std::map<std::string, std::string> lines = installed::StepLines(Session(kScript, {"close-during-repack"}));
    SCOPED_TRACE("pictures in " + Out());
    EXPECT_EQ(lines["repacking"], "Перепаковка");
    EXPECT_EQ(lines["closing"], "Закрытие после текущей книги") << "the progress window does not say what the close does";
    EXPECT_EQ(lines["closed"], "0");

    int repacked = 0;
    // A repacked book also takes the name of the book-name template.
    for (const auto& [name, stamps] : before)
        repacked += !fs::exists(BooksFolder() + name) ||
                    bookfiles::StatStamps(BooksFolder() + name).lastWrite != stamps.lastWrite;
    EXPECT_GE(repacked, 1);
    EXPECT_LT(repacked, kBooks) << "the job went on to its end";

    // The catalogue saved at the close lists each book file with its size and time as they are.
    QivOpt saved;
    int listed = 0;
    for (const QivOpt* child : SavedBooks(saved)) {
        const std::u16string wide = child->GetTextWide();
        const std::string name(wide.begin(), wide.end());
        const auto word = [&](uint32_t id) { return uint64_t(uint32_t(child->GetChildInt(id, 0))); };
        const bookfiles::FileStamps now = bookfiles::StatStamps(BooksFolder() + name);
        EXPECT_EQ(word(0) | word(1) << 32, now.size) << name;
        EXPECT_EQ(word(4) | word(5) << 32, now.lastWrite) << name << ": the catalogue describes the file before the job";
        listed++;
    }
    EXPECT_EQ(listed, kBooks);
}

// Small books first and a big one last: while the big one is repacked, the time left is the
// big one's, not a share of the small ones' time; its long name shows its start and its end.
TEST_F(LibraryJobs, TheRepackProgressWeighsTheTimeLeftByBytesAndShortensALongNameInItsMiddle) {
    if (!installed::MissingTools({"/usr/bin/tesseract"}).empty())
        GTEST_SKIP() << "the run reads the progress window with tesseract";
    fs::create_directories(BooksFolder());
    uintmax_t smallBytes = 0;
    constexpr int kSmallBooks = 12;
    for (int i = 0; i < kSmallBooks; i++) {
        const std::string path = BooksFolder() + "small" + std::to_string(10 + i) + ".ibk";
        bookfiles::WriteBookFile(path, bookfiles::TextBook({{u"A short book of one paragraph."}}));
        smallBytes += fs::file_size(path);
    }
    // Imported at the start, so that the catalogue lists it after the books of the folder.
    const std::string big = (Dir() / "work" /
                             "Cummins, Maria - The Lamplighter, or the story of a girl found in the streets of Boston.ibk")
                                .string();
    bookfiles::WriteBookFile(big, bookfiles::TextBook(LetterParagraphs(30000)));
    ASSERT_GT(fs::file_size(big), 200 * smallBytes) << "the big book weighs the time left";

    std::map<std::string, std::string> lines = installed::StepLines(Session(kScript, {"repack-progress", big}));
    SCOPED_TRACE("pictures in " + Out());
    EXPECT_EQ(lines["repacking"], "Перепаковка");
    ASSERT_NE(lines["progress-shots"], "0");
    EXPECT_EQ(lines["closed"], "0");

    const std::string shown = ReadPicture(Shot("progress-last"));
    std::string packed;
    for (const char c : shown)
        if (c != ' ')
            packed += c;
    EXPECT_NE(packed.find("13/13"), std::string::npos) << "not the last book's progress: " << shown;
    EXPECT_NE(shown.find("Cummins"), std::string::npos) << "the start of the name: " << shown;
    EXPECT_NE(shown.find("Boston"), std::string::npos) << "the end of the name: " << shown;
    std::smatch left;
    ASSERT_TRUE(std::regex_search(shown, left, std::regex("[0-9]+:[0-9][0-9]:[0-9][0-9]"))) << shown;
    EXPECT_NE(left.str(), "0:00:00") << "the time left of the big book: " << shown;
}

// "Set Percent at 100%" on the open book: a page back after it reads the place again; with no
// move after it, the book stays among the books read through the saves of its place.
TEST_F(LibraryJobs, SetPercentAt100OnTheOpenBookHoldsUntilTheReaderMoves) {
    EXPECT_EQ(installed::StepLines(Session(kScript, {"percent", kBook, "move"}))["closed"], "0");
    SCOPED_TRACE("pictures in " + Out());
    const int32_t moved = SavedPercent();
    EXPECT_GE(moved, 0) << "the book is listed";
    EXPECT_LT(moved, 99) << "a page back from the end";
    EXPECT_EQ(installed::StepLines(Session(kScript, {"percent", "-", "stay"}))["closed"], "0");
    EXPECT_EQ(SavedPercent(), 100) << "the percent set";
}

}  // namespace
