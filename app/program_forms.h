#pragma once
// The program's windows: all 36 are made once at start-up, in a fixed order with the main
// window first, and live until the end. Windows of the layers above this one are made by the
// program's own table (its main source); until a window is built a stand-in takes its place.

#include "app/command_line.h"
#include "app/program_folders.h"
#include "platform/forms/form.h"

#include <array>
#include <memory>
#include <vector>

class TAA_Main;
class ImportQueueWindow;
class LibraryWindowHost;

// What the start-up reads from outside the program.
struct StartupContext {
    ProgramArguments arguments;
    FolderEnvironment environment;
};

// The form variables.
struct ProgramForms {
    ProgramForms() = default;
    // Frees the windows in the reverse order of their making (the main window last).
    ~ProgramForms();
    ProgramForms(const ProgramForms&) = delete;
    ProgramForms& operator=(const ProgramForms&) = delete;

    const StartupContext* startup = nullptr;
    std::vector<std::unique_ptr<platform::Form>> made;  // in the order of making
    TAA_Main* main = nullptr;
    ImportQueueWindow* import = nullptr;
    LibraryWindowHost* library = nullptr;
};

// Makes the window of the class; a maker may fill the form variable of its interface.
using FormMaker = platform::Form* (*)(ProgramForms& forms, const char* className);

struct FormTableEntry {
    const char* className;
    FormMaker make;
};

inline constexpr int kProgramFormCount = 36;
using FormTable = std::array<FormTableEntry, kProgramFormCount>;

// The table with the windows of this layer and below, and stand-ins for the others. The import and
// library windows come from the layers above; their stand-ins leave forms.import and forms.library
// empty, which the main window allows for.
FormTable DefaultFormTable();
// Puts a maker in place of the one of the class; false when the table has no such class.
bool ReplaceFormMaker(FormTable& table, const char* className, FormMaker make);

// Makes the windows of the table in order into forms; the first becomes the main form.
void MakeForms(ProgramForms& forms, const FormTable& table);
