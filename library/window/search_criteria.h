#pragma once
// The criteria of a library search as the search dialog leaves them: a plain value that the
// dialog fills while the user types and the book test reads at every list build.

#include <array>
#include <cstdint>
#include <string>

#include "common/text/wide_string.h"

struct LibrarySearchCriteria {
    // The textual rows, by the dialog's criterion index.
    enum TextRow : int {
        kFileName = 0,
        kBookFileName = 1,
        kAuthor = 2,
        kTitle = 3,
        kCategory = 4,
        kLanguage = 5,
        kComments = 6,
        kCreatedBy = 7,
        kSeries = 8,
        kContent = 9,  // the books' own text: no Active box, in force while its text is filled
        kAnyField = 10,
        kCollection = 11,
        kTextRows = 12,
    };
    // The range rows with texts for bounds.
    enum RangeRow : int {
        kSourceDate = 0,
        kDateAdded = 1,
        kLastAccess = 2,
        kLastRead = 3,
        kLastModified = 4,
        kReadTime = 5,
        kBookSize = 6,
        kFileSize = 7,
        kLetters = 8,
        kRemainingTime = 9,
        kRangeRows = 10,
    };

    struct TextCriterion {
        bool active = false;
        bool exact = false;
        bool fuzzy = false;
        bool caseSensitive = false;
        bool filled = false;  // text is not empty
        QivWideString text;   // trimmed, runs of blanks reduced to one
    };
    // A bound applies only while valid; dates are "yyyy-mm-dd  hh:nn:ss", sizes decimal digits,
    // times "h:mm:ss" (reading) and "h:mm" (remaining).
    struct TextBound {
        bool valid = false;
        std::string text;
    };
    struct Range {
        bool active = false;
        TextBound from, to;
    };
    struct NumberBound {
        bool valid = false;
        int32_t value = 0;
    };
    struct NumberRange {
        NumberBound from, to;
    };

    bool confirmed = false;      // the dialog's last modal result was OK
    bool amongMarked = false;    // "Search among marked"
    std::array<TextCriterion, kTextRows> texts;
    int32_t fuzzyLevel = 50;     // 0 roughly ... 100 precisely
    std::array<Range, kRangeRows> ranges;
    NumberRange percent;         // 0 to 100
    NumberRange compression;     // 0 to 9
    bool stateActive = false;
    int32_t state = 0;           // 0 neither, 1 corrupted, 2 not text

    // The books' own text is searched.
    bool SearchesContent() const { return confirmed && texts[kContent].filled; }
};
