// Bookmarks as a reader meets them, on the program as `cmake --install` lays it out, under a
// virtual screen with no window manager: a book of several chapters read at three places, a
// bookmark added at each; every bookmark names the top line on screen (its position is the one
// "Move to Percent" reads there) and a jump to it from the bookmarks window shows that page again.
// The screenshots stay in the build tree.

#include "book/bookmark.h"
#include "book/go_to_position.h"
#include "book/reading_state.h"
#include "installed_program.h"
#include "tests/support/book_files.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/bookmarks.sh";
const std::string kBook = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/data/wasteland.epub";

// The reading surface below the tool bar (37 rows) of the 1024 x 768 screen.
constexpr int kViewTop = 37;
constexpr int kViewWidth = 1024;
constexpr int kViewHeight = 768 - kViewTop;

QImage View(const std::string& png) {
    const QImage shot(QString::fromStdString(png));
    EXPECT_FALSE(shot.isNull()) << "no screenshot " << png;
    return shot.isNull() ? QImage()
                         : shot.convertToFormat(QImage::Format_RGB32).copy(0, kViewTop, kViewWidth, kViewHeight);
}

// The rows (0 .. 120) by which the second picture's view shows the first one's moved up: the first
// shift at which the upper half of the view matches but for a few pixels; -1 when none does.
int UpwardShift(const std::string& before, const std::string& after) {
    const QImage a = View(before), b = View(after);
    if (a.isNull() || b.isNull())
        return -1;
    const int rows = kViewHeight / 2;
    for (int shift = 0; shift <= 120; ++shift) {
        int differ = 0;
        for (int y = 0; y < rows && differ < 50; ++y) {
            const QRgb* moved = reinterpret_cast<const QRgb*>(a.constScanLine(y + shift));
            const QRgb* shown = reinterpret_cast<const QRgb*>(b.constScanLine(y));
            for (int x = 0; x < kViewWidth; ++x)
                differ += moved[x] != shown[x];
        }
        if (differ < 50)
            return shift;
    }
    return -1;
}

struct StoredBookmark {
    int64_t position;
    std::u16string note;
};

// The bookmarks the book file keeps, in position order, and the size of its text.
std::vector<StoredBookmark> StoredBookmarks(const std::string& bookFile, int64_t& textSize) {
    QivLibrary library;
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"Library"};
    QivLibraryFile book{&library, nullptr, &own, "", testsupport::WidePath(bookFile)};
    book.OpenContainer();
    std::vector<StoredBookmark> marks;
    if (!book.container) {
        ADD_FAILURE() << "the book file does not open: " << bookFile;
        return marks;
    }
    book.AddCloseNotify(nullptr, nullptr);
    const bookfiles::Bytes options = bookfiles::EntryBytes(book, u"Options");
    textSize = int64_t(bookfiles::EntryBytes(book, u"Text").size());
    book.CloseContainer();
    QivOpt record;
    ReadOptFromMemory(&record, options.data(), int64_t(options.size()));
    QivBookmark list;
    TakeBookmarks(record, list);
    for (const QivBookmarkObject* b = list.first; b; b = b->next)
        marks.push_back({b->Position, std::u16string(b->Note.View())});
    return marks;
}

class Bookmarks : public installed::InstalledProgram {
protected:
    Bookmarks() : InstalledProgram(std::string(QIV_BINARY_DIR) + "/tests/app/instances/bookmarks") {}
};

TEST_F(Bookmarks, EachNamesTheTopLineAndLeadsBackToItsPage) {
    const std::string missing = installed::MissingTools(
        {"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/compare", "/usr/bin/xclip",
         "/usr/bin/cmake"});
    if (!missing.empty())
        GTEST_SKIP() << "the bookmarks test needs " << missing;
    Install();
    std::map<std::string, std::string> run = installed::StepLines(Session(kScript, {"bookmarks", kBook}));
    SCOPED_TRACE("pictures in " + Out());
    EXPECT_EQ(run["books"], "1");
    EXPECT_EQ(run["list"], "Закладки");
    EXPECT_EQ(run["closed"], "0");

    std::vector<std::string> books;
    for (const auto& entry : fs::directory_iterator(BooksFolder()))
        if (entry.path().extension() == ".ibk")
            books.push_back(entry.path());
    ASSERT_EQ(books.size(), 1u);
    int64_t textSize = 0;
    const std::vector<StoredBookmark> marks = StoredBookmarks(books[0], textSize);
    ASSERT_EQ(marks.size(), 3u) << "one bookmark at each place";

    // The places in the order the list shows them (by position): the percentage "Move to
    // Percent" read at each is the bookmark's, to a ten-thousandth of the book.
    std::vector<std::pair<std::string, int>> places;
    for (int k = 1; k <= 3; ++k)
        places.push_back({run["percent-" + std::to_string(k)], k});
    std::sort(places.begin(), places.end(), [](const auto& a, const auto& b) {
        return std::stod(a.first.empty() ? "-1" : a.first) < std::stod(b.first.empty() ? "-1" : b.first);
    });
    for (int n = 1; n <= 3; ++n) {
        const auto& [percent, k] = places[size_t(n - 1)];
        const StoredBookmark& mark = marks[size_t(n - 1)];
        SCOPED_TRACE("place " + std::to_string(k) + ", bookmark " + std::to_string(n) + ": " +
                     QString::fromStdU16String(mark.note.substr(0, 60)).toStdString());
        EXPECT_EQ(PercentFieldText(mark.position, 0, textSize), percent) << "the top line's position";
        EXPECT_EQ(run["jumped-" + std::to_string(n)], "hidden") << "the jump closes the window";
        // The jump puts the bookmarked line at the top of the view: the page it was added on,
        // moved up by the part of a line that stood above it, if any.
        const int shift = UpwardShift(Shot("place-" + std::to_string(k)), Shot("jump-" + std::to_string(n)));
        EXPECT_GE(shift, 0) << Shot("jump-" + std::to_string(n)) << " does not show "
                            << Shot("place-" + std::to_string(k));
        EXPECT_LE(shift, 60) << "less than a line";
    }
}

}  // namespace
