/*
 * Swaps the "TAA_Library" maker in the table from ProgramFormTable(), so that making the form also
 * records the window in forms.library.
 */
#include "library/window/library_program.h"

#include "import/formats/import_program.h"
#include "library/window/library_window.h"

platform::Form* MakeLibraryWindow(ProgramForms& forms, const char*) {
    auto* window = new TAA_Library;
    forms.library = window;
    return window;
}

FormTable LibraryProgramFormTable() {
    FormTable table = ProgramFormTable();
    ReplaceFormMaker(table, "TAA_Library", &MakeLibraryWindow);
    return table;
}
