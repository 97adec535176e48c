/*
 * Turns text positions into percentages and pages and back, and reads the chapter headings of a
 * book. The display functions divide in 128-bit integers, and DecimalText places the decimal point
 * in the scaled result. The target functions go the other way and return nothing for input outside
 * their scheme, so a caller must test the result. ReadChapters stands apart: it walks the chapter
 * record and reads each heading through a text atom reader.
 */
#include "book/go_to_position.h"

#include <algorithm>
#include <cmath>

#include "book/render_parag.h"
#include "common/text/wide_text.h"

namespace {

using Wide = __int128;

// Division in C++ truncates toward zero, so a negative inexact quotient is lowered by one: -7 / 2
// gives -3 with a remainder, and the result is -4.
Wide FloorDiv(Wide a, Wide b) {
    Wide q = a / b;
    if (a % b != 0 && (a < 0) != (b < 0)) q--;
    return q;
}

// floor(a / b + 0.5) for b > 0.
Wide RoundedDiv(Wide a, Wide b) { return FloorDiv(2 * a + b, 2 * b); }

// n / 10^decimals written out; with trim, trailing zeros of the fraction (and a bare point)
// are left out.
std::string DecimalText(Wide n, int decimals, bool trim) {
    const bool negative = n < 0;
    if (negative) n = -n;
    std::string digits;
    // The loop runs at least once, so zero still yields the digit "0".
    do {
        digits.insert(digits.begin(), char('0' + int(n % 10)));
        n /= 10;
    } while (n > 0);
    // Pads until one digit is left before the point: 5 with one decimal becomes "05" and then
    // "0.5".
    if (int(digits.size()) <= decimals) digits.insert(0, size_t(decimals + 1) - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - size_t(decimals));
    std::string fraction = digits.substr(digits.size() - size_t(decimals));
    // When the fraction is all zeros the search returns npos, and npos + 1 wraps to 0, so the
    // whole fraction goes.
    if (trim) fraction.erase(fraction.find_last_not_of('0') + 1);
    const bool zero = whole.find_first_not_of('0') == std::string::npos && fraction.find_first_not_of('0') == std::string::npos;
    std::string text = (negative && !zero ? "-" : "") + whole;
    if (!fraction.empty()) text += "." + fraction;
    return text;
}

// A NaN fails both comparisons and is rejected too.
bool IsPercent(long double percent) { return percent >= 0 && percent <= 100; }

// floor(value x percent / 100) for 0 <= percent <= 100, held inside 0 .. value.
Wide PercentOf(Wide value, long double percent) {
    // The fraction first: 100 percent is exactly the whole.
    const long double v = std::floor(static_cast<long double>(value) * (percent / 100.0L));
    // The clamp catches a product that rounding in long double has pushed past the whole.
    return std::clamp(static_cast<Wide>(v), Wide(0), value);
}

}  // namespace

std::string PercentText(int64_t position, int64_t start, int64_t end) {
    if (start >= end) return "0%";
    // Scaled by 1000 to get tenths of a percent: position 1 in 0 to 3 gives 333, written as
    // "33.3%".
    const Wide tenths = RoundedDiv((Wide(position) - start) * 1000, Wide(end) - start);
    return DecimalText(tenths, 1, true) + "%";
}

std::string PercentFieldText(int64_t position, int64_t start, int64_t end) {
    if (start >= end) return "0.0000";
    return DecimalText(RoundedDiv((Wide(position) - start) * 1000000, Wide(end) - start), 4, false);
}

int64_t LastPage(int32_t mode, int64_t pageCount, int64_t pageSize, int64_t start, int64_t end) {
    if (mode == kPositionByPageCount && pageCount > 0) return pageCount;
    // A length of 1000 with pages of 100 gives 11.
    if (mode == kPositionByPageSize && pageSize >= kMinPageSize && start < end)
        return int64_t((Wide(end) - start) / pageSize + 1);
    return 1;
}

int64_t CurrentPage(int32_t mode, int64_t pageCount, int64_t pageSize, int64_t position, int64_t start,
                    int64_t end) {
    if (start >= end) return 1;
    const Wide offset = Wide(position) - start;
    Wide page = 1;
    // With 10 pages over 0 to 1000, position 999 gives 9990 / 1000 + 1 = 10. Position 1000 would
    // give 11, and a position before the start 0 or less; the clamp below brings both back into
    // range.
    if (mode == kPositionByPageCount && pageCount > 0)
        page = FloorDiv(offset * pageCount, Wide(end) - start) + 1;
    else if (mode == kPositionByPageSize && pageSize >= kMinPageSize)
        page = FloorDiv(offset, pageSize) + 1;
    return int64_t(std::clamp(page, Wide(1), Wide(LastPage(mode, pageCount, pageSize, start, end))));
}

