#pragma once
// Helpers of the markup engine's tests: text from UTF-8 literals, dictionaries from words, and
// the ISO 639-2 list of Debian's iso-codes.

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "common/text/wide_string.h"
#include "markup/spell_check.h"
#include "platform/native_path.h"
#include "tests/support/test_files.h"
#include "tools/word_trie.h"

namespace markuptest {

inline QivWideString W(const std::string& utf8) {
    return QivWideString(std::u16string_view(platform::FromNativePath(utf8)));
}

inline std::vector<std::u16string> U16(const std::vector<std::string>& utf8) {
    std::vector<std::u16string> out;
    for (const std::string& word : utf8)
        out.push_back(platform::FromNativePath(word));
    return out;
}

// A dictionary of the detector holding the words.
inline QivSpellCheckDict* AddWords(QivSpellCheck& detector, const std::vector<std::u16string>& words,
                                   bool reversed = false) {
    const std::vector<uint8_t> record = PackDictionary(words, reversed);
    return detector.AddDictionary(record.data(), int(record.size()));
}

struct IsoLanguage {
    std::string code;
    std::string name;  // cut before the first ";"
};

// Every code of Debian's ISO 639-2 list (terminology, bibliographic, two-letter) with its name.
inline std::vector<IsoLanguage> IsoLanguages() {
    const std::string json = testsupport::ReadText("/usr/share/iso-codes/json/iso_639-2.json");
    std::vector<IsoLanguage> out;
    const std::regex object(R"(\{([^{}]*)\})");
    const std::regex field(R"x("([a-z_0-9]+)"\s*:\s*"([^"]*)")x");
    for (auto o = std::sregex_iterator(json.begin(), json.end(), object); o != std::sregex_iterator(); ++o) {
        const std::string body = (*o)[1];
        std::map<std::string, std::string> fields;
        for (auto f = std::sregex_iterator(body.begin(), body.end(), field); f != std::sregex_iterator(); ++f)
            fields[(*f)[1]] = (*f)[2];
        const std::string name = fields["name"].substr(0, fields["name"].find(';'));
        for (const char* key : {"alpha_3", "bibliographic", "alpha_2"})
            if (fields.count(key))
                out.push_back({fields[key], name});
    }
    return out;
}

// The words of the Russian sample texts in the folder (tests/markup/data/russian), each
// decoded in the code page its name gives (".cp1251."), without its markup, split at blanks and
// prepared as the scoring prepares words.
inline std::vector<QivWideString> RussianSampleWords(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<QivWideString> words;
    const std::regex codePage(R"(\.cp(\d+)\.)");
    for (const std::filesystem::path& file : files) {
        std::smatch match;
        const std::string name = file.filename().string();
        if (!std::regex_search(name, match, codePage))
            continue;
        const testsupport::Bytes bytes = testsupport::ReadAll(file.string());
        const QivWideString text = QivWideString::FromCodePage(bytes.data(), int(bytes.size()), unsigned(std::stoul(match[1])));
        // Markup is left out: tags are no words of the text.
        std::u16string plain;
        bool inTag = false;
        for (char16_t unit : text.View()) {
            if (unit == u'<' || unit == u'>')
                inTag = unit == u'<';
            plain += inTag || unit == u'>' ? u' ' : unit;
        }
        size_t i = 0;
        while (i < plain.size()) {
            while (i < plain.size() && plain[i] <= u' ')
                ++i;
            const size_t start = i;
            while (i < plain.size() && plain[i] > u' ')
                ++i;
            int cut = 0;
            const QivWideString word = QivSpellCheck::PrepareWord(QivWideString(plain.substr(start, i - start)), cut);
            if (!word.IsEmpty())
                words.push_back(word);
        }
    }
    return words;
}

}  // namespace markuptest
