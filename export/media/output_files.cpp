/*
 * Turns the sound of a book into a run of WAV or MP3 files. StartBook opens the first file, parts
 * or raw samples are then appended and cut at the frame limit of the current file, and
 * CloseOutputFile completes what is left. WAV samples go straight to disk, while MP3 sound passes
 * through a cutter to a pool of threads, and the encoded pieces are written back in the order they
 * were queued. An MP3 file can therefore be ended while its handle stays open for pieces still to
 * come. The first error is kept until the next StartBook.
 */
#include "export/media/output_files.h"

#include "common/files/file_system.h"
#include "common/text/text_conversions.h"
#include "platform/native_path.h"
#include "platform/speech/resampler.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t kPartChunkFrames = 65536;

std::string Narrow(const QivWideString& text) { return platform::ToNativePath(text.View()); }

// Picks the message by errno, so the caller clears errno before the write: a short write that sets
// no error leaves it 0 and gets the second message.
AudioText WriteFailure(const QivWideString& path) {
    if (errno != 0)
        return FormatAudioText(u"writing the output file %1 failed: %2", u"сбой записи выходного файла %1: %2",
                               {Narrow(path), std::strerror(errno)});
    return FormatAudioText(u"writing the output file %1 failed: the disk took only part of it",
                           u"сбой записи выходного файла %1: диск принял только часть данных", {Narrow(path)});
}

AudioText ConversionFailure(const std::string& why) {
    return FormatAudioText(u"converting a part to the file's format failed: %1",
                           u"не удалось привести часть к формату файла: %1", {why});
}

}  // namespace

AudioOutputFiles::AudioOutputFiles(Qiv_MP3& encoder, uint32_t wavValueLimit)
    : encoder_(encoder), wavValueLimit_(wavValueLimit) {}

// Completes the current file, so this can block until the queued pieces are encoded, and
// whileWaiting may still be called from here.
AudioOutputFiles::~AudioOutputFiles() { CloseOutputFile(); }

QivWideString AudioOutputFiles::PathOfFile(int32_t number) const {
    std::u16string path(BaseName.View());
    // Without a split the first file has no number; a file continued past the WAV size limit
    // is numbered all the same, so it never takes the name of the one before.
    if (SplitMode != 0 || number != 1) {
        // Padded to three digits: 7 gives " - 007", 1234 stays as it is.
        std::u16string digits = DecimalText(number);
        if (digits.size() < 3)
            digits.insert(0, 3 - digits.size(), u'0');
        path += u" - " + digits;
    }
    path += OutputMp3 != 0 ? u".mp3" : u".wav";
    return QivWideString::FromWideString(path);
}

void AudioOutputFiles::StartBook(const QivWideString& baseName, int32_t partCount) {
    CloseOutputFile();
    // Cleared only after the close above, which can itself fail; an error left from the former
    // book would keep StartOutputFile from opening a file.
    error_.clear();
    errorText_ = {};
    BaseName = baseName;
    PartCount = partCount;
    FileNumber = 1;
    FramesInFile = 0;
    // Zero means no format yet: AppendPart takes it from the first part, and AppendSamples ignores
    // sound until it is set.
    SampleRate = 0;
    Channels = 0;
    StartOutputFile();
}

// Only the newest MP3 file can take sound; ended ones stay in the list until their last piece is
// written. OutputMp3 must not change while a file is open, since it decides which handle is looked
// at.
bool AudioOutputFiles::IsOpen() const {
    return OutputMp3 != 0 ? !mp3Files_.empty() && !mp3Files_.back().ended : Wav.handle != platform::kInvalidHandle;
}

void AudioOutputFiles::Fail(const AudioText& why) {
    if (error_.empty()) {
        errorText_ = why;
        error_ = why.English();
    }
    DiscardOutputFile();
}

// Unlike Fail, which drops the current file, this names the file: a piece can fail after its file
// has ended and a later one has begun.
void AudioOutputFiles::FailMp3File(const AudioText& why, Mp3File* file) {
    if (error_.empty()) {
        errorText_ = why;
        error_ = why.English();
    }
    DiscardMp3Files(file);
}

