/*
 * Maps entity names to character codes and back by scanning one short constant table in either
 * direction; names must match in full and carry no ampersand or semicolon.
 */
#pragma once
// INTERIM until the markup engine's entity table lands: a few names, same interface.
#include "common/wide_string.h"
#include <cstring>
class QivHTML_Check_Entities {
public:
    int FindCode(const QivWideString& name) {
        for (const auto& e : kNames)
            if (name == QivWideString::FromAnsiChars(e.name))
                return e.code;
        // Zero stands for "not found", so no row may use code 0.
        return 0;
    }
    const char* NameOfCode(unsigned code) const {
        for (const auto& e : kNames)
            if (e.code == code)
                return e.name;
        return nullptr;
    }
private:
    struct Entry { const char* name; unsigned code; };
    static constexpr Entry kNames[] = {{"quot", 34}, {"amp", 38}, {"lt", 60}, {"gt", 62}, {"nbsp", 160},
                                       {"eacute", 233}, {"mdash", 8212}, {"hellip", 8230}, {"laquo", 171}, {"raquo", 187}};
};
