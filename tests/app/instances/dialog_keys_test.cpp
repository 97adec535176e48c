// Every dialog on the way of an archive's import answers the keys of a dialog, on the program as
// `cmake --install` lays it out, under a virtual screen with X key events: Return presses the
// default (or focused) button, Escape the cancel button. The installed language files are taken
// away, so that the import is quick and ends with the error box ("no languages installed").
// The pictures of the dialogs stay in the build tree.

#include "installed_program.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using installed::Lines;

const std::string kScript = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/dialog_keys.sh";
const std::string kArchive = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/data/two-texts.zip";

class DialogKeys : public installed::InstalledProgram {
protected:
    DialogKeys() : InstalledProgram(QIV_DIALOG_KEYS_OUTPUT) {}
};

TEST_F(DialogKeys, ReturnAndEscapeAnswerEachDialog) {
    const std::string missing =
        installed::MissingTools({"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/cmake"});
    if (!missing.empty())
        GTEST_SKIP() << "the run needs " << missing;
    Install();
    fs::remove_all(Dir() / "prefix/share/Lumivexaranthos Professional Russian/Languages");

    // Each session: the dialogs in the order they come and the key each gets; then the books the
    // library holds. Return on the chooser imports both members, Escape none. (The percent
    // dialog is not reached by a new user: no key and no click opens it yet.)
    struct Run {
        const char* name;
        std::vector<std::string> steps;
        int books;
    };
    const Run runs[] = {
        {"return", {"chooser:Return", "box:Return", "import:Escape"}, 2},
        {"escape", {"chooser:Escape", "box:Escape", "import:Escape"}, 2},
    };
    for (const Run& s : runs) {
        SCOPED_TRACE(s.name);
        std::vector<std::string> arguments = {s.name, kArchive};
        arguments.insert(arguments.end(), s.steps.begin(), s.steps.end());
        std::vector<std::string> expected;
        for (const std::string& step : s.steps)
            expected.push_back(step.substr(0, step.find(':')) + " " + step.substr(step.find(':') + 1) + " closed");
        expected.push_back("books " + std::to_string(s.books));
        expected.push_back("closed 0");
        EXPECT_EQ(Lines(Session(kScript, arguments)), expected);
    }
}

}  // namespace
