#pragma once
// Wave files of synthesised speech: a 44-byte RIFF header and PCM data in one of the Speech API
// 5 audio formats (8 or 16 bits, mono or stereo, 8 to 48 kHz), resampled from the synthesiser's
// rate through libsoxr. The header is written when the file is closed and only when every write
// succeeded: a file whose writing failed keeps 44 zero bytes in its place and is never taken for
// a whole one.

#include "platform/files.h"
#include "platform/speech/audio_output.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct soxr;

namespace platform {

struct WaveFormat {
    int sampleRate = 22050;
    int bits = 16;
    int channels = 1;
};

// The format of a Speech API 5 audio format type: 4 to 39 (8 kHz 8-bit mono to 48 kHz 16-bit
// stereo) and -1, the default (22050 Hz 16-bit mono). False for every other type.
bool WaveFormatOfType(int formatType, WaveFormat& format);

// The RIFF sizes are 32-bit: the data and the 36 header bytes after the size must fit.
constexpr uint64_t kWaveMaxData = 0xFFFFFFFFull - 36;

class WaveWriter : public AudioSink {
public:
    // maxData lets a test reach the size limit without writing 4 GiB.
    explicit WaveWriter(const WaveFormat& format, uint64_t maxData = kWaveMaxData);
    // Closes the file without its header when Close was not called.
    ~WaveWriter() override;
    WaveWriter(const WaveWriter&) = delete;
    WaveWriter& operator=(const WaveWriter&) = delete;

    // Creates the file (an existing one is emptied); throws SpeechError when it cannot.
    void Open(const std::string& path);
    // Writes what is held and the header; throws SpeechError when any write failed.
    void Close();
    bool IsOpen() const;

    bool Begin(int sampleRate) override;
    int64_t Room() override { return INT64_MAX; }
    void WaitRoom(int) override {}
    int64_t Write(const int16_t* samples, int64_t n) override;
    int64_t Delay() override { return 0; }
    void Drop() override {}
    void SetPaused(bool) override {}
    bool End() override;
    std::string Error() const override;

    uint64_t DataBytes() const { return dataBytes_; }

private:
    bool Put(const int16_t* samples, size_t n);
    bool Flush();
    bool Resample(const int16_t* samples, size_t n);
    bool Fail(const std::string& why);
    void ReleaseResampler();

    WaveFormat format_;
    uint64_t maxData_;
    mutable std::mutex mutex_;
    FileHandle file_ = kInvalidHandle;
    std::string path_;
    std::vector<uint8_t> pending_;
    uint64_t dataBytes_ = 0;
    int inputRate_ = 0;
    soxr* resampler_ = nullptr;
    std::vector<int16_t> resampled_;
    std::string error_;
};

}  // namespace platform
