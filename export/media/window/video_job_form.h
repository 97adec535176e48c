#pragma once
// TAA_Video_Do: the small modal window that runs a picture or video export. Its first showing
// posts a message to itself whose handler renders every book the library has marked into
// numbered pictures or AVI files, shows the book it is on, the stage and how far it has come,
// and closes the window. A run that stopped on a failure says which book and file failed and why,
// and the books that could not be opened are named.

#include "export/media/video/page_renderer.h"
#include "export/media/video/picture_job.h"
#include "platform/forms/form.h"

#include <functional>
#include <string>

class QGroupBox;
class QLabel;
class QPushButton;
class QivLibrary;
class QivOpt;
class QivOptions;

class TAA_Video_Do : public platform::Form {
public:
    static constexpr unsigned MsgVideoExportRun = 0x9004;

    TAA_Video_Do(QivOptions& options, VideoRenderHost& host, QWidget* parent = nullptr);
    ~TAA_Video_Do() override;

    // Walks the library's books in its own order and exports those with the job mark.
    void RunExport();
    // The name as it fits before the book counter, cut and ended in "..." when it does not.
    std::u16string FitNameToLabel(const std::u16string& name) const;
    // The books of the last run that could not be opened, and the failure that stopped it, in the
    // interface language; empty when every book was exported.
    std::u16string FailureMessage() const;

    QivLibrary* library = nullptr;
    // Set by the settings dialog before the window is shown.
    QivWideString ExportFolder;
    VideoFrameSettings frameSettings;
    PictureJobSettings jobSettings;
    QivAVICodec* compressor = nullptr;

    VideoPageRenderer renderer;
    CodecFrameSink sink;
    PictureExportJob job;
    double QueueFraction = 0;
    double ProgressFraction = 0;
    bool running = false;
    // Shows the message after a failed run; a message box unless set.
    std::function<void(const std::u16string&)> showMessage;

    QPushButton* Button1;
    QGroupBox* GroupBox1;
    QLabel* TntLabelFileName;
    QWidget* PaintBox1;
    QLabel* LabelProgressA;
    QGroupBox* GroupBox2;
    QLabel* LabelProgressC;
    QWidget* PaintBox2;
    QLabel* LabelProgressB;

    void ApplyLanguage() override;

protected:
    void OnMessage(unsigned message, intptr_t wParam, intptr_t lParam) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BookStarted(int done, int total, QivLibraryFile* book);
    void StageStarted(const char* key);
    void StageProgress(double fraction, bool pump);
};
