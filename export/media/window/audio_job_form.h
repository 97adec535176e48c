#pragma once
// TAA_Audio_Do: the small modal window that runs an audio export job. Its first showing posts
// a message to itself whose handler speaks every book the library has marked, one after the
// other, through the export engine, shows the book it is on and how far that book has come, and
// closes the window. Books that were not exported are named afterwards in one message.

#include "export/media/audio_engine.h"
#include "platform/forms/form.h"

#include <functional>
#include <string>

class QGroupBox;
class QLabel;
class QPushButton;
class QivLibrary;

class TAA_Audio_Do : public platform::Form {
public:
    static constexpr unsigned MsgAudioExportRun = 0x9003;

    TAA_Audio_Do(Qiv_MP3& encoder, QivReplace& replace, AudioExportEngine::WorkerFactory makeWorker,
                 QWidget* parent = nullptr);

    // Loads the MP3 encoder library once (the settings dialog asks before the first job).
    void LoadEncoder();
    // Walks the library's books in its own order and exports those with the job mark.
    void RunExport();
    // The name as it fits before the book counter, cut and ended in "..." when it does not.
    std::u16string FitNameToLabel(const std::u16string& name) const;
    // Each book not exported and why, one line each; empty when there is none.
    std::u16string FailureMessage() const;

    QivLibrary* library = nullptr;
    // Where the MP3 encoder library is loaded from at the first showing.
    std::string encoderFolder;
    AudioExportEngine engine;

    uint8_t Completed = 0;
    uint8_t Finished = 1;
    uint8_t EncoderReady = 0;
    double QueueFraction = 0;
    // Shows the message after a job; a message box unless set.
    std::function<void(const std::u16string&)> showMessage;

    QPushButton* Button1;
    QGroupBox* GroupBox1;
    QLabel* TntLabelFileName;
    QWidget* PaintBox1;
    QLabel* LabelProgressA;
    QGroupBox* GroupBox2;
    QWidget* PaintBox2;
    QLabel* LabelProgressB;
    QLabel* LabelProgressC;

    void ApplyLanguage() override;

protected:
    void OnMessage(unsigned message, intptr_t wParam, intptr_t lParam) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Failure {
        std::u16string book;
        AudioText why;
    };
    static void ShowPartCount(void* self, const std::u16string& text);

    bool encoderTried_ = false;
    std::vector<Failure> failures_;
};
