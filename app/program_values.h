#pragma once
// Values of the program that its start-up and configuration share.

// The program title: the application's title and the start of the main window's caption.
inline constexpr char16_t kProgramTitle[] = u"Lumivexaranthos Professional";

// The configuration files in the books folder.
inline constexpr char16_t kGlobalConfigName[] = u"Global.cfg";
inline constexpr char16_t kGlobalOldConfigName[] = u"GlobalOld.cfg";
inline constexpr char16_t kGlobalTempConfigName[] = u"Global.tmp";
