// "/IMPORT=" of a missing path, an empty file and a folder, on the program as `cmake --install`
// lays it out, under a new home: at the first start and from a second start alike, the missing
// and the empty file end in the summary box over the import window, whose button reads Close;
// the folder's book is imported. The screenshots stay in the build tree (the log lines' words are
// the unit tests' to check).

#include "installed_program.h"

#include <map>

namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/import_errors.sh";
const std::string kData = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/data/";

class ImportErrors : public installed::InstalledProgram {
protected:
    ImportErrors() : InstalledProgram(QIV_IMPORT_ERRORS_OUTPUT) {}

    // The session's lines "<step> <what>=<value>" by "<step> <what>"; other lines as they are.
    std::map<std::string, std::string> Run(const std::string& session) {
        const std::string work = (Dir() / "work").string();
        std::map<std::string, std::string> lines;
        for (const std::string& line : installed::Lines(
                 Session(kScript, {session, work + "/missing.txt", work + "/empty.txt", work + "/shelf"}))) {
            const size_t equals = line.find('=');
            lines[line.substr(0, equals)] = equals == std::string::npos ? "" : line.substr(equals + 1);
        }
        return lines;
    }

    // The import window lay over the main window under the box, and its button read Close.
    void CheckErrorsShown(std::map<std::string, std::string>& lines, const std::string& step) {
        SCOPED_TRACE(step + ", pictures in " + Out());
        const std::string stack = lines[step + " stack"];
        const std::string main = "Lumivexaranthos Professional 9.1.0 Rus";
        EXPECT_TRUE(stack.starts_with("Ошибка|")) << stack;
        const size_t second = stack.find('|') + 1;
        EXPECT_FALSE(stack.substr(second).starts_with(main)) << "the import window lies under the main window: " << stack;
        EXPECT_NE(stack.find(main), std::string::npos) << stack;
        EXPECT_NE(lines[step + " button"].find("Закрыть"), std::string::npos) << lines[step + " button"];
    }
};

TEST_F(ImportErrors, MissingEmptyAndFolderAtTheFirstStartAndFromASecondStart) {
    const std::string missing = installed::MissingTools(
        {"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/tesseract", "/usr/bin/cmake"});
    if (!missing.empty())
        GTEST_SKIP() << "the run needs " << missing;
    Install();
    const fs::path work = Dir() / "work";
    testsupport::WriteAll((work / "empty.txt").string(), std::string());
    fs::create_directories(work / "shelf");
    fs::copy_file(kData + "einstein-cp1251.txt", work / "shelf/einstein.txt");

    std::map<std::string, std::string> a = Run("a");
    CheckErrorsShown(a, "first-missing");
    CheckErrorsShown(a, "second-empty");
    EXPECT_EQ(a.count("books 1"), 1u) << "the folder's book from a second start";
    EXPECT_EQ(a.count("closed 0"), 1u);

    std::map<std::string, std::string> b = Run("b");
    CheckErrorsShown(b, "first-empty");
    CheckErrorsShown(b, "second-missing");
    EXPECT_EQ(b.count("closed 0"), 1u);

    std::map<std::string, std::string> c = Run("c");
    EXPECT_EQ(c.count("books 2"), 1u) << "the folder's book from the first start";
    EXPECT_EQ(c.count("closed 0"), 1u);
}

}  // namespace
