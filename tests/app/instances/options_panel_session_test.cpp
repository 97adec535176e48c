// The options panel on the program as `cmake --install` lays it out, for a new user under a
// virtual screen with X key and mouse events: Num * and the Options button open and close it,
// every row of the options tree shows its page, the Setup page names the unit of its disc cache,
// and the navigation bar switched on in the Bars page shows beside the text. The screenshots
// stay in the build tree.

#include "installed_program.h"

#include <string>

namespace {

const std::string kScript = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/options_panel.sh";
const std::string kBook = std::string(QIV_SOURCE_DIR) + "/tests/book/data/einstein.cp1251.txt";

// The reading surface below the tool bar (37 rows) of the 1024 x 768 screen; the panel at its
// bottom left, its pages right of the tree.
constexpr int kViewTop = 37, kViewWidth = 1024, kViewHeight = 768 - kViewTop;
constexpr int kPanelTop = 390, kPanelWidth = 678, kPanelHeight = 768 - kPanelTop;
constexpr int kPageLeft = 245, kPageWidth = kPanelWidth - kPageLeft, kPageHeight = 740 - kPanelTop;
// The navigation bar's default width.
constexpr int kNavigationBar = 12;

class OptionsPanelSession : public installed::InstalledProgram {
protected:
    OptionsPanelSession() : InstalledProgram(std::string(QIV_BINARY_DIR) + "/tests/app/instances/options-panel") {}

    long PanelDiffers(const std::string& a, const std::string& b) {
        return installed::DifferentPixels(Shot(a), Shot(b), kPanelWidth, kPanelHeight, 0, kPanelTop);
    }
    long ViewDiffers(const std::string& a, const std::string& b) {
        return installed::DifferentPixels(Shot(a), Shot(b), kViewWidth, kViewHeight, 0, kViewTop);
    }
    long PageDiffers(const std::string& a, const std::string& b) {
        return installed::DifferentPixels(Shot(a), Shot(b), kPageWidth, kPageHeight, kPageLeft, kPanelTop);
    }
};

std::string Node(int row) {
    return (row < 10 ? "node-0" : "node-") + std::to_string(row);
}

// Tesseract's reading of the page area of a screenshot, in Russian.
std::string PageText(const std::string& png) {
    return testsupport::CaptureText("convert " + testsupport::Quote(png) + " -crop " + std::to_string(kPageWidth) +
                                    "x" + std::to_string(kPageHeight) + "+" + std::to_string(kPageLeft) + "+" +
                                    std::to_string(kPanelTop) +
                                    " +repage -resize 200% -colorspace Gray png:- | OMP_THREAD_LIMIT=1 tesseract - - "
                                    "-l rus --psm 6 2>/dev/null");
}

TEST_F(OptionsPanelSession, OpensClosesShowsEachPageAndChangesTheView) {
    const std::string missing = installed::MissingTools(
        {"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/compare", "/usr/bin/tesseract",
         "/usr/bin/cmake"});
    if (!missing.empty())
        GTEST_SKIP() << "the options panel session needs " << missing;
    Install();
    EXPECT_EQ(installed::Lines(Session(kScript, {"panel", kBook})), (std::vector<std::string>{"books 1", "closed 0"}));

    EXPECT_GT(PanelDiffers("view-start", "key-open"), 50000) << "Num * opens the panel";
    EXPECT_LT(ViewDiffers("view-start", "key-closed"), 50) << "and closes it";
    EXPECT_GT(PanelDiffers("view-start", "button-open"), 50000) << "the Options button opens it";

    // Each row shows a page other than the row above it (Help, clicked last, is only looked at:
    // the box that tells of a missing browser comes at its own time).
    for (int row = 1; row <= 22; ++row) {
        if (row == 21)
            continue;
        const int above = row == 22 ? 20 : row - 1;
        EXPECT_GT(PageDiffers(Node(above), Node(row)), 100) << Node(row) << " after " << Node(above);
    }
    // The Setup page's disc cache label names the unit of its list (1 МБ .. 256 МБ).
    const std::string setup = PageText(Shot(Node(1)));
    EXPECT_NE(setup.find("Дисковый кэш, МБ"), std::string::npos) << setup;

    // The navigation bar at the right edge of the view; the panel is gone.
    EXPECT_GT(installed::DifferentPixels(Shot("view-start"), Shot("view-navigation"), kNavigationBar, kViewHeight,
                                         kViewWidth - kNavigationBar, kViewTop),
              kNavigationBar * kViewHeight / 2)
        << "the navigation bar shows";
    EXPECT_GT(PanelDiffers("button-open", "view-navigation"), 50000) << "the Options button closes the panel";
}

}  // namespace
