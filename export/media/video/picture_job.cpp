/*
 * Runs an export as nested steps that each return false to stop the run: RunExport prepares the
 * renderer and walks the books, ExportBook opens and names one, and RenderBook takes it through
 * page counting, leading blanks, text pages and trailing blanks. One frame number passes by
 * reference through those stages, so numbering runs on without gaps. SaveFrame sends each composed
 * frame to the sink as a picture file or an AVI frame. Loops poll CancelRequested between frames,
 * and Fail stores the reason that the caller reads afterwards. The sink at the end adapts the
 * bitmap writers and the compressor entry to that interface.
 */
#include "export/media/video/picture_job.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "common/files/file_system.h"
#include "common/files/path_names.h"
#include "export/media/avi_codec.h"
#include "platform/gfx/image_files.h"
#include "platform/native_path.h"
#include "catalogue/library_file.h"

namespace {

// The folder part of a path that ends in a file name, with its trailing backslash.
QivWideString FolderOf(const QivWideString& path) {
    const std::u16string text = path.ToWideString();
    const size_t slash = text.find_last_of(u"\\/");
    return QivWideString(slash == std::u16string::npos ? std::u16string() : text.substr(0, slash + 1));
}

// folder, a backslash when it has none at its end, and name.
QivWideString Join(const QivWideString& folder, const std::u16string& name) {
    return QivWideString(AddTrailingBackslashWide(folder.ToWideString()) + name);
}

}  // namespace

// A number longer than width is kept whole, so 1234567 at width 6 stays "1234567", while 37 at
// width 4 becomes "0037".
std::u16string PaddedNumber(int64_t n, int width) {
    std::string digits = std::to_string(n);
    if (int(digits.size()) < width) digits.insert(0, size_t(width) - digits.size(), '0');
    return std::u16string(digits.begin(), digits.end());
}

// Returns false so that callers can fail and return in one statement. A second call overwrites the
// first reason, so code that goes on after a failure must check ok before calling it. With book_
// still null, as when the set-up fails, the book name stays empty.
bool PictureExportJob::Fail(const QivWideString& file, const AudioText& why) {
    failedBook = book_ ? ExtractNameWide(book_->path.ToWideString()) : std::u16string();
    failedFile = file;
    failure = why;
    return false;
}

void PictureExportJob::Stage(const char* key) {
    if (progress.stageStarted) progress.stageStarted(key);
}

void PictureExportJob::Progress(double fraction, bool pump) {
    if (progress.stageProgress) progress.stageProgress(fraction, pump);
}

bool PictureExportJob::RunExport(const std::vector<QivLibraryFile*>& books, const VideoFrameSettings& frame) {
    CancelRequested = 0;
    failedBook.clear();
    failedFile = QivWideString();
    failure = {};
    notOpened.clear();
    framesWritten = 0;
    book_ = nullptr;
    bool ok = true;
    try {
        renderer_.SetUpRun(frame);
    } catch (const std::exception& e) {
        ok = Fail(QivWideString(), FormatAudioText(u"The frames could not be prepared: %1.",
                                                   u"Не удалось подготовить кадры: %1.", {e.what()}));
    }
    for (size_t i = 0; ok && i < books.size() && CancelRequested == 0; i++) {
        if (progress.bookStarted) progress.bookStarted(int(i), int(books.size()), books[i]);
        // The callback just called may have set the flag, so it is tested again before a book is
        // opened.
        if (CancelRequested) break;
        ok = ExportBook(books[i]);
    }
    // RenderBook closes its own AVI file on the normal way out; this catches one left open when
    // drawing threw an exception.
    CloseAviFile();
    renderer_.EndRun();
    return ok;
}

