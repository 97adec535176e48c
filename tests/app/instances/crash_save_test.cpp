// What a crash and a request to end leave of the reading place and the settings, on the program
// as `cmake --install` lays it out, under a virtual screen with X key and mouse events: the page
// margin set on the options panel and pages turned, then after a few seconds a kill (SIGKILL),
// and a restart shows the same view; again with other values and SIGTERM at once, which ends the
// program as Exit does (exit code 0, its temporary folder gone), and a restart shows that view.
// The empty temporary folder the killed copy left goes with the next start. A request while the
// speech dictionary editor holds a change saves the place first and leaves the editor's question
// to the person. The screenshots stay in the build tree.

#include "app/global_config.h"
#include "book/reading_state.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "common/containers/option_file.h"
#include "installed_program.h"
#include "tests/support/book_files.h"

#include <QString>

#include <algorithm>
#include <iostream>
#include <map>

namespace {

namespace fs = std::filesystem;
using installed::Lines;

const std::string kScript = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/crash_save.sh";
const std::string kBook = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/data/war-and-peace.fb2";

class CrashSave : public installed::InstalledProgram {
protected:
    CrashSave() : InstalledProgram(QIV_CRASH_SAVE_OUTPUT) {}

    void SetUp() override {
        const std::string missing = installed::MissingTools(
            {"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/compare", "/usr/bin/cmake"});
        if (!missing.empty())
            GTEST_SKIP() << "the crash test needs " << missing;
        Install();
    }

    // The page margin of the proportional font that "Global.cfg" holds; -1 without one.
    int32_t SavedMargin() {
        GlobalConfig config;
        const QivWideString books(std::u16string_view(QString::fromStdString(BooksFolder()).toStdU16String()));
        if (!LoadGlobalConfig(config, books, ConfigLimits{1024, 768}))
            return -1;
        return config.defaults.PropMargins;
    }

    // The reading position that the book file at path holds; -1 when it cannot be read.
    static int64_t StoredPlace(const std::string& path) {
        QivLibrary library;
        QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"Library"};
        QivLibraryFile book(&library, nullptr, &own, "", testsupport::WidePath(path));
        book.OpenContainer();
        book.AddCloseNotify(nullptr, nullptr);
        if (!book.container)
            return -1;
        const bookfiles::Bytes bytes = bookfiles::EntryBytes(book, u"Options");
        book.CloseContainer();
        QivOpt options;
        ReadOptFromMemory(&options, bytes.data(), int64_t(bytes.size()));
        return StoredPosition(options, -1);
    }

    // The fewest pixels that differ between the views of two screenshots, a row's shift either
    // way allowed.
    long ViewDifference(const std::string& a, const std::string& b) {
        long least = -1;
        for (int shift = -1; shift <= 1; ++shift) {
            const long d = installed::DifferentPixels(Shot(a), Shot(b), 1024, 720, 0, 48, shift);
            least = least < 0 ? d : std::min(least, d);
        }
        return least;
    }
};

TEST_F(CrashSave, AKillAfterAFewSecondsAndATerminationAtOnceKeepThePlaceAndTheMargin) {
    // Killed: the margin and the place of five seconds before are kept; the temporary folder of
    // the killed run stays.
    EXPECT_EQ(Lines(Session(kScript, {"kill", kBook, "40"})),
              (std::vector<std::string>{"books 1", "ended 137", "temporary-folders-left 1"}));
    EXPECT_EQ(SavedMargin(), 40) << "the margin set before the kill";
    EXPECT_EQ(Lines(Session(kScript, {"after-kill"})),
              (std::vector<std::string>{"closed 0", "temporary-folders 0"}))
        << "the restart removes the empty temporary folder of the killed copy";
    EXPECT_LT(ViewDifference("kill-view", "after-kill-view"), 200)
        << "the restart shows the place and the margin: " << Shot("kill-view") << " and " << Shot("after-kill-view");

    // Asked to end at once: it closes as Exit does.
    EXPECT_EQ(Lines(Session(kScript, {"term", "70"})),
              (std::vector<std::string>{"ended 0", "temporary-folders-left 0"}));
    EXPECT_EQ(SavedMargin(), 70) << "the margin set right before the request";
    EXPECT_EQ(Lines(Session(kScript, {"after-term"})),
              (std::vector<std::string>{"closed 0", "temporary-folders 0"}));
    EXPECT_LT(ViewDifference("term-view", "after-term-view"), 200)
        << "the restart shows the place and the margin: " << Shot("term-view") << " and " << Shot("after-term-view");
    EXPECT_GT(ViewDifference("kill-view", "term-view"), 10000) << "the second run changed the view";
}

// The dictionary editor holds a rule not yet written when the request comes, right after pages
// were turned: the place is saved before the editor's question "Save changes ...?" shows, the
// question stands through a second request until the person answers, and their Yes writes the
// dictionary and ends the program. The dictionary is one the installed copy ships: the first
// start copies it into the user's dictionary folder, where the editor writes it.
TEST_F(CrashSave, ARequestOverTheDictionaryEditorSavesFirstAndLeavesItsQuestionToThePerson) {
    const fs::path shipped = Dir() / "prefix/share/Lumivexaranthos Professional Russian/SpchDict/Names.dic";
    const fs::path dictionary = Dir() / "data/Lumivexaranthos Professional Russian/SpchDict/Names.dic";
    fs::create_directories(shipped.parent_path());
    // "a=A" in UTF-16LE after its byte-order mark.
    const std::string original("\xFF\xFE" "a\0=\0A\0", 8);
    testsupport::WriteAll(shipped, original);

    std::map<std::string, std::string> steps =
        installed::StepLines(Session(kScript, {"term-question", kBook, dictionary.string()}));
    EXPECT_EQ(steps["books"], "1");
    EXPECT_EQ(steps["question"], "shown");
    EXPECT_EQ(steps["question-stands"], "yes") << "the question was answered for the person";
    EXPECT_EQ(steps["ended"], "0");
    std::cout << "[ figure   ] the question showed " << steps["question-after"]
              << " s after the request; the program ended " << steps["answer-to-end"] << " s after the answer\n";

    // As the question showed: the place of the pages turned saved (the book opened at the
    // start), the settings with the dictionary in use, the dictionary as it was.
    const std::string during = Out() + "/during/";
    EXPECT_GT(StoredPlace(during + "war-and-peace.ibk"), 0) << "the place was not saved before the question";
    GlobalConfig config;
    const QivWideString folder(std::u16string_view(QString::fromStdString(during).toStdU16String()));
    ASSERT_TRUE(LoadGlobalConfig(config, folder, ConfigLimits{1024, 768}));
    EXPECT_EQ(config.defaults.PronunciationDictionary.ToWideString(), u"Names\r\n");
    EXPECT_EQ(testsupport::ReadText(during + "Names.dic"), original);
    EXPECT_NE(testsupport::ReadText(dictionary).find(std::string("b\0=\0B\0", 6)), std::string::npos)
        << "the person's Yes wrote the rule";
    EXPECT_EQ(testsupport::ReadText(shipped), original) << "the shipped dictionary stays as shipped";
}

}  // namespace
