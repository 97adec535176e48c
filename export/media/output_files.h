#pragma once
// The output files of one book of the audio export: the finished part files the speech workers
// wrote are read back and appended, in order, to 16-bit WAV files or to MP3 files, a new numbered
// file starting where the split settings say. The sound of an MP3 file is encoded in pieces on
// threads of its own (mp3_pieces.h) and written here, in order, as the pieces are done; a file is
// closed once its last piece is written. A file that cannot be created or written, or an MP3
// stream that does not start, fails the book: the failing file is removed (an MP3 file with the
// files after it, those before it being completed) and Error says what failed.

#include "common/text/wide_string.h"
#include "export/media/audio_texts.h"
#include "export/media/mp3_encoder.h"
#include "export/media/mp3_pieces.h"
#include "export/media/wav_file.h"
#include "platform/files.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Shows the progress text ("3/17": parts done of the book's parts).
using LabelProgressFn = void (*)(void* owner, const std::u16string& text);

class AudioOutputFiles {
public:
    // The most sample values (frames x channels) of one WAV file: its data stays under 2^31 bytes.
    static constexpr uint32_t kWavValueLimit = 1073741800;

    // wavValueLimit lets a test reach the size limit without writing gigabytes.
    explicit AudioOutputFiles(Qiv_MP3& encoder, uint32_t wavValueLimit = kWavValueLimit);
    // Ends the current file.
    ~AudioOutputFiles();
    AudioOutputFiles(const AudioOutputFiles&) = delete;
    AudioOutputFiles& operator=(const AudioOutputFiles&) = delete;

    // Starts a book: the next file is number 1, no rate or channel count is known.
    void StartBook(const QivWideString& baseName, int32_t partCount);
    void StartOutputFile();
    // Ends the current file and waits until every MP3 file is written and closed.
    void CloseOutputFile();
    void AppendSamples(const int16_t* samples, uint64_t frames);
    void AppendPartFile(int32_t part, const QivWideString& path);

    // MP3: the threads that encode the pieces (at least one; 0 lets them go between jobs). A
    // change waits for the pieces queued.
    void SetEncoderThreads(int threads);
    // Writes the MP3 pieces done, in order, and closes the files they complete; never waits.
    void WriteEncoded();
    // Enough MP3 pieces wait for the threads: more sound would only queue up in memory.
    bool Busy() const;
    // Called while CloseOutputFile waits for pieces (the window's messages are processed there).
    std::function<void()> whileWaiting;

    void SetProgress(LabelProgressFn progress, void* owner) {
        LabelProgressC = progress;
        progressOwner_ = owner;
    }
    Qiv_MP3& encoder() { return encoder_; }
    bool Failed() const { return !error_.empty(); }
    // What failed, in English; ErrorText also in Russian.
    const std::string& Error() const { return error_; }
    const AudioText& ErrorText() const { return errorText_; }
    // The output path a file number gets.
    QivWideString PathOfFile(int32_t number) const;

    // Settings (the job's, copied in by the engine).
    int32_t OutputMp3 = 0;
    int32_t SplitMode = 0;
    int32_t SplitSeconds = 0;
    int32_t Mp3Bitrate = 0;
    int32_t Mp3ChannelMode = 0;
    bool EncoderReady = false;
    // Frames of a piece of an MP3 file (a test makes pieces short).
    uint32_t Mp3PieceFrames = Mp3PieceCutter::kPieceFrames;

    // State of the book's output.
    QivWideString BaseName;
    QivWideString OutputPath;
    int32_t FileNumber = 1;
    int32_t PartCount = 0;
    int32_t SampleRate = 0;
    int32_t Channels = 0;
    uint64_t FramesInFile = 0;

private:
    // An MP3 file whose pieces are not all written: the current one, and those ended before it.
    struct Mp3File {
        platform::FileHandle handle = platform::kInvalidHandle;
        QivWideString path;
        bool ended = false;  // its last piece is queued
    };
    struct QueuedPiece {
        std::shared_ptr<Mp3Piece> piece;
        Mp3File* file;
    };

    bool IsOpen() const;
    uint64_t FrameLimit() const;
    bool NextFile();
    void EndFile();
    bool WriteWav(const int16_t* samples, uint64_t frames);
    bool EncodeMp3(const int16_t* samples, uint64_t frames);
    void QueuePiece(std::shared_ptr<Mp3Piece> piece);
    void WritePiece(const QueuedPiece& queued);
    void WaitForPieces();
    void Fail(const AudioText& why);
    void FailMp3File(const AudioText& why, Mp3File* file);
    void DiscardOutputFile();
    void DiscardMp3Files(Mp3File* from);
    void AppendPart(QivWav& part);

    Qiv_MP3& encoder_;
    uint32_t wavValueLimit_;
    QivWav Wav;
    std::list<Mp3File> mp3Files_;
    std::deque<QueuedPiece> pieces_;  // in file order, not yet written
    std::optional<Mp3PieceCutter> cutter_;  // the current MP3 file's sound
    std::unique_ptr<Mp3PiecePool> pool_;
    int encoderThreads_ = 1;
    LabelProgressFn LabelProgressC = nullptr;
    void* progressOwner_ = nullptr;
    std::vector<int16_t> buffer_;
    std::vector<int16_t> converted_;
    std::string error_;
    AudioText errorText_;
};
