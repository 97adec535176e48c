// The main window of the program as `cmake --install` lays it out, under a virtual screen with
// no window manager and a new user: the library window centred and, at the second start, where
// it was moved; a click on the main window closing it; the context menu; each tool button; help
// through xdg-open, and its error box when that fails; the clipboard monitor's modes and a
// password manager's secret text. The screenshots stay in the build tree.

#include "app/config_ids.h"
#include "app/global_config.h"
#include "catalogue/library_options.h"
#include "installed_program.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <map>

namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/main_window.sh";

struct Geometry {
    int x = -1, y = -1, width = 0, height = 0;
};

// "X,Y WxH" as the session prints it.
Geometry ParseGeometry(const std::string& text) {
    Geometry g;
    if (std::sscanf(text.c_str(), "%d,%d %dx%d", &g.x, &g.y, &g.width, &g.height) != 4)
        ADD_FAILURE() << "no geometry: \"" << text << "\"";
    return g;
}

// The pixels of a picture that are plainly red: a box's error icon is red, its information icon
// has none.
int RedPixels(const std::string& png) {
    const QImage image(QString::fromStdString(png));
    int red = 0;
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
    return red;
}

// Centred on the 1024 x 768 screen, a pixel either way for odd sizes.
void ExpectCentred(const std::string& text) {
    const Geometry g = ParseGeometry(text);
    EXPECT_NEAR(g.x, (1024 - g.width) / 2, 1) << text;
    EXPECT_NEAR(g.y, (768 - g.height) / 2, 1) << text;
    EXPECT_GT(g.width, 100) << text;
}

class InstalledMainWindow : public installed::InstalledProgram {
protected:
    InstalledMainWindow() : InstalledProgram(QIV_MAIN_WINDOW_OUTPUT) {}

    void SetUp() override {
        const std::string missing = installed::MissingTools(
            {"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/xclip", "/usr/bin/cmake"});
        if (!missing.empty())
            GTEST_SKIP() << "the run needs " << missing;
        Install();
    }

    // The session's lines "<step> <what>" by step.
    std::map<std::string, std::string> Run(const std::vector<std::string>& arguments) {
        return installed::StepLines(Session(kScript, arguments));
    }

    // The monitor's mode written into the user's configuration, as the program keeps it between
    // runs (a new user gets a configuration of that alone).
    void SetMonitorMode(int mode) {
        fs::create_directories(BooksFolder());
        GlobalConfig config;
        const QivWideString books(std::u16string_view(QString::fromStdString(BooksFolder()).toStdU16String()));
        LoadGlobalConfig(config, books, ConfigLimits{1024, 768});
        config.store.FindOrAddChild(kCfgLibraryOptions)->SetChildInt(LibraryOptions::kIdClipboardMonitor, mode);
        ASSERT_TRUE(WriteGlobalConfigFiles(config.store, books));
    }
};

