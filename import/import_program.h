#pragma once
// The import layer's windows as the program makes them: the import window (the main window
// gives it its folders and Escape flags, the library window the settings record) and the
// archive dialogs it asks through. The program's form table names these makers.

#include "app/program_forms.h"

// Makes TAA_Import and fills the import form variable. The archive dialogs are made before it.
platform::Form* MakeImportWindow(ProgramForms& forms, const char* className);
// The archive dialogs: the member chooser and the password.
platform::Form* MakeFilesDialog(ProgramForms& forms, const char* className);
platform::Form* MakePasswordDialog(ProgramForms& forms, const char* className);
