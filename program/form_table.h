#pragma once
// The program's windows: all 36 are made once at start-up, in a fixed order with the main
// window first, and live until the end. Each window layer gives its windows' makers, which the
// program's table (program/program_windows.h) names; a maker may rely on the windows made
// before its own.

#include "app/program_forms.h"
#include "platform/forms/form.h"

#include <array>

// Makes the window of the class; a maker may fill the form variable of its interface.
using FormMaker = platform::Form* (*)(ProgramForms& forms, const char* className);

struct FormTableEntry {
    const char* className;
    FormMaker make;
};

inline constexpr int kProgramFormCount = 36;
using FormTable = std::array<FormTableEntry, kProgramFormCount>;

// Puts a maker in place of the one of the class; false when the table has no such class.
bool ReplaceFormMaker(FormTable& table, const char* className, FormMaker make);

// Makes the windows of the table in order into forms; the first becomes the main form. The main
// window's first showing then runs the program's start-up over them.
void MakeForms(ProgramForms& forms, const FormTable& table);
