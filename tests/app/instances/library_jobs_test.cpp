// Long jobs of the library window on the program as `cmake --install` lays it out, under a new
// home whose books folder holds the test's books, and what comes while they run: the main window
// closed, or a request to end (SIGTERM), during "Repack the Books" stops the job after the book
// in hand and saves, and the catalogue the program saves lists every book file as the job left
// it; a request to end during an audio export stops it after the book in hand; text copied while
// a repack runs is imported once it ends; a click the job holds back says why in the status bar;
// the repack's progress window over small books and a big one after them; "Set Percent at 100%"
// on the book being read. The screenshots stay in the build tree.

#include "app/config_ids.h"
#include "app/global_config.h"
#include "catalogue/catalogue_record_ids.h"
#include "catalogue/library_options.h"
#include "common/containers/option_file.h"
#include "common/records/property_record.h"
#include "installed_program.h"
#include "tests/support/book_files.h"
#include "tests/support/wide_text.h"

#include <QString>

#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/library_jobs.sh";
// A text of a few screens: its last screen holds much of it.
const std::string kBook = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/data/einstein-cp1251.txt";

class LibraryJobs : public installed::InstalledProgram {
protected:
    LibraryJobs() : InstalledProgram(QIV_LIBRARY_JOBS_OUTPUT) {}

    void SetUp() override {
        const std::string missing = installed::MissingTools(
            {"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/compare", "/usr/bin/xclip",
             "/usr/bin/bc", "/usr/bin/cmake"});
        if (!missing.empty())
            GTEST_SKIP() << "the run needs " << missing;
        Install();
    }

    // count books of paragraphs paragraphs each in the books folder, written long ago: a
    // repacked one has a new time. Their names and stamps.
    std::map<std::string, bookfiles::FileStamps> WriteBooks(int count, int paragraphs = 400) {
        fs::create_directories(BooksFolder());
        const std::vector<std::vector<std::u16string>> text(
            size_t(paragraphs), {u"A paragraph of the book, long enough for the job to take its time over it."});
        const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
        std::map<std::string, bookfiles::FileStamps> books;
        for (int i = 0; i < count; i++) {
            const std::string name = "book" + std::to_string(1000 + i) + ".ibk";
            bookfiles::WriteBookFile(BooksFolder() + name, bookfiles::TextBook(text));
            fs::last_write_time(BooksFolder() + name, past);
            books[name] = bookfiles::StatStamps(BooksFolder() + name);
        }
        return books;
    }

    // The books rewritten since WriteBooks (a repacked book also takes the name of the book-name
    // template).
    int Repacked(const std::map<std::string, bookfiles::FileStamps>& before) {
        int repacked = 0;
        for (const auto& [name, stamps] : before)
            repacked += !fs::exists(BooksFolder() + name) ||
                        bookfiles::StatStamps(BooksFolder() + name).lastWrite != stamps.lastWrite;
        return repacked;
    }

    // The library options the user's configuration keeps (a new user gets a configuration of
    // them alone).
    void SetLibraryOptions(const std::function<void(QivOpt&)>& set) {
        fs::create_directories(BooksFolder());
        GlobalConfig config;
        const QivWideString books(std::u16string_view(QString::fromStdString(BooksFolder()).toStdU16String()));
        LoadGlobalConfig(config, books, ConfigLimits{1024, 768});
        set(*config.store.FindOrAddChild(kCfgLibraryOptions));
        ASSERT_TRUE(WriteGlobalConfigFiles(config.store, books));
    }

    std::map<std::string, std::string> Run(const std::vector<std::string>& arguments) {
        return installed::StepLines(Session(kScript, arguments));
    }

    // The seconds from the request to the end, as the session measured them, printed.
    static void ShowSeconds(std::map<std::string, std::string>& lines, const char* job) {
        std::cout << "[ figure   ] the program ended " << lines["seconds"] << " s after the request, during " << job
                  << std::endl;
    }

