// The shortcut editor on the program as `cmake --install` lays it out, for a new user under a
// virtual screen with X key and mouse events: Ctrl+F typed into a free reader cell turns it and
// Find's cell red and OK does nothing; a right click clears Find's cell and OK closes the editor.
// Keys given to two built-in profiles in the editor apply them, also after a restart. The
// screenshots (the profile editor's too) stay in the build tree.

#include "installed_program.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <string>

namespace {

const std::string kScript = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/shortcut_editor.sh";

// Places in the editor's window at the program's default font: the centres of the first and
// second shortcut columns, of reader rows 0 and 16 (Find), and of OK.
constexpr int kCell1X = 364, kCell2X = 514, kRow0Y = 47, kRow16Y = 335, kOkX = 586, kOkY = 403;
// A point of the empty page on the screen.
constexpr int kPageX = 500, kPageY = 400;

class ShortcutEditorSession : public installed::InstalledProgram {
protected:
    ShortcutEditorSession() : InstalledProgram(std::string(QIV_BINARY_DIR) + "/tests/app/instances/shortcut-editor") {}

    // Pixels of red, the colour of a clash (its text is smoothed into the background at its
    // edges), in the cell around the centre (the whole picture without one).
    long RedPixels(const std::string& name, int cx = -1, int cy = -1) const {
        const QImage image(QString::fromStdString(Shot(name)));
        const QRect cell = cx < 0 ? image.rect() : QRect(cx - 70, cy - 8, 140, 16);
        long red = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (image.valid(x, y)) {
                    const QColor c(image.pixel(x, y));
                    red += c.red() >= 200 && c.green() <= 80 && c.blue() <= 80;
                }
        return red;
    }
};

TEST_F(ShortcutEditorSession, ClashesShowUntilClearedAndProfileKeysApplyAfterARestart) {
    const std::string missing = installed::MissingTools({"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/cmake"});
    if (!missing.empty())
        GTEST_SKIP() << "the shortcut editor session needs " << missing;
    Install();
    const auto n = [](int v) { return std::to_string(v); };
    EXPECT_EQ(installed::Lines(Session(kScript, {"shortcuts", n(kCell1X), n(kCell2X), n(kRow0Y), n(kRow16Y), n(kOkX), n(kOkY)})),
              (std::vector<std::string>{"open after OK yes", "open after OK no", "open after OK no", "closed 0"}));
    EXPECT_EQ(RedPixels("editor-start"), 0);
    // Find's cell red under white text; the typed cell, the current one, on the highlight in
    // red text.
    EXPECT_GT(RedPixels("editor-clash", kCell1X, kRow16Y), 140 * 16 / 2);
    EXPECT_GT(RedPixels("editor-clash", kCell2X, kRow0Y), 10);
    EXPECT_EQ(RedPixels("editor-cleared"), 0);

    // The white profile's key turns the page white; after a restart both keys still apply.
    const auto pageColour = [this](const std::string& name) {
        return QColor(QImage(QString::fromStdString(Shot(name))).pixel(kPageX, kPageY));
    };
    EXPECT_NE(pageColour("editor-start"), QColor(Qt::white));
    EXPECT_EQ(pageColour("profile-white"), QColor(Qt::white));
    EXPECT_EQ(installed::Lines(Session(kScript, {"restart", n(kCell1X), n(kCell2X), n(kRow0Y), n(kRow16Y), n(kOkX), n(kOkY)})),
              (std::vector<std::string>{"closed 0"}));
    EXPECT_EQ(pageColour("restarted"), QColor(Qt::white));
    EXPECT_EQ(pageColour("profile-grey"), QColor(128, 128, 128));
    EXPECT_EQ(pageColour("profile-white-again"), QColor(Qt::white));
}

}  // namespace
