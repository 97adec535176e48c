// The outside collections as a person meets them, on the program as `cmake --install` lays it out,
// under a virtual screen with no window manager, in Russian: "Connect External Library" on a
// folder of books in other formats says why nothing was connected; a MyHomeLib catalogue stays
// connected across a restart, "Disconnect MyHomeLib Library" takes it away, and so it stays at
// the start after. The screenshots stay in the build tree.

#include "installed_program.h"

#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/outside_collections.sh";
const std::string kBooks = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/data/";
// The catalogue of six books and its two book archives, as the library window's tests use them.
const std::string kCatalogue = std::string(QIV_SOURCE_DIR) + "/tests/library/window/data/";

class OutsideCollections : public installed::InstalledProgram {
protected:
    OutsideCollections() : InstalledProgram(std::string(QIV_BINARY_DIR) + "/tests/app/instances/outside-collections") {}

    void SetUp() override {
        const std::string missing = installed::MissingTools(
            {"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/tesseract", "/usr/bin/cmake"});
        if (!missing.empty())
            GTEST_SKIP() << "the run needs " << missing;
        Install();
    }

    std::map<std::string, std::string> Run(const std::vector<std::string>& arguments) {
        return installed::StepLines(Session(kScript, arguments));
    }
};

TEST_F(OutsideCollections, APlainFolderSaysWhyAndACatalogueStaysConnectedUntilDisconnected) {
    const fs::path work = Dir() / "work";
    fs::create_directories(work / "plain");
    for (const char* book : {"einstein-cp1251.txt", "war-and-peace.fb2", "wasteland.epub", "word-info.rtf"})
        fs::copy_file(kBooks + book, work / "plain" / book);
    fs::create_directories(work / "home");
    for (const char* file : {"myhomelib.inpx", "Second.zip", "fb2-000001-000006.zip"})
        fs::copy_file(kCatalogue + file, work / "home" / file);
    SCOPED_TRACE("pictures in " + Out());

    std::map<std::string, std::string> first =
        Run({"first", (work / "plain").string(), (work / "home/myhomelib.inpx").string(), (work / "home").string()});
    EXPECT_EQ(first["plain-box"], "Ошибка") << "the folder that connects nothing says why";
    EXPECT_EQ(first["plain-disconnect"], "hidden") << "nothing was connected";
    EXPECT_EQ(first["home-total"], "6");
    EXPECT_EQ(first["closed"], "0");

    std::map<std::string, std::string> second = Run({"second"});
    EXPECT_EQ(second["restart-total"], "6") << "the catalogue is connected again at the start";
    EXPECT_EQ(second["disconnect"], "shown");
    EXPECT_EQ(second["after-total"], "0");
    EXPECT_EQ(second["disconnect-again"], "hidden") << "no catalogue is left to disconnect";
    EXPECT_EQ(second["closed"], "0");

    std::map<std::string, std::string> third = Run({"third"});
    EXPECT_EQ(third["third-total"], "0") << "a disconnected catalogue stays disconnected";
    EXPECT_EQ(third["disconnect-third"], "hidden");
    EXPECT_EQ(third["closed"], "0");
}

}  // namespace
