// Style sheets: for each rule its last selector word and the styles among bold, italic, underline
// and strike-out that it switches on.

#include <string>

#include "common/text/char_tables.h"
#include "common/text/text_utils.h"
#include "common/text/wide_text.h"
#include "markup/import_engine.h"
#include "markup/import_internal.h"

namespace {

using importdetail::IsBlank;

// The style bit a declaration sets, 0 for none.
int32_t DeclarationBits(std::u16string_view property, std::u16string_view value) {
    const QivWideString p = StrTrim(StrLowerCase(QivWideString(property)));
    const QivWideString v = StrTrim(StrLowerCase(QivWideString(value)));
    if (p == QivWideString(u"font-weight") && (v == QivWideString(u"bold") || v == QivWideString(u"bolder")))
        return kStyleBold;
    if (p == QivWideString(u"font-style") && v == QivWideString(u"italic"))
        return kStyleItalic;
    if (p == QivWideString(u"text-decoration") && v == QivWideString(u"underline"))
        return kStyleUnderline;
    if (p == QivWideString(u"text-decoration") && v == QivWideString(u"line-through"))
        return kStyleStrikeOut;
    return 0;
}

// The bits of the declarations between the braces. A declaration's ":" is sought only inside it:
// one that belongs to a later declaration would give this one an empty value, which matches
// nothing, and searching past the declaration for it makes a block of many declarations
// quadratic.
int32_t BlockBits(std::u16string_view block) {
    int32_t bits = 0;
    size_t start = 0;
    while (start <= block.size()) {
        size_t end = block.find(u';', start);
        if (end == std::u16string_view::npos)
            end = block.size();
        const std::u16string_view declaration = block.substr(start, end - start);
        const size_t colon = declaration.empty() ? std::u16string_view::npos : declaration.find(u':', 1);
        if (colon != std::u16string_view::npos)
            bits |= DeclarationBits(declaration.substr(0, colon), declaration.substr(colon + 1));
        start = end + 1;
    }
    return bits;
}

// The last blank-separated word before the "{" at brace, not reaching below from.
std::u16string_view SelectorToken(std::u16string_view text, size_t from, size_t brace) {
    size_t end = brace;
    while (end > from && IsBlank(text[end - 1]))
        --end;
    size_t begin = end;
    while (begin > from && !IsBlank(text[begin - 1]) && text[begin - 1] != u'}')
        --begin;
    return text.substr(begin, end - begin);
}

}  // namespace

void QivImport::ParseStyleSheet(const unsigned char* bytes, int count) {
    ClearCssRules();
    if (count < 1 || !bytes)
        return;
    // The sheet's wide copy: at most a unit a byte, and a UTF-8 sheet is decoded into a working
    // text of its own first.
    budget.CheckRoomFor(uint64_t(count) * 4);
    const QivWideString sheet = TextToWideByBom(bytes, unsigned(count));
    const std::u16string_view text = sheet.View();
    std::u16string key;  // the rule's selector in upper case, as the index keys it
    size_t d = 0;
    while (d < text.size()) {
        budget.Step();
        const size_t open = text.find(u'{', d);
        if (open == std::u16string_view::npos)
            break;
        const size_t close = text.find(u'}', open + 1);
        if (close == std::u16string_view::npos)
            break;
        const std::u16string_view token = SelectorToken(text, d, open);
        d = close + 1;
        if (token.size() < 2)
            continue;
        // Only the first rule of a selector is ever found: a later one is not kept.
        key.assign(token.substr(0, token.find(u'\0')));
        for (char16_t& unit : key)
            unit = UpperMap[unit];
        if (ruleIndex_.contains(key))
            continue;
        const int32_t bits = BlockBits(text.substr(open + 1, close - open - 1));
        AddCssRule(QivWideString(token), bits, bits);
    }
}
