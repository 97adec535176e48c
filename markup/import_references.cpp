// The scan window: tag texts, character references and attributes.

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/text/wide_text.h"
#include "markup/import_engine.h"
#include "markup/import_internal.h"
#include "platform/codepage.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

using importdetail::IsBlank;

int DigitValue(char16_t unit, int base) {
    int value = 99;
    if (unit >= u'0' && unit <= u'9')
        value = unit - u'0';
    else if (unit >= u'a' && unit <= u'f')
        value = unit - u'a' + 10;
    else if (unit >= u'A' && unit <= u'F')
        value = unit - u'A' + 10;
    return value < base ? value : -1;
}

// What a numeric reference's value stands for: a browser's reading. Values past U+10FFFF and
// surrogates are no characters; 128 to 159 are the characters of code page 1252 there.
char32_t NumericCode(uint32_t value, bool tooLarge) {
    if (tooLarge || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return kReplacement;
    if (value >= 0x80 && value <= 0x9F) {
        const char byte = char(value);
        char16_t unit = char16_t(value);
        platform::MultiByteToWideChar(1252, &byte, 1, &unit, 1);
        return unit;
    }
    return value;
}

// Reads digits of the base from text[i] on; true when there was one. The value saturates: past
// U+10FFFF it is no character anyway.
bool ReadDigits(const char16_t* text, int n, int& i, int base, uint32_t& value, bool& tooLarge) {
    const int start = i;
    value = 0;
    tooLarge = false;
    for (int digit; i < n && (digit = DigitValue(text[i], base)) >= 0; ++i) {
        if (!tooLarge)
            value = value * uint32_t(base) + uint32_t(digit);
        tooLarge = tooLarge || value > 0x10FFFF;
    }
    return i > start;
}

void AppendCode(std::u16string& out, char32_t code) {
    if (code > 0xFFFF) {
        code -= 0x10000;
        out += char16_t(0xD800 + (code >> 10));
        out += char16_t(0xDC00 + (code & 0x3FF));
    } else {
        out += char16_t(code);
    }
}

bool NamesEqual(const char16_t* a, int lengthA, const QivWideString& b, bool exactCase) {
    return (exactCase ? WideCompare(a, lengthA, b.CStr(), b.Length())
                      : WideCompareNoCase(a, lengthA, b.CStr(), b.Length())) == 0;
}

// The units up to the first zero unit.
QivWideString ValueText(const char16_t* text, int length) {
    return QivWideString(std::u16string_view(text, size_t(length)));
}

}  // namespace

// ---- scan window and tag texts ----------------------------------------------------------------

void QivImport::SetScanWindow(const QivWideString& text) {
    // A handler sets the window to the tag text the dispatch left in it: no second copy.
    if (!(window == text))
        window = text;
    windowLength = text.Length();
    windowPosition = 0;
}

// A tag can be as long as its document: its text is made once, at its length, which the heap is
// asked for first (with the window's copy of it).
QivWideString QivImport::BuildTagText(QivImportItem* first, QivImportItem* last) {
    const auto units = [](const QivImportItem* item) -> size_t {
        if (item->kind == kItemText)
            return size_t(item->text.Length());
        if (item->kind == kItemBlanks)
            return size_t(std::max<intptr_t>(item->value, 0));
        return item->kind == kItemLineEnd ? 2 : 0;
    };
    size_t length = 0;
    for (QivImportItem* item = first; item; item = item->next) {
        length += units(item);
        if (item == last)
            break;
    }
    if (length > size_t(INT32_MAX))
        length = 0;  // longer than a text can be: none, as a copy of it gave
    budget.CheckRoomFor(uint64_t(length) * 4);
    QivWideString text;
    text.SetLength(int(length));
    char16_t* out = text.Data();
    for (QivImportItem* item = first; item && length > 0; item = item->next) {
        if (item->kind == kItemText)
            out = std::copy(item->text.View().begin(), item->text.View().end(), out);
        else if (item->kind == kItemBlanks || item->kind == kItemLineEnd)
            out = item->kind == kItemBlanks ? std::fill_n(out, units(item), u' ') : std::copy_n(u"\r\n", 2, out);
        if (item == last)
            break;
    }
    const size_t zero = text.View().find(u'\0');
    if (zero != std::u16string_view::npos)
        text.SetLength(int(zero));  // the text ends at a zero unit, as a copied one does
    return DecodeReferences(std::move(text), true);
}

QivWideString QivImport::BuildNodeText(QivImportOEB* first, QivImportOEB* last) {
    std::u16string text;
    for (QivImportOEB* node = first; node; node = node->next) {
        if (node->kind == kItemText)
            text += node->text[0].View();
        else if (node->kind == kItemBlanks)
            text.append(size_t(std::max(node->value, 0)), u' ');
        else if (node->kind == kItemLineEnd)
            text += u"\r\n";
        if (node == last)
            break;
    }
    return DecodeReferences(QivWideString(text), true);
}

