#include "import/language_names.h"

namespace {

constexpr platform::TextRow kLanguageNames[] = {
    {"Language.Belarusian", u"Belarusian", u"Белорусский"},
    {"Language.Czech", u"Czech", u"Чешский"},
    {"Language.English", u"English", u"Английский"},
    {"Language.French", u"French", u"Французский"},
    {"Language.German", u"German", u"Немецкий"},
    {"Language.Italian", u"Italian", u"Итальянский"},
    {"Language.Polish", u"Polish", u"Польский"},
    {"Language.Russian", u"Russian", u"Русский"},
    {"Language.Spanish", u"Spanish", u"Испанский"},
    {"Language.Ukrainian", u"Ukrainian", u"Украинский"},
};

}  // namespace

std::span<const platform::TextRow> LanguageNameRows() {
    return kLanguageNames;
}
