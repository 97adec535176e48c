// Operations on the item and node lists: tabs, lines, the e-book text header, Base64 pictures,
// heading numbers, the document language.

#include <string>
#include <vector>

#include "common/text/char_tables.h"
#include "common/text/wide_text.h"
#include "markup/import_engine.h"
#include "markup/import_internal.h"

namespace {

constexpr int kTabStop = 8;
constexpr int32_t kRomanFlag = 0x40000000;

// The column (modulo the tab stop) after an element of a line: a text or blank run of its width,
// a line end, or a tab, which gets the blanks up to the next stop.
int StepColumn(int column, uint8_t kind, int64_t width, int& tabBlanks) {
    tabBlanks = 0;
    switch (kind) {
    case kItemText:
    case kItemBlanks:
        return int((column + width) % kTabStop);
    case kItemLineEnd:
        return 0;
    case kItemTab:
        tabBlanks = kTabStop - column;
        return 0;
    default:
        return column;
    }
}

// The text after a key at the start of a line, trimmed; false when the line does not begin
// with it.
bool TakeKey(const QivWideString& line, const char16_t* key, QivWideString& rest) {
    const std::u16string_view k(key);
    if (!line.View().starts_with(k))
        return false;
    rest = StrTrim(line.SubString(int(k.size()), line.Length()));
    return true;
}

struct RomanLetter {
    char16_t unit;
    int value;
    int rank;
};

// The letters of roman numerals (upper case) and the numerals of U+2160 to U+216F.
constexpr RomanLetter kRomanLetters[] = {
    {u'I', 1, 1},     {u'V', 5, 5},      {u'X', 10, 10},    {u'L', 50, 50},    {u'C', 100, 100},
    {u'D', 500, 500}, {u'M', 1000, 1000}, {0x2160, 1, 1},   {0x2161, 2, 1},    {0x2162, 3, 1},
    {0x2163, 4, 5},   {0x2164, 5, 5},     {0x2165, 6, 5},   {0x2166, 7, 5},    {0x2167, 8, 5},
    {0x2168, 9, 10},  {0x2169, 10, 10},   {0x216A, 11, 10}, {0x216B, 12, 10},  {0x216C, 50, 50},
    {0x216D, 100, 100}, {0x216E, 500, 500}, {0x216F, 1000, 1000}};

const RomanLetter* FindRomanLetter(char16_t unit) {
    for (const RomanLetter& letter : kRomanLetters)
        if (letter.unit == unit)
            return &letter;
    return nullptr;
}

// The value of a roman numeral read right to left: a letter of at least the highest rank seen
// adds, a lower one subtracts, two lower ones in a row are no numeral. 0 for no numeral; sums
// that could not be told from the flag bit are none either.
int32_t RomanValue(std::u16string_view word) {
    int64_t sum = 0;
    int highest = 0;
    bool lowerBefore = false;
    for (size_t i = word.size(); i-- > 0;) {
        const RomanLetter* letter = FindRomanLetter(UpperMap[word[i]]);
        if (!letter)
            return 0;
        if (letter->rank >= highest) {
            sum += letter->value;
            highest = letter->rank;
            lowerBefore = false;
        } else {
            if (lowerBefore)
                return 0;
            sum -= letter->value;
            lowerBefore = true;
        }
        if (sum >= kRomanFlag)
            return 0;
    }
    return sum > 0 ? int32_t(sum) : 0;
}

bool StoreNumber(QivImportLine* line, int32_t value) {
    for (int32_t& slot : line->numbers)
        if (slot == -1) {
            slot = value;
            break;
        }
    return true;
}

int Base64Value(char16_t unit) {
    if (unit >= u'A' && unit <= u'Z')
        return unit - u'A';
    if (unit >= u'a' && unit <= u'z')
        return unit - u'a' + 26;
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0' + 52;
    if (unit == u'+')
        return 62;
    if (unit == u'/')
        return 63;
    return -1;
}

}  // namespace

// ---- tabs and lines ---------------------------------------------------------------------------