// A file that failed is never left behind looking whole.
void AudioOutputFiles::DiscardOutputFile() {
    if (OutputMp3 != 0) {
        if (IsOpen())
            DiscardMp3Files(&mp3Files_.back());
        return;
    }
    // Asked before Close, as IsOpen looks at the handle. When creating the file failed, nothing is
    // open and whatever stands at that path is left alone.
    const bool open = IsOpen();
    Wav.Close();
    if (open)
        EraseFile(OutputPath);
}

// The book stops at a file that failed: it and the files after it go, with their pieces (those
// waiting are never encoded, those being encoded stop); the files before it are completed.
void AudioOutputFiles::DiscardMp3Files(Mp3File* from) {
    auto it = std::find_if(mp3Files_.begin(), mp3Files_.end(), [from](const Mp3File& f) { return &f == from; });
    while (it != mp3Files_.end()) {
        Mp3File* file = &*it;
        // Dropping the entries from pieces_ is not enough: the pool holds its own references and
        // would go on encoding. Both steps come before the file is erased, because the entries
        // point to it.
        for (const QueuedPiece& queued : pieces_)
            if (queued.file == file)
                pool_->Withdraw(*queued.piece);
        std::erase_if(pieces_, [file](const QueuedPiece& queued) { return queued.file == file; });
        platform::CloseFile(file->handle);
        EraseFile(file->path);
        it = mp3Files_.erase(it);
    }
    cutter_.reset();
}

void AudioOutputFiles::StartOutputFile() {
    EndFile();
    FramesInFile = 0;
    // Checked after EndFile, because completing the former file may have failed.
    if (Failed())
        return;
    OutputPath = PathOfFile(FileNumber);
    errno = 0;
    const platform::FileHandle file = CreateNewFileWithFolders(OutputPath);
    if (file == platform::kInvalidHandle) {
        Fail(FormatAudioText(u"cannot create the output file %1: %2", u"не удалось создать выходной файл %1: %2",
                             {Narrow(OutputPath), std::strerror(errno)}));
        return;
    }
    if (OutputMp3 != 0) {
        mp3Files_.push_back({file, OutputPath, false});
        return;
    }
    Wav.handle = file;
    if (!Wav.WriteHeaderPlaceholder())
        Fail(FormatAudioText(u"cannot write to the output file %1: %2", u"не удалось записать выходной файл %1: %2",
                             {Narrow(OutputPath), std::strerror(errno)}));
}

void AudioOutputFiles::CloseOutputFile() {
    EndFile();
    WaitForPieces();
}

// Ends the current file. An MP3 file's last piece is queued; the file is closed once its
// pieces are written.
void AudioOutputFiles::EndFile() {
    if (!IsOpen())
        return;
    // A file that got no sound is removed, such as one opened by a split just after the last part.
    if (FramesInFile == 0) {
        DiscardOutputFile();
        return;
    }
    if (OutputMp3 != 0) {
        // FramesInFile above zero means EncodeMp3 has set up cutter_ for this file.
        if (std::shared_ptr<Mp3Piece> last = cutter_->Last())
            QueuePiece(std::move(last));
        cutter_.reset();
        // Set before WriteEncoded, which may write the last piece at once and take the file off
        // the list, so that back() would be another file or none.
        mp3Files_.back().ended = true;
        WriteEncoded();
        return;
    }
    errno = 0;
    // The samples reach the disk before the header that names them.
    if (!platform::FlushFile(Wav.handle) ||
        !Wav.WriteHeader(uint32_t(FramesInFile), uint32_t(SampleRate), Channels == 2)) {
        Fail(FormatAudioText(u"cannot complete the output file %1: %2", u"не удалось завершить выходной файл %1: %2",
                             {Narrow(OutputPath), std::strerror(errno)}));
        return;
    }
    Wav.Close();
}

// The WAV limit counts values of all channels, so 1000 values are 500 stereo frames. Split mode 2
// with 600 s at 22050 Hz gives 13230000 frames. Channels must be above zero here.
uint64_t AudioOutputFiles::FrameLimit() const {
    uint64_t limit = OutputMp3 != 0 ? std::numeric_limits<uint64_t>::max() : wavValueLimit_ / uint32_t(Channels);
    // A split length that is not positive would start a new file for every frame: no split then.
    if (SplitMode == 2 && SplitSeconds > 0)
        limit = std::min(limit, uint64_t(SplitSeconds) * uint64_t(SampleRate));
    return limit;
}

bool AudioOutputFiles::NextFile() {
    EndFile();
    ++FileNumber;
    StartOutputFile();
    return !Failed();
}

