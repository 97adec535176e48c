#pragma once
// The options panel's two speech pages: "Speech Module" (the interface, the voice, the newer
// interface's output, what the voice is, text mode, highlight kind, idle mode) and "Voice Engine
// Options" (volume, speed and pitch bars, Default). Filling them shows the settings and the
// chosen voice; the handlers store what the user changes, and the bars reach the speaking engine
// at once. Every handler does nothing while the settings' refresh guard is up, so that values the
// program puts into the controls store nothing back.

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;
class QivOptions;
class QivSAPI4;
class QivSAPI5;
struct SpeechSelection;

class SpeechPages {
public:
    // panel holds the pages' controls (found by their names); the contexts are the main window's;
    // selection is the speech selection that every settings change resolves. text gives the
    // main window's texts by key.
    SpeechPages(QWidget& panel, QivOptions& options, QivSAPI4& older, QivSAPI5& newer, SpeechSelection& selection,
                std::function<std::u16string(const char* key)> text);
    SpeechPages(const SpeechPages&) = delete;
    SpeechPages& operator=(const SpeechPages&) = delete;

    // Shows the settings, under the refresh guard. An older voice whose speed and pitch ranges
    // are not known yet is selected once to learn them; when that fails the page shows no voice
    // and the selection holds none.
    void FillSpeechPages();

    // ---- handlers
    void ComboBoxSAPIInterfaceChange();
    // A new older voice starts with its own volume, speed and pitch; any choice asks for speech
    // reading mode.
    void TntComboBoxSAPIEngineChange();
    void TntComboBoxSAPIOutputChange();
    // which: 0 volume, 1 speed, 2 pitch.
    void TrackBarChange(int which);
    void ButtonSpeechDefaultClick();
    void RadioGroupXMLClick();
    void RadioGroupSentenceClick();
    void CheckBoxIdleClick();

    // The interface box's items in the language shown.
    void SetInterfaceItems();

    QComboBox* ComboBoxSAPIInterface;
    QComboBox* TntComboBoxSAPIEngine;
    QLabel* LabelSAPIOutput;
    QComboBox* TntComboBoxSAPIOutput;
    QLineEdit* TntEditSAPIVoice;
    QLineEdit* TntEditSAPILanguage;
    QLineEdit* TntEditSAPIGender;
    QGroupBox* RadioGroupXML;
    QGroupBox* RadioGroupSentence;
    QCheckBox* CheckBoxIdle;
    QSlider* TrackBar[3];       // volume, speed, pitch
    QLabel* LabelText[3];       // "Volume:", "Speed:", "Pitch:"
    QLabel* LabelNumber[3];     // the bars' positions
    QPushButton* ButtonSpeechDefault;

private:
    // The three edits, the output's state and the bars' state for the voice shown.
    void ShowVoice(bool olderVoice, bool newerVoice, const std::u16string& name, const std::u16string& language,
                   const std::u16string& gender);
    void MoveBar(int which, int low, int high, int position);
    bool Guarded() const;

    QivOptions& options_;
    QivSAPI4& older_;
    QivSAPI5& newer_;
    SpeechSelection& selection_;
    std::function<std::u16string(const char* key)> text_;
};
