// The RTF reader on real documents (data/rtf, SOURCES.md there): the words it hands over are
// the words that pandoc (and, for the 1250, 1251 and 932 documents, unrtf) read in them.

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rtf_fixture.h"
#include "tests/support/test_files.h"
#include "platform/native_path.h"
#include "tests/support/wide_text.h"

namespace {

const std::string kFolder = QIV_TEST_DATA "/rtf/";

using Words = std::vector<std::string>;

// Runs of letters (Unicode category L), as the recipe's str.isalpha() takes them.
Words LetterRuns(const std::u16string& text) {
    Words words;
    std::u16string word;
    for (int32_t i = 0; i < int32_t(text.size());) {
        UChar32 c;
        U16_NEXT(text.data(), i, int32_t(text.size()), c);
        if (u_isalpha(c)) {
            char16_t units[2];
            int32_t n = 0;
            U16_APPEND_UNSAFE(units, n, c);
            word.append(units, size_t(n));
        } else if (!word.empty()) {
            words.push_back(rtftest::Utf8(word));
            word.clear();
        }
    }
    if (!word.empty())
        words.push_back(rtftest::Utf8(word));
    return words;
}

Words ReadWords(const std::string& path) {
    Words words;
    std::istringstream lines(testsupport::ReadText(path));
    for (std::string line; std::getline(lines, line);)
        words.push_back(line);
    return words;
}

std::string Joined(const Words& words) {
    std::string out;
    for (const std::string& w : words)
        out += w + " ";
    return out;
}

Words ReadDocument(const std::string& name) {
    QivRtf reader;
    QivImport engine;
    EXPECT_FALSE(reader.OpenFile(testsupport::WidePath(kFolder + name))) << name;
    EXPECT_FALSE(RtfParse(reader, engine)) << name;
    reader.Close();
    return LetterRuns(rtftest::ChainUnits(engine));
}

std::vector<std::string> Documents() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kFolder))
        if (entry.path().extension() == ".rtf")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Where a reference reader and ours part, the row says how, and why.
enum class Check {
    kEqual,                 // the same words in the same order
    kSameWordsOtherOrder,   // footnotes stand inline with us, at the end with pandoc
    kListedDifferences,     // the words only one of the two has are those listed
    kReferenceMisreads,     // the reference reads the 8-bit text in the wrong code page
};

struct DocumentCase {
    const char* file;
    const char* tool;        // the reference list: ".pandoc.words" or ".unrtf.words"
    Check check;
    const char* onlyOurs;    // kListedDifferences: sorted, blank-separated; kReferenceMisreads:
                             // how our words begin (made with Python's codecs from the bytes)
    const char* onlyTheirs;  // kListedDifferences
};

void PrintTo(const DocumentCase& c, std::ostream* os) {
    *os << c.file << c.tool;
}

// The words of a that b lacks, counted, sorted.
std::string OnlyIn(Words a, Words b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    Words out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    std::string text = Joined(out);
    if (!text.empty())
        text.pop_back();
    return text;
}

// Words that a reader misreading 8-bit text still gets right: those it took from Unicode
// escapes, seen where every letter lies at U+3000 or above (CJK, kana). (Its ASCII words may be
// pieces of a garbled word.)
bool IsEastAsianWord(const std::string& utf8) {
    const std::u16string units = platform::FromNativePath(utf8);
    return std::all_of(units.begin(), units.end(), [](char16_t c) { return c >= 0x3000; });
}

bool IsSubsequence(const Words& part, const Words& whole) {
    auto at = whole.begin();
    for (const std::string& word : part) {
        at = std::find(at, whole.end(), word);
        if (at == whole.end())
            return false;
        ++at;
    }
    return true;
}

class RtfDocuments : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(RtfDocuments, WordsMatchTheReference) {
    const DocumentCase& c = GetParam();
    const Words ours = ReadDocument(c.file);
    const std::string stem = kFolder + std::string(c.file).substr(0, std::strlen(c.file) - 4);
    const Words reference = ReadWords(stem + c.tool);
    switch (c.check) {
    case Check::kEqual:
        EXPECT_EQ(Joined(ours), Joined(reference));
        break;
    case Check::kSameWordsOtherOrder:
        EXPECT_NE(Joined(ours), Joined(reference));
        EXPECT_EQ(OnlyIn(ours, reference), "");
        EXPECT_EQ(OnlyIn(reference, ours), "");
        break;
    case Check::kListedDifferences:
        EXPECT_EQ(OnlyIn(ours, reference), c.onlyOurs);
        EXPECT_EQ(OnlyIn(reference, ours), c.onlyTheirs);
        break;
    case Check::kReferenceMisreads: {
        Words east;
        std::copy_if(reference.begin(), reference.end(), std::back_inserter(east), IsEastAsianWord);
        EXPECT_TRUE(IsSubsequence(east, ours)) << Joined(east) << "\nin\n" << Joined(ours);
        EXPECT_EQ(Joined(ours).substr(0, std::strlen(c.onlyOurs) + 1), std::string(c.onlyOurs) + " ");
        break;
    }
    }
}

