#pragma once
// The output files of one book of the audio export: the finished part files the speech workers
// wrote are read back and appended, in order, to 16-bit WAV files or through an MP3 encoding
// session to MP3 files, a new numbered file starting where the split settings say. A file that
// cannot be created or written, or an MP3 stream that does not start, fails the book: the
// failing file is removed and Error says what failed.

#include "common/text/wide_string.h"
#include "export/media/audio_texts.h"
#include "export/media/mp3_encoder.h"
#include "export/media/wav_file.h"
#include "platform/files.h"

#include <cstdint>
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
    void CloseOutputFile();
    void AppendSamples(const int16_t* samples, uint64_t frames);
    void AppendPartFile(int32_t part, const QivWideString& path);
    // The encoder's write handler (the user value is not used).
    static void WriteEncodedData(void* self, int32_t userValue, const uint8_t* bytes, uint32_t size);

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

    // State of the book's output.
    QivWideString BaseName;
    QivWideString OutputPath;
    int32_t FileNumber = 1;
    int32_t PartCount = 0;
    int32_t SampleRate = 0;
    int32_t Channels = 0;
    uint64_t FramesInFile = 0;

private:
    bool IsOpen() const;
    uint64_t FrameLimit() const;
    bool NextFile();
    bool WriteWav(const int16_t* samples, uint64_t frames);
    bool EncodeMp3(const int16_t* samples, uint64_t frames);
    void Fail(const AudioText& why);
    void DiscardOutputFile();
    void AppendPart(QivWav& part);

    Qiv_MP3& encoder_;
    uint32_t wavValueLimit_;
    QivWav Wav;
    platform::FileHandle Mp3Handle = platform::kInvalidHandle;
    LabelProgressFn LabelProgressC = nullptr;
    void* progressOwner_ = nullptr;
    std::vector<int16_t> buffer_;
    std::vector<int16_t> converted_;
    std::string error_;
    AudioText errorText_;
    AudioText writeError_;
};
