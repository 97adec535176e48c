#pragma once
// TAA_Audio: the modal dialog in which the user chooses how the marked books are spoken into
// audio files: voice, WAV or MP3, frequency, channels, bit rate, parallel jobs, split, the
// dictionaries and the output folder. Every change writes the settings into the job window and
// enables "Start Export" only for a complete choice. A Speech API 4 voice offers only the
// format its engine writes, learned once by a probe: its own speech worker speaks "A" into a
// temporary wave file whose header is read.

#include "export/media/audio_thread.h"
#include "platform/forms/form.h"
#include "speech/audio_jobs.h"
#include "speech/sapi4.h"
#include "speech/sapi5.h"

#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimer;
class QivOpt;
class TAA_Audio_Do;

class TAA_Audio : public platform::Form {
public:
    using WorkerFactory = std::function<std::unique_ptr<SpeechWorkerLink>()>;

    static constexpr int32_t kFrequencies[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    static constexpr int32_t kParallelJobs[] = {1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 32, 48, 64, 96};

    // The main window's Speech API 4 context gives the engines and voices; the library options
    // record keeps the output folder (ID 270). The job window receives the settings; one made
    // later is attached before the first showing.
    TAA_Audio(TAA_Audio_Do* job, QivSAPI4* mainSapi4, QivOpt& libraryOptions, WorkerFactory makeProbeWorker,
              QWidget* parent = nullptr);
    ~TAA_Audio() override;
    void AttachJob(TAA_Audio_Do& job) { job_ = &job; }

    // The reading settings' speech interface (1, 2, 3 both) and engine item text, read at each
    // showing; the folder of the probe files.
    int32_t readingInterface = 2;
    QivWideString readingEngine;
    QivWideString temporaryFolder;
    // The folder dialog (empty when cancelled) and the warning box; Qt's unless set.
    std::function<QivWideString()> chooseFolder;
    std::function<void(const std::u16string&)> showWarning;

    void FillEngineList(const QivWideString& select, bool reset);
    void ShowVoice();
    void EnableVoiceControls(bool on);
    void StoreSettings(bool allowed);
    void UpdateBitrate();
    void ComboBoxBitrateChange();
    void ComboBoxSAPIInterfaceChange();
    void TntComboBoxSAPIEngineChange();
    void ButtonBrowseClick();
    void ButtonExportClick();
    void BuildProbeLists();
    QivWideString NewProbeFileName();
    void ReadProbeFile(const QivWideString& path, QivSAPICodecItem* entry);
    void Timer1Timer();

    QivSAPI4 sapi4;
    QivSAPI5 sapi5;
    QivSAPICodec probes4;
    QivSAPICodec probes5;
    QivAudioTask tasks;
    int32_t probeFileCounter = 0;
    bool threadWarning = true;

    QComboBox* ComboBoxSAPIInterface;
    QComboBox* TntComboBoxSAPIEngine;
    QLineEdit* TntEditSAPIVoice;
    QLineEdit* TntEditSAPILanguage;
    QLineEdit* TntEditSAPIGender;
    QComboBox* ComboBoxFileFormat;
    QComboBox* ComboBoxFrequency;
    QComboBox* ComboBoxChannels;
    QComboBox* ComboBoxBitrate;
    QComboBox* ComboBoxMulti;
    QSlider* TrackBarVolume;
    QSlider* TrackBarSpeed;
    QSlider* TrackBarPitch;
    QLabel* LabelVolume;
    QLabel* LabelSpeed;
    QLabel* LabelPitch;
    QPushButton* ButtonSpeechDefault;
    QRadioButton* RadioButtonSplitA;
    QRadioButton* RadioButtonSplitB;
    QRadioButton* RadioButtonSplitC;
    QLineEdit* EditSplitB;
    QLineEdit* EditSplitC;
    QCheckBox* CheckBoxDict;
    QCheckBox* CheckBoxTurnOff;
    QComboBox* RadioGroupAsyncMode;
    QLineEdit* TntEditPath;
    QPushButton* ButtonBrowse;
    QPushButton* ButtonExport;
    QPushButton* ButtonCancel;
    QTimer* Timer1;

    void ApplyLanguage() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Build();
    std::u16string ChannelName(int32_t mode) const;
    std::u16string ShownGender();
    void FillValueList(QComboBox* box, std::vector<int32_t>& values, int32_t fallback, const std::u16string& suffix,
                       const std::vector<std::u16string>& names, const std::vector<int32_t>& newValues);
    int32_t ChosenValue(const QComboBox* box, const std::vector<int32_t>& values) const;
    void StartProbe(QivSAPICodecItem* entry);
    void StopProbeWorker();
    void Closing();

    TAA_Audio_Do* job_;
    QivOpt& libraryOptions_;
    WorkerFactory makeProbeWorker_;
    std::unique_ptr<SpeechWorkerLink> probeWorker_;
    QivSAPI4_Voice* voice4_ = nullptr;
    QivSAPI5_Voice* voice5_ = nullptr;
    QivSAPICodecItem* entry4_ = nullptr;
    QivSAPICodecItem* entry5_ = nullptr;
    std::vector<int32_t> frequencyValues_;
    std::vector<int32_t> channelValues_;
    std::vector<int32_t> bitrateValues_;
    bool filling_ = false;
    bool closed_ = true;
};
