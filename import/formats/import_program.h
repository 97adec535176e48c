#pragma once
// The import window in the program: the main window gives it its folders and Escape flags,
// the library window the settings record.

#include "app/program_forms.h"

// Makes TAA_Import and fills the import form variable.
platform::Form* MakeImportWindow(ProgramForms& forms, const char* className);
// The table of the program's windows with TAA_Import and the archive dialogs in place of their
// stand-ins.
FormTable ProgramFormTable();