std::optional<QivPageFields> PageFieldsByCount(int64_t pageCount, long double percent) {
    if (pageCount < 1 || !IsPercent(percent)) return std::nullopt;
    // 50 percent of 10 pages is page 6; 100 percent would be page 11 and is held at 10.
    const Wide page = PercentOf(pageCount, percent) + 1;
    return QivPageFields{pageCount, int64_t(std::min(page, Wide(pageCount)))};
}

std::optional<QivPageFields> PageFieldsBySize(int64_t pageSize, int64_t length, long double percent) {
    if (pageSize < kMinPageSize || !IsPercent(percent)) return std::nullopt;
    const long double page = std::floor(static_cast<long double>(length) * percent / 100.0L / pageSize + 1);
    return QivPageFields{length / pageSize, int64_t(page)};
}

std::optional<int64_t> PercentTarget(long double percent, int64_t start, int64_t end) {
    if (start >= end || !IsPercent(percent)) return std::nullopt;
    // The 1 taken off keeps 100 percent on the last position inside the text: 0 to 1000 leads to
    // 999, and 50 percent to 499.
    return int64_t(start + PercentOf(Wide(end) - start - 1, percent));
}

std::optional<int64_t> PageCountTarget(int64_t page, int64_t pageCount, int64_t start, int64_t end) {
    if (start >= end || page <= 0 || page > pageCount) return std::nullopt;
    // Page 1 leads to the start itself; page 3 of 10 over 0 to 1000 leads to 999 * 2 / 10 = 199.
    return int64_t(start + (Wide(end) - start - 1) * (page - 1) / pageCount);
}

std::optional<int64_t> PageSizeTarget(int64_t page, int64_t pageSize, int64_t start, int64_t end) {
    if (start >= end || pageSize < kMinPageSize || page <= 0 ||
        page > LastPage(kPositionByPageSize, 0, pageSize, start, end))
        return std::nullopt;
    // Over 0 to 1000 with pages of 100, page 11 would begin at 1000, the end, so it is held at
    // 999.
    return int64_t(start + std::min(Wide(page - 1) * pageSize, Wide(end) - start - 1));
}

int NearestEntry(const std::vector<int64_t>& positions, int64_t position) {
    // With entries 10, 20 and 30, position 25 selects index 1, position 20 selects index 0, and
    // position 35 selects none.
    for (size_t i = 0; i < positions.size(); i++)
        if (positions[i] >= position) return i == 0 ? 0 : int(i) - 1;
    return -1;
}

std::vector<QivChapterEntry> ReadChapters(QivRenderParag& engine) {
    std::vector<QivChapterEntry> chapters;
    if (!engine.chapters || !engine.textStream) return chapters;
    QivParagInfo& sections = engine.sections;
    for (QivOpt* child = engine.chapters->FirstChild(); child; child = engine.chapters->NextChild(child)) {
        // The id is widened before the addition, so a huge id cannot overflow and slip past the
        // test.
        if (int64_t(child->Id()) + 1 >= sections.count) continue;  // no start or no end
        QivChapterEntry entry;
        entry.section = int32_t(child->Id());
        entry.start = sections.Entry(entry.section)->position;
        QivTextAtomRead reader;
        reader.stream = engine.textStream;
        reader.paragraphs = &engine.paragraphs;
        reader.patches = &engine.patches;
        // The range ends where the next section starts, so a large word count cannot run into the
        // next chapter.
        reader.Start(entry.start, sections.Entry(entry.section + 1)->position);
        std::u16string text;
        const int32_t wanted = std::max(1, child->GetInt());
        int32_t taken = 0;
        // The count is tested before Next is called, so no atom is read beyond the last wanted
        // word.
        for (int32_t kind; taken < wanted && (kind = reader.Next(true)) != kAtomEnd;) {
            // A run of blanks (the tab an import puts before a paragraph's text) is no word of
            // the heading: counting it would cut the heading's last word off.
            if (kind == kAtomText) {
                const std::u16string word = WideTrim(std::u16string(reader.text.View()));
                if (word.empty()) continue;
                text += word;
                taken++;
            } else if (kind == kAtomSpaces) {
                text += u' ';
            }
        }
        entry.text = QivWideString(text);
        chapters.push_back(std::move(entry));
    }
    return chapters;
}
