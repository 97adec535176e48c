#pragma once
// Dictionaries made from lines, runs added to the text to speak, and its segments read back.

#include "speech/replace.h"
#include "tests/support/wide_text.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct TextRun {
    std::u16string text;
    int64_t position;
};

struct Segment {
    int64_t position;
    std::u16string text;
    bool operator==(const Segment&) const = default;
};

inline void PrintTo(const Segment& s, std::ostream* os) {
    *os << "{" << s.position << ", ";
    PrintTo(QivWideString(s.text), os);
    *os << "}";
}

// A dictionary of the rules the lines give, indexed, in use at the given order, its file read.
inline QivReplaceDict* DictOfLines(QivReplace& r, const std::vector<std::u16string>& lines, int32_t order = 0) {
    auto* d = new QivReplaceDict(&r);
    for (const std::u16string& line : lines)
        d->ParseLine(line);
    d->loadPending = 0;
    d->BuildIndexes();
    d->order = order;
    return d;
}

inline void AddRuns(QivReplace& r, const std::vector<TextRun>& runs) {
    for (const TextRun& run : runs)
        r.AddText(run.text, run.position);
}

// Every segment, read as a caller does: from the first character until the marker position.
inline std::vector<Segment> Segments(const QivReplace& r) {
    std::vector<Segment> all;
    QivReplaceSymb* c = r.firstSymb;
    for (;;) {
        QivWideString text;
        int64_t position = 0;
        c = r.NextSegment(c, text, position);
        if (position == kReplaceMarkerPosition)
            return all;
        all.push_back({position, text.ToWideString()});
    }
}

// The runs rewritten by the lines' dictionary.
inline std::vector<Segment> Rewritten(const std::vector<std::u16string>& lines, const std::vector<TextRun>& runs) {
    QivReplace r;
    DictOfLines(r, lines);
    AddRuns(r, runs);
    r.ApplyDictionaries();
    return Segments(r);
}
