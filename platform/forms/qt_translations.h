#pragma once
// Qt's own words (the inner labels, columns and hints of its dialogs, its standard buttons, the
// edit menus of its text boxes) in the interface language, from the Qt translations the system
// installs.

namespace platform {

// Installs Qt's translation of the language in place of the one installed before; English needs
// none. Without an application object, or where the system has no translation of the language,
// Qt keeps its English words.
void UseQtTranslations(int language);

}  // namespace platform