int QivImport::ReferenceUnits(char32_t code, char16_t out[2]) {
    if (code < 0x20 || code == 0xAD)
        return 0;
    if (code == 0x2014) {
        out[0] = u'-';
        return 1;
    }
    if (code > 0x10FFFF) {
        out[0] = char16_t(kReplacement);
        return 1;
    }
    if (code > 0xFFFF) {
        code -= 0x10000;
        out[0] = char16_t(0xD800 + (code >> 10));
        out[1] = char16_t(0xDC00 + (code & 0x3FF));
        return 2;
    }
    out[0] = SymbolFontChar(char16_t(code));
    return 1;
}

QivWideString QivImport::DecodeReferences(QivWideString text, bool percentReferences) {
    SetScanWindow(text);
    const std::u16string_view view = text.View();
    size_t start = view.find(u'&');
    if (start == std::u16string_view::npos && percentReferences)
        start = view.find(u'%');
    if (start == std::u16string_view::npos)
        return text;
    const auto opensReference = [percentReferences](char16_t unit) {
        return unit == u'&' || (percentReferences && unit == u'%');
    };
    std::u16string out(view.substr(0, start));
    out.reserve(view.size());
    windowPosition = int(start);
    while (windowPosition < windowLength) {
        char32_t code = 0;
        if (ReadNumericReference(code) || ReadNamedReference(code)) {
            char16_t units[2];
            out.append(units, size_t(ReferenceUnits(code, units)));
        } else {
            out += view[size_t(windowPosition++)];
        }
        while (windowPosition < windowLength && !opensReference(view[size_t(windowPosition)]))
            out += view[size_t(windowPosition++)];
    }
    SetScanWindow(QivWideString(out));
    return window;
}

// ---- references -----------------------------------------------------------------------------------

bool QivImport::ReadNumericReference(char32_t& code) {
    const char16_t* text = window.CStr();
    const int n = windowLength;
    const int at = windowPosition;
    if (at < 0 || at >= n)
        return false;
    if (text[at] == u'%') {
        if (at + 2 >= n)
            return false;
        const int high = DigitValue(text[at + 1], 16);
        const int low = DigitValue(text[at + 2], 16);
        if (high < 0 || low < 0)
            return false;
        code = char32_t(high * 16 + low);
        windowPosition = at + 3;
        return true;
    }
    if (text[at] != u'&' || at + 2 >= n || text[at + 1] != u'#')
        return false;
    int i = at + 2;
    int base = 10;
    if (text[i] == u'x' || text[i] == u'X') {
        base = 16;
        ++i;
    }
    uint32_t value = 0;
    bool tooLarge = false;
    if (!ReadDigits(text, n, i, base, value, tooLarge))
        return false;
    if (i < n && text[i] == u';')
        ++i;
    code = NumericCode(value, tooLarge);
    windowPosition = i;
    return true;
}

bool QivImport::FindNamedCode(const char16_t* name, int length, char32_t& code) {
    const std::u16string_view view(name, size_t(length));
    // The table keeps the names of HTML 4.01; the apostrophe's is read too, as browsers do.
    if (view == u"apos" || view == u"APOS") {
        code = u'\'';
        return true;
    }
    const int found = entities.FindCode(QivWideString(view));
    if (found <= 0)
        return false;
    code = char32_t(found);
    return true;
}

bool QivImport::ReadNamedReference(char32_t& code) {
    const char16_t* text = window.CStr();
    const int n = windowLength;
    const int at = windowPosition;
    if (at < 0 || at >= n || text[at] != u'&')
        return false;
    // No name is longer than the table's longest: the search for ";" stops there.
    const int stop = int(std::min<int64_t>(n, int64_t(at) + 2 + longestEntityName_));
    int i = at + 1;
    while (i < stop && text[i] != u';' && text[i] != u' ' && text[i] != 0)
        ++i;
    int end;
    if (i < n && text[i] == u';')
        end = i + 1;
    else if (i == n || (i < n && text[i] == 0))
        end = i;  // the name runs to the end of the window
    else
        return false;  // a blank before ";", or a name longer than any
    if (!FindNamedCode(text + at + 1, i - at - 1, code))
        return false;
    windowPosition = end;
    return true;
}

QivWideString DecodeHtmlReferences(QivHTML_Check_Entities* table, const QivWideString& text) {
    const std::u16string_view view = text.View();
    const size_t lastSemicolon = view.rfind(u';');
    std::u16string out;
    out.reserve(view.size());
    size_t i = 0;
    while (i < view.size()) {
        if (view[i] != u'&' || lastSemicolon == std::u16string_view::npos || lastSemicolon < i) {
            out += view[i++];
            continue;
        }
        const size_t semicolon = view.find(u';', i + 1);
        const std::u16string_view body = view.substr(i + 1, semicolon - i - 1);
        i = semicolon + 1;
        int64_t value = 0;
        if (!body.empty() && body[0] == u'#') {
            // "#" and a decimal number (with an optional "-"), or "#x" and a hexadecimal one,
            // filling the whole reference; anything else is 0.
            const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
            const bool negative = !hex && body.size() > 1 && body[1] == u'-';
            int k = hex || negative ? 2 : 1;
            uint32_t digits = 0;
            bool tooLarge = false;
            if (ReadDigits(body.data(), int(body.size()), k, hex ? 16 : 10, digits, tooLarge) && size_t(k) == body.size())
                value = negative ? -int64_t(digits) : int64_t(NumericCode(digits, tooLarge));
        } else if (body == u"apos") {
            value = u'\'';
        } else {
            value = table->FindCode(QivWideString(body));
        }
        if (value >= 32)
            AppendCode(out, char32_t(value));
    }
    return QivWideString(out);
}

