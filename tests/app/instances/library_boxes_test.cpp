// The boxes that the library window's own commands raise, on the program as `cmake --install`
// lays it out, under a new home whose books folder holds the test's books: "Connect External
// Library" on a folder of other books, "Export the Books" into a code page that lacks the book's
// letters, and a search through the books' content that meets a damaged book. Each box answered
// with OK leaves the library window on screen, its list and selection as they were, also once
// the window the box belongs to has the focus, as a window manager gives it. The screenshots
// stay in the build tree.

#include "installed_program.h"

#include "tests/support/book_files.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/library_boxes.sh";
const std::string kBooks = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/data/";

// Paragraphs of Greek words, which code page 1251 (the export's default) lacks; words of a
// fixed pseudo-random sequence, so that the text does not pack small.
std::vector<std::vector<std::u16string>> GreekParagraphs(int count) {
    std::vector<std::vector<std::u16string>> paragraphs;
    uint32_t seed = 12345;
    for (int p = 0; p < count; ++p) {
        std::u16string text;
        for (int word = 0; word < 12; ++word) {
            for (int letter = 0; letter < 6; ++letter) {
                seed = seed * 1103515245u + 12345u;
                text += char16_t(u'α' + (seed >> 16) % 25);
            }
            text += u' ';
        }
        paragraphs.push_back({text});
    }
    return paragraphs;
}

class LibraryBoxes : public installed::InstalledProgram {
protected:
    LibraryBoxes() : InstalledProgram(std::string(QIV_BINARY_DIR) + "/tests/app/instances/library-boxes") {}
};

TEST_F(LibraryBoxes, EachBoxAnsweredLeavesTheLibraryWindowWithItsSelection) {
    const std::string missing = installed::MissingTools({"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/xprop",
                                                         "/usr/bin/import", "/usr/bin/compare", "/usr/bin/cmake"});
    if (!missing.empty())
        GTEST_SKIP() << "the run needs " << missing;
    Install();
    fs::create_directories(BooksFolder());
    for (const char* name : {"alpha.ibk", "beta.ibk"})
        bookfiles::WriteBookFile(BooksFolder() + name, bookfiles::TextBook(GreekParagraphs(20)));
    // A book whose text is damaged: one byte in the middle of its text's block (which fills most
    // of the file) fails the block's check when the search reads it.
    const std::string damaged = BooksFolder() + "omega.ibk";
    bookfiles::WriteBookFile(damaged, bookfiles::TextBook(GreekParagraphs(2000)));
    std::string bytes = testsupport::ReadText(damaged);
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
    testsupport::WriteAll(damaged, bytes);
    const fs::path work = Dir() / "work";
    fs::create_directories(work / "plain");
    for (const char* book : {"einstein-cp1251.txt", "war-and-peace.fb2"})
        fs::copy_file(kBooks + book, work / "plain" / book);
    fs::create_directories(work / "export");

    std::map<std::string, std::string> lines = installed::StepLines(
        Session(kScript, {"boxes", (work / "plain").string(), (work / "export").string()}));
    SCOPED_TRACE("pictures in " + Out());
    struct Box {
        const char* step;
        const char* title;
        bool sameList;  // the search shows what it found
    };
    const Box boxes[] = {
        {"plain", "Ошибка", true},
        {"export", "Предупреждение", true},
        {"search", "Ошибка", false},
    };
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.step);
        EXPECT_EQ(lines[std::string(box.step) + "-box"], box.title) << "the box did not come";
        EXPECT_EQ(lines[std::string(box.step) + "-owner"], "Библиотека") << "the box belongs to another window";
        EXPECT_EQ(lines[box.step], "shown") << "the library window went with the box";
        if (box.sameList) {
            // The book grid, right of the trees and above the edit panel.
            EXPECT_EQ(installed::DifferentPixels(Shot("before"), Shot(box.step), 557, 280, 243, 50), 0)
                << "the list or its selection changed";
        }
    }
    EXPECT_FALSE(fs::is_empty(work / "export")) << "the book was exported";
    EXPECT_EQ(lines["closed"], "0");
}

}  // namespace
