// Loading language files into the detector: one log line per file, damaged or foreign files
// refused with their code, a second file of a language refused, nothing loaded twice.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "markup/language_file.h"
#include "markup/spell_check.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

// Equality covers all three fields, so a whole log can be compared with the expected one,
// including its order.
struct LogLine {
    std::string key;
    std::string detail;
    bool isError;
    bool operator==(const LogLine&) const = default;
};

void PrintTo(const LogLine& line, std::ostream* os) {
    *os << line.key << " " << line.detail << (line.isError ? " (error)" : "");
}

// userData must point to a vector of LogLine, as the cast cannot check it. The detail is converted
// to narrow text to be compared with plain strings.
void Collect(void* userData, const char* key, const QivWideString& detail, bool isError) {
    static_cast<std::vector<LogLine>*>(userData)->push_back({key, platform::ToNativePath(detail.View()), isError});
}

// The log is expected in this order, one line per name.
const char* const kGenerated[] = {"Belarusian", "Czech",   "English", "French", "German",
                                  "Italian",    "Polish", "Russian", "Spanish", "Ukrainian"};

std::string Generated(const std::string& name) { return std::string(QIV_LANGUAGE_DIR) + "/" + name + ".lng"; }

TEST(LoadLanguages, GeneratedFilesLoadOnceWithOneLineEach) {
    std::vector<QivWideString> names;
    for (const char* name : kGenerated) names.push_back(testsupport::WidePath(std::string(name) + ".lng"));
    QivSpellCheck detector;
    std::vector<LogLine> log;
    const QivWideString folder = testsupport::WidePath(QIV_LANGUAGE_DIR);
    // The result is the number of dictionaries added by this call, hence 10 now and 0 when the
    // same files are given again.
    EXPECT_EQ(LoadLanguageDictionaries(detector, folder, names, &Collect, &log), 10);
    std::vector<LogLine> expected;
    // A loaded file is logged by its language and not by its path. The two look alike here because
    // the files are named after their languages.
    for (const char* name : kGenerated) expected.push_back({"ErrLang6", name, false});
    EXPECT_EQ(log, expected);

    // Found in lower case although the language is stored as "Russian".
    const QivSpellCheckDict* russian = detector.FindDictionary(u"russian");
    ASSERT_NE(russian, nullptr);
    EXPECT_EQ(russian->code, "ru");
    EXPECT_EQ(platform::ToNativePath(russian->path.View()), Generated("Russian"));
    EXPECT_EQ(russian->infoValue1, -1);
    EXPECT_EQ(russian->infoValue3, 0);
    EXPECT_NE(russian->firstCodepage, nullptr);
    EXPECT_NE(russian->firstKeyword, nullptr);

    // Emptied so that lines of the second call alone would show. A file loaded before is passed
    // over in silence, unlike another file of the same language, which gives an error line.
    log.clear();
    EXPECT_EQ(LoadLanguageDictionaries(detector, folder, names, &Collect, &log), 0) << "a second import";
    EXPECT_TRUE(log.empty());
}

// Reads started early, on threads of their own, load what the reads at the import load: the same
// dictionaries, the same lines, each file once.
TEST(LoadLanguages, ReadsStartedEarlyLoadTheSameDictionaries) {
    const char* const names[] = {"English", "French", "Italian", "Spanish"};
    std::vector<QivWideString> paths;
    for (const char* name : names) paths.push_back(testsupport::WidePath(Generated(name)));
    LanguageFileReads reads;
    reads.Start(paths);
    // The first detector takes its files from the reads already started, the second reads them at
    // the call. Both get the same paths in the same order, so their lists can be compared
    // pairwise.
    QivSpellCheck early, late;
    std::vector<LogLine> earlyLog, lateLog;
    for (const QivWideString& path : paths) {
        EXPECT_NE(LoadLanguages(early, path, &Collect, &earlyLog, &reads), nullptr);
        EXPECT_NE(LoadLanguages(late, path, &Collect, &lateLog), nullptr);
    }
    EXPECT_EQ(earlyLog, lateLog);
    const QivSpellCheckDict* a = early.firstDict;
    // Both lists are walked in step. The loop ends with the second list, so a shorter first list
    // fails inside it, and a longer one at the check after it.
    for (const QivSpellCheckDict* b = late.firstDict; b; b = b->next, a = a->next) {
        ASSERT_NE(a, nullptr);
        // Adds the language to any failure below, which would otherwise not tell which pair
        // differs.
        SCOPED_TRACE(platform::ToNativePath(b->language.View()));
        EXPECT_TRUE(std::ranges::equal(a->words, b->words));
        EXPECT_EQ(a->entryWidth, b->entryWidth);
        EXPECT_EQ(a->reversed, b->reversed);
        EXPECT_EQ(a->language.View(), b->language.View());
        EXPECT_EQ(a->code, b->code);
        EXPECT_EQ(a->path.View(), b->path.View());
        // Code pages and keywords are compared by number, not by content.
        int codepages[2] = {}, keywords[2] = {};
        for (auto* c = a->firstCodepage; c; c = c->next) ++codepages[0];
        for (auto* c = b->firstCodepage; c; c = c->next) ++codepages[1];
        for (auto* k = a->firstKeyword; k; k = k->next) ++keywords[0];
        for (auto* k = b->firstKeyword; k; k = k->next) ++keywords[1];
        EXPECT_EQ(codepages[0], codepages[1]);
        EXPECT_EQ(keywords[0], keywords[1]);
    }
    EXPECT_EQ(a, nullptr);

    earlyLog.clear();
    // The path is refused because its language file is already in the detector, even with the
    // reads at hand, and no line is logged.
    EXPECT_EQ(LoadLanguages(early, paths[0], &Collect, &earlyLog, &reads), nullptr) << "loaded already";
    EXPECT_TRUE(earlyLog.empty());
}

