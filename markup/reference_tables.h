#pragma once
// The fixed look-up tables of the import engine: the character entities of HTML, the charset
// names that documents declare (to Windows code pages), the ISO 639 language codes (to English
// language names), and the picture kinds.
//
// Each table is built from constant data by its constructor and only read afterwards. Lookups go
// through a QivTag: among entries with the same key, the one added first is found. A lookup
// writes the tag's search key, so one table serves one thread at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "common/text/keyword_table.h"
#include "common/text/wide_string.h"

// A key and a number: an entity's code point, or a charset's code page.
class QivHTML_Check_Entities_Item : public QivTagItem {
public:
    QivHTML_Check_Entities_Item(QivTag* owner, const QivWideString& key, int32_t value)
        : QivTagItem(owner, key), value(value) {}
    int32_t value;
};

class QivHTML_Check_Entities {
public:
    QivHTML_Check_Entities();
    QivHTML_Check_Entities(const QivHTML_Check_Entities&) = delete;
    QivHTML_Check_Entities& operator=(const QivHTML_Check_Entities&) = delete;

    // The code point stored under exactly that key ("nbsp", and "NBSP" for names that begin with
    // a lower-case letter); 0 when there is none.
    int FindCode(const QivWideString& name);
    // The entity name of a code point, null when it has none.
    const char* NameOfCode(unsigned code) const;

    // The largest code point of the table plus 1.
    unsigned ReverseMapSize() const { return unsigned(reverseMap_.size()); }
    // The length of the longest entity name.
    int LongestName() const;

private:
    std::vector<uint16_t> reverseMap_;  // entry number by code point, 0xFFFF for none
    QivTag table_;
};

class QivHTML_Check_Charset {
public:
    QivHTML_Check_Charset();
    QivHTML_Check_Charset(const QivHTML_Check_Charset&) = delete;
    QivHTML_Check_Charset& operator=(const QivHTML_Check_Charset&) = delete;

    // The Windows code page of a declared charset name, without regard to case; 0 when unknown.
    int FindCodepage(const QivWideString& name);

private:
    QivTag table_;
};

class QivHTML_Check_LangCode_Item : public QivTagItem {
public:
    QivHTML_Check_LangCode_Item(QivTag* owner, const QivWideString& key, const QivWideString& englishName)
        : QivTagItem(owner, key), englishName(englishName) {}
    QivWideString englishName;
};

class QivHTML_Check_LangCode {
public:
    QivHTML_Check_LangCode();
    QivHTML_Check_LangCode(const QivHTML_Check_LangCode&) = delete;
    QivHTML_Check_LangCode& operator=(const QivHTML_Check_LangCode&) = delete;

    // Sets name to the English name of a language code, without regard to case, and returns it;
    // empty when unknown. A text of more than 3 units is tried part by part between "/"
    // ("ru/en" gives "Russian").
    QivWideString& FindLanguage(const QivWideString& code, QivWideString& name);

private:
    QivWideString Lookup(const QivWideString& code);

    QivTag table_;
};

// Fonts of the Symbol kind keep their glyphs at U+F020 to U+F0FF: such a unit gives the Unicode
// character of the Adobe Symbol encoding for its low byte (its own value where the encoding has
// none: 0x7F to 0x9F, 0xF0, 0xFF); any other unit is returned as it is.
char16_t SymbolFontChar(char16_t unit);

// Kinds of the pictures and parts a book holds: 1 "JPEG" ... 14 "CSS"; empty for 0 and any
// number outside the table.
std::string PictureKindName(int kind);
// The kind of a file by its extension, without regard to case (".jpg" 1, ".htm" 12, ...); 0 for
// any other extension and for a name without one.
int PictureKindFromExtension(const QivWideString& fileName);
