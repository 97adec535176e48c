// The main window's side of reading aloud: the dictionary folder listed into the text to speak,
// and the speech selection that the settings' voice and output names give.

#include "app/main_form.h"
#include "app/speech_selection.h"
#include "tests/support/test_files.h"
#include "main_window_rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

using apptest::MainWindowRig;
using apptest::W;

std::string U(const QivWideString& text) {
    return QString::fromStdU16String(std::u16string(text.View())).toStdString();
}

// Only "*.dic" files that begin with the byte-order mark become dictionaries, numbered by the
// stored order; a second scan lists them anew.
TEST(MainWindowSpeech, DictionaryFolderScan) {
    MainWindowRig rig;
    TAA_Main main(rig.forms);
    const std::string folder = U(main.configuration().folders.dictionaries);
    std::filesystem::create_directories(folder + "Folder.dic");
    const std::string mark = "\xFF\xFE";
    testsupport::WriteAll(folder + "Names.dic", mark + std::string("a\0=\0b\0", 6));
    testsupport::WriteAll(folder + "Empty.dic", mark);
    testsupport::WriteAll(folder + "Ansi.dic", "a=b\r\n");
    testsupport::WriteAll(folder + "Short.dic", "\xFF");
    testsupport::WriteAll(folder + "Other.txt", mark);
    main.options.PronunciationDictionary = W("Missing\r\nEmpty\r\n");
    for (int scan = 0; scan < 2; ++scan) {
        main.speech().ScanSpeechDictionaries();
        std::set<std::string> listed;
        for (const QivReplaceDict* d = main.speech().speechText.firstDict; d; d = d->next) {
            listed.insert(U(d->name) + " " + std::to_string(d->order));
            EXPECT_EQ(U(d->path), folder + U(d->name) + ".dic");
            EXPECT_EQ(d->loadPending, 1);
        }
        EXPECT_EQ(listed, (std::set<std::string>{"Names -1", "Empty 0"})) << "scan " << scan;
    }
}

// A settings change resolves the voice that the engine setting names.
TEST(MainWindowSpeech, SettingsChangeChoosesTheNamedVoice) {
    MainWindowRig rig;
    TAA_Main main(rig.forms);
    if (!main.speech().sapi5.voices.first || !main.speech().sapi5.outputs.first)
        GTEST_SKIP() << "no synthesiser voice";
    const QivSAPI5_Voice* voice = main.speech().sapi5.voices.last;
    main.options.SetSpeechInterface(2);
    main.options.SetSpeechEngine(QivWideString(u"SAPI5 - " + std::u16string(voice->description.View())));
    EXPECT_EQ(main.speech().readingAloud->selection.newerVoice, voice->index);
    EXPECT_EQ(main.speech().readingAloud->selection.newerOutput, main.speech().sapi5.outputs.first->index);
    main.options.SetSpeechEngine(QivWideString());
    EXPECT_FALSE(main.speech().readingAloud->selection.HasNewerVoice());
}

// The voice by its listed name among the allowed interfaces, the older interface's first; the
// output by its name; an output setting that names none takes the first output and stores its
// name.
TEST(SpeechSelection, VoiceAndOutputByName) {
    const struct {
        const char* name;
        int32_t interfaces;
        std::u16string engine;
        std::u16string output;
        int outputs;  // listed outputs "O0" .. "O<n-1>"
        int32_t voice, outputIndex;
        std::u16string outputAfter;
        int32_t olderVoice = -1;
    } cases[] = {
        {"voice and output", 3, u"SAPI5 - Beta", u"O1", 2, 1, 1, u"O1"},
        {"only the newer interface", 2, u"SAPI5 - Alpha", u"O0", 2, 0, 0, u"O0"},
        {"unknown output", 3, u"SAPI5 - Beta", u"gone", 2, 1, 0, u"O0"},
        {"no output listed", 3, u"SAPI5 - Beta", u"O0", 0, -1, -1, u"O0"},
        {"older interface only", 1, u"SAPI5 - Beta", u"O0", 2, -1, -1, u"O0"},
        {"an older interface's voice", 3, u"SAPI4 - Beta", u"O0", 2, -1, -1, u"O0", 7},
        {"the first older voice of the name", 1, u"SAPI4 - Twin", u"O0", 2, -1, -1, u"O0", 8},
        {"older voice, interface not allowed", 2, u"SAPI4 - Beta", u"O0", 2, -1, -1, u"O0"},
        {"older voice unknown", 3, u"SAPI4 - Gamma", u"O0", 2, -1, -1, u"O0"},
        {"case counts", 3, u"SAPI5 - beta", u"O0", 2, -1, -1, u"O0"},
        {"none chosen", 3, u"", u"O0", 2, -1, -1, u"O0"},
    };
    for (const auto& c : cases) {
        QivSAPI4 older;
        int32_t olderIndex = 7;
        for (const char16_t* name : {u"Beta", u"Twin", u"Twin"}) {
            auto* v = new QivSAPI4_Voice(&older);
            v->name = QivWideString(name);
            v->index = olderIndex++;
        }
        QivSAPI5 context;
        (new QivSAPI5_Voice(&context, 0))->description = QivWideString(u"Alpha");
        (new QivSAPI5_Voice(&context, 1))->description = QivWideString(u"Beta");
        for (int i = 0; i < c.outputs; ++i)
            (new QivSAPI5_Output(&context, i))->description = QivWideString(u"O" + std::u16string(1, char16_t(u'0' + i)));
        QivOptions options;
        options.SpeechInterface = c.interfaces;
        options.SpeechEngine = QivWideString(c.engine);
        options.SpeechOutput = QivWideString(c.output);
        const SpeechSelection s = ResolveSpeechSelection(options, older, context);
        EXPECT_EQ(s.newerVoice, c.voice) << c.name;
        EXPECT_EQ(s.newerOutput, c.outputIndex) << c.name;
        EXPECT_EQ(s.olderVoice, c.olderVoice) << c.name;
        if (s.HasOlderVoice()) {
            EXPECT_EQ(u"SAPI4 - " + s.olderVoiceName.ToWideString(), c.engine) << c.name;
        }
        EXPECT_EQ(options.SpeechOutput.ToWideString(), c.outputAfter) << c.name;
    }
}

}  // namespace