bool AudioOutputFiles::WriteWav(const int16_t* samples, uint64_t frames) {
    const int64_t bytes = int64_t(frames) * Channels * 2;
    errno = 0;
    if (platform::WriteFile(Wav.handle, samples, bytes) != bytes) {
        Fail(WriteFailure(OutputPath));
        return false;
    }
    return true;
}

bool AudioOutputFiles::EncodeMp3(const int16_t* samples, uint64_t frames) {
    // The first sound of a file sets up its cutter, so each file is a stream of its own, starting
    // at frame 0.
    if (FramesInFile == 0) {
        Mp3Piece kind;
        kind.entries = encoder_.Entries();
        kind.bitRate = Mp3Bitrate;
        kind.rate = SampleRate;
        kind.mode = Channels == 1 ? mp3api::kChannelModeMono : Mp3ChannelMode;
        Mp3Grid grid;
        if (!ProbeMp3Grid(kind.entries, kind.bitRate, kind.rate, kind.mode, Channels, grid)) {
            Fail(FormatAudioText(u"the MP3 encoder cannot start at %1 Hz and %2 kbit/s for %3",
                                 u"кодировщик MP3 не запускается на %1 Гц и %2 кбит/с для %3",
                                 {std::to_string(SampleRate), std::to_string(Mp3Bitrate), Narrow(OutputPath)}));
            return false;
        }
        cutter_.emplace(grid, kind, Mp3PieceFrames);
    }
    std::vector<std::shared_ptr<Mp3Piece>> cut;
    cutter_->Append(samples, frames, cut);
    for (std::shared_ptr<Mp3Piece>& piece : cut)
        QueuePiece(std::move(piece));
    WriteEncoded();
    // WriteEncoded may have failed an earlier file, which takes the current one with it.
    return !Failed();
}

void AudioOutputFiles::SetEncoderThreads(int threads) {
    const int wanted = std::max(threads, 1);
    if (pool_ != nullptr && (threads <= 0 || wanted != pool_->Threads())) {
        // Has to come before the reset: the pool's destructor drops pieces not started, and they
        // would never become done. QueuePiece makes the new pool when one is needed.
        WaitForPieces();
        pool_.reset();
    }
    encoderThreads_ = wanted;
}

void AudioOutputFiles::QueuePiece(std::shared_ptr<Mp3Piece> piece) {
    if (pool_ == nullptr)
        pool_ = std::make_unique<Mp3PiecePool>(encoderThreads_);
    pieces_.push_back({piece, &mp3Files_.back()});
    pool_->Queue(std::move(piece));
}

// Counts pieces until they are written, encoded or not: with 4 threads it turns true at 6.
// AppendSamples does not look at it, so holding back is up to the caller.
bool AudioOutputFiles::Busy() const {
    return OutputMp3 != 0 && pieces_.size() >= size_t(encoderThreads_) + 2;
}

// Writes a piece done into its file, and closes the file after its last piece.
void AudioOutputFiles::WritePiece(const QueuedPiece& queued) {
    Mp3File* file = queued.file;
    // Read without the pool's lock, which is right only because IsDone has already seen the piece
    // done. After a FailMp3File below, file points to an erased entry and must not be used.
    if (queued.piece->failed) {
        FailMp3File(FormatAudioText(u"the MP3 encoder failed on %1", u"сбой кодировщика MP3 на %1", {Narrow(file->path)}),
                    file);
        return;
    }
    const std::vector<uint8_t>& bytes = queued.piece->bytes;
    errno = 0;
    if (platform::WriteFile(file->handle, bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size())) {
        FailMp3File(WriteFailure(file->path), file);
        return;
    }
    if (!queued.piece->last)
        return;
    errno = 0;
    if (!platform::FlushFile(file->handle)) {
        FailMp3File(FormatAudioText(u"cannot complete the output file %1: %2", u"не удалось завершить выходной файл %1: %2",
                                    {Narrow(file->path), std::strerror(errno)}),
                    file);
        return;
    }
    platform::CloseFile(file->handle);
    mp3Files_.remove_if([file](const Mp3File& f) { return &f == file; });
}

