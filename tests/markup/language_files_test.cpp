// The language files the build makes (data/Languages, in the in-place form, and the same in the
// container form): each holds the "Info" of its language, and its "Dict" knows exactly the
// prepared words of its list; damaged files of both forms are told apart.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <fstream>
#include <set>
#include <string>

#include "common/records/property_record.h"
#include "common/text/wide_text.h"
#include "markup/language_file.h"
#include "markup/spell_check.h"
#include "tests/markup/markup_test_util.h"
#include "tests/support/wide_text.h"

namespace {

using markuptest::W;

// The code finds the word list and the ISO entry, the name finds the .lng file. The code pages are
// compared as one string, so their order and spacing count too.
struct Language {
    const char* code;
    const char* name;
    const char* codepages;
};

const Language kLanguages[] = {
    {"ru", "Russian", "1251 866 20866 28595 10007 855"},
    {"uk", "Ukrainian", "1251 21866 10007"},
    {"be", "Belarusian", "1251 10007"},
    {"en", "English", "1252 437 850 28591 28605 10000"},
    {"de", "German", "1252 850 28591 28605 10000"},
    {"fr", "French", "1252 850 28591 28605 10000"},
    {"es", "Spanish", "1252 850 28591 28605 10000"},
    {"it", "Italian", "1252 850 28591 28605 10000"},
    {"pl", "Polish", "1250 852 28592 10029"},
    {"cs", "Czech", "1250 852 28592 10029"},
};

// Path of the in-place form; ContainerFormPath gives the container form of the same language.
std::string LanguageFilePath(const char* name) {
    return std::string(QIV_LANGUAGE_DIR) + "/" + name + ".lng";
}

// Throws on any result but kRead. GoogleTest reports the exception as a failure with the path and
// result, where a fatal assertion could not be used, as the function returns a value.
LanguageFileEntries OpenLanguageFile(const std::string& path) {
    LanguageFileEntries entries;
    const LanguageFileResult result = ReadLanguageFile(testsupport::WidePath(path), entries);
    if (result != LanguageFileResult::kRead)
        throw std::runtime_error("cannot read " + path + ": result " + std::to_string(int(result)));
    return entries;
}

// One UTF-8 word a line.
std::vector<std::u16string> ReadWordList(const char* code) {
    // A list that cannot be opened gives no words rather than an error, so the caller has to check
    // the size. The order of the lines is kept, because the binary search of the caller depends on
    // it.
    std::ifstream in(std::string(QIV_LANGUAGE_WORDS_DIR) + "/" + code + ".txt");
    std::vector<std::u16string> words;
    std::string line;
    while (std::getline(in, line))
        words.push_back(platform::FromNativePath(line));
    return words;
}

class LanguageFile : public ::testing::TestWithParam<Language> {};

TEST_P(LanguageFile, InfoNamesTheLanguageItsCodePagesAndKeywords) {
    const Language& language = GetParam();
    const LanguageFileEntries entries = OpenLanguageFile(LanguageFilePath(language.name));
    QivOpt info;
    ReadOptFromMemory(&info, entries.info.data(), int64_t(entries.info.size()));

    std::string isoName;
    // If no ISO entry has the code, the name stays empty and the comparison with the table's name
    // fails.
    for (const markuptest::IsoLanguage& iso : markuptest::IsoLanguages())
        if (iso.code == language.code)
            isoName = iso.name;
    EXPECT_EQ(info.GetChildTextAnsi(kLanguageInfoName, ""), isoName);
    EXPECT_EQ(isoName, language.name);  // the file is named after it
    EXPECT_EQ(info.GetChildTextAnsi(kLanguageInfoCode, ""), language.code);
    EXPECT_EQ(info.GetChildTextAnsi(kLanguageInfoCodepages, ""), language.codepages);
    // A vector and not a set, so that a repeated record or another order of the records fails as
    // well.
    std::vector<uint32_t> ids;
    for (const QivOpt* child = info.FirstChild(); child; child = info.NextChild(child))
        ids.push_back(child->Id());
    EXPECT_EQ(ids, (std::vector<uint32_t>{0, 4, 6, 7}));

    // Keywords: single words in each of the groups 0 to 5, and nothing else.
    QivSpellCheck detector;
    QivSpellCheckDict* d = detector.AddDictionary(entries.dict.data(), int(entries.dict.size()));
    ASSERT_NE(d, nullptr);
    d->SetKeywords(info.GetChildText(kLanguageInfoKeywords, QivWideString()));
    // Collecting the numbers in a set allows many words in a group. The comparison at the end
    // still fails if one of the six groups has no word or a seventh appears.
    std::set<int> groups;
    for (const QivSpellCheckDictKeyword* k = d->firstKeyword; k; k = k->next) {
        groups.insert(k->number);
        EXPECT_EQ(StrTrimToLetters(k->word), k->word) << language.code;
    }
    EXPECT_EQ(groups, (std::set<int>{0, 1, 2, 3, 4, 5})) << language.code;
}

// Each listed word is looked up. For the opposite direction, words that should be missing, one
// word in 37 serves as a source of near misses, since trying these for the whole list would
// multiply the lookups.
TEST_P(LanguageFile, DictHoldsExactlyThePreparedWords) {
    const Language& language = GetParam();
    const LanguageFileEntries entries = OpenLanguageFile(LanguageFilePath(language.name));
    // The limit is 16 MiB, 16777216 bytes.
    EXPECT_LE(entries.dict.size(), size_t(16) << 20);
    QivSpellCheck detector;
    QivSpellCheckDict* d = detector.AddDictionary(entries.dict.data(), int(entries.dict.size()));
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->reversed);

