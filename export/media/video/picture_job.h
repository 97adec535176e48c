#pragma once
// The picture and video export job: for every marked book a folder named from the library's
// export-name template, blank frames, the book's pages and more blank frames drawn by the page
// renderer, each written as a numbered JPEG or BMP file (in group folders of "Max Files" frames
// when asked) or as the next frame of an AVI file. A failure stops the run: the frames written
// so far stay, and the job says which book and file failed and why.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/text/wide_string.h"
#include "export/media/audio_texts.h"
#include "export/media/video/page_renderer.h"

class QivAVICodec;
class QivLibraryFile;

// Where the frames go: the picture writers and the AVI file of the chosen compressor. Each
// returns false with a reason in words when it failed.
class VideoFrameSink {
public:
    virtual ~VideoFrameSink() = default;
    virtual bool WriteBmp(const QivWideString& path, platform::Bitmap& frame, std::string& why) = 0;
    virtual bool WriteJpeg(const QivWideString& path, platform::Bitmap& frame, int quality, std::string& why) = 0;
    // Starts a new AVI file of frames width x height at rate / scale frames a second.
    virtual bool OpenAvi(const QivWideString& path, int width, int height, int32_t rate, int32_t scale,
                         std::string& why) = 0;
    virtual bool WriteAviFrame(platform::Bitmap& frame, std::string& why) = 0;
    // Whether a frame of that many bytes, with its chunk head and index entry, still fits in
    // the open AVI file below 2 GiB.
    virtual bool AviHasRoomFor(uint64_t frameBytes) const = 0;
    // Closes the AVI file; false when its last bytes could not be written.
    virtual bool CloseAvi(std::string& why) = 0;
};

// The settings the job reads from the settings dialog.
struct PictureJobSettings {
    int32_t ImageFormat = 0;  // 0 JPEG, 1 BMP, 2 AVI
    int32_t JpegQuality = 90;
    int32_t MaxFiles = 200;
    int32_t BlankBefore = 100;
    int32_t BlankAfter = 50;
    int32_t FrameRate = 25;
    int32_t TimeScale = 1;
};

// The sink of the program: BMP and JPEG files of the bitmap layer, AVI files of a compressor
// entry.
class CodecFrameSink : public VideoFrameSink {
public:
    bool WriteBmp(const QivWideString& path, platform::Bitmap& frame, std::string& why) override;
    bool WriteJpeg(const QivWideString& path, platform::Bitmap& frame, int quality, std::string& why) override;
    bool OpenAvi(const QivWideString& path, int width, int height, int32_t rate, int32_t scale,
                 std::string& why) override;
    bool WriteAviFrame(platform::Bitmap& frame, std::string& why) override;
    bool AviHasRoomFor(uint64_t frameBytes) const override;
    bool CloseAvi(std::string& why) override;

    // The chosen compressor entry of the settings dialog's list (none: no AVI can be written).
    QivAVICodec* codec = nullptr;
};

// What the job shows while it runs; each may be left empty.
struct PictureJobProgress {
    std::function<void(int done, int total, QivLibraryFile* book)> bookStarted;
    // The stage's localisation key ("CalcPages", "BlankImagesBefore", "Text", "BlankImagesAfter").
    std::function<void(const char* stage)> stageStarted;
    // The stage's fraction changed; pump is set where pending messages are to be processed.
    std::function<void(double fraction, bool pump)> stageProgress;
};

class PictureExportJob {
public:
    PictureExportJob(VideoPageRenderer& renderer, VideoFrameSink& sink) : renderer_(renderer), sink_(sink) {}

    // The whole run over the books in their order; false when it stopped on a failure
    // (FailureText says why). A cancelled run is not a failure.
    bool RunExport(const std::vector<QivLibraryFile*>& books, const VideoFrameSettings& frame);
    // One book: opened, named, rendered; a book that cannot be opened is passed over and named
    // in notOpened.
    bool ExportBook(QivLibraryFile* book);
    // Every frame of the opened book under base (a folder path ending in a backslash).
    bool RenderBook(const QivWideString& base);
    // Writes FrameBitmap as frame n of the book under base.
    bool SaveFrame(const QivWideString& base, int32_t n);
    // The file of frame n under base in JPEG or BMP.
    QivWideString FrameFileName(const QivWideString& base, int32_t n) const;
    // The closing of the AVI file being written (a close request of the window).
    void CloseAviFile();

    PictureJobSettings settings;
    PictureJobProgress progress;
    QivWideString ExportFolder;
    // The export-name settings of the library options (values 5, 12, 13, 14).
    QivWideString namePattern = QivWideString(u"%A - %T - %F");
    int32_t nameMaxLength = 64;
    bool nameTransliterate = false;
    bool nameUnderscores = false;

    uint8_t CancelRequested = 0;
    int32_t AviFileNumber = 0;
    // The book and the file of the failure that stopped the run, and why.
    std::u16string failedBook;
    QivWideString failedFile;
    AudioText failure;
    // The file names of the books of the run that could not be opened (gone, damaged or
    // unavailable): they have no frames, and the run went on without them.
    std::vector<std::u16string> notOpened;
    int32_t framesWritten = 0;

private:
    bool Fail(const QivWideString& file, const AudioText& why);
    bool CountPages();
    bool BlankFrames(const QivWideString& base, int32_t count, int32_t& n);
    bool TextFrames(const QivWideString& base, int32_t& n);
    bool StartAviFile(const QivWideString& base);
    void Stage(const char* key);
    void Progress(double fraction, bool pump);

    VideoPageRenderer& renderer_;
    VideoFrameSink& sink_;
    QivLibraryFile* book_ = nullptr;
    bool aviOpen_ = false;
    bool totalCounted_ = false;
};

// n in decimal, padded with "0" on the left to at least width digits.
std::u16string PaddedNumber(int64_t n, int width);
