#include "speech/dictionary_editor.h"

#include "platform/native_path.h"
#include "tests/support/test_files.h"

#include "replace_fixture.h"
#include "sapi4_fakes.h"
#include "speech/sapi4.h"
#include "speech/sapi5.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using testsupport::TempDir;

std::vector<std::u16string> Rows(const QivDictEditModel& m) {
    std::vector<std::u16string> rows;
    for (int32_t r = 0; r < m.RowCount(); ++r)
        rows.push_back(m.RowText(r).ToWideString() + u"=" + m.Pronunciation(r).ToWideString());
    return rows;
}

// A shown editor over a dictionary of these lines.
struct Editor {
    explicit Editor(const std::vector<std::u16string>& lines) : dict(DictOfLines(speech, lines)), model(dict) {
        model.Show();
    }
    QivReplace speech;
    QivReplaceDict* dict;
    QivDictEditModel model;
};

// Rows come in the groups exact anywhere, exact, anywhere, plain, each sorted, each with its
// mark and its text as the file holds it; the rule of a row and the row of a rule agree.
TEST(DictionaryEditor, RowsOfTheFourGroups) {
    Editor e({u"b=B", u"*mid=M", u"$Ex=E", u"$*eA=EA", u"a=A", u"x==y=XY", u"$$d=D", u"**s=S", u"$**t=T"});
    EXPECT_EQ(Rows(e.model), (std::vector<std::u16string>{u"$*eA=EA", u"$**t=T", u"$Ex=E", u"*mid=M", u"$$d=D",
                                                         u"**s=S", u"a=A", u"b=B", u"x==y=XY"}));
    for (int32_t r = 0; r < e.model.RowCount(); ++r)
        EXPECT_EQ(e.model.RowOfRule(e.model.RuleOfRow(r)), r);
    EXPECT_EQ(e.model.RuleOfRow(-1), nullptr);
    EXPECT_EQ(e.model.RuleOfRow(e.model.RowCount()), nullptr);

    // Out of step (a rule added behind the view's back): the rows show nothing.
    e.dict->ParseLine(u"c=C");
    EXPECT_FALSE(e.model.InStep());
    EXPECT_EQ(e.model.RuleOfRow(0), nullptr);
    EXPECT_EQ(e.model.RowText(0), QivWideString());
    EXPECT_EQ(e.model.FindDuplicate(-1), -1);
    EXPECT_EQ(e.model.Delete({0}, 0), -1);
    EXPECT_FALSE(e.model.modified);
    e.model.Refresh();
    EXPECT_TRUE(e.model.InStep());
    EXPECT_EQ(e.model.RowCount(), 10);
}

TEST(DictionaryEditor, Apply) {
    struct Case {
        const char* name;
        int32_t focused;
        std::u16string text, pronunciation;
        std::vector<std::u16string> rows;
        int32_t selected;
    } cases[] = {
        {"an empty text deletes the focused rule and adds none", 1, u"", u"X", {u"a=A", u"c=C"}, -1},
        {"after New a rule is added and selected", -1, u"bb", u"BB", {u"a=A", u"b=B", u"bb=BB", u"c=C"}, 2},
        {"a single $ makes an exact rule", -1, u"$Q", u"q", {u"$Q=q", u"a=A", u"b=B", u"c=C"}, 0},
        {"the focused rule is changed", 2, u"*c", u"see", {u"*c=see", u"a=A", u"b=B"}, 0},
        {"a doubled = is one = of the text", -1, u"k==", u"", {u"a=A", u"b=B", u"c=C", u"k==="}, 3},
    };
    for (const Case& c : cases) {
        Editor e({u"a=A", u"b=B", u"c=C"});
        EXPECT_EQ(e.model.Apply(c.focused, QivWideString(c.text), QivWideString(c.pronunciation)), c.selected) << c.name;
        EXPECT_EQ(Rows(e.model), c.rows) << c.name;
        EXPECT_TRUE(e.model.modified) << c.name;
    }
}

TEST(DictionaryEditor, DeleteAndTheRowSelectedAfter) {
    struct Case {
        const char* name;
        std::vector<int32_t> selected;
        int32_t focused;
        std::vector<std::u16string> rows;
        int32_t after;
    } cases[] = {
        {"the first row: nothing selected", {0}, 0, {u"b=B", u"c=C", u"d=D"}, -1},
        {"a middle row: the row above", {2}, 2, {u"a=A", u"b=B", u"d=D"}, 1},
        {"the row above goes too: the one above it", {1, 2}, 2, {u"a=A", u"d=D"}, 0},
        {"no focused row", {3}, -1, {u"a=A", u"b=B", u"c=C"}, -1},
        {"every row", {0, 1, 2, 3}, 3, {}, -1},
    };
    for (const Case& c : cases) {
        Editor e({u"a=A", u"b=B", u"c=C", u"d=D"});
        EXPECT_EQ(e.model.Delete(c.selected, c.focused), c.after) << c.name;
        EXPECT_EQ(Rows(e.model), c.rows) << c.name;
    }
}