    // The list is sorted by code unit, as the packer wrote it.
    const std::vector<std::u16string> words = ReadWordList(language.code);
    // An empty or cut list would let the loop below pass with little or nothing checked.
    ASSERT_GT(words.size(), 50000u) << language.code;
    // Needed by the binary search in "listed", which gives no reliable answer on unsorted words.
    ASSERT_TRUE(std::is_sorted(words.begin(), words.end()));
    // The list is the reference for what the Dict should answer, for words and near misses alike.
    const auto listed = [&words](const std::u16string& word) {
        return std::binary_search(words.begin(), words.end(), word);
    };
    size_t index = 0;
    for (const std::u16string& word : words) {
        const QivWideString w(word);
        ASSERT_TRUE(d->Contains(w)) << platform::ToNativePath(word);
        // The counter goes up before the rest of the body runs. Words 0, 37 and 74 are sampled,
        // and further down the counter then reads 1, 38 and 75.
        if (index++ % 37 != 0)
            continue;
        int cut = 0;
        // A word that preparation would change could not be found by a text prepared the same way,
        // so the list must already hold the prepared form.
        ASSERT_EQ(QivSpellCheck::PrepareWord(w, cut), w) << "not prepared: " << platform::ToNativePath(word);
        // Every proper prefix and a one-letter change are in the Dict exactly when in the list.
        for (size_t n = 1; n < word.size(); ++n) {
            const std::u16string prefix = word.substr(0, n);
            // A prefix may be a word itself, as HOUSE is in HOUSES, so the answer is compared with
            // the list and not simply expected to be false.
            ASSERT_EQ(d->Contains(QivWideString(prefix)), listed(prefix)) << platform::ToNativePath(prefix);
        }
        std::u16string changed = word;
        // The position moves from sample to sample: for words of five letters counter 1 gives
        // position 1 and counter 38 gives position 3. The word must not be empty, or the remainder
        // would divide by zero.
        const size_t at = index % changed.size();
        // X stands in when the letter is already Q, so the changed word differs from the original
        // in each case.
        changed[at] = changed[at] == u'Q' ? u'X' : u'Q';
        ASSERT_EQ(d->Contains(QivWideString(changed)), listed(changed)) << platform::ToNativePath(changed);
    }
}

std::string ContainerFormPath(const char* name) {
    return std::string(QIV_LANGUAGE_CONTAINER_DIR) + "/" + name + ".lng";
}

