#pragma once
// The alarm's sound: a RIFF WAVE file of uncompressed PCM
// (8 or 16 bits, mono or stereo) read by our own reader, which checks every chunk against the
// file, and played through an ALSA device on a thread of its own, once or in a loop until it is
// stopped. Where the device does not play the file's rate, the sound is resampled through
// libsoxr; a new sound ends the one that plays.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {

class AudioSink;

// A wave file's sound as interleaved 16-bit samples (8-bit samples widened).
struct PcmSound {
    int sampleRate = 0;
    int channels = 0;
    int bits = 0;  // in the file: 8 or 16
    std::vector<int16_t> samples;
    int64_t Frames() const { return channels > 0 ? int64_t(samples.size()) / channels : 0; }
};

// The largest sound file read: a sound that size plays for minutes.
inline constexpr uint64_t kMaxSoundFileBytes = uint64_t(256) << 20;

// The sound of a file's bytes: a RIFF WAVE file whose "fmt " chunk says PCM (format 1, or the
// extensible format with the PCM sub-format), 8 or 16 bits, one or two channels, 1 Hz to
// 384 kHz, followed by a "data" chunk with at least one whole frame. Every chunk's size is
// checked against the bytes that follow it. False and the reason in words otherwise.
bool ParsePcmSound(std::string_view bytes, PcmSound& sound, std::string& error);
// The same for a file, which is read only when it is not larger than kMaxSoundFileBytes.
bool ReadPcmSound(const std::string& path, PcmSound& sound, std::string& error);

class SoundPlayer {
public:
    // device: the ALSA playback device ("default" reaches the desktop's sound server).
    explicit SoundPlayer(std::string device = "default");
    // Stops what plays.
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Stops what plays, then starts the file's sound and returns at once; loop plays it again
    // and again until Stop. False (with Error()) when the file is not a sound this plays or no
    // device takes it: nothing plays then.
    bool Play(const std::string& path, bool loop);
    // Ends the sound at once: what waits in the device is dropped. Nothing when nothing plays.
    void Stop();
    // A sound is still being played (a single one ends by itself).
    bool IsPlaying() const { return playing_; }
    const std::string& Error() const { return error_; }

private:
    void Run(PcmSound sound, std::shared_ptr<AudioSink> sink, bool loop);
    // Waits up to ms for Stop; true when it was asked for.
    bool WaitForStop(int ms);

    std::string device_;
    std::string error_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;  // under mutex_
    std::atomic<bool> playing_{false};
};

}  // namespace platform
