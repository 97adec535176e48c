/*
 * Shows the speech settings in the panel's controls and writes the user's changes back.
 * FillSpeechPages is the way in: it lists the voices of the allowed interfaces, finds the one the
 * settings name and sets the sliders to its ranges. The change handlers are the way out, passing
 * each control's value to a setter of the settings and, for the sliders, to the engine as well.
 * Filling controls also emits their signals, so the handlers leave the settings alone while
 * options_.UpdatingControls is set. Which engine gets slider values is decided by selection_, not
 * by the text in the voice box.
 */
#include "options/speech_pages.h"

#include "options/option_controls.h"
#include "book/options.h"
#include "speech/sapi4.h"
#include "speech/sapi5.h"
#include "view/reading_aloud.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStringList>

#include <algorithm>

namespace {

// The prefix is part of the engine name kept in the settings, and FillSpeechPages compares the
// whole string. Changing a prefix would leave saved choices unmatched.
constexpr std::u16string_view kOlderPrefix = u"SAPI4 - ";
constexpr std::u16string_view kNewerPrefix = u"SAPI5 - ";
// Bits of options_.SpeechInterface. The value 3 allows both interfaces.
constexpr int32_t kAllowOlder = 1;
constexpr int32_t kAllowNewer = 2;
constexpr uint8_t kSpeechMode = 3;
// The newer interface uses one fixed range for the speed and pitch of all voices, while an older
// voice brings its own limits.
constexpr int kNewerLow = -10;
constexpr int kNewerHigh = 10;
constexpr int kNewerDefaultVolume = 100;

template <class T>
T* Find(QWidget& panel, const char* name) {
    return panel.findChild<T*>(QString::fromLatin1(name));
}

QString Q(std::u16string_view text) {
    return QString::fromStdU16String(std::u16string(text));
}


}  // namespace

// The panel must already contain the named controls, since they are used without a null check. The
// connected lambdas hold this, so the object has to live as long as the controls can still emit
// signals.
SpeechPages::SpeechPages(QWidget& panel, QivOptions& options, QivSAPI4& older, QivSAPI5& newer,
                         SpeechSelection& selection, std::function<std::u16string(const char* key)> text)
    : options_(options), older_(older), newer_(newer), selection_(selection), text_(std::move(text)) {
    ComboBoxSAPIInterface = Find<QComboBox>(panel, "ComboBoxSAPIInterface");
    TntComboBoxSAPIEngine = Find<QComboBox>(panel, "TntComboBoxSAPIEngine");
    LabelSAPIOutput = Find<QLabel>(panel, "LabelSAPIOutput");
    TntComboBoxSAPIOutput = Find<QComboBox>(panel, "TntComboBoxSAPIOutput");
    TntEditSAPIVoice = Find<QLineEdit>(panel, "TntEditSAPIVoice");
    TntEditSAPILanguage = Find<QLineEdit>(panel, "TntEditSAPILanguage");
    TntEditSAPIGender = Find<QLineEdit>(panel, "TntEditSAPIGender");
    RadioGroupXML = Find<QGroupBox>(panel, "RadioGroupXML");
    RadioGroupSentence = Find<QGroupBox>(panel, "RadioGroupSentence");
    CheckBoxIdle = Find<QCheckBox>(panel, "CheckBoxIdle");
    const char* const bars[] = {"TrackBarVolume", "TrackBarSpeed", "TrackBarPitch"};
    const char* const texts[] = {"LabelVolumeText", "LabelSpeedText", "LabelPitchText"};
    const char* const numbers[] = {"LabelVolume", "LabelSpeed", "LabelPitch"};
    for (int i = 0; i < 3; ++i) {
        TrackBar[i] = Find<QSlider>(panel, bars[i]);
        LabelText[i] = Find<QLabel>(panel, texts[i]);
        LabelNumber[i] = Find<QLabel>(panel, numbers[i]);
        QObject::connect(TrackBar[i], &QSlider::valueChanged, TrackBar[i], [this, i] { TrackBarChange(i); });
    }
    ButtonSpeechDefault = Find<QPushButton>(panel, "ButtonSpeechDefault");
    // The items are set before the box is connected below.
    SetInterfaceItems();

    QObject::connect(ComboBoxSAPIInterface, &QComboBox::currentIndexChanged, ComboBoxSAPIInterface,
                     [this] { ComboBoxSAPIInterfaceChange(); });
    QObject::connect(TntComboBoxSAPIEngine, &QComboBox::currentIndexChanged, TntComboBoxSAPIEngine,
                     [this] { TntComboBoxSAPIEngineChange(); });
    QObject::connect(TntComboBoxSAPIOutput, &QComboBox::currentIndexChanged, TntComboBoxSAPIOutput,
                     [this] { TntComboBoxSAPIOutputChange(); });
    QObject::connect(ButtonSpeechDefault, &QPushButton::clicked, ButtonSpeechDefault,
                     [this] { ButtonSpeechDefaultClick(); });
    // clicked comes from the user's action and not from setChecked, so filling the page does not
    // trigger these handlers.
    QObject::connect(CheckBoxIdle, &QCheckBox::clicked, CheckBoxIdle, [this] { CheckBoxIdleClick(); });
    for (int i = 0; i < 2; ++i) {
        QObject::connect(RadioGroupItem(RadioGroupXML, i), &QRadioButton::clicked, RadioGroupXML, [this] { RadioGroupXMLClick(); });
        QObject::connect(RadioGroupItem(RadioGroupSentence, i), &QRadioButton::clicked, RadioGroupSentence,
                         [this] { RadioGroupSentenceClick(); });
    }
}

