#pragma once
// Helpers of the import engine's tests: the item list as readable text, input appended as
// chunks of given bytes, and a detector with the language files of the build.

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/records/property_record.h"
#include "common/containers/zip_reader.h"
#include "markup/import_engine.h"
#include "markup/language_file.h"
#include "platform/native_path.h"
#include "tests/support/test_files.h"

namespace importtest {

inline std::string Utf8(std::u16string_view text) {
    return platform::ToNativePath(text);
}

// The items from `from` (the first item when null) as one line: T"text", B<count>, L (line
// end), Tab, C<code>, M<code>"text" (marker), I<kind> for the other kinds.
inline std::string Describe(const QivImport& engine, const QivImportItem* from = nullptr) {
    std::string out;
    for (const QivImportItem* item = from ? from : engine.firstItem; item; item = item->next) {
        if (!out.empty())
            out += ' ';
        char buffer[32];
        switch (item->kind) {
        case kItemText:
            out += "T\"" + Utf8(item->text.View()) + "\"";
            break;
        case kItemBlanks:
            out += "B" + std::to_string(item->value);
            break;
        case kItemLineEnd:
            out += "L";
            break;
        case kItemTab:
            out += "Tab";
            break;
        case kItemControl:
            std::snprintf(buffer, sizeof buffer, "C%X", unsigned(item->value));
            out += buffer;
            break;
        case kItemMarker:
            out += "M" + std::to_string(item->Code());
            if (!item->text.IsEmpty())
                out += "\"" + Utf8(item->text.View()) + "\"";
            break;
        default:
            out += "I" + std::to_string(item->kind);
            if (!item->text.IsEmpty())
                out += "\"" + Utf8(item->text.View()) + "\"";
            break;
        }
    }
    return out;
}

// The text the items stand for: blanks and line ends ("\n") as characters, tabs as "\t", an
// undecodable character (a control item) as `control`, other items as nothing.
inline std::u16string ItemText(const QivImport& engine, char16_t control = 0xFFFD,
                               const QivImportItem* from = nullptr) {
    std::u16string out;
    for (const QivImportItem* item = from ? from : engine.firstItem; item; item = item->next) {
        if (item->kind == kItemText)
            out += item->text.View();
        else if (item->kind == kItemBlanks)
            out.append(size_t(item->value), u' ');
        else if (item->kind == kItemLineEnd)
            out += u'\n';
        else if (item->kind == kItemTab)
            out += u'\t';
        else if (item->kind == kItemControl)
            out += item->value == 0 ? control : char16_t(item->value);
    }
    return out;
}

// A chunk of exactly these bytes (appends of small pieces would be packed into one chunk).
inline QivImportBin* AppendByteChunk(QivImport& engine, std::string_view bytes) {
    QivImportBin* chunk = engine.AppendChunk(kChunkBytes, 0, 0, QivWideString());
    chunk->Resize(int(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), chunk->bytes.get());
    chunk->used = int(bytes.size());
    return chunk;
}

inline std::string ReadFile(const std::string& path) {
    return testsupport::ReadText(path);
}

// Loads every language file of the build into the detector as the import pipeline does (Dict,
// name, code, code pages, keywords); gives the number loaded.
inline int LoadLanguageFiles(QivSpellCheck& detector, const std::string& folder = QIV_LANGUAGE_DIR) {
    std::vector<QivWideString> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".lng")
            names.emplace_back(std::u16string_view(platform::FromNativePath(entry.path().filename().string())));
    std::sort(names.begin(), names.end(), [](const QivWideString& a, const QivWideString& b) { return a.View() < b.View(); });
    return LoadLanguageDictionaries(detector, QivWideString(std::u16string_view(platform::FromNativePath(folder))),
                                    names, nullptr, nullptr);
}

}  // namespace importtest

namespace importtest {

// The bytes of one member of a ZIP archive (empty when it is missing).
inline QivMem ReadMember(const std::string& epub, const std::string& member) {
    QivZIP zip;
    QivMem bytes;
    if (!zip.Open(QivWideString(std::u16string_view(platform::FromNativePath(epub))), QivWideString()))
        return bytes;
    int64_t size = 0;
    for (QivWideString name = zip.NextEntry(size); !name.IsEmpty(); name = zip.NextEntry(size)) {
        if (Utf8(name.View()) == member) {
            zip.ExtractToBuffer(bytes);
            break;
        }
        zip.SkipEntry();
    }
    return bytes;
}

// A test name from a case's description: letters and digits kept, the rest "_".
inline std::string CaseName(const char* what) {
    std::string name;
    for (const char* p = what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// Decodes UTF-8 input into items.
inline void DecodeUtf8(QivImport& engine, std::string_view text) {
    engine.AppendBytes(text.data(), int(text.size()));
    engine.DecodeChunks(engine.spellCheck.FindCodepage(-3), 0);
}

// Hands every tag of the items to the dispatch the way the tokenizer does: a text item that
// begins with "<" and holds more, up to the first text item that ends with ">".
inline void DispatchAllTags(QivImport& engine) {
    for (QivImportItem* item = engine.firstItem; item;) {
        engine.currentItem = item;
        QivImportItem* last = nullptr;
        if (!engine.FindTagExtent(last) || !last) {
            item = item->next;
            continue;
        }
        std::u16string_view name = item->text.View().substr(1);
        if (item == last)
            name.remove_suffix(1);
        QivImportItem* next = last->next;
        const QivWideString text = engine.BuildTagText(item, last);
        engine.DispatchTag(item, last, text, QivWideString(name));
        item = next;
    }
}

}  // namespace importtest
