/*
 * Checks how language tags become Windows language identifiers, first against a fixed table and
 * then against an outside source. The second test runs Python, loads its locale table into a map
 * keyed by identifier, and looks up the identifier of each installed voice's tag there. Language
 * and region are compared apart, because a region may legitimately fall back to its language's
 * identifier.
 */
#include "platform/speech/language_tags.h"

#include "platform/speech/speech_core.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

// Letter case does not matter and unknown tails are dropped: en-gb-x-rp gives the 0x0809 of en-GB.
// A bare language has a default region, so pt gives 0x0816 while pt-br gives 0x0416. Without a
// known language the result is 0.
TEST(LanguageTags, ExactTagsThenShorterOnes) {
    struct Row {
        const char* tag;
        uint32_t id;
    } rows[] = {{"en-us", 0x0409}, {"en-GB", 0x0809}, {"en-gb-x-rp", 0x0809}, {"en", 0x0409},      {"ru", 0x0419},
                {"ru-lv", 0x0419}, {"vi-vn-x-south", 0x042A}, {"pt", 0x0816}, {"pt-br", 0x0416}, {"es-419", 0x580A},
                {"eo", 0},         {"jbo", 0},          {"", 0},            {"-", 0},           {"x-en", 0}};
    for (const Row& r : rows)
        EXPECT_EQ(platform::LanguageIdOfTag(r.tag), r.id) << r.tag;
}

// The identifiers of the installed voices' first tags agree with Python's table of Windows
// locales wherever that table knows the identifier.
TEST(LanguageTags, AgreeWithPythonsWindowsLocales) {
    std::istringstream in(testsupport::CaptureText(
        "/usr/bin/python3 -c 'import locale\nfor k, v in locale.windows_locale.items(): print(k, v)'"));
    std::map<uint32_t, std::string> python;
    uint32_t id;
    std::string name;
    while (in >> id >> name)
        python[id] = name;
    // If Python fails to run, the map stays empty and the loop below would skip every voice.
    ASSERT_GT(python.size(), 100u);
    // Windows names these languages by other codes of the same language.
    const std::map<std::string, std::string> spoken = {{"cmn", "zh"}, {"yue", "zh"}, {"qu", "quz"}, {"quc", "qut"}};
    int compared = 0;
    for (const platform::SynthVoice& v : platform::SpeechCore::Instance().Voices()) {
        const uint32_t ours = platform::LanguageIdOfTag(v.language);
        auto it = python.find(ours);
        if (ours == 0 || it == python.end())
            continue;
        std::string language = v.language.substr(0, v.language.find('-'));
        // Looked up before the language is renamed below, since the tag table is asked with the
        // voice's own code.
        const uint32_t languageId = platform::LanguageIdOfTag(language);
        if (spoken.count(language))
            language = spoken.at(language);
        const std::string& locale = it->second;  // "en_US"
        EXPECT_EQ(locale.substr(0, locale.find('_')), language) << v.language << " " << std::hex << ours;
        const size_t dash = v.language.find('-');
        const std::string region = dash == std::string::npos ? "" : v.language.substr(dash + 1, 2);
        // Numeric regions are left out: es-419 yields "41" here, which is no country code to
        // compare.
        if (region.size() == 2 && std::isalpha(uint8_t(region[0]))) {
            std::string upper = region;
            for (char& c : upper)
                c = char(std::toupper(uint8_t(c)));
            // A region without an identifier of its own falls back to the language's.
            EXPECT_TRUE(locale.substr(locale.find('_') + 1) == upper || ours == languageId) << v.language;
        }
        ++compared;
    }
    EXPECT_GT(compared, 80);
}

}  // namespace
