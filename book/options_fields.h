#pragma once
// The one table of reading settings. Everything that walks the settings (the record's members
// and setters, the factory defaults, the configuration file, the profiles, the option pages)
// is generated from or reads this list, so a setting is added in this file only.
//
// X(kind, name, factory default, change, traits, file ID, stored), in storage order:
//   kind     Int (int32_t), Byte (uint8_t), Color (0x00BBGGRR, uint32_t), Double,
//            Wide (QivWideString), Ansi (8-bit text in the ANSI code page, std::string);
//   change   what the setter raises (QivOptionChange);
//   traits   QivOptionTraits bits: Gated (speed priority fixes the value), PerBook (the open
//            book's own options may hold it), NotSaved (run state and the open book's
//            information, never part of the configuration), OnlyChanges (an equal value raises
//            nothing), BookOnly (kept in a book's "Options" alone, never in the
//            configuration);
//   file ID  the child ID of the setting in the configuration file, the profiles and a
//            book's "Options" (0: none);
//   stored   how the value is stored there: Int (fewest bytes), Byte (one byte), Color (as an
//            int), Double (8 bytes), Wide (UTF-16LE), Ansi (8-bit text), None (not stored).
// Every setting of QIV_OPTIONS_SETTINGS has a setter Set<name>; QIV_OPTIONS_PLAIN lists the
// values the owner reads and writes directly, without setter and without change flags.

