#pragma once
// The one table of reading settings. Everything that walks the settings (the record's members
// and setters, the factory defaults, the configuration file, the profiles, the option pages)
// is generated from or reads this list, so a setting is added in this file only.
//
// X(kind, name, factory default, change, traits), in storage order:
//   kind     Int (int32_t), Byte (uint8_t), Color (0x00BBGGRR, uint32_t), Double,
//            Wide (QivWideString), Ansi (8-bit text in the ANSI code page, std::string);
//   change   what the setter raises (QivOptionChange);
//   traits   QivOptionTraits bits: Gated (speed priority fixes the value), PerBook (the open
//            book's own options may hold it), NotSaved (run state and the open book's
//            information, never part of the configuration), OnlyChanges (an equal value raises
//            nothing).
// Every setting of QIV_OPTIONS_SETTINGS has a setter Set<name>; QIV_OPTIONS_PLAIN lists the
// values the owner reads and writes directly, without setter and without change flags.

#define QIV_OPTIONS_SETTINGS(X)                                              \
    /* general and caching */                                                \
    X(Int, CacheSize, 0, Layout, 0)                                          \
    X(Int, DiskCache, 4, Layout, 0)                                          \
    X(Int, ImageUpScale, 100, Layout, 0)                                     \
    X(Int, TeleMainMonitor, 0, Layout, 0)                                    \
    X(Int, TeleSecondMonitor, 0, Layout, 0)                                  \
    X(Int, ToolBarButton, 1, General, 0)                                     \
    /* view kind and text formatting */                                      \
    X(Byte, BookMode, 0, Layout, PerBook)                                    \
    X(Byte, ScrollTextFormat, 0, Layout, PerBook)                            \
    X(Byte, BookTextFormat, 0, Layout, PerBook)                              \
    X(Byte, ScrollProportional, 1, Layout, PerBook)                          \
    X(Byte, BookProportional, 1, BookStyle, PerBook)                         \
    X(Byte, ScrollSpaces, 1, Layout, PerBook)                                \
    X(Byte, BookSpaces, 1, Layout, PerBook)                                  \
    X(Byte, ScrollHyphen, 1, Layout, PerBook)                                \
    X(Byte, BookHyphen, 1, Layout, PerBook)                                  \
    X(Byte, ReadingMode, 0, Layout, Gated)                                   \
    /* skins */                                                              \
    X(Wide, BookSkin, "", BookStyle, OnlyChanges)                            \
    X(Wide, ScrollSkin, "", PropStyle, OnlyChanges)                          \
    /* drawing technique */                                                  \
    X(Byte, ScrollAlign, 0, Layout, 0)                                       \
    X(Byte, BookAlign, 0, Layout, 0)                                         \
    X(Byte, ScrollAntialiasing, 0, Antialiasing, Gated)                      \
    X(Byte, BookAntialiasing, 0, Antialiasing, Gated)                        \
    X(Byte, AntiFlicker, 0, Layout, Gated)                                   \
    X(Byte, ScrollMode, 1, Layout, Gated)                                    \
    X(Byte, SuperScroll, 0, Layout, Gated)                                   \
    /* speed and behaviour */                                                \
    X(Byte, ConstantSpeed, 1, Speed, PerBook)                                \
    X(Int, LinesPerSec, 50, Speed, PerBook)                                  \
    X(Int, CharsPerSec, 30, Speed, PerBook)                                  \
    X(Int, CharsPerSecImage, 50, Speed, PerBook)                             \
    X(Int, MaxScrollSpeed, 40, General, 0)                                   \
    X(Byte, SkipScrollFrames, 0, General, 0)                                 \
    X(Byte, TextCrop, 1, Layout, Gated)                                      \
    X(Byte, QualityPriority, 1, Layout, 0)                                   \
    X(Byte, ScrollTheTitle, 1, General, 0)                                   \
    X(Byte, TextMovement, 0, General, Gated)                                 \
    X(Byte, HideToolBar, 0, General, 0)                                      \
    X(Byte, ClockMode, 0, General, 0)                                        \
    X(Byte, Clock24, 1, General, 0)                                          \
    X(Byte, Confirmations, 1, General, 0)                                    \
    X(Byte, TextSelection, 0, Layout, 0)                                     \
    X(Byte, MouseWheel, 1, General, 0)                                       \
    X(Byte, BiDiMode, 0, Layout, PerBook)                                    \
    X(Byte, StopOnFocusLoss, 1, General, 0)                                  \
    X(Byte, DisableStyles, 0, Layout, 0)                                     \
    X(Byte, HQScale, 0, Layout, 0)                                           \
    /* tool-bar information line */                                          \
    X(Byte, TBShowFileName, 1, General, 0)                                   \
    X(Byte, TBBookFileName, 0, General, 0)                                   \
    X(Byte, TBAuthor, 1, General, 0)                                         \
    X(Byte, TBTitle, 1, General, 0)                                          \
    X(Byte, TBCategory, 0, General, 0)                                       \
    X(Byte, TBSeries, 0, General, 0)                                         \
    X(Byte, TBCollection, 0, General, 0)                                     \
    X(Byte, TBSourFileSize, 1, General, 0)                                   \
    X(Byte, TBBookSize, 0, General, 0)                                       \
    X(Byte, TBLetterCount, 0, General, 0)                                    \
    X(Byte, TBCompression, 0, General, 0)                                    \
    X(Byte, TBLanguage, 0, General, 0)                                       \
    X(Byte, TBCreatedBy, 0, General, 0)                                      \
    X(Byte, TBComments, 0, General, 0)                                       \
    /* proportional style (scroll view with ScrollProportional 1) */         \
    X(Ansi, PropFontName, "Comic Sans MS", PropStyle, 0)                     \
    X(Int, PropFontSize, 26, PropStyle, 0)                                   \
    X(Byte, PropBold, 0, PropStyle, 0)                                       \
    X(Byte, PropItalic, 0, PropStyle, 0)                                     \
    X(Byte, PropUnderline, 0, PropStyle, 0)                                  \
    X(Byte, PropStrikeOut, 0, PropStyle, 0)                                  \
    X(Int, PropKerning, 0, PropStyle, 0)                                     \
    X(Int, PropInterval, 0, Layout, 0)                                       \
    X(Int, PropParagInterval, 8, PropStyle, 0)                               \
    X(Int, PropMargins, 5, Layout, 0)                                        \
    X(Int, PropFirstLineIndent, 8, Layout, 0)                                \
    X(Color, PropBackColor, 0xA4BBB8, PropStyle, 0)                          \
    X(Color, PropFontColor, 0x533F00, PropStyle, 0)                          \
    X(Color, PropFontColorHeader, 0x0000A5, PropStyle, 0)                    \
    X(Color, PropFontColorFirstLetter, 0xFFFFFF, PropStyle, 0)               \
    X(Color, PropBackColorSelected, 0x808080, PropStyle, 0)                  \
    /* fixed-width style (scroll view with ScrollProportional 0) */          \
    X(Ansi, FixFontName, "Lucida Console", FixStyle, 0)                      \
    X(Int, FixFontSize, 12, FixStyle, 0)                                     \
    X(Byte, FixBold, 0, FixStyle, 0)                                         \
    X(Byte, FixItalic, 0, FixStyle, 0)                                       \
    X(Byte, FixUnderline, 0, FixStyle, 0)                                    \
    X(Byte, FixStrikeOut, 0, FixStyle, 0)                                    \
    X(Int, FixKerning, 0, FixStyle, 0)                                       \
    X(Int, FixInterval, 4, Layout, 0)                                        \
    X(Int, FixMargins, 15, Layout, 0)                                        \
    X(Int, FixFirstLineIndent, 8, Layout, 0)                                 \
    X(Byte, FixAnyFonts, 0, FixStyle, 0)                                     \
    X(Color, FixBackColor, 0xA4BBB8, FixStyle, 0)                            \
    X(Color, FixFontColor, 0x4A3800, FixStyle, 0)                            \
    X(Color, FixFontColorHeader, 0x0000A5, FixStyle, 0)                      \
    X(Color, FixFontColorFirstLetter, 0xFFFFFF, FixStyle, 0)                 \
    X(Color, FixBackColorSelected, 0x808080, FixStyle, 0)                    \
    /* book style (book view; the skin gives margins and background) */      \
    X(Ansi, BookFontName, "Arial", BookStyle, 0)                             \
    X(Int, BookFontSize, 12, BookStyle, 0)                                   \
    X(Byte, BookBold, 0, BookStyle, 0)                                       \
    X(Byte, BookItalic, 0, BookStyle, 0)                                     \
    X(Byte, BookUnderline, 0, BookStyle, 0)                                  \
    X(Byte, BookStrikeOut, 0, BookStyle, 0)                                  \
    X(Int, BookKerning, 0, BookStyle, 0)                                     \
    X(Int, BookInterval, 0, Layout, 0)                                       \
    X(Int, BookParagInterval, 8, BookStyle, 0)                               \
    X(Int, BookFirstLineIndent, 4, Layout, 0)                                \
    X(Color, BookFontColor, 0x000000, BookStyle, 0)                          \
    X(Color, BookFontColorHeader, 0x0000A5, BookStyle, 0)                    \
    X(Color, BookFontColorFirstLetter, 0xFF0000, BookStyle, 0)               \
    X(Color, BookBackColorSelected, 0x808080, BookStyle, 0)                  \
    /* run state and the open book's information */                          \
    X(Byte, Scrolling, 0, Scrolling, NotSaved)                               \
    X(Wide, BookAuthor, "", General, NotSaved)                               \
    X(Wide, BookTitle, "", General, NotSaved)                                \
    X(Wide, BookSeries, "", General, NotSaved)                               \
    X(Ansi, BookCreatedBy, "", General, NotSaved)                            \
    X(Wide, OriginalFileName, "", General, NotSaved)                         \
    X(Wide, BookFileName, "", General, NotSaved)                             \
    X(Ansi, SourceFileSize, "", General, NotSaved)                           \
    X(Ansi, BookSize, "", General, NotSaved)                                 \
    X(Int, BookCompression, -1, General, NotSaved)                           \
    /* colour correction (applied to skins) */                               \
    X(Int, ColorCorrection, 0, Color, 0)                                     \
    X(Int, Brightness, 0, Color, 0)                                          \
    X(Int, Contrast, 0, Color, 0)                                            \
    X(Double, Gamma, 1.0, Color, 0)                                          \
    /* navigation and progress bars */                                       \
    X(Int, ProgressBarWidth, 8, Layout, 0)                                   \
    X(Int, NavigationBarWidth, 12, Layout, 0)                                \
    X(Color, ProgressBarBackColor, 0xA4BBB8, Layout, 0)                      \
    X(Color, ProgressBarColor, 0xF0F0F0, Layout, 0)                          \
    X(Color, NavigationBarBackColor, 0x408080, Layout, 0)                    \
    X(Color, NavigationBarCursorColor, 0xFFFFFF, Layout, 0)                  \
    X(Color, NavigationBarBookmarkColor, 0x0000FF, Layout, 0)                \
    X(Byte, ProgressBarEnabled, 1, Layout, 0)                                \
    X(Byte, NavigationBarEnabled, 0, Layout, 0)                              \
    /* alarms and speech */                                                  \
    X(Wide, AlarmSound, "", General, 0)                                      \
    X(Byte, AlarmContinuous, 0, General, 0)                                  \
    X(Byte, BatteryAlarm, 1, General, 0)                                     \
    X(Int, BatteryAlarmLevel, 10, General, 0)                                \
    X(Int, SpeechInterface, 3, Layout, 0)                                    \
    X(Wide, SpeechOutput, "", Layout, 0)                                     \
    X(Wide, SpeechEngine, "", Layout, 0)                                     \
    X(Wide, PronunciationDictionary, "", General, 0)                         \
    X(Int, Sapi4Volume, -1, General, 0)                                      \
    X(Int, Sapi5Volume, 100, General, 0)                                     \
    X(Int, Sapi4Speed, -1, General, 0)                                       \
    X(Int, Sapi5Speed, 0, General, 0)                                        \
    X(Int, Sapi4Pitch, -1, General, 0)                                       \
    X(Int, Sapi5Pitch, 0, General, 0)                                        \
    X(Byte, SpeechIdle, 1, General, 0)                                       \
    X(Byte, SpeechXml, 0, General, 0)                                        \
    X(Byte, SpeechShowSentence, 0, General, 0)

// The open book's go-to-position values (PositionMode: 0 percent, 1 pages counted from
// PageCount, 2 pages of PageSize positions), saved per book by the owner.
#define QIV_OPTIONS_PLAIN(X)                                                 \
    X(Int, PositionMode, 0, None, 0)                                         \
    X(Int, PageCount, 100, None, 0)                                          \
    X(Int, PageSize, 2500, None, 0)