bool SpeechPages::Guarded() const {
    return options_.UpdatingControls != 0;
}

void SpeechPages::SetInterfaceItems() {
    const UpdatingControlsScope guard(options_);
    // Clearing loses the selection, and adding items to an empty box selects the first one. The
    // old index is therefore kept and set again, also when it was -1.
    const int index = ComboBoxSAPIInterface->currentIndex();
    ComboBoxSAPIInterface->clear();
    ComboBoxSAPIInterface->addItems(Q(text_("ComboBoxSAPIInterface.Items")).split(QLatin1Char('\n')));
    ComboBoxSAPIInterface->setCurrentIndex(index);
}

// The order matters: the voice is looked up first, then an older voice's limits or a newer voice's
// outputs are settled, and either step may drop the voice. Only what is left decides what
// ShowVoice and the sliders display.
void SpeechPages::FillSpeechPages() {
    const UpdatingControlsScope guard(options_);
    const int32_t allowed = options_.SpeechInterface;
    // Values 1, 2 and 3 are entries 0, 1 and 2. Any other value shows no selection.
    ComboBoxSAPIInterface->setCurrentIndex(allowed >= 1 && allowed <= 3 ? allowed - 1 : -1);

    TntComboBoxSAPIEngine->clear();
    const std::u16string engine(options_.SpeechEngine.View());
    QivWideString olderName;
    const QivSAPI5_Voice* newerVoice = nullptr;
    bool olderChosen = false;
    int chosen = -1;
    if ((allowed & kAllowOlder) != 0) {
        for (const QivSAPI4_Voice* v = older_.voices.first; v; v = v->next) {
            const std::u16string item = std::u16string(kOlderPrefix) + std::u16string(v->name.View());
            TntComboBoxSAPIEngine->addItem(Q(item));
            // The first entry equal to the saved name is chosen, and later duplicates are only
            // listed.
            if (chosen < 0 && item == engine) {
                chosen = TntComboBoxSAPIEngine->count() - 1;
                olderChosen = true;
                olderName = v->name;
            }
        }
    }
    if ((allowed & kAllowNewer) != 0) {
        for (const QivSAPI5_Voice* v = newer_.voices.first; v; v = v->next) {
            const std::u16string item = std::u16string(kNewerPrefix) + std::u16string(v->description.View());
            TntComboBoxSAPIEngine->addItem(Q(item));
            if (chosen < 0 && item == engine) {
                chosen = TntComboBoxSAPIEngine->count() - 1;
                newerVoice = v;
            }
        }
    }
    // When the saved engine is not listed, chosen is still -1 and the box shows nothing, but the
    // setting keeps its name.
    TntComboBoxSAPIEngine->setCurrentIndex(chosen);

    // An older voice is found again by its name after selecting it: a failing engine is
    // dropped with its voices.
    const QivSAPI4_Voice* olderVoice = nullptr;
    auto findOlder = [&] {
        for (const QivSAPI4_Voice* v = older_.voices.first; v; v = v->next)
            if (v->name == olderName)
                return v;
        // The cast gives both returns the same type, which the lambda's return type deduction
        // requires.
        return static_cast<const QivSAPI4_Voice*>(nullptr);
    };
    if (olderChosen) {
        olderVoice = findOlder();
        // A negative lowestSpeed means the voice's limits are not known yet. The voice is selected
        // to learn them, with 0 as success, and the engine is closed again either way. If that
        // fails or the voice has gone from the list, the selection is cleared and the page shows
        // no voice.
        if (olderVoice && olderVoice->lowestSpeed < 0) {
            const bool learned = older_.SelectVoice(olderName) == 0;
            older_.CloseEngine();
            olderVoice = learned ? findOlder() : nullptr;
            if (!olderVoice) {
                selection_.olderVoice = -1;
                selection_.olderVoiceName = QivWideString();
            }
        }
    }

    if (newerVoice) {
        TntComboBoxSAPIOutput->clear();
        int output = -1;
        for (const QivSAPI5_Output* o = newer_.outputs.first; o; o = o->next) {
            TntComboBoxSAPIOutput->addItem(Q(o->description.View()));
            if (output < 0 && o->description == options_.SpeechOutput)
                output = TntComboBoxSAPIOutput->count() - 1;
        }
        // A saved output that no longer exists is replaced by the first one, so filling the page
        // can change this setting.
        if (output < 0 && newer_.outputs.first) {
            options_.SetSpeechOutput(newer_.outputs.first->description);
            output = 0;
        }
        TntComboBoxSAPIOutput->setCurrentIndex(output);
        // Without an output a newer voice cannot be used, so the page is shown as if no voice were
        // chosen.
        if (!newer_.outputs.first)
            newerVoice = nullptr;
    }

    CheckBoxIdle->setChecked(options_.SpeechIdle != 0);
    // The two groups run opposite ways: "on" is the second button for the sentence but the first
    // for XML. The click handlers below follow the same order.
    RadioGroupItem(RadioGroupSentence, options_.SpeechShowSentence != 0 ? 1 : 0)->setChecked(true);
    RadioGroupItem(RadioGroupXML, options_.SpeechXml != 0 ? 0 : 1)->setChecked(true);

    // Each interface has its own saved volume, speed and pitch, so switching between them does not
    // mix the values.
    if (olderVoice) {
        ShowVoice(true, false, std::u16string(olderVoice->speaker.View()), std::u16string(olderVoice->language.View()),
                  std::u16string(olderVoice->gender.View()));
        MoveBar(0, 0, 100, options_.Sapi4Volume);
        MoveBar(1, olderVoice->lowestSpeed, olderVoice->highestSpeed, options_.Sapi4Speed);
        MoveBar(2, olderVoice->lowestPitch, olderVoice->highestPitch, options_.Sapi4Pitch);
    } else if (newerVoice) {
        ShowVoice(false, true, std::u16string(newerVoice->name.View()), std::u16string(newerVoice->language.View()),
                  std::u16string(newerVoice->gender.View()));
        MoveBar(0, 0, 100, options_.Sapi5Volume);
        MoveBar(1, kNewerLow, kNewerHigh, options_.Sapi5Speed);
        MoveBar(2, kNewerLow, kNewerHigh, options_.Sapi5Pitch);
    } else {
        ShowVoice(false, false, {}, {}, {});
    }
}

