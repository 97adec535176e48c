// The reading page as a new user first sees it, on the program as `cmake --install` lays it out,
// under a virtual screen with X key events: a Word document (through LibreOffice) at the default
// settings reads whole, heading words apart and every paragraph's first word in the text colour,
// with no ink in the side margins; the arrow keys of the main block and of the keypad move the
// book a line down and back. The screenshots stay in the build tree.

#include "installed_program.h"

#include <QImage>
#include <QString>

#include <cctype>

namespace {

using testsupport::CaptureText;
using testsupport::Quote;

const std::string kScript = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/reading_page.sh";
const std::string kDocument = std::string(QIV_SOURCE_DIR) + "/tests/import/data/doc/testWORD.doc";

// The reading surface below the tool bar (37 rows) of the 1024 x 768 screen.
constexpr int kViewTop = 37;
constexpr int kViewWidth = 1024;
constexpr int kViewHeight = 768 - kViewTop;
// The default page: margins of 5 pixels on a page of 0xA4BBB8 (blue A4, green BB, red B8).
constexpr int kMargin = 5;
const char kPageColour[] = "#B8BBA4";

// tesseract's reading of the view, lower case, each run of blanks one space.
std::string ReadView(const std::string& png) {
    const std::string text = CaptureText("convert " + Quote(png) + " -crop " + std::to_string(kViewWidth) + "x" +
                                         std::to_string(kViewHeight) + "+0+" + std::to_string(kViewTop) +
                                         " +repage -colorspace Gray png:- | "
                                         // One thread: on a busy machine its threads wait for each
                                         // other for minutes.
                                         "OMP_THREAD_LIMIT=1 tesseract - - -l eng --psm 6 2>/dev/null");
    std::string words;
    for (unsigned char c : text) {
        if (std::isspace(c)) {
            if (!words.empty() && words.back() != ' ')
                words += ' ';
        } else {
            words += char(std::tolower(c));
        }
    }
    return words;
}

// Colours other than the page's (3% fuzz) in a band of columns of the view.
int ColoursBesideThePage(const std::string& png, int x, int width) {
    const std::string count =
        CaptureText("convert " + Quote(png) + " -crop " + std::to_string(width) + "x" + std::to_string(kViewHeight) +
                    "+" + std::to_string(x) + "+" + std::to_string(kViewTop) + " +repage -fuzz 3% -fill '" +
                    kPageColour + "' -opaque '" + kPageColour + "' -format %k info:");
    return std::stoi(count) - 1;
}

// The view of a screenshot; a null image when there is none.
QImage View(const std::string& png) {
    const QImage shot(QString::fromStdString(png));
    EXPECT_FALSE(shot.isNull()) << "no screenshot " << png;
    return shot.isNull() ? QImage() : shot.convertToFormat(QImage::Format_RGB32).copy(0, kViewTop, kViewWidth, kViewHeight);
}

// The rows (0 .. 120) by which the second picture's view shows the first one's moved up: the
// first shift at which the top half of the view matches but for a few pixels; -1 when none does.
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

class ReadingPage : public installed::InstalledProgram {
protected:
    ReadingPage() : InstalledProgram(std::string(QIV_BINARY_DIR) + "/tests/app/instances/reading-page") {}
};

TEST_F(ReadingPage, DefaultPageReadsWholeAndArrowKeysMoveALine) {
    const std::string missing =
        installed::MissingTools({"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/compare",
                                 "/usr/bin/tesseract", "/usr/bin/soffice", "/usr/bin/cmake"});
    if (!missing.empty())
        GTEST_SKIP() << "the reading page test needs " << missing;
    Install();
    EXPECT_EQ(installed::Lines(Session(kScript, {"page", kDocument})),
              (std::vector<std::string>{"books 1", "closed 0"}));

    // Heading words apart, first words whole: a first letter in white, or split off wider than
    // it is drawn, is read as a missing letter or a word run into the next.
    const std::string read = ReadView(Shot("page-start"));
    for (const char* phrase : {"sample word document title", "and now for a subtitle", "main heading",
                               "heading level 1", "heading level 2", "heading level 3",
                               "this is a sample microsoft word document", "this document includes text",
                               "this is a table", "nested table", "more of our nested table"})
        EXPECT_NE(read.find(phrase), std::string::npos) << phrase << " not read in " << Shot("page-start") << ": " << read;

    for (const char* shot : {"page-start", "page-down", "line-down"}) {
        EXPECT_EQ(ColoursBesideThePage(Shot(shot), 0, kMargin), 0) << "ink in the left margin of " << Shot(shot);
        EXPECT_EQ(ColoursBesideThePage(Shot(shot), kViewWidth - kMargin, kMargin), 0)
            << "ink in the right margin of " << Shot(shot);
    }

    // Down shows the page a line further on (a line of the default font is 36 rows, 44 with the
    // paragraph's spacing below it); Up shows the page as before; the keypad's keys do the same.
    const int shift = UpwardShift(Shot("page-down"), Shot("line-down"));
    EXPECT_GE(shift, 36) << Shot("page-down") << " and " << Shot("line-down");
    EXPECT_LE(shift, 60);
    EXPECT_LT(installed::DifferentPixels(Shot("page-down"), Shot("line-up"), kViewWidth, kViewHeight, 0, kViewTop), 50)
        << "Up brought the page back";
    EXPECT_LT(installed::DifferentPixels(Shot("line-down"), Shot("keypad-down"), kViewWidth, kViewHeight, 0, kViewTop),
              50)
        << "the keypad's Down";
    EXPECT_LT(installed::DifferentPixels(Shot("line-up"), Shot("keypad-up"), kViewWidth, kViewHeight, 0, kViewTop), 50)
        << "the keypad's Up";
}

}  // namespace
