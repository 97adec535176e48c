#pragma once
// Values of the program that its start-up and configuration share.

#include "platform/language.h"

// The program title: the application's title and the start of the main window's caption.
inline constexpr char16_t kProgramTitle[] = u"Lumivexaranthos Professional";

// The configuration files in the books folder.
inline constexpr char16_t kGlobalConfigName[] = u"Global.cfg";
inline constexpr char16_t kGlobalOldConfigName[] = u"GlobalOld.cfg";
inline constexpr char16_t kGlobalTempConfigName[] = u"Global.tmp";

// The interface language: the language list's one entry. The start makes it active before the
// first window, so that the splash and the boxes of the start-up checks speak it too; the main
// window's first showing applies it to every window.
inline constexpr int kInterfaceLanguage = platform::kRussian;
