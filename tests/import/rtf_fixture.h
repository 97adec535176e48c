#pragma once
// What the RTF reader handed the markup engine, as text that a test can compare: the input
// chain's UTF-16 text in UTF-8, "<M>" for the start marker, "<B>"/"</B>", "<I>"/"</I>",
// "<U>"/"</U>" for the style markers, "<fs N>" for a font size, "<cf #RRGGBB>" or "<cf auto>"
// for a colour, "<pict F N>" for a picture of format F and N bytes.

#include <cstdio>
#include <string>

#include "common/text/text_utils.h"
#include "import/documents/rtf_reader.h"
#include "markup/import_engine.h"

namespace rtftest {

// UTF-16 units as UTF-8; a surrogate without its pair as U+FFFD.
inline std::string Utf8(const std::u16string& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        unsigned char bytes[4];
        out.append(reinterpret_cast<const char*>(bytes), size_t(EncodeUtf8Char(bytes, sizeof bytes, unsigned(c))));
    }
    return out;
}

inline std::string MarkerText(int code) {
    switch (code) {
    case kMarkerMarkupFollows: return "<M>";
    case kMarkerBoldOn: return "<B>";
    case kMarkerBoldOff: return "</B>";
    case kMarkerItalicOn: return "<I>";
    case kMarkerItalicOff: return "</I>";
    case kMarkerUnderlineOn: return "<U>";
    case kMarkerUnderlineOff: return "</U>";
    default: return "<marker " + std::to_string(code) + ">";
    }
}

inline std::string ChunkText(const QivImportBin& chunk) {
    char colour[16];
    switch (chunk.kind) {
    case kChunkWide:
        return Utf8(std::u16string(chunk.units.get(), size_t(chunk.used)));
    case kChunkMarker:
        if (chunk.subKind == kItemFontSize)
            return "<fs " + std::to_string(chunk.value) + ">";
        if (chunk.subKind == kItemNumber) {
            if (chunk.value < 0)
                return "<cf auto>";
            std::snprintf(colour, sizeof colour, "#%06X", unsigned(chunk.value));
            return std::string("<cf ") + colour + ">";
        }
        return MarkerText(chunk.value);
    case kChunkPicture:
        if (chunk.value == 0)
            return "";  // a dropped picture
        return "<pict " + std::to_string(chunk.subKind) + " " + std::to_string(chunk.used) + ">";
    default:
        return "<chunk " + std::to_string(chunk.kind) + ">";
    }
}

inline std::string ChainText(const QivImport& engine) {
    std::string out;
    for (const QivImportBin* chunk = engine.firstChunk; chunk; chunk = chunk->next)
        out += ChunkText(*chunk);
    return out;
}

// Only the text units of the chain.
inline std::u16string ChainUnits(const QivImport& engine) {
    std::u16string out;
    for (const QivImportBin* chunk = engine.firstChunk; chunk; chunk = chunk->next)
        if (chunk->kind == kChunkWide)
            out.append(chunk->units.get(), size_t(chunk->used));
    return out;
}

// The reader's result on bytes in memory: 0 parsed, 1 open failed, 2 parse failed.
inline int ParseMemory(const std::string& rtf, QivImport& engine) {
    QivRtf reader;
    if (reader.OpenMemory(rtf.data(), int64_t(rtf.size())))
        return 1;
    const bool failed = RtfParse(reader, engine);
    reader.Close();
    return failed ? 2 : 0;
}

}  // namespace rtftest
