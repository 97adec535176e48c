// The options panel's speech pages over fake voices: what they show for each interface choice,
// older voice (ranges learned, or the learning failing) and newer voice with no, one or several
// outputs; and what the handlers store (an engine choice's defaults and speech mode, Default,
// the bars reaching the engine).

#include "options/speech_pages.h"

#include "app/main_chrome.h"
#include "options/options_pages.h"
#include "options/options_panel.h"
#include "app/speech_selection.h"
#include "book/options.h"
#include "tests/speech/sapi4_fakes.h"
#include "speech/sapi4.h"
#include "speech/sapi5.h"
#include "view/reading_aloud.h"
#include "main_window_rig.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <set>
#include <sstream>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace sapi4fakes;

const char16_t* Text(const char* key) {
    const std::string k(key);
    return k == "ComboBoxSAPIInterface.Items" ? u"SAPI4\nSAPI5\nSAPI4 and SAPI5" : u"";
}

// The pages over an older context with the engine table's voice "Anna" (its ranges learned on
// selection) and an enumerated "Ghost" that no engine can select, and a newer context with the
// voice "Nova" and the outputs given. A settings change resolves the selection and fills the
// pages again, as the main window's refresh does.
struct Pages {
    explicit Pages(const std::vector<std::u16string>& outputs)
        : swap({Engine(u"Alpha", u"/opt/tts/alpha.so", Creation::kModes, {Mode(u"Anna", 1, 0x0409)}, log)}) {
        BuildOptionPages(panel, language);
        older.Open(nullptr, true);
        auto* ghost = new QivSAPI4_Voice(&older);
        ghost->name = QivWideString(u"Ghost");
        ghost->index = 1;
        auto* nova = new QivSAPI5_Voice(&newer, 0);
        nova->description = QivWideString(u"Nova");
        nova->name = QivWideString(u"Nova voice");
        nova->language = QivWideString(u"English");
        nova->gender = QivWideString(u"Female");
        int32_t index = 0;
        for (const std::u16string& o : outputs)
            (new QivSAPI5_Output(&newer, index++))->description = QivWideString(o);
        options.SpeechInterface = 3;
        options.Sapi5Volume = 100;
        page = std::make_unique<SpeechPages>(panel, options, older, newer, selection,
                                             [](const char* key) { return std::u16string(Text(key)); });
        options.OnChange = {&Refresh, this};
    }
    static void Refresh(void* owner, int) {
        auto* p = static_cast<Pages*>(owner);
        p->selection = ResolveSpeechSelection(p->options, p->older, p->newer);
        if (p->options.UpdatingControls == 0)
            p->page->FillSpeechPages();
    }
    void Fill() { Refresh(this, 0); }
    std::vector<std::string> EngineItems() const {
        std::vector<std::string> items;
        for (int i = 0; i < page->TntComboBoxSAPIEngine->count(); ++i)
            items.push_back(page->TntComboBoxSAPIEngine->itemText(i).toStdString());
        return items;
    }
    const QivSAPI4_Voice* Anna() const { return older.voices.first; }

    std::shared_ptr<CentralLog> log = std::make_shared<CentralLog>();
    TableSwap swap;
    QStackedWidget panel;
    QComboBox language;
    QivOptions options;
    QivSAPI4 older;
    QivSAPI5 newer;
    SpeechSelection selection;
    std::unique_ptr<SpeechPages> page;
};

