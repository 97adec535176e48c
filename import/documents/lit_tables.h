#pragma once
// The tag and attribute tables of the binary markup in LIT books: one set for the documents
// (HTML) and one for the package ("/meta", OPF).

#include <cstdint>
#include <span>

struct LitAttribute {
    uint32_t number;
    const char* name;  // starting with "<": read and not written
};

struct LitTag {
    const char* name;  // null: the number has no name
    std::span<const LitAttribute> attributes;
};

struct LitMarkupTables {
    std::span<const LitTag> tags;  // by number
    std::span<const LitAttribute> global;
};

const LitMarkupTables& LitHtmlTables();
const LitMarkupTables& LitOpfTables();
