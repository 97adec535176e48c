#pragma once
// TAA_Video_Codec, "Select Video Compression": the compressor of the AVI export and its options
// (quality, target data rate, forced key frames, frame rate and time scale). The picture export
// settings dialog attaches its compressor list, shows this dialog modally and, after OK, takes
// the selected entry and the values of the controls. The controls keep what was entered from
// one showing to the next; only the list and the information fields are refreshed.

#include "export/media/avi_codec.h"
#include "platform/forms/form.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;

class TAA_Video_Codec : public platform::Form {
public:
    explicit TAA_Video_Codec(QWidget* parent = nullptr);

    // The settings dialog's compressor list, whose chosen entry the list selects at showing.
    QivAVI* compressors = nullptr;
    // The entry of the selected line, or none.
    QivAVICodec* selected = nullptr;

    // Fills the list with every entry's description and selects the chosen entry's line.
    void FormShow();
    // Shows the entry of line i (none when there is no such line).
    void ShowEntry(int line);
    void TntListBox1Click();
    void BitBtnAboutClick();
    void BitBtnConfigClick();
    void TrackBarQualityChange();
    void EditQualityChange();
    // After OK: the selected entry becomes the list's chosen one and takes the quality, data rate
    // and key-frame options; the frame rate and time scale go to the caller. False without an
    // entry.
    bool ApplyChoice(int32_t& frameRate, int32_t& timeScale) const;

    QListWidget* TntListBox1;
    QGroupBox* GroupBox1;
    QLabel* Label6;
    QLineEdit* EditCode;
    QLabel* Label7;
    QLineEdit* TntEditDescr;
    QLabel* Label8;
    QLineEdit* TntEditDriver;
    QLabel* LabelQuality;
    QSlider* TrackBarQuality;
    QLineEdit* EditQuality;
    QCheckBox* CheckBoxDataRate;
    QLabel* LabelDataRateA;
    QLineEdit* EditDataRate;
    QLabel* LabelDataRateB;
    QCheckBox* CheckBoxKeyFrame;
    QLabel* LabelKeyFrameA;
    QLineEdit* EditKeyFrame;
    QLabel* LabelKeyFrameB;
    QPushButton* BitBtnAbout;
    QPushButton* BitBtnConfig;
    QLabel* Label1;
    QLineEdit* EditFrameRate;
    QLabel* Label2;
    QLabel* Label3;
    QLineEdit* EditTimeScale;
    QPushButton* BitBtnCancel;
    QPushButton* BitBtnOK;

    void ApplyLanguage() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void EnableOptions(bool on);

    bool updatingQuality_ = false;  // the bar and the edit do not update each other in a loop
};