bool PictureExportJob::ExportBook(QivLibraryFile* book) {
    book_ = book;
    renderer_.Book = book;
    // An unopened book returns true, because false would end the whole run.
    if (renderer_.OpenBookFailed()) {
        notOpened.push_back(ExtractNameWide(book->path.ToWideString()));
        return true;
    }
    bool ok;
    QivWideString base;
    try {
        const QivWideString name = book->MakeUniqueExportName(ExportFolder, namePattern, nameUnderscores,
                                                              nameTransliterate, std::min(nameMaxLength, 240));
        // Joining an empty name only adds the closing backslash that RenderBook expects of base.
        base = Join(Join(ExportFolder, name.ToWideString()), u"");
        ok = RenderBook(base);
    } catch (const std::exception& e) {
        ok = Fail(base, FormatAudioText(u"The pages could not be drawn: %1.", u"Не удалось нарисовать страницы: %1.",
                                        {e.what()}));
    }
    // Reached after a caught exception too, so an opened book doesn't stay open in the renderer.
    renderer_.CloseBook();
    return ok;
}

// Finds the total by stepping through the whole book without drawing. Negative blank counts are
// clamped to 0, matching RenderBook, which skips those stages. With 100 and 50 blanks and 300
// pages the total is 450.
bool PictureExportJob::CountPages() {
    Stage("CalcPages");
    renderer_.FrameTotal = std::max(settings.BlankBefore, 0) + std::max(settings.BlankAfter, 0);
    // Keeps the divisor of the progress fraction at 1 or more for an empty text.
    const double size = renderer_.TextSize < 2 ? 1.0 : double(renderer_.TextSize);
    if (renderer_.HasText()) {
        while (!renderer_.TextEnded() && CancelRequested == 0) {
            renderer_.NextPage();
            renderer_.FrameTotal++;
            Progress(renderer_.CurrentTextPosition() / size, false);
        }
        // Counting leaves the engine past the last page; without going back, TextFrames would see
        // the text as ended and write nothing.
        renderer_.PlaceFirstPage();
    }
    totalCounted_ = true;
    return true;
}

bool PictureExportJob::BlankFrames(const QivWideString& base, int32_t count, int32_t& n) {
    for (int32_t i = 0; i < count && CancelRequested == 0; i++) {
        renderer_.ComposeFrame(false, n);
        if (!SaveFrame(base, n)) return false;
        n++;
        Progress(double(i + 1) / count, true);
    }
    return true;
}

bool PictureExportJob::TextFrames(const QivWideString& base, int32_t& n) {
    const double size = renderer_.TextSize < 2 ? 1.0 : double(renderer_.TextSize);
    // The flag belongs to the shared renderer, so its former value is kept and put back after the
    // loop.
    const bool scaling = renderer_.glyphs.highQualityScaling;
    renderer_.glyphs.highQualityScaling = true;
    bool ok = true;
    while (ok && !renderer_.TextEnded() && CancelRequested == 0) {
        // The page is drawn before the engine steps on, or the first page would be lost. The
        // progress below therefore already shows the position of the following page.
        renderer_.DrawPage();
        renderer_.NextPage();
        renderer_.ComposeFrame(true, n);
        ok = SaveFrame(base, n);
        n++;
        Progress(renderer_.CurrentTextPosition() / size, true);
    }
    renderer_.glyphs.highQualityScaling = scaling;
    return ok;
}

