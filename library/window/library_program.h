#pragma once
// The library window in the program: it fills the library form variable.

#include "app/program_forms.h"

// Makes TAA_Library and fills the library form variable.
platform::Form* MakeLibraryWindow(ProgramForms& forms, const char* className);
// The table of the program's windows with TAA_Library (and the import's windows) in place of
// their stand-ins.
FormTable LibraryProgramFormTable();