// Rows: 0 "a", 1 "a", 2 "b", 3 "c", 4 "c", 5 "d" (and "A" beside "a" differs only in case).
TEST(DictionaryEditor, FindDuplicateWrapsAndDuplicatesAreOrange) {
    Editor e({u"$A=1", u"$a=2", u"$a=3", u"b=4", u"c=5", u"c=6", u"d=7"});
    ASSERT_EQ(Rows(e.model), (std::vector<std::u16string>{u"$A=1", u"$a=2", u"$a=3", u"b=4", u"c=5", u"c=6", u"d=7"}));
    const struct {
        int32_t focused, found;
    } cases[] = {{-1, 2}, {0, 2}, {1, 5}, {2, 5}, {4, 2}, {5, 2}, {6, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(e.model.FindDuplicate(c.focused), c.found) << "focus " << c.focused;
    std::vector<bool> orange;
    for (int32_t r = 0; r < e.model.RowCount(); ++r)
        orange.push_back(e.model.IsDuplicate(r));
    EXPECT_EQ(orange, (std::vector<bool>{false, true, true, false, true, true, false}));

    Editor none({u"a=1", u"A=2", u"b=3"});
    EXPECT_EQ(none.model.FindDuplicate(0), -1) << "plain rules differing in case are not duplicates";
    EXPECT_FALSE(none.model.IsDuplicate(0));
}

// The whole field is one run: a plain rule only at its start, an anywhere rule anywhere; the
// rest stays as typed. The text to speak is left empty.
TEST(DictionaryEditor, TestShowsWhatTheDictionaryMakes) {
    Editor e({u"dr=doctor", u"*st=street", u"$Ok=okay"});
    const struct {
        std::u16string in, out;
    } cases[] = {
        {u"dr Who", u"doctor Who"},
        {u"see dr Who", u"see dr Who"},
        {u"Main st, Ok", u"Main street, Ok"},
        {u"Ok then", u"okay then"},
        {u"ok then", u"ok then"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(e.model.Test(QivWideString(c.in)).ToWideString(), c.out) << QivWideString(c.in).ToAnsiString();
    EXPECT_EQ(e.speech.firstSymb, nullptr);
}

// A dictionary on disk, edited and saved.
class DictionaryFile : public testing::Test {
protected:
    QivReplaceDict* Load(const std::string& bytes) {
        testsupport::WriteAll(path, bytes);
        auto* d = new QivReplaceDict(&speech);
        d->path = QivWideString(platform::FromNativePath(path));
        d->name = QivWideString(u"Test");
        return d;
    }
    static std::string Utf16(const std::u16string& text) {
        std::string bytes = "\xFF\xFE";
        for (char16_t c : text) {
            bytes += char(c & 0xFF);
            bytes += char(c >> 8);
        }
        return bytes;
    }

    TempDir dir;
    std::string path = dir / "Test.dic";
    QivReplace speech;
};

// The saved file is read back whole by our reader and, as UTF-16 text, by Python's codecs: the
// mark, the comment line, CR LF, the groups in order with an empty line after each of the first
// three, and texts whose marks and "=" had to be escaped.
TEST_F(DictionaryFile, SavedFileReadsBack) {
    const std::vector<std::u16string> lines = {u"b=B", u"*mid=M", u"$Ex=E", u"$*eA=EA", u"a==b=A=B", u"$$*x=X", u"**s=",
                                               u"$**t=T", u"*$u=U", u"$*$v=V", u"\u0434=\u0434\u0430"};
    std::u16string original;
    for (const std::u16string& l : lines)
        original += l + u"\r\n";
    QivReplaceDict* d = Load(Utf16(original));
    QivDictEditModel m(d);
    m.Show();
    const std::vector<std::u16string> before = Rows(m);
    ASSERT_EQ(m.Save(), QivDictEditModel::SaveResult::kSaved);

    QivReplace again;
    auto* reread = new QivReplaceDict(&again);
    reread->path = d->path;
    QivDictEditModel n(reread);
    n.Show();
    EXPECT_EQ(reread->loadFailure, QivDictLoadFailure::None);
    EXPECT_EQ(Rows(n), before);

    const std::string script =
        "import codecs,sys\n"
        "raw=open(sys.argv[1],'rb').read()\n"
        "assert raw[:2]==codecs.BOM_UTF16_LE\n"
        "text=raw[2:].decode('utf-16-le')\n"
        "assert '\\n' not in text.replace('\\r\\n','')\n"
        "sys.stdout.write(text.replace('\\r\\n','|'))\n";
    const std::string scriptPath = dir / "read.py";
    testsupport::WriteAll(scriptPath, script);
    const std::string read = testsupport::CaptureText("python3 " + testsupport::Quote(scriptPath) + " " + testsupport::Quote(path));
    const std::string expected =
        ";Dictionary created by Lumivexaranthos Professional - https://lumivexaranthos.example/dictionaries||"
        "$*$v=V|$*eA=EA|"
        "|$**t=T|$Ex=E|"
        "|*$u=U|*mid=M|"
        "|$$*x=X|**s=|a==b=A=B|b=B|\xD0\xB4=\xD0\xB4\xD0\xB0|";
    EXPECT_EQ(read, expected);
}

TEST_F(DictionaryFile, NothingWrittenOnClosingUnchanged) {
    QivReplaceDict* d = Load(Utf16(u"a=A\r\n"));
    QivDictEditModel m(d);
    m.Show();
    EXPECT_FALSE(m.SavesOnClose());
    m.Apply(-1, QivWideString(u"b"), QivWideString(u"B"));
    EXPECT_TRUE(m.SavesOnClose());
    m.Show();
    EXPECT_FALSE(m.SavesOnClose()) << "showing the window again clears the mark";
}

// A file that could not be read is never written over; a missing file is made.
TEST_F(DictionaryFile, AFailedLoadIsNeverOverwritten) {
    const struct {
        const char* name;
        std::string bytes;
        bool remove;
        QivDictLoadFailure failure;
        QivDictEditModel::SaveResult result;
    } cases[] = {
        {"no byte-order mark", "a=A\r\n", false, QivDictLoadFailure::NoByteOrderMark, QivDictEditModel::SaveResult::kNotRead},
        {"no file", "", true, QivDictLoadFailure::NoFile, QivDictEditModel::SaveResult::kSaved},
    };
    for (const auto& c : cases) {
        QivReplace r;
        testsupport::WriteAll(path, c.bytes);
        if (c.remove)
            std::remove(path.c_str());
        auto* d = new QivReplaceDict(&r);
        d->path = QivWideString(platform::FromNativePath(path));
        QivDictEditModel m(d);
        m.Show();
        EXPECT_EQ(d->loadFailure, c.failure) << c.name;
        m.Apply(-1, QivWideString(u"x"), QivWideString(u"X"));
        EXPECT_EQ(m.Save(), c.result) << c.name;
        if (!c.remove)
            EXPECT_EQ(testsupport::ReadText(path), c.bytes) << c.name;
        else
            EXPECT_EQ(testsupport::ReadText(path).substr(0, 2), "\xFF\xFE") << c.name;
    }
}

// A save cut short by the file-size limit (in a child, so that the limit binds only there)
// leaves the old file as it was and says so.
TEST_F(DictionaryFile, ASaveCutShortLeavesTheOldFile) {
    std::u16string text;
    for (int i = 0; i < 3000; ++i)
        text += u"word" + std::u16string(1, char16_t(u'a' + i % 26)) + QivWideString::FromAnsiString(std::to_string(i)).ToWideString() + u"=spoken\r\n";
    const std::string old = Utf16(text);
    QivReplaceDict* d = Load(old);
    QivDictEditModel m(d);
    m.Show();
    m.Apply(-1, QivWideString(u"new"), QivWideString(u"NEW"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{20000, 20000};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(int(m.Save()));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), int(QivDictEditModel::SaveResult::kWriteFailed));
    EXPECT_EQ(testsupport::ReadText(path), old);
    EXPECT_EQ(m.Save(), QivDictEditModel::SaveResult::kSaved) << "without the limit";
}

// The speak buttons: the older voice the settings name speaks the text (cut at a zero unit) and
// is closed again; a voice of another interface, one the settings do not allow, or a newer voice
// without the named output speaks nothing.
TEST(DictionaryEditorSpeech, TheChosenVoiceSpeaks) {
    using namespace sapi4fakes;
    auto log = std::make_shared<CentralLog>();
    TableSwap swap{{Engine(u"Alpha", u"/opt/tts/alpha.so", Creation::kModes, {Mode(u"Anna")}, log)}};
    QivSAPI4 older;
    ASSERT_EQ(older.Open(nullptr, true), 0);
    QivSAPI5 newer;  // not opened: no voice, no output
    QivWideString text;
    const std::u16string units(u"read\0me", 7);
    text.SetLength(int(units.size()));
    std::copy(units.begin(), units.end(), text.Data());
    log->finishAudio = true;
    const struct {
        const char* name;
        int32_t interfaces;
        std::u16string engine;
        bool spoken;
    } cases[] = {
        {"older voice", 1, u"SAPI4 - Anna", true},
        {"older voice, both allowed", 3, u"SAPI4 - Anna", true},
        {"older voice not allowed", 2, u"SAPI4 - Anna", false},
        {"unknown voice", 3, u"SAPI4 - Nobody", false},
        {"newer voice not listed", 3, u"SAPI5 - Anna", false},
    };
    for (const auto& c : cases) {
        log->texts.clear();
        EXPECT_EQ(SpeakDictionaryText(older, newer, c.interfaces, QivWideString(c.engine), QivWideString(u"Out"), text), c.spoken)
            << c.name;
        EXPECT_EQ(log->texts.size(), c.spoken ? 1u : 0u) << c.name;
        if (c.spoken) {
            EXPECT_EQ(log->texts[0], std::u16string(u"read\0", 5)) << c.name;
        }
        EXPECT_EQ(older.central, nullptr) << c.name;
        EXPECT_EQ(older.words.first, nullptr) << c.name;
    }
}

}  // namespace
