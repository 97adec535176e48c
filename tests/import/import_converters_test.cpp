// The office converters: the URL form of paths, Word reported as missing, and conversions through
// a private LibreOffice instance (skipped where LibreOffice is not installed), read back by the RTF
// reader.

#include "import/documents/import_converters.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/native_path.h"
#include "rtf_fixture.h"
#include "tests/support/test_files.h"

namespace {

using testsupport::ReadText;
using testsupport::TempDir;

std::string DocData(const std::string& name) { return std::string(QIV_TEST_DATA) + "/doc/" + name; }

QivWideString Wide(const std::string& utf8) { return QivWideString::FromWideString(platform::FromNativePath(utf8)); }

std::set<std::string> Lines(const std::string& text) {
    std::set<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.insert(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Runs of Latin letters, lower-cased (the fixtures' text is English and German).
std::set<std::string> Words(const std::string& text) {
    std::set<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            word += char(std::tolower(static_cast<unsigned char>(c)));
        } else if (!word.empty()) {
            words.insert(word);
            word.clear();
        }
    }
    return words;
}

// Processes whose command line names the folder (the client and the office it started).
int ProcessesNaming(const std::string& folder) {
    int count = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string cmdline;
        try {
            cmdline = ReadText(entry.path().string() + "/cmdline");
        } catch (const std::exception&) {
            continue;
        }
        if (cmdline.find(folder) != std::string::npos)
            ++count;
    }
    return count;
}

// After an instance ended: no process, profile or pipe socket of it is left.
void ExpectNothingLeftOf(const std::string& folder) {
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(ProcessesNaming(folder), 0);
    const std::string pipeSocket = "/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_qiv_" +
                                   std::filesystem::path(folder).filename().string();
    EXPECT_FALSE(std::filesystem::exists(pipeSocket));
}

TEST(OpenDocPathToUrl, PercentEncodesEveryByteOutsideTheUnreservedSetAndSlash) {
    struct Case {
        std::u16string path;
        std::string url;
    } cases[] = {
        {u"/tmp/book.doc", "file:///tmp/book.doc"},
        {u"/tmp/my book.doc", "file:///tmp/my%20book.doc"},
        {u"/tmp/a#b%c?d.doc", "file:///tmp/a%23b%25c%3Fd.doc"},
        {u"/tmp/Книга.doc", "file:///tmp/%D0%9A%D0%BD%D0%B8%D0%B3%D0%B0.doc"},
        {u"/tmp/x~y_z-1.doc", "file:///tmp/x~y_z-1.doc"},
        {u"C:\\Books\\a b.doc", "file://C%3A/Books/a%20b.doc"},
        {u"/tmp/a;b&c+d=e'f\"g.doc", "file:///tmp/a%3Bb%26c%2Bd%3De%27f%22g.doc"},
        {u"/tmp/\U0001F4D6.doc", "file:///tmp/%F0%9F%93%96.doc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpenDocPathToUrl(QivWideString::FromWideString(c.path)), c.url);
}

TEST(QivDocConverter, WordIsNotAvailableSoBothConversionsFail) {
    QivDocConverter word;
    EXPECT_TRUE(ConvertWithWordToRtfFailed(word, u"/tmp/a.doc", u"/tmp/a.rtf"));
    EXPECT_TRUE(ConvertWithWordToDocFailed(word, u"/tmp/a.rtf", u"/tmp/a.doc"));
    word.Quit();
    word.Quit();
    EXPECT_FALSE(word.wordStarted);
}

class OpenDocConversion : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OpenDocOfficeInstalled())
            GTEST_SKIP() << "LibreOffice (soffice, python3-uno) is not installed; scripts/install-deps installs it";
    }
};

// One instance serves every conversion of this test: each start costs seconds.
TEST_F(OpenDocConversion, WordFilesConvertInOneInstanceWhichTerminateRemoves) {
    TempDir dir;
    QivOpenDocConverter office;

    for (const char* name : {"testWORD6", "testWORD", "test"}) {
        SCOPED_TRACE(name);
        const std::string rtf = dir / (std::string(name) + ".rtf");
        ASSERT_FALSE(OpenDocToRtfFailed(office, u"Rich Text Format", Wide(DocData(std::string(name) + ".doc")), Wide(rtf)))
            << office.lastError;
        // The words, as the RTF reader reads the file the office wrote.
        QivImport engine;
        ASSERT_EQ(rtftest::ParseMemory(ReadText(rtf), engine), 0);
        const std::set<std::string> got = Words(rtftest::Utf8(rtftest::ChainUnits(engine)));
        for (const std::string& word : Lines(ReadText(DocData(std::string(name) + ".words"))))
            EXPECT_TRUE(got.count(word)) << word;
    }

    // A name with characters that URLs reserve and Cyrillic letters.
    const std::string odd = dir / "a b#c%d?e Книга.doc";
    std::filesystem::copy_file(DocData("testWORD6.doc"), odd);
    const std::string oddRtf = dir / "a b#c%d?e Книга.rtf";
    EXPECT_FALSE(OpenDocToRtfFailed(office, u"Rich Text Format", Wide(odd), Wide(oddRtf))) << office.lastError;
    EXPECT_TRUE(std::filesystem::exists(oddRtf));

    // The protected Word file and the WordPerfect one end within the limit; a failure says why.
    for (const char* name : {"testWORD_protected_passtika.doc", "testWordPerfect_42.doc"}) {
        SCOPED_TRACE(name);
        auto start = std::chrono::steady_clock::now();
        if (OpenDocToRtfFailed(office, u"Rich Text Format", Wide(DocData(name)), Wide(dir / "other.rtf"))) {
            EXPECT_FALSE(office.lastError.empty());
            std::printf("conversion of %s failed: %s\n", name, office.lastError.c_str());
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  std::chrono::milliseconds(office.convertLimitMs + office.convertLimitPerMiBMs + 5000));
    }

    // A missing source fails and leaves the instance usable.
    EXPECT_TRUE(OpenDocToRtfFailed(office, u"Rich Text Format", Wide(dir / "missing.doc"), Wide(dir / "m.rtf")));
    EXPECT_FALSE(office.lastError.empty());

    const std::string folder = office.InstanceFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(office.officeStarted);
    EXPECT_GE(ProcessesNaming(folder), 1);
    office.OpenDocTerminate();
    EXPECT_FALSE(office.officeStarted);
    ExpectNothingLeftOf(folder);
}