// Both forms of every language hold the same Info and Dict.
TEST_P(LanguageFile, ContainerFormHoldsTheSameRecords) {
    const Language& language = GetParam();
    const LanguageFileEntries inPlace = OpenLanguageFile(LanguageFilePath(language.name));
    const LanguageFileEntries container = OpenLanguageFile(ContainerFormPath(language.name));
    EXPECT_EQ(inPlace.info, container.info);
    EXPECT_TRUE(std::ranges::equal(inPlace.dict, container.dict));
    const testsupport::Bytes file = testsupport::ReadAll(LanguageFilePath(language.name));
    // The signature takes the first 16 bytes, without a terminating zero.
    EXPECT_EQ(std::string(file.begin(), file.begin() + 16), "Qiv Language 2.0");
    // The file is a head of 32 bytes, signature included, followed by Info and Dict as they are.
    // An Info of 100 bytes and a Dict of 1000 would make a file of 1132.
    EXPECT_EQ(file.size(), 32 + inPlace.info.size() + inPlace.dict.size()) << "nothing packed";
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Language. A failed case is then printed by its language name and not as raw bytes.
void PrintTo(const Language& language, std::ostream* os) {
    *os << language.name;
}

// The names consist of letters alone, so they can serve as test names without conversion.
INSTANTIATE_TEST_SUITE_P(All, LanguageFile, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

// The Russian Dict knows the words of Russian texts in every code page; the English one does not.
TEST(LanguageFiles, RussianTextsAreKnownToTheRussianDict) {
    const std::vector<QivWideString> words = markuptest::RussianSampleWords(QIV_TEST_DATA "/russian");
    ASSERT_GT(words.size(), 1000u);
    QivSpellCheck detector;
    // Both calls add to the same detector, but the words are asked of the dictionary just added,
    // so the first one has no part in the second share. That dictionary is used only while its
    // entries are alive.
    const auto knownShare = [&](const char* name) {
        const LanguageFileEntries entries = OpenLanguageFile(LanguageFilePath(name));
        QivSpellCheckDict* d = detector.AddDictionary(entries.dict.data(), int(entries.dict.size()));
        size_t known = 0;
        for (const QivWideString& word : words)
            known += d->Contains(word);
        // Converted before the division, since whole numbers would give 0 for any share below one.
        // The size check above rules out a zero divisor.
        return double(known) / double(words.size());
    };
    EXPECT_GT(knownShare("Russian"), 0.8);
    EXPECT_LT(knownShare("English"), 0.05);
}

TEST(LanguageFiles, ReadResults) {
    testsupport::TempDir dir;
    const testsupport::Bytes bytes = testsupport::ReadAll(ContainerFormPath("English"));
    const testsupport::Bytes inPlace = testsupport::ReadAll(LanguageFilePath("English"));
    // Works on a copy, so the source can serve several cases. XOR with a nonzero value changes the
    // byte whatever it was, and the position must lie inside the data.
    const auto flipped = [](testsupport::Bytes damaged, size_t at) {
        damaged[at] ^= 0x5A;
        return damaged;
    };
    const auto first = [](const testsupport::Bytes& whole, size_t n) { return testsupport::Bytes(whole.begin(), whole.begin() + long(n)); };
    testsupport::Bytes longer = inPlace;
    longer.push_back(0);
    // Its Dict is unpacked in ranges on several threads.
    const testsupport::Bytes large = testsupport::ReadAll(ContainerFormPath("Russian"));
    // Dropping the first byte shifts the signature out of place, while the length stays far above
    // the minimum.
    const testsupport::Bytes notLanguage(bytes.begin() + 1, bytes.end());
    // "what" is also the file's name in the temporary folder, so two cases must not share it.
    // "content" is not used when the file is absent.
    struct Case {
        const char* what;
        bool present;
        testsupport::Bytes content;
        LanguageFileResult result;
    };
    // The sizes mark the borders: 15 bytes cannot hold the signature and are too short, while 16
    // hold it but nothing else and are damaged. In the in-place form offset 24 lies in the head
    // and offset 40 in the records behind it.
    const Case cases[] = {
        {"whole", true, bytes, LanguageFileResult::kRead},
        {"missing", false, {}, LanguageFileResult::kCannotOpen},
        {"15 bytes", true, first(bytes, 15), LanguageFileResult::kTooShort},
        {"empty", true, {}, LanguageFileResult::kTooShort},
        {"other signature", true, notLanguage, LanguageFileResult::kNoSignature},
        {"signature only", true, first(bytes, 16), LanguageFileResult::kDamaged},
        {"cut in half", true, first(bytes, bytes.size() / 2), LanguageFileResult::kDamaged},
        {"block byte", true, flipped(bytes, 40), LanguageFileResult::kDamaged},
        {"directory byte", true, flipped(bytes, bytes.size() - 60), LanguageFileResult::kDamaged},
        {"trailer byte", true, flipped(bytes, bytes.size() - 3), LanguageFileResult::kDamaged},
        {"large", true, large, LanguageFileResult::kRead},
        {"large, a late range's block byte", true, flipped(large, large.size() * 3 / 4), LanguageFileResult::kDamaged},
        {"in place", true, inPlace, LanguageFileResult::kRead},
        {"in place, signature only", true, first(inPlace, 16), LanguageFileResult::kDamaged},
        {"in place, head only", true, first(inPlace, 32), LanguageFileResult::kDamaged},
        {"in place, cut by a byte", true, first(inPlace, inPlace.size() - 1), LanguageFileResult::kDamaged},
        {"in place, a byte after its end", true, longer, LanguageFileResult::kDamaged},
        {"in place, a length byte", true, flipped(inPlace, 24), LanguageFileResult::kDamaged},
        {"in place, an Info byte", true, flipped(inPlace, 40), LanguageFileResult::kDamaged},
        {"in place, a Dict byte", true, flipped(inPlace, inPlace.size() / 2), LanguageFileResult::kDamaged},
        {"in place, the last Dict byte", true, flipped(inPlace, inPlace.size() - 1), LanguageFileResult::kDamaged},
    };
    std::vector<QivWideString> paths;
    for (const Case& c : cases) {
        const std::string path = dir / (std::string(c.what) + ".lng");
        if (c.present)
            testsupport::WriteAll(path, c.content);
        // Added for the missing file as well, so that paths and cases keep the same index. All
        // files are written before the reads start on their threads.
        paths.push_back(testsupport::WidePath(path));
    }
    // The same files read on threads of their own give the same results and bytes; the check
    // tells what it can without reading the records.
    LanguageFileReads reads;
    reads.Start(paths);
    reads.Start(paths);  // started once
    for (size_t i = 0; i < paths.size(); ++i) {
        const Case& c = cases[i];
        LanguageFileEntries entries, threaded;
        EXPECT_EQ(ReadLanguageFile(paths[i], entries), c.result) << c.what;
        // A failed read leaves no Dict behind, not even a part of one.
        EXPECT_EQ(entries.dict.empty(), c.result != LanguageFileResult::kRead) << c.what;
        EXPECT_EQ(reads.Take(paths[i], threaded), c.result) << c.what;
        EXPECT_TRUE(threaded.info == entries.info && std::ranges::equal(threaded.dict, entries.dict)) << c.what;
        // Ready also answers true for a path with no read under way, so waiting for it cannot
        // hang.
        EXPECT_TRUE(reads.Ready(paths[i])) << "taken, the read is forgotten";
        const LanguageFileResult checked = CheckLanguageFile(paths[i]);
        // Damage is reported as kRead here, because finding it would take the records. A missing,
        // short or unsigned file gives the same result as a full read.
        EXPECT_EQ(checked, c.result == LanguageFileResult::kDamaged ? LanguageFileResult::kRead : c.result) << c.what;
    }
    // A path whose read was not started is read when it is taken.
    LanguageFileEntries again;
    EXPECT_EQ(reads.Take(paths[0], again), LanguageFileResult::kRead);
    EXPECT_FALSE(again.dict.empty());
}

// A Dict read in place stays readable after its file is cut short in place (a copy over it) or
// removed, and its dictionary after the entries that read it are gone.
TEST(LanguageFiles, DictOutlivesItsFileAndEntries) {
    testsupport::TempDir dir;
    const std::string path = dir / "English.lng";
    std::filesystem::copy_file(LanguageFilePath("English"), path);
    QivSpellCheck detector;
    {
        // The inner block ends the life of the entries while the detector goes on. The keeper
        // passed with the Dict is what the dictionary has left to hold on to its data.
        LanguageFileEntries entries = OpenLanguageFile(path);
        ASSERT_NE(detector.AddDictionary(entries.dict, entries.dictKeeper), nullptr);
    }
    // Truncates the same file instead of replacing it, which a plain view of the file's pages
    // would not survive.
    std::filesystem::resize_file(path, 0);
    EXPECT_TRUE(detector.firstDict->Contains(std::u16string_view(u"HOUSE")));
    std::filesystem::remove(path);
    EXPECT_TRUE(detector.firstDict->Contains(std::u16string_view(u"HOUSE")));
    // A word that is not in the Dict is still refused, so the two positive answers don't come from
    // a lookup that accepts anything.
    EXPECT_FALSE(detector.firstDict->Contains(std::u16string_view(u"HOUSEX")));
}

}  // namespace