    // The configuration was written after the request to end.
    void ExpectSavedAfterTheRequest() {
        const std::string config = BooksFolder() + "Global.cfg";
        ASSERT_TRUE(fs::exists(config));
        EXPECT_GE(fs::last_write_time(config), fs::last_write_time(Out() + "/asked")) << "the settings were not saved";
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
    constexpr int kBooks = 60;
    const std::map<std::string, bookfiles::FileStamps> before = WriteBooks(kBooks);
    std::map<std::string, std::string> lines = Run({"close-during-repack"});
    SCOPED_TRACE("pictures in " + Out());
    EXPECT_EQ(lines["repacking"], "Перепаковка");
    EXPECT_EQ(lines["closing"], "Закрытие после текущей книги") << "the progress window does not say what the close does";
    EXPECT_EQ(lines["closed"], "0");
    const int repacked = Repacked(before);
    EXPECT_GE(repacked, 1);
    EXPECT_LT(repacked, kBooks) << "the job went on to its end";
    bookfiles::ExpectCatalogueDescribesTheFiles(BooksFolder(), kBooks);
}

// The request a logout sends ends the program as Exit does: the repack stops after the book in
// hand, whichever window the request reaches first, and the settings are saved after it.
TEST_F(LibraryJobs, ARequestToEndDuringARepackStopsItAfterTheBookInHand) {
    constexpr int kBooks = 200;
    const std::map<std::string, bookfiles::FileStamps> before = WriteBooks(kBooks);
    std::map<std::string, std::string> lines = Run({"term-during-repack"});
    SCOPED_TRACE("pictures in " + Out());
    EXPECT_EQ(lines["repacking"], "Перепаковка");
    EXPECT_EQ(lines["closed"], "0");
    ShowSeconds(lines, "a repack of 200 books");
    const int repacked = Repacked(before);
    EXPECT_GE(repacked, 1);
    EXPECT_LT(repacked, kBooks) << "the job went on to its end, " << lines["seconds"] << " s after the request";
    ExpectSavedAfterTheRequest();
    bookfiles::ExpectCatalogueDescribesTheFiles(BooksFolder(), kBooks);
}

// The same during an audio export of twelve books: its job window refuses the close and stops
// its job, which ends after the book in hand; the settings are saved after it.
TEST_F(LibraryJobs, ARequestToEndDuringAnAudioExportStopsItAfterTheBookInHand) {
    const std::u16string voice = installed::EnglishVoiceItem();
    if (voice.empty())
        GTEST_SKIP() << "espeak-ng has no English voice";
    constexpr int kBooks = 12;
    WriteBooks(kBooks, 60);
    const fs::path folder = Dir() / "audio";
    fs::create_directories(folder);
    SetLibraryOptions([&](QivOpt& options) {
        options.SetChildText(LibraryOptions::kIdExportFolder, testsupport::WidePath(folder.string()));
    });
    std::map<std::string, std::string> lines =
        Run({"term-during-audio", QString::fromStdU16String(voice).toStdString(), folder.string()});
    SCOPED_TRACE("pictures in " + Out());
    EXPECT_EQ(lines["exporting"], "Идёт экспорт в звуковые файлы");
    EXPECT_EQ(lines["closed"], "0");
    ShowSeconds(lines, "an audio export of 12 books");
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        files += entry.is_regular_file();
    EXPECT_GE(files, 1);
    EXPECT_LT(files, kBooks) << "the export went on to its end, " << lines["seconds"] << " s after the request";
    ExpectSavedAfterTheRequest();
    bookfiles::ExpectCatalogueDescribesTheFiles(BooksFolder(), kBooks);
}

// With the clipboard monitor on, text copied while a repack runs waits for its end (nothing is
// imported beside the job) and is imported then.
TEST_F(LibraryJobs, TextCopiedDuringARepackIsImportedOnceItEnds) {
    // Books large enough for the job to outlast the seconds the copy is watched, on an idle machine.
    WriteBooks(200, 2000);
    SetLibraryOptions([](QivOpt& options) { options.SetChildInt(LibraryOptions::kIdClipboardMonitor, 1); });
    std::map<std::string, std::string> lines =
        Run({"clipboard-during-repack", "Copied from a page while the library repacked its books."});
    SCOPED_TRACE("pictures in " + Out());
    EXPECT_EQ(lines["repacking"], "Перепаковка");
    EXPECT_EQ(lines["books-during"], "0 running");
    EXPECT_EQ(lines["books-after"], "1") << "the text copied during the job was not imported after it";
    EXPECT_EQ(lines["closed"], "0");
}

// A click on the grid while a repack runs is held back, and the status bar says why.
TEST_F(LibraryJobs, AClickHeldBackDuringARepackIsExplainedInTheStatusBar) {
    WriteBooks(200);
    std::map<std::string, std::string> lines = Run({"refused-during-repack"});
    SCOPED_TRACE("pictures in " + Out());
    EXPECT_EQ(lines["repacking"], "Перепаковка");
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(lines["library"].c_str(), "%d,%d %dx%d", &x, &y, &width, &height), 4) << lines["library"];
    // The status bar: the window's last rows, its panels at the left.
    constexpr int kBar = 18;
    EXPECT_GT(installed::DifferentPixels(Shot("before-click"), Shot("after-click"), width, kBar, 0, height - kBar), 50)
        << "nothing new in the status bar";
    EXPECT_EQ(lines["closed"], "0");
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