TEST_F(InstalledMainWindow, NewUserLibraryMenuButtonsHelpAndSecondStart) {
    std::map<std::string, std::string> walk = Run({"walk"});
    SCOPED_TRACE("pictures in " + Out());
    // A new user starts with the library window open, centred, not over the tool bar.
    ExpectCentred(walk["library-first"]);
    EXPECT_GE(ParseGeometry(walk["library-first"]).y, 37) << "below the main window's tool bar (37 rows)";
    EXPECT_EQ(walk["click-first"], "hidden") << "a click on the main window closes the library window";
    EXPECT_EQ(walk["button-library"], "shown");
    ExpectCentred(walk["library-button"]);
    EXPECT_EQ(walk["click-button"], "hidden") << "also when the Library button opened it";
    EXPECT_EQ(walk["button-hides"], "hidden") << "the button's press on the inactive main window does not reopen it";
    EXPECT_EQ(walk["menu"], "1") << "a right click on the view opens the context menu";
    EXPECT_EQ(walk["menu-escape"], "0") << "Escape closes it";
    EXPECT_EQ(walk["bookmarks-window"], "Закладки") << "the bookmarks button shows its window (Russian for a new user)";
    EXPECT_EQ(walk["buttons"], "0") << "the other tool buttons opened no window, and Escape closed the bookmarks";
    EXPECT_EQ(walk["full-screen"], "0,0 1024x768");
    const Geometry windowed = ParseGeometry(walk["windowed"]);
    EXPECT_LT(windowed.width, 1024) << walk["windowed"];
    EXPECT_GE(windowed.width, 640) << "the minimum size kept: " << walk["windowed"];
    EXPECT_GE(windowed.height, 480) << "the minimum size kept: " << walk["windowed"];
    EXPECT_EQ(walk["full-screen-again"], "0,0 1024x768");
    EXPECT_EQ(walk["help-fail-box"], "Ошибка") << "help without a browser is told in a box";
    EXPECT_EQ(walk["help-fail-before"], "0,0 1024x768");
    EXPECT_EQ(walk["help-fail-after"], walk["help-fail-before"]) << "after the box the window is as it was";
    const std::string page = walk["help"];
    EXPECT_TRUE(page.starts_with("file://") && page.ends_with("/Lumivex.html")) << page;
    EXPECT_TRUE(page.size() > 7 && fs::is_regular_file(page.substr(7))) << page;
    EXPECT_EQ(walk["help-boxes"], "0");
    EXPECT_EQ(walk["button-library-again"], "shown");
    EXPECT_EQ(walk["library-moved"].substr(0, 8), "200,120 ");
    EXPECT_EQ(walk["closed"], "0");

    // The second start: the library window where it was moved to; a failing xdg-open gives the
    // box; the Exit button ends the program.
    std::map<std::string, std::string> again = Run({"again"});
    EXPECT_EQ(again["library-again"], walk["library-moved"]);
    EXPECT_EQ(again["click-again"], "hidden");
    EXPECT_EQ(again["help-box"], "Ошибка");
    EXPECT_GT(RedPixels(Out() + "/help-box-window.png"), 200) << "the error box shows the error icon";
    EXPECT_EQ(again["help-box-closed"], "0");
    EXPECT_EQ(again["exit"], "0");
}

// Mode 1 imports the copied text and not a password manager's secret; mode 2 imports and opens
// it, the window brought back from minimised; mode 0 imports nothing.
TEST_F(InstalledMainWindow, ClipboardMonitorModesAndSecretText) {
    SCOPED_TRACE("pictures in " + Out());
    SetMonitorMode(1);
    std::map<std::string, std::string> one =
        Run({"clipboard-1", "Copied from a page: one short paragraph.", "correct horse battery staple",
             QIV_SECRET_CLIPBOARD});
    EXPECT_EQ(one["plain"], "books 1");
    EXPECT_EQ(one["secret"], "owner");
    EXPECT_EQ(one["secret-import"], "books 1") << "the secret text was imported";
    EXPECT_EQ(one["closed"], "0");

    SetMonitorMode(2);
    // The text's colour is a new user's (0x533F00 as a Windows colour); with no book open the
    // view is bare. With no window manager nothing minimises the window, so only the opening shows.
    std::map<std::string, std::string> two =
        Run({"clipboard-2", "Another page copied, to be read at once.", "#003F53"});
    EXPECT_EQ(two["opened"], "books 2");
    EXPECT_FALSE(two["text"].empty() || two["text"].starts_with("0x0")) << "the book is not shown: " << two["text"];
    EXPECT_EQ(two["closed"], "0");

    SetMonitorMode(0);
    std::map<std::string, std::string> off = Run({"clipboard-0", "A third text, with the monitor off."});
    EXPECT_EQ(off["ignored"], "books 2");
    EXPECT_EQ(off["closed"], "0");
}

}  // namespace