void AudioOutputFiles::WriteEncoded() {
    // Only the front is looked at: if the second piece is done before the first, it waits, which
    // keeps the bytes in order.
    while (!pieces_.empty() && pool_->IsDone(*pieces_.front().piece)) {
        // Copied and popped first, since WritePiece can erase entries from pieces_ when a file
        // fails.
        const QueuedPiece queued = pieces_.front();
        pieces_.pop_front();
        WritePiece(queued);
    }
}

void AudioOutputFiles::WaitForPieces() {
    WriteEncoded();
    while (!pieces_.empty()) {
        // The short wait lets whileWaiting run about every 10 ms while a piece is being encoded.
        pool_->WaitUntilDone(*pieces_.front().piece, std::chrono::milliseconds(10));
        WriteEncoded();
        if (whileWaiting)
            whileWaiting();
    }
}

void AudioOutputFiles::AppendSamples(const int16_t* samples, uint64_t frames) {
    if (Failed() || !IsOpen() || SampleRate <= 0 || Channels <= 0)
        return;
    if (OutputMp3 != 0 && !EncoderReady) {
        Fail(FormatAudioText(u"the MP3 encoder library is not loaded", u"библиотека кодировщика MP3 не загружена"));
        return;
    }
    while (frames > 0) {
        const uint64_t limit = FrameLimit();
        // With a limit of 1000, 900 frames in the file and 250 to add, 100 go here and 150 into
        // the next file. The comparison keeps the unsigned subtraction from wrapping. A new file
        // opens only when frames remain, so a book ending right at the limit gets no extra one.
        const uint64_t n = FramesInFile >= limit ? 0 : std::min(frames, limit - FramesInFile);
        if (n == 0) {
            if (!NextFile())
                return;
            continue;
        }
        if (!(OutputMp3 != 0 ? EncodeMp3(samples, n) : WriteWav(samples, n)))
            return;
        FramesInFile += n;
        frames -= n;
        samples += n * uint64_t(Channels);
    }
}

// Appends a part whose header was read; a part of another rate or channel count than the book's
// files is converted to theirs.
void AudioOutputFiles::AppendPart(QivWav& part) {
    if (SampleRate <= 0 || Channels <= 0) {
        SampleRate = int32_t(part.SampleRate());
        Channels = part.Channels();
    }
    platform::PcmConverter converter;
    const bool convert = int32_t(part.SampleRate()) != SampleRate || part.Channels() != Channels;
    if (convert && !converter.Start(int(part.SampleRate()), part.Channels(), SampleRate, Channels)) {
        Fail(ConversionFailure(converter.Error()));
        return;
    }
    // Sized by the part's own channels, not the book's, because it holds the sound before
    // conversion.
    buffer_.resize(size_t(kPartChunkFrames) * size_t(part.Channels()));
    for (uint64_t start = 0; start < part.FrameCount() && !Failed(); start += kPartChunkFrames) {
        const uint32_t n = uint32_t(std::min<uint64_t>(kPartChunkFrames, part.FrameCount() - start));
        if (!part.ReadSamples(buffer_.data(), start, n))
            break;
        if (!convert) {
            AppendSamples(buffer_.data(), n);
        } else if (converter.Convert(buffer_.data(), n, converted_)) {
            AppendSamples(converted_.data(), converted_.size() / size_t(Channels));
        } else {
            Fail(ConversionFailure(converter.Error()));
        }
    }
    // A call with no input fetches what the converter still has to give after the last chunk.
    if (convert && !Failed() && part.FrameCount() > 0 && converter.Convert(nullptr, 0, converted_))
        AppendSamples(converted_.data(), converted_.size() / size_t(Channels));
}

void AudioOutputFiles::AppendPartFile(int32_t part, const QivWideString& path) {
    const int file = OpenExistingFile(path, false);
    if (file != platform::kInvalidHandle) {
        QivWav wav;
        wav.handle = file;
        if (wav.ReadHeader())
            AppendPart(wav);
        // Mode 1 splits only between parts: with 600 s set, parts of 400 s and 300 s make one file
        // of 700 s.
        if (!Failed() && SplitMode == 1 && SplitSeconds > 0 &&
            FramesInFile >= uint64_t(SplitSeconds) * uint64_t(SampleRate))
            NextFile();
    }
    // The part file goes whether or not it could be read, and progress is reported either way.
    EraseFile(path);
    if (LabelProgressC != nullptr)
        LabelProgressC(progressOwner_, DecimalText(part + 1) + u"/" + DecimalText(PartCount));
}