bool PictureExportJob::RenderBook(const QivWideString& base) {
    if (!ForceFolders(base))
        return Fail(base, FormatAudioText(u"The folder could not be made.", u"Не удалось создать папку."));
    AviFileNumber = 0;
    renderer_.FrameTotal = 0;
    // FrameTotal is 0 when no count was made, so this flag tells FrameFileName whether the total
    // can be relied on.
    totalCounted_ = false;
    int32_t n = 0;
    const int32_t header = renderer_.settings.HeaderPosition;
    // Only a header at the top or bottom causes the count, which costs an extra pass over the
    // text.
    if (header == 1 || header == 2) CountPages();
    bool ok = true;
    if (ok && settings.BlankBefore >= 1 && CancelRequested == 0) {
        Stage("BlankImagesBefore");
        ok = BlankFrames(base, settings.BlankBefore, n);
    }
    if (ok && renderer_.HasText() && CancelRequested == 0) {
        Stage("Text");
        ok = TextFrames(base, n);
    }
    if (ok && settings.BlankAfter >= 1 && CancelRequested == 0) {
        Stage("BlankImagesAfter");
        ok = BlankFrames(base, settings.BlankAfter, n);
    }
    // Runs after a failed or cancelled stage as well, so the frames written so far end in a closed
    // file and the next book starts its own.
    if (settings.ImageFormat == 2 && aviOpen_) {
        const QivWideString file = Join(base, PaddedNumber(AviFileNumber, 4) + u".avi");
        std::string why;
        aviOpen_ = false;
        // CloseAvi comes first in the condition so that it is called in any case; ok only decides
        // whether its failure is recorded, which keeps an earlier reason from being replaced.
        if (!sink_.CloseAvi(why) && ok)
            ok = Fail(file, FormatAudioText(u"The video file could not be finished: %1.",
                                            u"Не удалось дописать видеофайл: %1.", {why}));
    }
    return ok;
}

// A group folder is named after its first frame: with MaxFiles 200, frame 437 gives 437 - 37 = 400
// and so "000400\000437.jpg". JPEG skips the folders when the counted total fits in one group,
// whereas BMP uses them whenever MaxFiles is at least 1. Grouping implies m above 0, so the
// remainder never divides by zero.
QivWideString PictureExportJob::FrameFileName(const QivWideString& base, int32_t n) const {
    const bool jpeg = settings.ImageFormat == 0;
    const int32_t m = settings.MaxFiles;
    // A total that was not counted (no header) counts as more than "Max Files".
    const bool grouped = jpeg ? m > 0 && (!totalCounted_ || m < renderer_.FrameTotal) : m >= 1;
    std::u16string name;
    if (grouped) name = PaddedNumber(n - n % m, 6) + u"\\";
    name += PaddedNumber(n, 6) + (jpeg ? u".jpg" : u".bmp");
    return Join(base, name);
}

bool PictureExportJob::StartAviFile(const QivWideString& base) {
    std::string why;
    if (aviOpen_) {
        // Cleared before closing, so a close that fails isn't tried again by RenderBook or
        // CloseAviFile.
        aviOpen_ = false;
        // Built before the number goes up, so a failed close names the file that was being
        // finished.
        const QivWideString previous =
            Join(base, PaddedNumber(AviFileNumber, 4) + u".avi");
        if (!sink_.CloseAvi(why))
            return Fail(previous, FormatAudioText(u"The video file could not be finished: %1.",
                                                  u"Не удалось дописать видеофайл: %1.", {why}));
    }
    // RenderBook resets the number to 0 for each book, which makes the first file "0001.avi".
    AviFileNumber++;
    const QivWideString file = Join(base, PaddedNumber(AviFileNumber, 4) + u".avi");
    if (!sink_.OpenAvi(file, renderer_.FrameBitmap.Width(), renderer_.FrameBitmap.Height(), settings.FrameRate,
                       settings.TimeScale, why)) {
        CancelRequested = 1;
        return Fail(file, FormatAudioText(u"The video file could not be opened: %1.",
                                          u"Не удалось открыть видеофайл: %1.", {why}));
    }
    aviOpen_ = true;
    return true;
}