// ---- attributes ---------------------------------------------------------------------------------------

// The next attribute after position: its name and value (valueLength -1 for an attribute
// without a value). False where the search ends: the window's end, a "/" or the closing ">",
// a quoted value that does not close before the window's last unit.
bool QivImport::ReadAttribute(int& position, int& nameStart, int& nameLength, int& valueStart,
                              int& valueLength) const {
    const char16_t* text = window.CStr();
    const int n = windowLength;
    const auto closesTag = [&](int i) { return text[i] == u'>' && i == n - 1; };
    while (position < n && IsBlank(text[position]))
        ++position;
    if (position >= n || text[position] == u'/' || closesTag(position))
        return false;
    nameStart = position;
    while (position < n && !IsBlank(text[position]) && text[position] != u'=' && !closesTag(position))
        ++position;
    nameLength = position - nameStart;
    while (position < n && IsBlank(text[position]))
        ++position;
    if (position >= n || text[position] != u'=') {
        valueLength = -1;  // no value: the search goes on after it
        return true;
    }
    ++position;
    while (position < n && IsBlank(text[position]))
        ++position;
    if (position >= n)
        return false;
    const char16_t quote = text[position];
    if (quote == u'"' || quote == u'\'') {
        valueStart = position + 1;
        const char16_t* close = std::find(text + valueStart, text + n, quote);
        if (close >= text + n - 1)
            return false;
        valueLength = int(close - text) - valueStart;
        position = int(close - text) + 1;
        return true;
    }
    // An unquoted value ends at a blank or before the ">" (or "/>") that closes the tag.
    valueStart = position;
    while (position < n && !IsBlank(text[position]) && !closesTag(position))
        ++position;
    valueLength = position - valueStart;
    if (valueLength > 0 && position == n - 1 && text[position - 1] == u'/')
        --valueLength;
    return true;
}

int QivImport::GetAttributePair(const QivWideString& name1, const QivWideString& name2, bool exactCase,
                                QivWideString& value2, QivWideString& value1) {
    const char16_t* text = window.CStr();
    int position = 0;
    while (position < windowLength && !IsBlank(text[position]))
        ++position;  // the tag's own name
    int found = 0;
    int nameStart = 0;
    int nameLength = 0;
    int valueStart = 0;
    int valueLength = 0;
    while (found != 3 && ReadAttribute(position, nameStart, nameLength, valueStart, valueLength)) {
        if (valueLength < 0)
            continue;
        if (!(found & 1) && NamesEqual(text + nameStart, nameLength, name1, exactCase)) {
            value1 = ValueText(text + valueStart, valueLength);
            found |= 1;
        } else if (!(found & 2) && NamesEqual(text + nameStart, nameLength, name2, exactCase)) {
            value2 = ValueText(text + valueStart, valueLength);
            found |= 2;
        }
    }
    return found;
}

bool QivImport::GetAttribute(const QivWideString& name, QivWideString& value, bool exactCase) {
    QivWideString unused;
    return (GetAttributePair(name, QivWideString(), exactCase, unused, value) & 1) != 0;
}

bool QivImport::GetSrc(QivWideString& value) {
    return GetAttribute(u"SRC", value, false);
}

bool QivImport::GetHref(QivWideString& value) {
    return GetAttribute(u"L:HREF", value, false) || GetAttribute(u"XLINK:HREF", value, false);
}

bool QivImport::GetIdAndContentType(QivWideString& id, QivWideString& type) {
    return GetAttributePair(u"ID", u"CONTENT-TYPE", false, type, id) == 3;
}

bool QivImport::FindTagExtent(QivImportItem*& last) const {
    if (!currentItem || !currentItem->IsText() || currentItem->text.Length() < 2 || currentItem->text[0] != u'<')
        return false;
    last = nullptr;
    // A tag never runs into the next document.
    for (QivImportItem* item = currentItem; item && item->kind != kItemDocumentEnd; item = item->next)
        if (item->IsText() && importdetail::EndsWith(item->text.View(), u">")) {
            last = item;
            break;
        }
    return true;
}

bool QivImport::FindPackageTagExtent(QivImportOEB*& last) const {
    if (!currentNode || currentNode->kind != kItemText || currentNode->text[0].Length() < 2 ||
        currentNode->text[0][0] != u'<')
        return false;
    last = nullptr;
    for (QivImportOEB* node = currentNode; node; node = node->next)
        if (node->kind == kItemText && importdetail::EndsWith(node->text[0].View(), u">")) {
            last = node;
            break;
        }
    return true;
}
