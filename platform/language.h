#pragma once
// The interface language of the localisation pack, process-wide. Kept apart from the form base
// so that code without Qt Widgets (the canvas text routines) can read it.

namespace platform {

// The localisation pack's languages, 1-based as the language setting counts them.
enum Language { kEnglish = 1, kRussian, kGerman, kFrench, kSpanish, kLanguageCount = kSpanish };

void SetActiveLanguage(int language);
int ActiveLanguage();

}  // namespace platform