bool PictureExportJob::SaveFrame(const QivWideString& base, int32_t n) {
    platform::Bitmap& frame = renderer_.FrameBitmap;
    std::string why;
    if (settings.ImageFormat == 2) {
        // Room for the frame at its largest (twice its raw size).
        const uint64_t frameBytes = 6 * uint64_t(frame.Width()) * uint64_t(frame.Height());
        // The short-circuit order asks the sink about room only while a file is open. A full file
        // is closed and the next one started here, so a long book spreads over several numbered
        // files.
        if ((AviFileNumber < 1 || !aviOpen_ || !sink_.AviHasRoomFor(frameBytes)) &&
            !StartAviFile(base))
            return false;
        if (!sink_.WriteAviFrame(frame, why)) {
            CancelRequested = 1;
            return Fail(Join(base, PaddedNumber(AviFileNumber, 4) + u".avi"),
                        FormatAudioText(u"A frame could not be written: %1.", u"Не удалось записать кадр: %1.", {why}));
        }
        framesWritten++;
        return true;
    }
    const QivWideString file = FrameFileName(base, n);
    const QivWideString folder = FolderOf(file);
    // Makes a group folder when its first frame arrives.
    if (!IsExistingFolder(folder) && !ForceFolders(folder))
        return Fail(folder, FormatAudioText(u"The folder could not be made.", u"Не удалось создать папку."));
    const bool written = settings.ImageFormat == 0 ? sink_.WriteJpeg(file, frame, settings.JpegQuality, why)
                                                   : sink_.WriteBmp(file, frame, why);
    // A file cut short is no frame: it goes, the frames before it stay.
    if (!written) {
        EraseFile(file);
        return Fail(file, FormatAudioText(u"The picture could not be written: %1.",
                                          u"Не удалось записать изображение: %1.", {why}));
    }
    framesWritten++;
    return true;
}

// Does nothing when no file is open, so repeated calls are harmless. If frames still follow,
// SaveFrame starts the next numbered file.
void PictureExportJob::CloseAviFile() {
    if (!aviOpen_) return;
    aviOpen_ = false;
    std::string why;
    sink_.CloseAvi(why);
}

// ---- the program's sink ------------------------------------------------------------------------

bool CodecFrameSink::WriteBmp(const QivWideString& path, platform::Bitmap& frame, std::string& why) {
    return platform::SaveBmp24(frame, platform::ToNativePath(path.View()), why);
}

bool CodecFrameSink::WriteJpeg(const QivWideString& path, platform::Bitmap& frame, int quality, std::string& why) {
    return platform::SaveJpeg(frame, quality, platform::ToNativePath(path.View()), why);
}

bool CodecFrameSink::OpenAvi(const QivWideString& path, int width, int height, int32_t rate, int32_t scale,
                             std::string& why) {
    if (!codec) {
        why = "no video compressor is chosen";
        return false;
    }
    if (codec->Open(platform::ToNativePath(path.View()), width, height, uint32_t(rate), uint32_t(scale))) return true;
    why = codec->ErrorText();
    return false;
}

// The frame is drawn onto the entry's frame bitmap and written; an entry whose file was closed
// meanwhile (a close request of the window) has no frame bitmap and fails.
bool CodecFrameSink::WriteAviFrame(platform::Bitmap& frame, std::string& why) {
    if (!codec || !codec->IsOpen() || !codec->frameBitmap) {
        why = "the video file is not open";
        return false;
    }
    platform::Bitmap& target = *codec->frameBitmap;
    const int rows = std::min(frame.Height(), target.Height());
    // Three bytes a pixel, limited to the smaller bitmap in both directions so the copy stays
    // inside both. Going row by row through ScanLine lets their row strides differ.
    const int bytes = 3 * std::min(frame.Width(), target.Width());
    for (int y = 0; y < rows; y++) std::memcpy(target.ScanLine(y), frame.ScanLine(y), size_t(bytes));
    if (codec->WriteFrame()) return true;
    why = codec->ErrorText();
    return false;
}

bool CodecFrameSink::AviHasRoomFor(uint64_t frameBytes) const { return codec && codec->HasRoomFor(frameBytes); }

bool CodecFrameSink::CloseAvi(std::string& why) {
    // Without a compressor there is nothing to finish, which counts as success.
    if (!codec || codec->Close()) return true;
    why = codec->ErrorText();
    return false;
}
