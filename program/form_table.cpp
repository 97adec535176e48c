#include "program/form_table.h"

#include "app/bookmarks_form.h"
#include "app/find_form.h"
#include "app/main_form.h"
#include "app/open_file_form.h"
#include "app/profile_editor.h"
#include "app/shortcut_editor.h"
#include "app/teleprompter_form.h"
#include "app/wizard_form.h"
#include "common/threads/progress.h"
#include "platform/forms/progress_form.h"
#include "program/program_startup.h"
#include "program/stand_in_forms.h"
#include "speech/window/dictionary_editor_window.h"

#include <cstring>

namespace {

platform::Form* MakeMain(ProgramForms& forms, const char*) {
    auto* main = new TAA_Main(forms);
    forms.main = main;
    return main;
}

platform::Form* MakeProgress(ProgramForms&, const char*) {
    auto* progress = new TAA_Progress;
    SetProgressWindow(progress);
    return progress;
}

// The speech dictionary editor lists the voices of the main window's older context and follows
// its speech settings.
platform::Form* MakeDictionaryEditor(ProgramForms& forms, const char*) {
    auto* editor = forms.main ? new TAA_SpchDictEdit(&forms.main->speech().sapi4, &forms.main->options)
                              : new TAA_SpchDictEdit(nullptr, nullptr);
    forms.dictionaryEditor = editor;
    return editor;
}

platform::Form* MakeProfileEditor(ProgramForms& forms, const char*) {
    auto* editor = new TAA_Profile;
    forms.profileEditor = editor;
    return editor;
}

platform::Form* MakeShortcutEditor(ProgramForms& forms, const char*) {
    auto* editor = new TAA_ShortCuts;
    forms.shortcutEditor = editor;
    return editor;
}

platform::Form* MakeFind(ProgramForms& forms, const char*) {
    auto* find = new TAA_Find;
    forms.find = find;
    return find;
}

platform::Form* MakeBookmarks(ProgramForms& forms, const char*) {
    auto* bookmarks = new TAA_Bookmarks;
    forms.bookmarks = bookmarks;
    return bookmarks;
}

platform::Form* MakeTelePrompter(ProgramForms& forms, const char*) {
    auto* teleprompter = new TAA_TelePrompter;
    forms.teleprompter = teleprompter;
    return teleprompter;
}

platform::Form* MakeWizard(ProgramForms& forms, const char*) {
    auto* wizard = new TAA_Wizard;
    forms.wizard = wizard;
    return wizard;
}

platform::Form* MakeOpenFile(ProgramForms& forms, const char*) {
    auto* openFile = new TAA_OpenFile;
    forms.openFile = openFile;
    return openFile;
}

platform::Form* MakeStandIn(ProgramForms&, const char* className) {
    return new StandInForm(className);
}

}  // namespace

FormTable DefaultFormTable() {
    return {{
        {"TAA_Main", &MakeMain},
        {"TAA_Progress", &MakeProgress},
        {"TAA_Bookmarks", &MakeBookmarks},
        {"TAA_Percent", &MakeStandIn},
        {"TAA_Password", &MakeStandIn},
        {"TAA_Profile", &MakeProfileEditor},
        {"TAA_Files", &MakeStandIn},
        {"TAA_Find", &MakeFind},
        {"TAA_ShortCuts", &MakeShortcutEditor},
        {"TAA_Wizard", &MakeWizard},
        {"TAA_Export", &MakeStandIn},
        {"TAA_Library", &MakeStandIn},
        {"TAA_Columns", &MakeStandIn},
        {"TAA_LibEdit", &MakeStandIn},
        {"TAA_LibFind", &MakeStandIn},
        {"TAA_OpenFile", &MakeOpenFile},
        {"TAA_Audio", &MakeStandIn},
        {"TAA_Audio_Do", &MakeStandIn},
        {"TAA_SpchDictEdit", &MakeDictionaryEditor},
        {"TAA_Delete", &MakeStandIn},
        {"TAA_TextEdit", &MakeStandIn},
        {"TAA_LibChangeCase", &MakeStandIn},
        {"TAA_Video", &MakeStandIn},
        {"TAA_Video_Do", &MakeStandIn},
        {"TAA_Mount", &MakeStandIn},
        {"TAA_UnMount", &MakeStandIn},
        {"TAA_ExportIndex", &MakeStandIn},
        {"TAA_ExportIndex_Do", &MakeStandIn},
        {"TAA_LibFindDiff", &MakeStandIn},
        {"TAA_Video_Codec", &MakeStandIn},
        {"TAA_Import", &MakeStandIn},
        {"TAA_ImagesEdit", &MakeStandIn},
        {"TAA_TelePrompter", &MakeTelePrompter},
        {"TAA_LibFindSimple", &MakeStandIn},
        {"TAA_MountList", &MakeStandIn},
        {"TAA_MountMyHomeLib", &MakeStandIn},
    }};
}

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
