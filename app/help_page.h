#pragma once
// Help: the page "Lumivex.html" of the shared data folder, opened in the desktop's browser
// through xdg-open. A page that cannot be opened (missing, no xdg-open, or xdg-open failing) is
// told in an error box with the reason in words of the interface language; the program goes on.

#include "common/text/wide_string.h"

#include <QObject>

#include <functional>
#include <string>

inline constexpr char16_t kHelpPageName[] = u"Lumivex.html";

// Starts opening the page; the box, when needed, comes once xdg-open has ended, and afterFailure
// (when given) runs after it: the window put back as it was before the help was asked for. When
// owner goes first, no box comes; xdg-open and the viewer it starts are left running.
void OpenHelpPage(QObject* owner, const QivWideString& sharedDataFolder, std::function<void()> afterFailure = {});

// The box of a page that did not open (tests replace it to read the text).
using HelpFailureFn = void (*)(const std::u16string& text);
void SetHelpFailureHandler(HelpFailureFn handler);