void SpeechPages::ShowVoice(bool olderVoice, bool newerVoice, const std::u16string& name,
                            const std::u16string& language, const std::u16string& gender) {
    TntEditSAPIVoice->setText(Q(name));
    TntEditSAPILanguage->setText(Q(language));
    // The engine's gender word in the interface's language; another word as the engine gives it.
    const std::string genderKey = "Gender." + Q(gender).toStdString();
    const std::u16string shownGender = gender.empty() ? std::u16string() : text_(genderKey.c_str());
    TntEditSAPIGender->setText(Q(shownGender.empty() ? gender : shownGender));
    LabelSAPIOutput->setEnabled(newerVoice);
    TntComboBoxSAPIOutput->setEnabled(newerVoice);
    // Clearing emits an index change to -1, which would store an empty output in the settings. The
    // caller must therefore hold the guard, as FillSpeechPages does.
    if (!newerVoice)
        TntComboBoxSAPIOutput->clear();
    const bool voice = olderVoice || newerVoice;
    for (int i = 0; i < 3; ++i) {
        TrackBar[i]->setEnabled(voice);
        LabelText[i]->setEnabled(voice);
        LabelNumber[i]->setEnabled(voice);
    }
}

void SpeechPages::MoveBar(int which, int low, int high, int position) {
    QSlider* bar = TrackBar[which];
    // If high lies below low, the range shrinks to the single value low.
    bar->setRange(low, std::max(low, high));
    if (bar->value() != position)
        bar->setValue(position);
    // The number is read back from the slider, which limits the position to its range: 15 in a
    // range of -10 to 10 shows 10. It is set here as well because an unmoved slider emits no
    // signal that would update it.
    LabelNumber[which]->setText(QString::number(bar->value()));
}