// Tabs become blanks up to the next stop of 8 columns, counted from the last line end of their
// own document, in one pass: the column is carried along instead of counted back from each tab.
// The line a document starts on is its own: counting back into the documents before it would
// cost each of many small documents all the ones before.
void QivImport::ExpandItemTabs(QivImportItem* first) {
    if (!first)
        return;
    const auto width = [](const QivImportItem* item) -> int64_t {
        return item->kind == kItemText ? item->text.Length() : item->value;
    };
    int column = 0;
    int blanks = 0;
    for (const QivImportItem* item = first->previous;
         item && item->kind != kItemLineEnd && item->kind != kItemDocumentEnd; item = item->previous) {
        budget.Step();
        if (item->kind != kItemTab)
            column = StepColumn(column, item->kind, width(item), blanks);
    }
    for (QivImportItem* item = first; item; item = item->next) {
        budget.Step();
        column = StepColumn(column, item->kind, width(item), blanks);
        if (blanks) {
            item->kind = kItemBlanks;
            item->value = blanks;
        }
    }
}

void QivImport::ExpandXmlTabs() {
    int column = 0;
    int blanks = 0;
    for (QivImportOEB* node = firstNode; node; node = node->next) {
        column = StepColumn(column, node->kind, node->kind == kItemText ? node->text[0].Length() : node->value, blanks);
        if (blanks) {
            node->kind = kItemBlanks;
            node->value = blanks;
        }
    }
}

QivWideString QivImport::ReadItemLine(QivImportItem*& position) {
    std::u16string line;
    for (; position && position->kind != kItemLineEnd; position = position->next) {
        if (position->kind == kItemText)
            line += position->text.View();
        else if (position->kind == kItemBlanks)
            line.append(size_t(std::max<intptr_t>(position->value, 0)), u' ');
    }
    if (position)
        position = position->next;
    return QivWideString(line);
}

QivImportItem* QivImport::SplitTextItem(QivImportItem* item, int position) {
    if (!item || item->kind != kItemText || position <= 0 || position >= item->text.Length() - 1)
        return item;
    QivImportItem* rest = InsertItemAfter(item, kItemText);
    rest->text = item->text.Slice(position, item->text.Length() - position);
    item->text = item->text.Slice(0, position);
    return rest;
}

QivImportItem* QivImport::PrevContentItem(QivImportItem* item) const {
    for (QivImportItem* p = item ? item->previous : nullptr; p; p = p->previous) {
        if (p->kind == kItemDocumentEnd)
            return nullptr;
        if ((p->kind >= kItemText && p->kind <= kItemTab) || p->kind == kItemPicture)
            return p;
    }
    return nullptr;
}

void QivImport::NextTextWindow(QivImportItem* end) {
    for (QivImportItem* item = currentItem; item && item != end; item = item->next)
        if (item->kind == kItemText) {
            SetScanWindow(item->text.ToString());
            currentItem = item->next;
            return;
        }
    currentItem = nullptr;
    SetScanWindow(QivWideString());
}

// ---- the e-book text header -------------------------------------------------------------------------

void QivImport::ApplyTextHeader() {
    QivImportItem* first = cursor ? cursor : firstItem;
    ExpandItemTabs(first);
    for (QivImportItem* item = first; item;) {
        budget.Step();
        const size_t at = item->kind == kItemText ? item->text.View().find(kHeaderStart) : std::u16string_view::npos;
        if (at == std::u16string_view::npos) {
            item = item->next;
            continue;
        }
        if (at > 0)
            item = SplitTextItem(item, int(at));
        item = ApplyHeaderLines(item);
    }
}

// Takes the header block whose start line begins at the item; gives the item after it (null
// when it ran to the end of the list).
QivImportItem* QivImport::ApplyHeaderLines(QivImportItem* start) {
    QivImportItem* position = start;
    ReadItemLine(position);
    while (position) {
        QivImportItem* lineStart = position;
        const QivWideString line = StrTrim(ReadItemLine(position));
        QivWideString rest;
        if (TakeKey(line, kKeyAuthor, rest)) {
            authors = rest;
            authorInHeader = true;
        } else if (TakeKey(line, kKeyTitle, rest)) {
            bookTitle = rest;
        } else if (TakeKey(line, kKeyCodepage, rest)) {
            headerCodepage = spellCheck.FindCodepage(rest.ToInt(-100));
        } else if (TakeKey(line, kKeyLanguage, rest)) {
            headerLanguage = rest;
        } else {
            if (!line.View().starts_with(kHeaderFinish))
                position = lineStart;  // the line stays in the document
            break;
        }
    }
    DropRawItems(start, position ? position->previous : lastItem);
    return position;
}

// ---- Base64 -------------------------------------------------------------------------------------------