const DocumentCase kDocuments[] = {
    // No \ansicpg: we read \'hh in the ANSI code page, 1251;
    // pandoc reads 1252.
    {"accent.rtf", ".pandoc.words", Check::kListedDifferences, "cafй oщ", "café où"},
    {"bookmark.rtf", ".pandoc.words", Check::kEqual, nullptr, nullptr},
    {"footnote.rtf", ".pandoc.words", Check::kSameWordsOtherOrder, nullptr, nullptr},
    // pandoc capitalises \caps and \scaps text, drops hidden (\v) text and sets super- and
    // subscripts apart; none of these words is ours to act on.
    {"formatting.rtf", ".pandoc.words", Check::kListedDifferences,
     "Caps Small formatting secret xsubscript xsuperscript", "CAPS FORMATTING SMALL subscript superscript x x"},
    {"link.rtf", ".pandoc.words", Check::kEqual, nullptr, nullptr},
    {"list_simple.rtf", ".pandoc.words", Check::kEqual, nullptr, nullptr},
    // pandoc loses the cells of the deeper tables; we keep every cell and the text for readers
    // without nested tables (\nestcell is no word of ours, so cells run together).
    {"table_nested.rtf", ".pandoc.words", Check::kListedDifferences,
     "ADeep BNESTED CDeep DNESTED Deep Deep FALLBACK FALLBACK Level ONE TWO before two", ""},
    {"table_nested_malformed_itap.rtf", ".pandoc.words", Check::kListedDifferences, "Parent before", ""},
    {"table_simple.rtf", ".pandoc.words", Check::kEqual, nullptr, nullptr},
    // pandoc refuses this one; unrtf names the picture file it would write.
    {"testBinControlWord.rtf", ".unrtf.words", Check::kListedDifferences, "", "pict wmf"},
    {"testRTF-ms932.rtf", ".pandoc.words", Check::kReferenceMisreads, "Hello こんにちは Test テスト", nullptr},
    {"testRTF-ms932.rtf", ".unrtf.words", Check::kReferenceMisreads, "Hello こんにちは Test テスト", nullptr},
    {"testRTF.rtf", ".pandoc.words", Check::kEqual, nullptr, nullptr},
    {"testRTFHexEscapeInsideWord.rtf", ".pandoc.words", Check::kEqual, nullptr, nullptr},
    {"testRTFIgnoredControlWord.rtf", ".pandoc.words", Check::kEqual, nullptr, nullptr},
    {"testRTFInvalidUnicode.rtf", ".pandoc.words", Check::kEqual, nullptr, nullptr},
    {"testRTFJapanese.rtf", ".pandoc.words", Check::kReferenceMisreads, "ゾルゲと尾崎 淡々と最期 古書店で処刑記録見つかる",
     nullptr},
    {"testRTFNewlines.rtf", ".pandoc.words", Check::kEqual, nullptr, nullptr},
    {"testRTFTableCellSeparation.rtf", ".pandoc.words", Check::kEqual, nullptr, nullptr},
    {"testRTFUmlautSpaces.rtf", ".pandoc.words", Check::kEqual, nullptr, nullptr},
    // pandoc drops characters beyond the first plane.
    {"testRTFUnicodeGothic.rtf", ".pandoc.words", Check::kListedDifferences, "𐌲𐌿𐍄𐌹𐍃𐌺", ""},
    {"testRTFWindowsCodepage1250.rtf", ".pandoc.words", Check::kReferenceMisreads,
     "zażółć gęślą jaźń ZAŻÓŁĆ GĘŚLĄ JAŹŃ", nullptr},
    {"testRTFWindowsCodepage1250.rtf", ".unrtf.words", Check::kReferenceMisreads,
     "zażółć gęślą jaźń ZAŻÓŁĆ GĘŚLĄ JAŹŃ", nullptr},
    // pandoc shows the names of the style sheet's character styles (in 1252, so garbled).
    {"testRTFWithCurlyBraces.rtf", ".pandoc.words", Check::kListedDifferences, "",
     "Óòðàòèë ñèëó ñèëóÓòðàòèë"},
    {"testRTFWithCurlyBraces.rtf", ".unrtf.words", Check::kEqual, nullptr, nullptr},
    {"testRTFWord2010CzechCharacters.rtf", ".pandoc.words", Check::kReferenceMisreads,
     "Článek týdne Část svitku s textem Knihy Izajáš Svitky od Mrtvého moře jsou starověké židovské", nullptr},
    {"unicode.rtf", ".pandoc.words", Check::kEqual, nullptr, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Files, RtfDocuments, ::testing::ValuesIn(kDocuments), [](const auto& info) {
    std::string name = std::string(info.param.file) + info.param.tool;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

TEST(RtfDocumentsTable, CoversEveryDocumentAndList) {
    std::set<std::string> listed;
    for (const DocumentCase& c : kDocuments)
        listed.insert(std::string(c.file).substr(0, std::strlen(c.file) - 4) + c.tool);
    std::set<std::string> present;
    for (const auto& entry : std::filesystem::directory_iterator(kFolder))
        if (entry.path().extension() == ".words")
            present.insert(entry.path().filename().string());
    EXPECT_EQ(listed, present);
    EXPECT_EQ(Documents().size(), 24u);
}

}  // namespace