#define QIV_OPTIONS_SETTINGS(X)                                              \
    /* general and caching */                                                \
    X(Int, CacheSize, 0, Layout, 0, 273, Int)                                \
    X(Int, DiskCache, 4, Layout, 0, 29, Int)                                 \
    X(Int, ImageUpScale, 100, Layout, 0, 298, Int)                           \
    X(Int, TeleMainMonitor, 0, Layout, 0, 300, Int)                          \
    X(Int, TeleSecondMonitor, 0, Layout, 0, 301, Int)                        \
    X(Int, ToolBarButton, 1, General, 0, 308, Int)                           \
    /* view kind and text formatting */                                      \
    X(Byte, BookMode, 0, Layout, PerBook, 284, Byte)                         \
    X(Byte, ScrollTextFormat, 0, Layout, PerBook, 263, Int)                  \
    X(Byte, BookTextFormat, 0, Layout, PerBook, 1287, Int)                   \
    X(Byte, ScrollProportional, 1, Layout, PerBook, 264, Byte)               \
    X(Byte, BookProportional, 1, BookStyle, PerBook, 1288, Byte)             \
    X(Byte, ScrollSpaces, 1, Layout, PerBook, 285, Byte)                     \
    X(Byte, BookSpaces, 1, Layout, PerBook, 286, Byte)                       \
    X(Byte, ScrollHyphen, 1, Layout, PerBook, 287, Byte)                     \
    X(Byte, BookHyphen, 1, Layout, PerBook, 288, Byte)                       \
    X(Byte, ReadingMode, 0, Layout, Gated, 271, Int)                         \
    /* skins */                                                              \
    X(Wide, BookSkin, "", BookStyle, OnlyChanges, 23, Wide)                  \
    X(Wide, ScrollSkin, "", PropStyle, OnlyChanges, 299, Wide)               \
    /* drawing technique */                                                  \
    X(Byte, ScrollAlign, 0, Layout, 0, 274, Int)                             \
    X(Byte, BookAlign, 0, Layout, 0, 1298, Int)                              \
    X(Byte, ScrollAntialiasing, 0, Antialiasing, Gated, 259, Int)            \
    X(Byte, BookAntialiasing, 0, Antialiasing, Gated, 1283, Int)             \
    X(Byte, AntiFlicker, 0, Layout, Gated, 266, Int)                         \
    X(Byte, ScrollMode, 1, Layout, Gated, 265, Int)                          \
    X(Byte, SuperScroll, 0, Layout, Gated, 267, Int)                         \
    /* speed and behaviour */                                                \
    X(Byte, ConstantSpeed, 1, Speed, PerBook, 258, Byte)                     \
    X(Int, LinesPerSec, 50, Speed, PerBook, 256, Int)                        \
    X(Int, CharsPerSec, 30, Speed, PerBook, 257, Int)                        \
    X(Int, CharsPerSecImage, 50, Speed, PerBook, 309, Int)                   \
    X(Int, MaxScrollSpeed, 40, General, 0, 268, Int)                         \
    X(Byte, SkipScrollFrames, 0, General, 0, 302, Byte)                      \
    X(Byte, TextCrop, 1, Layout, Gated, 269, Byte)                           \
    X(Byte, QualityPriority, 1, Layout, 0, 272, Byte)                        \
    X(Byte, ScrollTheTitle, 1, General, 0, 279, Byte)                        \
    X(Byte, TextMovement, 0, General, Gated, 294, Int)                       \
    X(Byte, HideToolBar, 0, General, 0, 277, Byte)                           \
    X(Byte, ClockMode, 0, General, 0, 290, Int)                              \
    X(Byte, Clock24, 1, General, 0, 303, Byte)                               \
    X(Byte, Confirmations, 1, General, 0, 282, Byte)                         \
    X(Byte, TextSelection, 0, Layout, 0, 289, Int)                           \
    X(Byte, MouseWheel, 1, General, 0, 291, Int)                             \
    X(Byte, BiDiMode, 0, Layout, PerBook | BookOnly, 292, Byte)              \
    X(Byte, StopOnFocusLoss, 1, General, 0, 295, Byte)                       \
    X(Byte, DisableStyles, 0, Layout, 0, 297, Byte)                          \
    X(Byte, HQScale, 0, Layout, 0, 306, Byte)                                \
    /* tool-bar information line */                                          \
    X(Byte, TBShowFileName, 1, General, 0, 320, Byte)                        \
    X(Byte, TBBookFileName, 0, General, 0, 321, Byte)                        \
    X(Byte, TBAuthor, 1, General, 0, 322, Byte)                              \
    X(Byte, TBTitle, 1, General, 0, 323, Byte)                               \
    X(Byte, TBCategory, 0, General, 0, 324, Byte)                            \
    X(Byte, TBSeries, 0, General, 0, 325, Byte)                              \
    X(Byte, TBCollection, 0, General, 0, 326, Byte)                          \
    X(Byte, TBSourFileSize, 1, General, 0, 327, Byte)                        \
    X(Byte, TBBookSize, 0, General, 0, 328, Byte)                            \
    X(Byte, TBLetterCount, 0, General, 0, 329, Byte)                         \
    X(Byte, TBCompression, 0, General, 0, 330, Byte)                         \
    X(Byte, TBLanguage, 0, General, 0, 331, Byte)                            \
    X(Byte, TBCreatedBy, 0, General, 0, 332, Byte)                           \
    X(Byte, TBComments, 0, General, 0, 333, Byte)                            \
    /* proportional style (scroll view with ScrollProportional 1) */         \
    X(Ansi, PropFontName, "Comic Sans MS", PropStyle, 0, 512, Ansi)          \
    X(Int, PropFontSize, 26, PropStyle, 0, 517, Int)                         \
    X(Byte, PropBold, 0, PropStyle, 0, 519, Byte)                            \
    X(Byte, PropItalic, 0, PropStyle, 0, 520, Byte)                          \
    X(Byte, PropUnderline, 0, PropStyle, 0, 521, Byte)                       \
    X(Byte, PropStrikeOut, 0, PropStyle, 0, 528, Byte)                       \
    X(Int, PropKerning, 0, PropStyle, 0, 529, Int)                           \
    X(Int, PropInterval, 0, Layout, 0, 514, Int)                             \
    X(Int, PropParagInterval, 8, PropStyle, 0, 530, Int)                     \
    X(Int, PropMargins, 5, Layout, 0, 513, Int)                              \
    X(Int, PropFirstLineIndent, 8, Layout, 0, 532, Int)                      \
    X(Color, PropBackColor, 0xA4BBB8, PropStyle, 0, 515, Color)              \
    X(Color, PropFontColor, 0x533F00, PropStyle, 0, 516, Color)              \
    X(Color, PropFontColorHeader, 0x0000A5, PropStyle, 0, 544, Color)        \
    /* first letters in the text colour (white vanished on light pages) */   \
    X(Color, PropFontColorFirstLetter, 0x533F00, PropStyle, 0, 545, Color)   \
    X(Color, PropBackColorSelected, 0x808080, PropStyle, 0, 546, Color)      \
    /* fixed-width style (scroll view with ScrollProportional 0) */          \
    X(Ansi, FixFontName, "Lucida Console", FixStyle, 0, 768, Ansi)           \
    X(Int, FixFontSize, 12, FixStyle, 0, 773, Int)                           \
    X(Byte, FixBold, 0, FixStyle, 0, 775, Byte)                              \
    X(Byte, FixItalic, 0, FixStyle, 0, 776, Byte)                            \
    X(Byte, FixUnderline, 0, FixStyle, 0, 777, Byte)                         \
    X(Byte, FixStrikeOut, 0, FixStyle, 0, 784, Byte)                         \
    X(Int, FixKerning, 0, FixStyle, 0, 785, Int)                             \
    X(Int, FixInterval, 4, Layout, 0, 770, Int)                              \
    X(Int, FixMargins, 15, Layout, 0, 769, Int)                              \
    X(Int, FixFirstLineIndent, 8, Layout, 0, 788, Int)                       \
    X(Byte, FixAnyFonts, 0, FixStyle, 0, 786, Byte)                          \
    X(Color, FixBackColor, 0xA4BBB8, FixStyle, 0, 771, Color)                \
    X(Color, FixFontColor, 0x4A3800, FixStyle, 0, 772, Color)                \
    X(Color, FixFontColorHeader, 0x0000A5, FixStyle, 0, 800, Color)          \
    X(Color, FixFontColorFirstLetter, 0x4A3800, FixStyle, 0, 801, Color)     \
    X(Color, FixBackColorSelected, 0x808080, FixStyle, 0, 802, Color)        \
    /* book style (book view; the skin gives margins and background) */      \
    X(Ansi, BookFontName, "Arial", BookStyle, 0, 1536, Ansi)                 \
    X(Int, BookFontSize, 12, BookStyle, 0, 1541, Int)                        \
    X(Byte, BookBold, 0, BookStyle, 0, 1543, Byte)                           \
    X(Byte, BookItalic, 0, BookStyle, 0, 1544, Byte)                         \
    X(Byte, BookUnderline, 0, BookStyle, 0, 1545, Byte)                      \
    X(Byte, BookStrikeOut, 0, BookStyle, 0, 1552, Byte)                      \
    X(Int, BookKerning, 0, BookStyle, 0, 1553, Int)                          \
    X(Int, BookInterval, 0, Layout, 0, 1538, Int)                            \
    X(Int, BookParagInterval, 8, BookStyle, 0, 1554, Int)                    \
    X(Int, BookFirstLineIndent, 4, Layout, 0, 1556, Int)                     \
    X(Color, BookFontColor, 0x000000, BookStyle, 0, 1540, Color)             \
    X(Color, BookFontColorHeader, 0x0000A5, BookStyle, 0, 1568, Color)       \
    X(Color, BookFontColorFirstLetter, 0xFF0000, BookStyle, 0, 1569, Color)  \
    X(Color, BookBackColorSelected, 0x808080, BookStyle, 0, 1570, Color)     \
    /* run state and the open book's information */                          \
    X(Byte, Scrolling, 0, Scrolling, NotSaved, 0, None)                      \
    X(Wide, BookAuthor, "", General, NotSaved, 0, None)                      \
    X(Wide, BookTitle, "", General, NotSaved, 0, None)                       \
    X(Wide, BookSeries, "", General, NotSaved, 0, None)                      \
    X(Ansi, BookCreatedBy, "", General, NotSaved, 0, None)                   \
    X(Wide, OriginalFileName, "", General, NotSaved, 0, None)                \
    X(Wide, BookFileName, "", General, NotSaved, 0, None)                    \
    X(Ansi, SourceFileSize, "", General, NotSaved, 0, None)                  \
    X(Ansi, BookSize, "", General, NotSaved, 0, None)                        \
    X(Int, BookCompression, -1, General, NotSaved, 0, None)                  \
    /* colour correction (applied to skins) */                               \
    X(Int, ColorCorrection, 0, Color, 0, 64, Int)                            \
    X(Int, Brightness, 0, Color, 0, 65, Int)                                 \
    X(Int, Contrast, 0, Color, 0, 66, Int)                                   \
    X(Double, Gamma, 1.0, Color, 0, 67, Double)                              \
    /* navigation and progress bars */                                       \
    X(Int, ProgressBarWidth, 8, Layout, 0, 81, Int)                          \
    X(Int, NavigationBarWidth, 12, Layout, 0, 85, Int)                       \
    X(Color, ProgressBarBackColor, 0xA4BBB8, Layout, 0, 82, Color)           \
    X(Color, ProgressBarColor, 0xF0F0F0, Layout, 0, 83, Color)               \
    X(Color, NavigationBarBackColor, 0x408080, Layout, 0, 86, Color)         \
    X(Color, NavigationBarCursorColor, 0xFFFFFF, Layout, 0, 87, Color)       \
    X(Color, NavigationBarBookmarkColor, 0x0000FF, Layout, 0, 88, Color)     \
    X(Byte, ProgressBarEnabled, 1, Layout, 0, 80, Byte)                      \
    X(Byte, NavigationBarEnabled, 0, Layout, 0, 84, Byte)                    \
    /* alarms and speech */                                                  \
    X(Wide, AlarmSound, "", General, 0, 96, Wide)                            \
    X(Byte, AlarmContinuous, 0, General, 0, 97, Byte)                        \
    X(Byte, BatteryAlarm, 1, General, 0, 100, Byte)                          \
    X(Int, BatteryAlarmLevel, 10, General, 0, 101, Int)                      \
    X(Int, SpeechInterface, 3, Layout, 0, 112, Int)                          \
    X(Wide, SpeechOutput, "", Layout, 0, 113, Wide)                          \
    X(Wide, SpeechEngine, "", Layout, 0, 114, Wide)                          \
    X(Wide, PronunciationDictionary, "", General, 0, 128, Wide)              \
    X(Int, Sapi4Volume, -1, General, 0, 115, Int)                            \
    X(Int, Sapi5Volume, 100, General, 0, 116, Int)                           \
    X(Int, Sapi4Speed, -1, General, 0, 117, Int)                             \
    X(Int, Sapi5Speed, 0, General, 0, 118, Int)                              \
    X(Int, Sapi4Pitch, -1, General, 0, 119, Int)                             \
    X(Int, Sapi5Pitch, 0, General, 0, 120, Int)                              \
    X(Byte, SpeechIdle, 1, General, 0, 121, Byte)                            \
    X(Byte, SpeechXml, 0, General, 0, 122, Byte)                             \
    X(Byte, SpeechShowSentence, 0, General, 0, 123, Byte)

// The open book's go-to-position values (PositionMode: 0 percent, 1 pages counted from
// PageCount, 2 pages of PageSize positions), saved per book by the owner.
#define QIV_OPTIONS_PLAIN(X)                                                 \
    X(Int, PositionMode, 0, None, 0, 104, Int)                               \
    X(Int, PageCount, 100, None, 0, 98, Int)                                 \
    X(Int, PageSize, 2500, None, 0, 103, Int)
