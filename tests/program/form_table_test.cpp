// The program's table of windows: the names in their order, and the makers of the window layers
// in the places of their stand-ins.

#include "program/form_table.h"
#include "program/program_windows.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(FormTable, ThirtySixWindowsMainFirstEachOnce) {
    const FormTable table = DefaultFormTable();
    EXPECT_STREQ(table[0].className, "TAA_Main");
    EXPECT_STREQ(table[1].className, "TAA_Progress");
    EXPECT_STREQ(table[30].className, "TAA_Import");
    EXPECT_STREQ(table[35].className, "TAA_MountMyHomeLib");
    for (size_t i = 0; i < table.size(); ++i)
        for (size_t j = i + 1; j < table.size(); ++j)
            EXPECT_STRNE(table[i].className, table[j].className);
    FormTable replaced = table;
    EXPECT_TRUE(ReplaceFormMaker(replaced, "TAA_Library", table[2].make));
    EXPECT_FALSE(ReplaceFormMaker(replaced, "TAA_Nothing", table[2].make));
}

TEST(FormTable, TheProgramsTableNamesTheSameWindowsInTheSameOrder) {
    const FormTable defaults = DefaultFormTable(), program = ProgramFormTable();
    int replaced = 0;
    for (size_t i = 0; i < program.size(); ++i) {
        EXPECT_STREQ(program[i].className, defaults[i].className);
        replaced += program[i].make != defaults[i].make;
    }
    EXPECT_EQ(replaced, 25) << "the archive dialogs, the library window, the import window, the library's options "
                               "and search dialogs, the book information editor, the open-file window that the "
                               "library window shows, the two book editors, the book export window, the "
                               "library's delete, change-case and three connect and disconnect dialogs, the "
                               "two list export windows, the comparison dialog and the "
                               "two audio and two picture export windows and the video compressor dialog are made by "
                               "the program's own makers";
}

}  // namespace
