/*
 * Takes the windows down once the progress window is unset.
 */
#include "app/program_forms.h"

#include "common/threads/progress.h"

ProgramForms::~ProgramForms() {
    SetProgressWindow(nullptr);
    // A vector's own clearing does not promise back-to-front destruction.
    while (!made.empty())
        made.pop_back();
    main = nullptr;
    import = nullptr;
    library = nullptr;
    dictionaryEditor = nullptr;
    profileEditor = nullptr;
    shortcutEditor = nullptr;
    find = nullptr;
    bookmarks = nullptr;
    percent = nullptr;
}
