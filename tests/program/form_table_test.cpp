// The program's table of windows: the names in their order, each once, and the replacement of
// a maker; a table whose window comes before one it relies on stops with an error that names
// both. (The Qt application is the one the program's other window tests in this binary set up.)

#include "program/form_table.h"
#include "program/program_windows.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

TEST(FormTable, ThirtySixWindowsMainFirstEachOnce) {
    // The start-up's order, which the makers' wiring relies on.
    constexpr const char* kOrder[kProgramFormCount] = {
        "TAA_Main", "TAA_Progress", "TAA_Bookmarks", "TAA_Percent", "TAA_Password", "TAA_Profile",
        "TAA_Files", "TAA_Find", "TAA_ShortCuts", "TAA_Wizard", "TAA_Export", "TAA_Library",
        "TAA_Columns", "TAA_LibEdit", "TAA_LibFind", "TAA_OpenFile", "TAA_Audio", "TAA_Audio_Do",
        "TAA_SpchDictEdit", "TAA_Delete", "TAA_TextEdit", "TAA_LibChangeCase", "TAA_Video", "TAA_Video_Do",
        "TAA_Mount", "TAA_UnMount", "TAA_ExportIndex", "TAA_ExportIndex_Do", "TAA_LibFindDiff", "TAA_Video_Codec",
        "TAA_Import", "TAA_ImagesEdit", "TAA_TelePrompter", "TAA_LibFindSimple", "TAA_MountList",
        "TAA_MountMyHomeLib"};
    const FormTable table = ProgramFormTable();
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_STREQ(table[i].className, kOrder[i]) << "place " << i;
        EXPECT_NE(table[i].make, nullptr) << table[i].className;
        for (size_t j = i + 1; j < table.size(); ++j)
            EXPECT_STRNE(table[i].className, table[j].className);
    }
    FormTable replaced = table;
    EXPECT_TRUE(ReplaceFormMaker(replaced, "TAA_Library", table[2].make));
    EXPECT_EQ(replaced[11].make, table[2].make);
    EXPECT_FALSE(ReplaceFormMaker(replaced, "TAA_Nothing", table[2].make));
}

// A window in the library window's place that is no library window.
platform::Form* MakePlainForm(ProgramForms&, const char*) { return new platform::Form; }

TEST(FormTable, AWindowMadeBeforeTheOneItReliesOnStopsTheStartWithItsName) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "prog");
    StartupContext startup;
    startup.environment = {testsupport::WidePath(dir / "prog/lumivexaranthos"), testsupport::WidePath(dir / "data"),
                           QivWideString(u"reader"), testsupport::WidePath(dir / "tmp")};
    ProgramForms forms;
    forms.startup = &startup;
    FormTable table = ProgramFormTable();
    ASSERT_TRUE(ReplaceFormMaker(table, "TAA_Library", &MakePlainForm));
    try {
        MakeForms(forms, table);
        ADD_FAILURE() << "the windows were made without the library window";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()), "TAA_Columns is made before the library window");
    }
    EXPECT_EQ(forms.made.size(), 12u) << "the windows before it are kept, to be freed with the forms";
}

}  // namespace