void QivImport::DecodeBase64(QivImportImage* picture, QivImportItem* first, QivImportItem* end) {
    picture->bytes.Clear();
    int64_t units = 0;
    for (const QivImportItem* item = first; item && item != end; item = item->next)
        if (item->kind == kItemText)
            units += item->text.Length();
    std::vector<uint8_t> out;
    // The bytes, and their copy the picture keeps, each as large as the text lets them be.
    const int64_t most = std::min<int64_t>(units / 4 * 3 + 3, pictureLimit + 3);
    budget.CheckRoomFor(uint64_t(most));
    out.reserve(size_t(most));
    uint32_t bits = 0;
    int count = 0;
    bool padded = false;
    currentItem = first;
    while (!padded) {
        NextTextWindow(end);
        if (windowLength == 0 && !currentItem)
            break;
        for (int i = 0; i < windowLength && !padded; ++i) {
            const char16_t unit = window[i];
            if (unit == u'=') {
                // Padding ends the data: the bytes the group holds so far.
                if (count == 2) {
                    out.push_back(uint8_t(bits >> 4));
                } else if (count == 3) {
                    out.push_back(uint8_t(bits >> 10));
                    out.push_back(uint8_t(bits >> 2));
                } else {
                    bits <<= 6 * (4 - count);
                    out.insert(out.end(), {uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)});
                }
                padded = true;
                break;
            }
            const int value = Base64Value(unit);
            if (value < 0)
                continue;
            bits = bits << 6 | uint32_t(value);
            if (++count == 4) {
                out.insert(out.end(), {uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)});
                bits = 0;
                count = 0;
            }
        }
        if (int64_t(out.size()) > pictureLimit)
            return;  // too large for a picture of a book: dropped
    }
    if (!out.empty()) {
        budget.CheckRoomFor(out.size());
        picture->bytes.Assign(out.data(), int64_t(out.size()));
    }
}

// ---- heading numbers ------------------------------------------------------------------------------------

bool QivImport::ParseHeadingNumber(const QivWideString& word, QivImportLine* line) {
    std::u16string_view letters = word.View();
    while (!letters.empty() && (letters.back() == u'.' || letters.back() == u','))
        letters.remove_suffix(1);
    if (const int32_t roman = RomanValue(letters))
        return StoreNumber(line, roman + kRomanFlag);
    bool found = false;
    const std::u16string_view text = word.View();
    for (size_t i = 0; i < text.size();) {
        if (text[i] < u'0' || text[i] > u'9') {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        const int value = QivWideString(text.substr(start, i - start)).ToInt(-1);
        if (value > 0)
            found = StoreNumber(line, value);
    }
    return found;
}

int DigitCount(int n) {
    if (n < 0 || n >= 10000)
        return int(0xC0000000u);
    return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4;
}

// ---- document language ------------------------------------------------------------------------------------

QivSpellCheckDict* QivImport::DictionaryByCode(const QivWideString& code) const {
    for (QivSpellCheckDict* d = spellCheck.firstDict; d; d = d->next) {
        const QivWideString dictCode = QivWideString::FromAnsiString(d->code);
        if (WideCompareNoCase(dictCode.CStr(), dictCode.Length(), code.CStr(), code.Length()) == 0)
            return d;
    }
    return nullptr;
}

// The language a code names: a dictionary's language when one has the code, else the language
// table's English name; the language flag follows the dictionary. A code with a region ("de-DE",
// "en_US") that neither knows names the language of its first part. False when none knows it.
bool QivImport::NameLanguage(const QivWideString& code, QivWideString& name) {
    if (const QivSpellCheckDict* d = DictionaryByCode(code)) {
        name = d->language;
        languageFlag = d->reversed;
        return true;
    }
    langCodes.FindLanguage(code, name);
    if (name.IsEmpty()) {
        const size_t region = code.View().find_first_of(u"-_");
        return region != std::u16string_view::npos && region > 0 &&
               NameLanguage(code.SubString(0, int(region)), name);
    }
    if (const QivSpellCheckDict* d = spellCheck.FindDictionary(name))
        languageFlag = d->reversed;
    return true;
}

void QivImport::NormalizeLanguage() {
    QivWideString name;
    if (!documentLanguage.IsEmpty() && NameLanguage(documentLanguage, name))
        documentLanguage = name;
}

// The code is kept beside the name: a later document's code-page choice names it again.
void QivImport::DeclareLanguage(const QivWideString& code) {
    documentLanguage = code;
    declaredLanguageCode_ = code;
    NormalizeLanguage();
}