void SpeechPages::ComboBoxSAPIInterfaceChange() {
    if (Guarded())
        return;
    // Entries 0 to 2 become 1 to 3, and no selection becomes 0, which allows neither interface.
    options_.SetSpeechInterface(ComboBoxSAPIInterface->currentIndex() + 1);
}

void SpeechPages::TntComboBoxSAPIEngineChange() {
    if (Guarded())
        return;
    const int index = TntComboBoxSAPIEngine->currentIndex();
    if (index < 0) {
        options_.SetSpeechEngine(QivWideString());
        return;
    }
    // A copy, since the setting is about to be overwritten and both names are compared afterwards.
    const QivWideString old = options_.SpeechEngine;
    const QivWideString chosen(TntComboBoxSAPIEngine->itemText(index).toStdU16String());
    options_.SetSpeechEngine(chosen);
    // Older voices differ in their ranges, so values tuned for the previous voice are replaced by
    // the new one's defaults. Newer voices share one range and keep the values. The selection is
    // asked only after the engine has been set.
    if (!(chosen == old) && selection_.HasOlderVoice())
        ButtonSpeechDefaultClick();
    // Choosing a voice also switches the view to reading aloud.
    if (options_.GetReadingMode() != kSpeechMode)
        options_.SetReadingMode(kSpeechMode);
}

void SpeechPages::TntComboBoxSAPIOutputChange() {
    if (Guarded())
        return;
    const int index = TntComboBoxSAPIOutput->currentIndex();
    options_.SetSpeechOutput(index < 0 ? QivWideString()
                                       : QivWideString(TntComboBoxSAPIOutput->itemText(index).toStdU16String()));
}

void SpeechPages::TrackBarChange(int which) {
    const int position = TrackBar[which]->value();
    // The number is updated before the guard is tested, so it also follows when MoveBar moves the
    // slider while the page is being filled.
    LabelNumber[which]->setText(QString::number(position));
    if (Guarded())
        return;
    // Held so that control changes set off by the setters do not come back into the handlers.
    const UpdatingControlsScope guard(options_);
    if (selection_.HasOlderVoice()) {
        switch (which) {
        case 0: options_.SetSapi4Volume(position); break;
        case 1: options_.SetSapi4Speed(position); break;
        default: options_.SetSapi4Pitch(position); break;
        }
        // The engine takes all values in one call, so the two unmoved ones are passed again from
        // the settings.
        older_.SetParameters(options_.Sapi4Volume, uint32_t(options_.Sapi4Speed), 1, uint32_t(options_.Sapi4Pitch));
    } else if (selection_.HasNewerVoice()) {
        switch (which) {
        case 0: options_.SetSapi5Volume(position); break;
        case 1: options_.SetSapi5Speed(position); break;
        default: options_.SetSapi5Pitch(position); break;
        }
        newer_.SetParameters(options_.Sapi5Volume, options_.Sapi5Speed, options_.Sapi5Pitch);
    }
}

void SpeechPages::ButtonSpeechDefaultClick() {
    if (selection_.HasOlderVoice()) {
        for (const QivSAPI4_Voice* v = older_.voices.first; v; v = v->next) {
            // The voice is matched by its index field, not by its place in the list. If none
            // matches, the settings stay as they are.
            if (v->index != selection_.olderVoice)
                continue;
            // The values are copied before the first setter, because a setter's change events
            // could rebuild the voice list and leave v dangling. For the same reason the loop is
            // left right after the last setter.
            const int32_t volume = v->volume, speed = v->speed, pitch = v->pitch;
            options_.SetSapi4Volume(volume);
            options_.SetSapi4Speed(speed);
            options_.SetSapi4Pitch(pitch);
            return;
        }
    } else if (selection_.HasNewerVoice()) {
        // Full volume, and 0 for speed and pitch, the middle of -10 to 10.
        options_.SetSapi5Volume(kNewerDefaultVolume);
        options_.SetSapi5Speed(0);
        options_.SetSapi5Pitch(0);
    }
}

void SpeechPages::RadioGroupXMLClick() {
    if (!Guarded())
        options_.SetSpeechXml(RadioGroupItem(RadioGroupXML, 0)->isChecked() ? 1 : 0);
}

void SpeechPages::RadioGroupSentenceClick() {
    if (!Guarded())
        options_.SetSpeechShowSentence(RadioGroupItem(RadioGroupSentence, 1)->isChecked() ? 1 : 0);
}

void SpeechPages::CheckBoxIdleClick() {
    if (!Guarded())
        options_.SetSpeechIdle(CheckBoxIdle->isChecked() ? 1 : 0);
}
