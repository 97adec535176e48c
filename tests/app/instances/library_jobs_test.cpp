// A long job of the library window on the program as `cmake --install` lays it out, under a new
// home whose books folder holds the test's books: the main window closed while "Repack the
// Books" rewrites them. The close waits, the job stops after the book in hand and its progress
// window says so, and the catalogue the program saves lists every book file as the job left it.
// The screenshots stay in the build tree.

#include "installed_program.h"

#include "common/containers/option_file.h"
#include "common/records/property_record.h"
#include "tests/support/book_files.h"
#include "tests/support/wide_text.h"

#include <map>

namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/library_jobs.sh";
constexpr int kBooks = 60;

class LibraryJobs : public installed::InstalledProgram {
protected:
    LibraryJobs() : InstalledProgram(QIV_LIBRARY_JOBS_OUTPUT) {}
};

TEST_F(LibraryJobs, ClosingTheProgramDuringARepackStopsItAfterTheBookInHand) {
    const std::string missing =
        installed::MissingTools({"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/cmake"});
    if (!missing.empty())
        GTEST_SKIP() << "the run needs " << missing;
    Install();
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
    ASSERT_TRUE(LoadSealedOptFile(&saved, testsupport::WidePath(BooksFolder() + "Global.cfg")));
    const QivOpt* list = saved.FindChild(2311);
    ASSERT_NE(list, nullptr);
    int listed = 0;
    for (const QivOpt* child = list->FirstChild(); child; child = list->NextChild(child)) {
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

}  // namespace
