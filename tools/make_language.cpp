// qiv_make_language: writes the language file of one language.
//
//   qiv_make_language [--container OUT-CONTAINER.lng] CODE LANGUAGES WORDS OUT.lng OUT-WORDS [NAME]
//
// CODE is the language's two-letter code; LANGUAGES the definitions file (tools/languages.txt:
// code pages and keywords per language); WORDS the word list, one UTF-8 word a line (from
// tools/language_words.sh). The file gets "Info" (the English name of the code, the code, the
// code pages and the keywords) and "Dict" (the packed words, prepared as the detector's scoring
// prepares words; a list whose record would pass 16 MiB keeps its shortest words), in the
// in-place form that the program maps (markup/language_file.h). OUT-WORDS receives the
// words of the Dict, one a line, for the tests. NAME, when given, is written as the language's
// name instead (test fixtures: an empty NAME makes a file that names no language).
// --container also writes the same records in the container form, packed and enciphered, as
// language files were once made (the tests read both).

#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/containers/container.h"
#include "common/files/format_constants.h"
#include "common/text/header_values.h"
#include "common/containers/option_container.h"
#include "common/records/property_record.h"
#include "markup/language_file.h"
#include "markup/reference_tables.h"
#include "markup/spell_check.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "tools/word_trie.h"

namespace {

constexpr int64_t kDictLimit = int64_t(16) << 20;
// Clusters of level 1 unpack about twice as fast as those of level 9, for a file half as large
// again: the import reads every language file at its first run.
constexpr int kEntryLevel = 1;

struct LanguageDefinition {
    std::string codepages;  // decimal numbers separated by blanks
    QivWideString keywords;  // "group=word" lines
};

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::u16string FromUtf8(const std::string& text) {
    return platform::FromNativePath(text);
}

std::string ToUtf8(std::u16string_view text) {
    return platform::ToNativePath(text);
}

// The block "[code]" of the definitions file: "codepages = ..." and "group = word word ...".
LanguageDefinition ReadDefinition(const std::string& path, const std::string& code) {
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read the language definitions " + path);
    LanguageDefinition definition;
    std::u16string keywords;
    bool inBlock = false;
    bool found = false;
    std::string line;
    while (std::getline(in, line)) {
        line = Trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inBlock = line == "[" + code + "]";
            found = found || inBlock;
            continue;
        }
        const size_t equals = line.find('=');
        if (!inBlock || equals == std::string::npos)
            continue;
        const std::string key = Trimmed(line.substr(0, equals));
        const std::string value = Trimmed(line.substr(equals + 1));
        if (key == "codepages") {
            definition.codepages = value;
            continue;
        }
        size_t start = 0;
        while ((start = value.find_first_not_of(' ', start)) != std::string::npos) {
            const size_t end = std::min(value.find(' ', start), value.size());
            keywords += FromUtf8(key + "=" + value.substr(start, end - start)) + u"\r\n";
            start = end;
        }
    }
    if (!found)
        throw std::runtime_error("no block [" + code + "] in " + path);
    definition.keywords = QivWideString(std::u16string_view(keywords));
    return definition;
}

// The words of the list as the scoring looks them up, without repeats; the shortest words only
// when the record would pass the limit.
std::vector<std::u16string> ReadWords(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read the word list " + path);
    std::vector<std::u16string> words;
    std::string line;
    while (std::getline(in, line)) {
        int cut = 0;
        const QivWideString word = QivSpellCheck::PrepareWord(QivWideString(std::u16string_view(FromUtf8(line))), cut);
        if (!word.IsEmpty())
            words.push_back(word.ToWideString());
    }
    return ThinWords(std::move(words), kDictLimit);
}

void WriteEntry(QivContainer& container, QivContainerSecurity* security, const QivWideString& name,
                const std::vector<uint8_t>& bytes) {
    QivContainerOpenedFile* file = container.CreateFile(kEntryLevel, name, QivLangEntryEmpty, security);
    file->Write(bytes.data(), int64_t(bytes.size()), 0);
    container.ReleaseOpenedFile(file);
}