// Another office that has just begun to load the same document holds an empty lock file beside
// it. The document is read, never locked: the conversion succeeds and the folder is left as it was.
TEST_F(OpenDocConversion, ALockFileBesideTheDocumentNeitherFailsNorChanges) {
    TempDir dir;
    const std::string source = dir / "book.doc";
    std::filesystem::copy_file(DocData("testWORD6.doc"), source);
    testsupport::WriteAll(dir / ".~lock.book.doc#", std::string());
    auto listing = [&] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            names.insert(entry.path().filename().string());
        return names;
    };
    const std::set<std::string> before = listing();
    TempDir out;
    QivOpenDocConverter office;
    EXPECT_FALSE(OpenDocToRtfFailed(office, u"Rich Text Format", Wide(source), Wide(out / "book.rtf")))
        << office.lastError;
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(std::filesystem::file_size(dir / ".~lock.book.doc#"), 0u);
}

TEST_F(OpenDocConversion, PassingTheTimeLimitEndsTheInstanceAndFails) {
    TempDir dir;
    QivOpenDocConverter office;
    const int startLimitMs = office.startLimitMs;
    office.startLimitMs = 1;  // no office starts this fast
    EXPECT_TRUE(OpenDocToRtfFailed(office, u"Rich Text Format", Wide(DocData("testWORD6.doc")), Wide(dir / "a.rtf")));
    EXPECT_NE(office.lastError.find("did not answer"), std::string::npos) << office.lastError;
    EXPECT_FALSE(office.officeStarted);
    EXPECT_TRUE(office.InstanceFolder().empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "a.rtf"));

    // A running instance that passes the limit in a conversion is ended with its profile; the
    // next conversion starts a new one.
    office.startLimitMs = startLimitMs;
    ASSERT_FALSE(OpenDocToRtfFailed(office, u"Rich Text Format", Wide(DocData("testWORD6.doc")), Wide(dir / "b.rtf")))
        << office.lastError;
    const std::string folder = office.InstanceFolder();
    office.convertLimitMs = 1;
    office.convertLimitPerMiBMs = 0;
    EXPECT_TRUE(OpenDocToRtfFailed(office, u"Rich Text Format", Wide(DocData("testWORD.doc")), Wide(dir / "c.rtf")));
    EXPECT_NE(office.lastError.find("did not answer"), std::string::npos) << office.lastError;
    EXPECT_FALSE(office.officeStarted);
    ExpectNothingLeftOf(folder);
}

// An office that stops working while it starts is ended for that (its reason says so), not after
// the cap that a slow but working start may take.
TEST_F(OpenDocConversion, AnOfficeThatStopsWorkingWhileStartingIsEnded) {
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (std::string(QIV_TEST_DATA) + "/stalled_office:" + path).c_str(), 1);
    TempDir dir;
    QivOpenDocConverter office;
    office.startLimitMs = 2000;
    const bool failed = OpenDocToRtfFailed(office, u"Rich Text Format", Wide(DocData("testWORD6.doc")), Wide(dir / "a.rtf"));
    setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(failed);
    EXPECT_NE(office.lastError.find("stopped working"), std::string::npos) << office.lastError;
    EXPECT_FALSE(office.officeStarted);
    const std::string sleeper("time.sleep(600)\0--headless", 26);  // its command line, NULs between arguments
    EXPECT_EQ(ProcessesNaming(sleeper), 0);
}

// A client that sends a reply without end (8 MiB and no line end) is ended once its reply passes
// the cap, at once and with words, not kept in memory until the time limit. Needs no office: a
// stand-in Python plays the client.
TEST(OpenDocConverterReply, AReplyWithoutALineEndIsCappedAndEndsTheInstance) {
    TempDir dir;
    const std::string client = dir / "python3";
    testsupport::WriteAll(client, std::string("#!/bin/sh\nhead -c 8388608 /dev/zero | tr '\\0' x\nexec sleep 60\n"));
    const std::string soffice = dir / "soffice";
    testsupport::WriteAll(soffice, std::string("#!/bin/sh\n"));
    std::filesystem::permissions(client, std::filesystem::perms::owner_all);
    std::filesystem::permissions(soffice, std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.Path().string() + ":" + path).c_str(), 1);
    QivOpenDocConverter office;
    office.python = client;
    office.startLimitMs = 4000;  // the start's whole limit: five times this
    const auto start = std::chrono::steady_clock::now();
    const bool failed = OpenDocToRtfFailed(office, u"Rich Text Format", Wide(dir / "a.doc"), Wide(dir / "a.rtf"));
    const auto took = std::chrono::steady_clock::now() - start;
    setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(failed);
    EXPECT_NE(office.lastError.find("without a line end"), std::string::npos) << office.lastError;
    EXPECT_LT(took, std::chrono::milliseconds(office.startLimitMs * 5));
    EXPECT_FALSE(office.officeStarted);
    EXPECT_TRUE(office.InstanceFolder().empty());
}

}  // namespace
