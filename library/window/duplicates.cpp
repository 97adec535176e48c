#include "library/window/duplicates.h"

#include <string_view>

#include "common/text/char_tables.h"
#include "common/text/wide_text.h"
#include "library/model/catalogue.h"
#include "library/model/library_file.h"

namespace {

using Text = std::u16string_view;

// A scan goes on while neighbours share at least this many leading units.
constexpr int32_t kScanPrefix = 3;

// A unit with case: its upper and lower forms differ.
bool IsCasedLetter(char16_t unit) { return UpperMap[unit] != LowerMap[unit]; }

int32_t CommonPrefixNoCase(Text a, Text b) {
    return WideCommonPrefixNoCase(a.data(), int(a.size()), b.data(), int(b.size()));
}

// The rest of the longer text from p on, after the units skip allows, goes on with no further
// word: nothing, or a non-letter (and for titles no digit either).
bool TailIsNoWord(Text longer, size_t p, Text skip, bool digitsAreWords) {
    while (p < longer.size() && skip.find(longer[p]) != Text::npos) p++;
    if (p == longer.size()) return true;
    const char16_t unit = longer[p];
    if (digitsAreWords && unit >= u'0' && unit <= u'9') return false;
    return !IsCasedLetter(unit);
}

// The common prefix length p of a and b; passed is set when one is the other with a tail that
// is no further word.
int32_t PrefixTest(Text a, Text b, Text skip, bool digitsAreWords, bool& passed) {
    const int32_t p = CommonPrefixNoCase(a, b);
    passed = false;
    if (p < 1 || (size_t(p) != a.size() && size_t(p) != b.size())) return p;
    passed = a.size() == b.size() || TailIsNoWord(a.size() > b.size() ? a : b, size_t(p), skip, digitsAreWords);
    return p;
}

bool SameNoCase(Text a, Text b) {
    return WideCompareNoCase(a.data(), int(a.size()), b.data(), int(b.size())) == 0;
}

}  // namespace

int32_t CompareDuplicatePair(QivLibrary& library, int32_t i, int32_t j, bool withAuthors) {
    QivLibraryFile& a = *library.viewIndex[size_t(i)];
    QivLibraryFile& b = *library.viewIndex[size_t(j)];
    if (a.title.IsEmpty()) return 0;
    bool passed = false;
    if (withAuthors) {
        if (!SameNoCase(a.fullSeries.View(), b.fullSeries.View())) return 0;
        const int32_t p = PrefixTest(a.displayAuthors.View(), b.displayAuthors.View(), u" ", false, passed);
        if (!passed) return p;
    }
    const int32_t q = PrefixTest(a.title.View(), b.title.View(), u" -:", true, passed);
    if (!passed) return q;
    if (!a.jobMark)
        a.duplicateGroup = b.duplicateGroup;
    else if (!b.jobMark || i < j)
        b.duplicateGroup = a.duplicateGroup;
    else
        a.duplicateGroup = b.duplicateGroup;
    a.jobMark = 1;
    b.jobMark = 1;
    return q;
}

void MarkDuplicates(QivLibrary& library, bool withAuthors) {
    library.BuildViewIndex();
    const int32_t count = int32_t(library.viewIndex.size());
    for (int32_t k = 0; k < count; ++k) library.viewIndex[size_t(k)]->duplicateGroup = k;
    const auto bothMarked = [&](int32_t i, int32_t j) {
        return library.viewIndex[size_t(i)]->jobMark && library.viewIndex[size_t(j)]->jobMark;
    };
    for (int32_t i = 0; i < count; ++i) {
        if (library.viewIndex[size_t(i)]->displayAuthors.IsEmpty()) continue;
        for (int32_t j = i - 1; j >= 0; --j)
            if (!bothMarked(i, j) && CompareDuplicatePair(library, i, j, withAuthors) < kScanPrefix) break;
        for (int32_t j = i + 1; j < count; ++j)
            if (!bothMarked(i, j) && CompareDuplicatePair(library, i, j, withAuthors) < kScanPrefix) break;
    }
}