TEST(SpeechPages, FillingShowsTheChosenVoice) {
    struct Case {
        const char* name;
        int32_t interfaces;
        std::u16string engine, output;
        std::vector<std::u16string> outputs;
        std::vector<std::string> items;
        std::string chosen, voice, storedOutput;
        bool bars, outputEnabled;
        int speedLow, speedHigh;
        int outputIndex;
    };
    const std::vector<std::string> all = {"SAPI4 - Anna", "SAPI4 - Ghost", "SAPI5 - Nova"};
    const Case cases[] = {
        {"an older voice learns its ranges", 3, u"SAPI4 - Anna", u"", {u"Out"}, all, "SAPI4 - Anna", "Speaker", "",
         true, false, 0, 0, -1},
        {"SAPI5 only: the older voice is not listed", 2, u"SAPI4 - Anna", u"", {u"Out"}, {"SAPI5 - Nova"}, "", "", "",
         false, false, 0, 0, -1},
        {"an older voice that cannot be selected shows nothing", 1, u"SAPI4 - Ghost", u"", {}, {"SAPI4 - Anna", "SAPI4 - Ghost"},
         "SAPI4 - Ghost", "", "", false, false, 0, 0, -1},
        {"a newer voice without outputs is no voice", 3, u"SAPI5 - Nova", u"", {}, all, "SAPI5 - Nova", "", "", false,
         false, 0, 0, -1},
        {"one output: taken and stored", 3, u"SAPI5 - Nova", u"", {u"Out A"}, all, "SAPI5 - Nova", "Nova voice",
         "Out A", true, true, -10, 10, 0},
        {"several outputs: the stored one", 2, u"SAPI5 - Nova", u"Out B", {u"Out A", u"Out B"}, {"SAPI5 - Nova"},
         "SAPI5 - Nova", "Nova voice", "Out B", true, true, -10, 10, 1},
    };
    for (const Case& c : cases) {
        Pages p(c.outputs);
        p.options.SpeechInterface = c.interfaces;
        p.options.SpeechEngine = QivWideString(c.engine);
        p.options.SpeechOutput = QivWideString(c.output);
        p.Fill();
        SpeechPages& s = *p.page;
        EXPECT_EQ(s.ComboBoxSAPIInterface->currentIndex(), c.interfaces - 1) << c.name;
        EXPECT_EQ(p.EngineItems(), c.items) << c.name;
        EXPECT_EQ(s.TntComboBoxSAPIEngine->currentText().toStdString(), c.chosen) << c.name;
        EXPECT_EQ(s.TntEditSAPIVoice->text().toStdString(), c.voice) << c.name;
        EXPECT_EQ(p.options.SpeechOutput.ToAnsiString(), c.storedOutput) << c.name;
        EXPECT_EQ(s.TrackBar[0]->isEnabled(), c.bars) << c.name;
        EXPECT_EQ(s.LabelText[2]->isEnabled(), c.bars) << c.name;
        EXPECT_EQ(s.TntComboBoxSAPIOutput->isEnabled(), c.outputEnabled) << c.name;
        EXPECT_EQ(s.TntComboBoxSAPIOutput->currentIndex(), c.outputIndex) << c.name;
        if (c.interfaces != 2 && c.engine == u"SAPI4 - Anna") {
            EXPECT_EQ(s.TrackBar[1]->minimum(), p.Anna()->lowestSpeed) << c.name;
            EXPECT_EQ(s.TrackBar[1]->maximum(), p.Anna()->highestSpeed) << c.name;
            EXPECT_GE(p.Anna()->lowestSpeed, 0) << c.name;
        } else if (c.bars) {
            EXPECT_EQ(s.TrackBar[1]->minimum(), c.speedLow) << c.name;
            EXPECT_EQ(s.TrackBar[1]->maximum(), c.speedHigh) << c.name;
        }
        if (c.engine == u"SAPI4 - Ghost") {
            EXPECT_FALSE(p.selection.HasOlderVoice()) << c.name;
        }
    }
}

// Choosing another older voice takes its own volume, speed and pitch; choosing the same again,
// or a newer voice, keeps the stored values; any choice asks for speech mode. Default gives a
// newer voice 100, 0, 0 and does nothing without a voice.
TEST(SpeechPages, EngineChoiceAndDefault) {
    Pages p({u"Out"});
    p.options.SpeechEngine = QivWideString(u"SAPI5 - Nova");
    p.options.Sapi4Volume = 7;
    p.options.Sapi5Volume = 33;
    p.options.Sapi5Speed = 4;
    p.options.QualityPriority = 1;  // the settings take a reading mode only under this priority
    p.Fill();
    SpeechPages& s = *p.page;
    s.TntComboBoxSAPIEngine->setCurrentIndex(0);  // SAPI4 - Anna
    EXPECT_EQ(p.options.SpeechEngine.ToAnsiString(), "SAPI4 - Anna");
    ASSERT_GE(p.Anna()->lowestSpeed, 0);
    EXPECT_EQ(p.options.Sapi4Volume, p.Anna()->volume);
    EXPECT_EQ(p.options.Sapi4Speed, p.Anna()->speed);
    EXPECT_EQ(p.options.Sapi4Pitch, p.Anna()->pitch);
    EXPECT_EQ(p.options.GetReadingMode(), 3);

    p.options.Sapi4Volume = 9;
    s.TntComboBoxSAPIEngine->setCurrentIndex(-1);
    EXPECT_EQ(p.options.SpeechEngine.ToAnsiString(), "");
    p.options.SpeechEngine = QivWideString(u"SAPI4 - Anna");
    p.Fill();
    s.TntComboBoxSAPIEngine->setCurrentIndex(2);  // SAPI5 - Nova
    EXPECT_EQ(p.options.SpeechEngine.ToAnsiString(), "SAPI5 - Nova");
    EXPECT_EQ(p.options.Sapi4Volume, 9);
    EXPECT_EQ(p.options.Sapi5Volume, 33);

    s.ButtonSpeechDefault->click();
    EXPECT_EQ(p.options.Sapi5Volume, 100);
    EXPECT_EQ(p.options.Sapi5Speed, 0);
    p.options.SpeechEngine = QivWideString();
    p.Fill();
    p.options.Sapi5Volume = 50;
    s.ButtonSpeechDefault->click();
    EXPECT_EQ(p.options.Sapi5Volume, 50) << "no voice: nothing";
}

