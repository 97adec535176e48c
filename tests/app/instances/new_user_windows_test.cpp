// The windows a new user meets beside the reading view, on the program as `cmake --install` lays it
// out, under a virtual screen with no window manager, in Russian (a new user's language): the box
// of a start that cannot make its books folder, the open window of the library's Add File with a
// path typed into it, the settings wizard page by page, and the alarm ringing into ALSA's file
// device. The screenshots stay in the build tree.

#include "installed_program.h"

#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/new_user_windows.sh";
const std::string kBook = std::string(QIV_SOURCE_DIR) + "/tests/book/data/einstein.cp1251.txt";
// A tenth of a second of 16-bit mono at 48 kHz, and its samples as sox gives them.
const std::string kSound = std::string(QIV_SOURCE_DIR) + "/tests/platform/speech/data/sounds/tone-s16-mono-48000.wav";
const std::string kSamples =
    std::string(QIV_SOURCE_DIR) + "/tests/platform/speech/data/sounds/tone-s16-mono-48000.48000.raw";

class NewUserWindows : public installed::InstalledProgram {
protected:
    NewUserWindows() : InstalledProgram(std::string(QIV_BINARY_DIR) + "/tests/app/instances/new-user-windows") {}

    void SetUp() override {
        const std::string missing = installed::MissingTools(
            {"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/cmake"});
        if (!missing.empty())
            GTEST_SKIP() << "the run needs " << missing;
        Install();
    }

    // The session's lines "<step> <what>" by step.
    std::map<std::string, std::string> Run(const std::vector<std::string>& arguments) {
        return installed::StepLines(Session(kScript, arguments));
    }
};

// "X,Y WxH" centred, a pixel either way, on the 1024 x 768 screen (which the main window fills).
void ExpectCentred(const std::string& what, const std::string& geometry) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(geometry.c_str(), "%d,%d %dx%d", &x, &y, &width, &height), 4) << what << ": " << geometry;
    EXPECT_NEAR(x + width / 2, 512, 1) << what << ": " << geometry;
    EXPECT_NEAR(y + height / 2, 384, 1) << what << ": " << geometry;
}

// With no window manager the library's dialogs and the open window place themselves, centred on
// the screen or the main window (the same here), not at the screen's corner over the tool bar.
// A path typed into the name edit and Enter: the open window closes and the book is stored.
TEST_F(NewUserWindows, OpenWindowTakesATypedPath) {
    // A path of the user's own, with a blank, as a downloaded book has. (xdotool types no
    // Cyrillic letters on the virtual screen's keyboard.)
    const std::string book = (Dir() / "work/My books/einstein.txt").string();
    fs::create_directories(fs::path(book).parent_path());
    fs::copy_file(kBook, book);
    std::map<std::string, std::string> run = Run({"open-file", book});
    SCOPED_TRACE("pictures in " + Out());
    for (const char* dialog : {"search", "simple-search", "options"})
        ExpectCentred(dialog, run[std::string(dialog) + "-at"]);
    EXPECT_EQ(run["dialog"], "Открыть");
    ExpectCentred("the open window", run["dialog-at"]);
    EXPECT_EQ(run["books"], "1");
    EXPECT_EQ(run["dialog-after"], "hidden");
    EXPECT_EQ(run["closed"], "0");
}

// A start whose books folder cannot be made ends after its box, which speaks the interface's
// language from the start: the program makes it active before its first window.
TEST_F(NewUserWindows, StartUpCheckBoxSpeaksTheInterfacesLanguage) {
    testsupport::WriteAll(Dir() / "work/file", "a file in the way");
    const std::string books = (Dir() / "work/file/books").string();
    std::map<std::string, std::string> run = Run({"startup-box", books});
    SCOPED_TRACE("pictures in " + Out());
    EXPECT_EQ(run["box"], "Ошибка");
    EXPECT_EQ(run["closed"], "1");
    const std::string log = testsupport::ReadText(Out() + "/startup-box.log");
    EXPECT_NE(log.find("Не удалось создать папку для книг:\n" + books + "/"), std::string::npos) << log;
}

// A path of nothing typed into the name edit and Enter: a box says it names nothing, and the open
// window stays; a folder's path typed and Enter: the window closes and the folder's books are
// imported (its two books, one in a sub-folder).
TEST_F(NewUserWindows, OpenWindowSaysAPathNamesNothingAndImportsATypedFolder) {
    if (!installed::MissingTools({"/usr/bin/tesseract"}).empty())
        GTEST_SKIP() << "the run reads the box with tesseract";
    const fs::path shelf = Dir() / "work/My shelf";
    fs::create_directories(shelf / "more");
    fs::copy_file(kBook, shelf / "einstein.txt");
    fs::copy_file(kBook, shelf / "more/einstein again.txt");
    const std::string missing = (Dir() / "work/no such book.txt").string();
    std::map<std::string, std::string> run = Run({"open-folder", missing, shelf.string()});
    SCOPED_TRACE("pictures in " + Out());
    EXPECT_EQ(run["box"], "Предупреждение");
    EXPECT_NE(run["box-text"].find("such book"), std::string::npos) << run["box-text"];
    EXPECT_EQ(run["dialog-between"], "shown");
    EXPECT_EQ(run["books"], "2");
    EXPECT_EQ(run["dialog-after"], "hidden");
    EXPECT_EQ(run["closed"], "0");
}

// The wizard centred on the main window, four pages left by Enter; then an alarm set to the current
// minute while the options panel is open rings when it closes, its sound played whole.
TEST_F(NewUserWindows, WizardPagesAndAlarmRinging) {
    const std::string raw = (Dir() / "work/alarm.raw").string();
    testsupport::WriteAll(Home() + "/.asoundrc", "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" + raw +
                                                     "\"\n  format \"raw\"\n}\n");
    std::map<std::string, std::string> run = Run({"wizard-alarm", kBook, kSound, raw});
    SCOPED_TRACE("pictures in " + Out());
    EXPECT_EQ(run["books"], "1");
    EXPECT_EQ(run["wizard"], "Мастер");
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(run["wizard-at"].c_str(), "%d,%d %dx%d", &x, &y, &width, &height), 4) << run["wizard-at"];
    EXPECT_NEAR(x + width / 2, 512, 1) << "centred on the main window, which fills the screen";
    EXPECT_NEAR(y + height / 2, 384, 1);
    EXPECT_EQ(run["wizard-after"], "hidden") << "Next on the fourth page ends the wizard";
    EXPECT_EQ(run["alarm-box"], "Информация");
    EXPECT_EQ(run["sound"], std::to_string(fs::file_size(kSamples)));
    EXPECT_EQ(testsupport::ReadAll(raw), testsupport::ReadAll(kSamples)) << "the alarm's samples as played";
    EXPECT_EQ(run["alarm-closed"], "hidden");
    EXPECT_EQ(run["closed"], "0");
}

}  // namespace
