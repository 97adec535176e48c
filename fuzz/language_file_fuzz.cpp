// A language file's two entries, taken as the language loader takes them once the container has
// given them up: "Info" (a property record: the name, the code pages, the keyword lines) and
// "Dict" (the packed word list). The input is a 16-bit length L, L bytes of "Info", then "Dict".
// The keywords and the words of the "Info" texts are looked up in the word list, and a
// detection run is set up over it. Code pages are distinct numbers above 0; the detector holds
// no dictionary once the one made here is gone.

#include "common/records/property_record.h"
#include "fuzz/fuzz_support.h"
#include "markup/language_file.h"
#include "markup/spell_check.h"

#include <set>

using namespace fuzzsupport;

namespace {

QivSpellCheck* detector = nullptr;

// The words of a text, as the scoring cuts them.
void LookUpWords(const QivSpellCheckDict& dictionary, std::u16string_view text) {
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || !QivSpellCheck::IsWordChar(text[i])) {
            if (i > start)
                dictionary.Contains(QivWideString(text.substr(start, i - start)));
            start = i + 1;
        }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    detector = new QivSpellCheck;  // the system's code pages, listed once
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const std::string_view infoBytes = in.Take(size_t(in.Number(2)));
    const std::string_view dictBytes = in.Rest();
    QivOpt info;
    try {
        ReadOptFromMemory(&info, infoBytes.data(), int64_t(infoBytes.size()));
    } catch (...) {
        info.Clear();
    }
    QivSpellCheckDict* dictionary =
        detector->AddDictionary(reinterpret_cast<const uint8_t*>(dictBytes.data()), int(dictBytes.size()));
    if (!dictionary)
        return 0;
    dictionary->language = QivWideString::FromAnsiString(info.GetChildTextAnsi(kLanguageInfoName, ""));
    dictionary->code = info.GetChildTextAnsi(kLanguageInfoCode, "");
    dictionary->infoText5 = info.GetChildText(kLanguageInfoText5, QivWideString());
    dictionary->SetCodepages(info.GetChildTextAnsi(kLanguageInfoCodepages, ""));
    dictionary->SetKeywords(info.GetChildText(kLanguageInfoKeywords, QivWideString()));
    std::set<int32_t> numbers;
    for (const QivSpellCheckDictCodepage* c = dictionary->firstCodepage; c; c = c->next)
        Check(c->number > 0 && numbers.insert(c->number).second, "code pages are distinct numbers above 0");
    for (const QivSpellCheckDictKeyword* k = dictionary->firstKeyword; k; k = k->next)
        dictionary->Contains(k->word);
    LookUpWords(*dictionary, dictionary->infoText5.View());
    LookUpWords(*dictionary, dictionary->language.View());
    detector->PrepareTasks(nullptr);
    detector->BestLanguage(detector->BestTask());
    detector->DeleteTasks();
    delete dictionary;
    Check(detector->firstDict == nullptr && detector->lastDict == nullptr, "a deleted dictionary leaves its detector");
    return 0;
}
