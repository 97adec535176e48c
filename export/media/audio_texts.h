#pragma once
// A message of the audio export in English and Russian: the job window shows it in the
// interface language, logs and tests read the English one.

#include <initializer_list>
#include <string>

struct AudioText {
    std::u16string english;
    std::u16string russian;

    // Russian for the Russian interface, English for every other language.
    const std::u16string& In(int language) const;
    std::string English() const;
    bool Empty() const { return english.empty(); }
};

// Both templates with %1, %2, ... replaced by the values (texts taken as UTF-8).
AudioText FormatAudioText(const char16_t* english, const char16_t* russian,
                          std::initializer_list<std::string> values = {});
