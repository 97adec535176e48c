// The reading view as a reader meets it, on the program as `cmake --install` lays it out, under a
// virtual screen with no window manager: a book of several chapters read at three places, a
// bookmark added at each, every bookmark naming the top line on screen (its position is the one
// "Move to Percent" reads there) and a jump to it from the bookmarks window showing that page
// again; the speed gauge's label while the text scrolls under the speed priority. The
// screenshots stay in the build tree.

#include "book/bookmark.h"
#include "book/go_to_position.h"
#include "book/reading_state.h"
#include "installed_program.h"
#include "tests/support/book_files.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/reading_view.sh";
const std::string kBook = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/data/wasteland.epub";

// The reading surface below the tool bar (37 rows) of the 1024 x 768 screen.
constexpr int kViewTop = 37;
constexpr int kViewWidth = 1024;
constexpr int kViewHeight = 768 - kViewTop;
// The gauge's text column on the tool bar: between its progress digits and its signs.
constexpr int kLabelLeft = 840;
constexpr int kLabelRight = 910;

// The first words tesseract reads in the view of a screenshot, lower case.
std::vector<std::string> FirstWords(const std::string& png, size_t count) {
    const std::string text = testsupport::CaptureText(
        "convert " + testsupport::Quote(png) + " -crop " + std::to_string(kViewWidth) + "x" +
        std::to_string(kViewHeight) + "+0+" + std::to_string(kViewTop) +
        " +repage -colorspace Gray png:- | OMP_THREAD_LIMIT=1 tesseract - - -l eng --psm 6 2>/dev/null");
    std::vector<std::string> words;
    std::string word;
    for (const char c : text + " ") {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty() && words.size() < count)
                words.push_back(word);
            word.clear();
        } else {
            word += char(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return words;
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

class ReadingView : public installed::InstalledProgram {
protected:
    // Each test's pictures in a folder of its own.
    ReadingView()
        : InstalledProgram(std::string(QIV_BINARY_DIR) + "/tests/app/instances/reading-view/" +
                           testing::UnitTest::GetInstance()->current_test_info()->name()) {}

    void SetUp() override {
        const std::string missing = installed::MissingTools({"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import",
                                                             "/usr/bin/compare", "/usr/bin/tesseract", "/usr/bin/xclip",
                                                             "/usr/bin/cmake"});
        if (!missing.empty())
            GTEST_SKIP() << "the run needs " << missing;
        Install();
    }
};

TEST_F(ReadingView, BookmarksNameTheTopLineAndLeadBackToItsPage) {
    // Three places, three jumps and six readings of the percentage: eight minutes at most, so that
    // a session that hangs is told here, with its pictures, inside the suite's time limit.
    std::map<std::string, std::string> run =
        installed::StepLines(Session(kScript, {"bookmarks", kBook}, "1024x768x24", 480000));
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
        // The jump puts the bookmarked line at the top of the view: the page it was added on
        // (the top line's position as before, and the same words from the top).
        EXPECT_EQ(run["jump-percent-" + std::to_string(n)], percent) << "the jump's top line";
        const std::vector<std::string> added = FirstWords(Shot("place-" + std::to_string(k)), 12);
        EXPECT_EQ(added.size(), 12u) << Shot("place-" + std::to_string(k));
        EXPECT_EQ(FirstWords(Shot("jump-" + std::to_string(n)), 12), added)
            << Shot("jump-" + std::to_string(n)) << " against " << Shot("place-" + std::to_string(k));
    }
}

// Num / while the text scrolls turns the speed priority on: the gauge's label goes on showing
// the speed, in every picture of three seconds (it neither blinks nor loses the figures).
TEST_F(ReadingView, TheSpeedGaugeKeepsItsLabelUnderTheSpeedPriority) {
    std::map<std::string, std::string> run = installed::StepLines(Session(kScript, {"gauge", kBook}));
    SCOPED_TRACE("pictures in " + Out());
    EXPECT_EQ(run["books"], "1");
    EXPECT_EQ(run["closed"], "0");
    // The text column of the gauge, left of its signs: its upper line names the speed, its lower
    // line gives the steps a second. Ink is the label's light grey.
    for (int i = 1; i <= 8; ++i) {
        const QImage shot(QString::fromStdString(Shot("gauge-" + std::to_string(i))));
        ASSERT_FALSE(shot.isNull()) << Shot("gauge-" + std::to_string(i));
        int upper = 0, lower = 0;
        for (int y = 0; y < kViewTop; ++y)
            for (int x = kLabelLeft; x < kLabelRight; ++x) {
                const QRgb pixel = shot.pixel(x, y);
                if (qRed(pixel) > 150 && qAbs(qRed(pixel) - qGreen(pixel)) < 20 && qAbs(qRed(pixel) - qBlue(pixel)) < 20)
                    ++(y < kViewTop / 2 ? upper : lower);
            }
        EXPECT_GT(upper, 20) << "no speed label in " << Shot("gauge-" + std::to_string(i));
        EXPECT_GT(lower, 10) << "no steps a second in " << Shot("gauge-" + std::to_string(i));
    }
}

}  // namespace
