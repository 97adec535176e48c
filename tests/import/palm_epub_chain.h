#pragma once
// The markup import engine's input chain written out as text, for the PalmDoc and ePub reader
// tests: raw bytes as they stand, markers as "<m9>", UTF-16 text as "<u:...>" (UTF-8), document
// names and ends as "<doc:name>" and "</doc>", pictures as "<pic:kind:role:name:size>".

#include <string>

#include "markup/import_engine.h"

namespace palmepub {

inline std::string Utf8(std::u16string_view text) {
    std::string out;
    for (char16_t u : text) {
        if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            out += char(0xC0 | u >> 6);
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xE0 | u >> 12);
            out += char(0x80 | (u >> 6 & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

inline std::string Transcript(const QivImport& engine) {
    std::string out;
    for (const QivImportBin* chunk = engine.firstChunk; chunk; chunk = chunk->next) {
        switch (chunk->kind) {
        case kChunkBytes:
            out.append(reinterpret_cast<const char*>(chunk->bytes.get()), size_t(chunk->used));
            break;
        case kChunkWide:
            out += "<u:" + Utf8({chunk->units.get(), size_t(chunk->used)}) + ">";
            break;
        case kChunkMarker:
            if (chunk->subKind == kItemDocumentName)
                out += "<doc:" + Utf8(chunk->text.View()) + ">";
            else if (chunk->subKind == kItemDocumentEnd)
                out += "</doc>";
            else
                out += "<m" + std::to_string(chunk->value) + ">";
            break;
        case kChunkPicture:
            out += "<pic:" + std::to_string(chunk->subKind) + ":" + std::to_string(chunk->value) + ":" +
                   Utf8(chunk->text.View()) + ":" + std::to_string(chunk->used) + ">";
            break;
        default:
            out += "<?>";
        }
    }
    return out;
}

// Only the raw bytes of the chain.
inline std::string RawBytes(const QivImport& engine) {
    std::string out;
    for (const QivImportBin* chunk = engine.firstChunk; chunk; chunk = chunk->next)
        if (chunk->kind == kChunkBytes)
            out.append(reinterpret_cast<const char*>(chunk->bytes.get()), size_t(chunk->used));
    return out;
}

}  // namespace palmepub
