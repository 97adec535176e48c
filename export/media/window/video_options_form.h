#pragma once
// TAA_Video: the modal dialog in which the user sets up the export of the marked books to
// pictures or video: destination folder, view kind and font, picture size and margins, blank
// pictures before and after the text, page header, and the output format (JPEG with a quality,
// BMP, or AVI through a chosen video compressor) with the number of pictures per folder. Every
// change checks the values, colours the edits that cannot be used and enables "Start Export"
// only when all can. The settings are kept in the library options record.

#include "export/media/avi_codec.h"
#include "export/media/video/page_renderer.h"
#include "export/media/video/picture_settings.h"
#include "platform/forms/form.h"

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QivOpt;
class QivOptions;
class TAA_Video_Do;

class TAA_Video : public platform::Form {
public:
    // The library options record keeps the settings (IDs 270, 291-303, 320, 321); the reading
    // settings give the font sample's kind; host draws the sample and shows the font dialog.
    TAA_Video(QivOpt& libraryOptions, QivOptions& options, VideoRenderHost& host, QWidget* parent = nullptr);
    ~TAA_Video() override;
    // The job window that receives the settings on "Start Export".
    void AttachJob(TAA_Video_Do& job) { job_ = &job; }

    // The folder dialog (empty when cancelled); Qt's unless set.
    std::function<QivWideString()> chooseFolder;
    // The compressor dialog over the list: true on OK, with the list's choice, its quality, data
    // rate and key frames set and frameRate / timeScale given; unset, the button only checks AVI.
    std::function<bool(QivAVI& list, int32_t& frameRate, int32_t& timeScale)> chooseCompressor;

    void EditChange();
    void RadioGroupModeClick();
    void DrawFontSample();
    void SpeedButtonFontClick();
    void BitBtnCodecClick();
    void ButtonBrowseClick();
    void ButtonExportClick();
    // The font kind of the sample: 2 in Book mode, else 0 proportional or 1 fixed-width.
    int SampleKind() const;
    // Whether an edit shows its value as one that cannot be used.
    static bool IsMarkedInvalid(const QLineEdit* edit);

    // Fields, refreshed by EditChange.
    PictureDialogValues values;
    int32_t HeaderPosition = 1;
    int32_t HeaderKind = 1;
    int32_t ImageFormat = 0;
    QivAVI Compressors;

    QLabel* LabelExportDir;
    QLineEdit* TntEditPath;
    QPushButton* ButtonBrowse;
    QComboBox* RadioGroupViewMode;
    QLabel* Label2;
    QToolButton* SpeedButtonFont;
    QGroupBox* GroupBox4;
    QLineEdit* EditWidth;
    QLineEdit* EditHeight;
    QGroupBox* GroupBox1;
    QLineEdit* EditBefore;
    QLineEdit* EditAfter;
    QComboBox* RadioGroupMode;
    QComboBox* RadioGroupHeader;
    QGroupBox* GroupBox5;
    QLineEdit* EditLeft;
    QLineEdit* EditTop;
    QLineEdit* EditRight;
    QLineEdit* EditBottom;
    QGroupBox* GroupBox3;
    QRadioButton* RadioButtonJPEG;
    QRadioButton* RadioButtonBMP;
    QRadioButton* RadioButtonAVI;
    QLineEdit* EditQuality;
    QLineEdit* EditMaxFiles;
    QLineEdit* TntEditCodec;
    QPushButton* BitBtnCodec;
    QPushButton* ButtonCancel;
    QPushButton* ButtonExport;

    void ApplyLanguage() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Build();
    void StoreSettings(const QivWideString& folder);

    QivOpt& libraryOptions_;
    QivOptions& options_;
    VideoRenderHost& host_;
    TAA_Video_Do* job_ = nullptr;
    bool filling_ = false;
};