// A bar moved stores its setting and reaches the selected engine at once (the volume scaled into
// both channel words); while the program fills the page, a bar only shows its number.
TEST(SpeechPages, BarsStoreAndReachTheEngine) {
    Pages p({u"Out"});
    p.options.SpeechEngine = QivWideString(u"SAPI4 - Anna");
    p.Fill();
    SpeechPages& s = *p.page;
    ASSERT_TRUE(s.TrackBar[0]->isEnabled());
    ASSERT_EQ(p.older.SelectVoice(QivWideString(u"Anna")), 0);
    s.TrackBar[0]->setValue(50);
    EXPECT_EQ(p.options.Sapi4Volume, 50);
    EXPECT_EQ(s.LabelNumber[0]->text().toStdString(), "50");
    const uint32_t half = 0xFFFF * 50 / 100;
    EXPECT_EQ(p.log->volume, half | half << 16);

    p.options.UpdatingControls = 1;
    s.TrackBar[0]->setValue(20);
    p.options.UpdatingControls = 0;
    EXPECT_EQ(p.options.Sapi4Volume, 50) << "guarded";
    EXPECT_EQ(s.LabelNumber[0]->text().toStdString(), "20");
    p.older.CloseEngine();
}

// Text mode, highlight kind and idle mode store what is chosen.
TEST(SpeechPages, ChoicesStoreTheirFlags) {
    Pages p({u"Out"});
    p.Fill();
    SpeechPages& s = *p.page;
    s.RadioGroupXML->findChild<QRadioButton*>(QStringLiteral("RadioGroupXML_0"))->click();
    EXPECT_EQ(p.options.SpeechXml, 1);
    s.RadioGroupSentence->findChild<QRadioButton*>(QStringLiteral("RadioGroupSentence_1"))->click();
    EXPECT_EQ(p.options.SpeechShowSentence, 1);
    s.CheckBoxIdle->click();
    EXPECT_EQ(p.options.SpeechIdle, s.CheckBoxIdle->isChecked() ? 1 : 0);
    s.ComboBoxSAPIInterface->setCurrentIndex(1);
    EXPECT_EQ(p.options.SpeechInterface, 2);
}

// In the main window, the Speech page shown lists the voices of both contexts: the newer
// interface's are the voices `espeak-ng --voices` lists.
TEST(SpeechPages, TheMainWindowsPageListsTheSynthesisersVoices) {
    apptest::ShownMainWindow w;
    w.main->options.SetSpeechInterface(3);
    platform::SetFormsLanguage(platform::kEnglish);  // builds the options tree
    QTest::mouseClick(w.main->chrome().ToolButton3, Qt::LeftButton);
    w.main->PanelOptions->TreeView->setCurrentItem(w.main->PanelOptions->optionNodes[kSlotSpeech]);
    std::set<std::string> newer;
    int older = 0;
    const QComboBox* box = w.main->speechPages->TntComboBoxSAPIEngine;
    for (int i = 0; i < box->count(); ++i) {
        const std::string item = box->itemText(i).toStdString();
        // espeak-ng's list writes a name's blanks as "_".
        if (item.rfind("SAPI5 - ", 0) == 0)
            newer.insert(QString::fromStdString(item.substr(8)).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString());
        else
            ++older;
    }
    int olderVoices = 0;
    for (const QivSAPI4_Voice* v = w.main->speech().sapi4.voices.first; v; v = v->next)
        ++olderVoices;
    EXPECT_EQ(older, olderVoices);
    std::set<std::string> listed;
    std::istringstream lines(testsupport::CaptureText("espeak-ng --voices"));
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string priority, language, ageGender, name;
        if (fields >> priority >> language >> ageGender >> name)
            listed.insert(name);
    }
    EXPECT_FALSE(listed.empty());
    EXPECT_EQ(newer, listed);
}

}  // namespace
