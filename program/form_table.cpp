#include "program/form_table.h"

#include "program/program_startup.h"

#include <cstring>

bool ReplaceFormMaker(FormTable& table, const char* className, FormMaker make) {
    for (FormTableEntry& entry : table) {
        if (std::strcmp(entry.className, className) == 0) {
            entry.make = make;
            return true;
        }
    }
    return false;
}

void MakeForms(ProgramForms& forms, const FormTable& table) {
    for (const FormTableEntry& entry : table) {
        forms.made.emplace_back(entry.make(forms, entry.className));
        if (forms.made.size() == 1)
            platform::Form::SetMainForm(forms.made.front().get());
    }
    ConnectProgramStartup(forms);
}