using Bytes = testsupport::Bytes;

// The function gets a copy of the whole English file and returns the bytes to write.
struct DamageCase {
    const char* name;
    std::function<Bytes(Bytes)> damage;  // of English.lng; null: the file is missing
    const char* key;
};

class DamagedLanguageFile : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedLanguageFile, IsRefusedWithItsCode) {
    const DamageCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string path = dir / "Damaged.lng";
    // An empty function counts as false, so the file is never written and the path leads nowhere.
    if (c.damage) testsupport::WriteAll(path, c.damage(testsupport::ReadAll(Generated("English"))));
    QivSpellCheck detector;
    std::vector<LogLine> log;
    EXPECT_EQ(LoadLanguages(detector, testsupport::WidePath(path), &Collect, &log), nullptr);
    // A refusal is logged with the path as it was given, since no language name can be relied on
    // at that point.
    EXPECT_EQ(log, (std::vector<LogLine>{{c.key, path, true}}));
    EXPECT_EQ(detector.firstDict, nullptr);
}

// The codes follow the stages of loading: ErrLang1 when the file cannot be opened, ErrLang2 when
// it is too short, ErrLang3 for the signature and ErrLang4 for what comes after it. The last case
// ignores the English file and uses a prepared one.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedLanguageFile,
    ::testing::Values(DamageCase{"Missing", nullptr, "ErrLang1"},
                      DamageCase{"CutToTenBytes", [](Bytes b) { return Bytes(b.begin(), b.begin() + 10); }, "ErrLang2"},
                      DamageCase{"AnotherSignature",
                                 [](Bytes b) {
                                     // The 13 characters of "Qiv Language " come before the digit,
                                     // so index 13 is the first digit of the version.
                                     b[13] = '9';  // "Qiv Language 9.0"
                                     return b;
                                 },
                                 "ErrLang3"},
                      DamageCase{"FlippedContainerByte",
                                 [](Bytes b) {
                                     // Inverts a single bit halfway through, so signature and
                                     // length stay right and only the content can give the damage
                                     // away.
                                     b[b.size() / 2] ^= 0x40;
                                     return b;
                                 },
                                 "ErrLang4"},
                      DamageCase{"SignatureAlone", [](Bytes b) { return Bytes(b.begin(), b.begin() + 16); }, "ErrLang4"},
                      DamageCase{"EmptyName",
                                 [](Bytes) { return testsupport::ReadAll(QIV_TEST_DATA "/languages/NoName.lng"); },
                                 "ErrLang4"}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// A language file of the container form, as the generator wrote them before the in-place form
// (users may have copied such files in), still loads.
TEST(LoadLanguages, FileOfTheContainerFormLoads) {
    QivSpellCheck detector;
    std::vector<LogLine> log;
    const QivSpellCheckDict* d =
        LoadLanguages(detector, testsupport::WidePath(QIV_TEST_DATA "/languages/ContainerForm.lng"), &Collect, &log);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(log, (std::vector<LogLine>{{"ErrLang6", "English", false}}));
    EXPECT_EQ(d->code, "en");
    for (const std::u16string_view word : {u"ALPHA", u"BETA", u"GAMMA"})
        EXPECT_TRUE(d->Contains(word));
    // The beginning of a stored word is not a word by itself.
    EXPECT_FALSE(d->Contains(std::u16string_view(u"ALPH")));
    EXPECT_NE(d->firstKeyword, nullptr);
}

TEST(LoadLanguages, SecondFileOfALanguageIsRefusedNamingBoth) {
    testsupport::TempDir dir;
    const std::string copy = dir / "English copy.lng";
    // The copy has the same content under another path, so what collides is the language and not
    // the file.
    std::filesystem::copy_file(Generated("English"), copy);
    QivSpellCheck detector;
    std::vector<LogLine> log;
    ASSERT_NE(LoadLanguages(detector, testsupport::WidePath(Generated("English")), &Collect, &log), nullptr);
    EXPECT_EQ(LoadLanguages(detector, testsupport::WidePath(copy), &Collect, &log), nullptr);
    // The refused file comes first in the error's detail, then the one already loaded, so the user
    // can tell which to remove.
    EXPECT_EQ(log, (std::vector<LogLine>{{"ErrLang6", "English", false},
                                         {"ErrLang5", copy + ", " + Generated("English"), true}}));
    // First and last are the same dictionary, so the refused file added nothing to the list.
    EXPECT_EQ(detector.firstDict, detector.lastDict);
}

}  // namespace