std::vector<uint8_t> InfoRecord(const std::string& code, const LanguageDefinition& definition, const char* nameGiven) {
    QivWideString name;
    QivHTML_Check_LangCode().FindLanguage(QivWideString::FromAnsiString(code), name);
    if (name.IsEmpty())
        throw std::runtime_error("no language has the code " + code);
    QivOpt info;
    info.SetChildTextAnsi(kLanguageInfoName, nameGiven ? std::string(nameGiven) : name.ToAnsiString());
    info.SetChildTextAnsi(kLanguageInfoCode, code);
    info.SetChildTextAnsi(kLanguageInfoCodepages, definition.codepages);
    info.SetChildText(kLanguageInfoKeywords, definition.keywords);
    std::vector<uint8_t> bytes;
    info.WriteBinary([](void* out, const void* data, uint32_t count) {
        const auto* p = static_cast<const uint8_t*>(data);
        static_cast<std::vector<uint8_t>*>(out)->insert(static_cast<std::vector<uint8_t>*>(out)->end(), p, p + count);
    }, &bytes);
    return bytes;
}

void WriteInPlaceFile(const std::string& path, const std::vector<uint8_t>& info, const std::vector<uint8_t>& dict) {
    const std::vector<uint8_t> bytes = InPlaceLanguageFile(info, dict);
    platform::ReplacementFile out(path);
    if (out.Handle() == platform::kInvalidHandle ||
        platform::WriteFile(out.Handle(), bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size()) ||
        !out.Commit())
        throw std::runtime_error("cannot write " + path);
}

void WriteContainerFile(const std::string& path, const std::vector<uint8_t>& info, const std::vector<uint8_t>& dict) {
    platform::ReplacementFile out(path);
    if (out.Handle() == platform::kInvalidHandle ||
        platform::WriteFile(out.Handle(), kLanguageFileSignature, sizeof kLanguageFileSignature) !=
            int64_t(sizeof kLanguageFileSignature))
        throw std::runtime_error("cannot write " + path);
    const platform::FileHandle handle = platform::DuplicateHandle(out.Handle());
    if (handle == platform::kInvalidHandle)
        throw std::runtime_error("cannot write " + path);
    QivContainer container;
    QivContainerSecurity* security = CreateLanguageSecurity(container, handle);
    container.Create(kLanguageFileCacheLimit, handle, security, kEntryLevel, kLanguageFileDataStart,
                     kLanguageFileCheckLength, kLanguageContainerCheckSeed,
                     QivWideString(std::u16string_view(FromUtf8(path))));
    WriteEntry(container, security, QivLangEntryInfo, info);
    WriteEntry(container, security, QivLangEntryDict, dict);
    container.Close();
    if (!out.Commit())
        throw std::runtime_error("cannot complete " + path);
}

void WriteWordList(const std::string& path, const std::vector<std::u16string>& words) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::u16string& word : words)
        out << ToUtf8(word) << '\n';
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    std::string containerPath;
    if (argc > 2 && std::string(argv[1]) == "--container") {
        containerPath = argv[2];
        argc -= 2;
        argv += 2;
    }
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr,
                     "usage: qiv_make_language [--container OUT-CONTAINER.lng] CODE LANGUAGES WORDS OUT.lng OUT-WORDS "
                     "[NAME]\n");
        return 2;
    }
    try {
        const std::string code = argv[1];
        const LanguageDefinition definition = ReadDefinition(argv[2], code);
        const std::vector<std::u16string> words = ReadWords(argv[3]);
        const std::vector<uint8_t> dict = PackDictionary(words);
        const std::vector<uint8_t> info = InfoRecord(code, definition, argc == 7 ? argv[6] : nullptr);
        WriteInPlaceFile(argv[4], info, dict);
        if (!containerPath.empty())
            WriteContainerFile(containerPath, info, dict);
        WriteWordList(argv[5], words);
        std::printf("%s: %zu words, Dict %zu bytes\n", argv[4], words.size(), dict.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qiv_make_language: %s\n", e.what());
        return 1;
    }
    return 0;
}
