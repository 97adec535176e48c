/*
 * Reads a PCM wave file into memory and plays it through an ALSA device on a thread. Play does the
 * work that can fail on the caller's thread: parsing, widening to 16 bits, asking the device for a
 * rate, resampling and opening the sink. It then hands sound and sink over to Run, which feeds the
 * device in small portions. Stop sets stop_ under the mutex, wakes the thread and joins it, so at
 * most one sound plays per player. Play and Stop share thread_ and error_ without a lock and
 * belong on one thread.
 */
#include "platform/speech/sound_player.h"

#include "platform/speech/audio_output.h"

#include <soxr.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace platform {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr int kMaxRate = 384000;
// How far ahead of the playing position the device is fed, and how often the thread looks.
constexpr int kAheadMs = 200;
constexpr int kPollMs = 10;
// The extensible format's PCM sub-format after its first two bytes.
constexpr unsigned char kPcmGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Little-endian, as RIFF stores its numbers. The caller must have checked that both bytes are
// inside b, as operator[] does not.
uint16_t U16(std::string_view b, size_t at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

uint32_t U32(std::string_view b, size_t at) {
    return uint32_t(U16(b, at)) | uint32_t(U16(b, at + 2)) << 16;
}

// Returns false so that a caller can set the reason and leave in one statement.
bool Fail(std::string& error, const std::string& why) {
    error = why;
    return false;
}

struct FormatChunk {
    bool seen = false;
    int channels = 0;
    int rate = 0;
    int bits = 0;
};

// Fills format from the body of a "fmt " chunk. seen is set last, so it is true only after every
// check has passed, and the data chunk relies on that.
bool ReadFormat(std::string_view chunk, FormatChunk& format, std::string& error) {
    if (chunk.size() < 16)
        return Fail(error, "its format chunk is too short");
    const uint16_t tag = U16(chunk, 0);
    bool pcm = tag == kFormatPcm;
    if (tag == kFormatExtensible)
        pcm = chunk.size() >= 40 && U16(chunk, 24) == kFormatPcm &&
              std::memcmp(chunk.data() + 26, kPcmGuidTail, sizeof kPcmGuidTail) == 0;
    if (!pcm)
        return Fail(error, "its sound is compressed (format " + std::to_string(tag) + "), not PCM");
    format.channels = U16(chunk, 2);
    const uint32_t rate = U32(chunk, 4);
    format.bits = U16(chunk, 14);
    if (format.channels != 1 && format.channels != 2)
        return Fail(error, "it has " + std::to_string(format.channels) + " channels; only mono and stereo play");
    if (format.bits != 8 && format.bits != 16)
        return Fail(error, "its samples have " + std::to_string(format.bits) + " bits; only 8 and 16 play");
    if (rate == 0 || rate > uint32_t(kMaxRate))
        return Fail(error, "its sample rate " + std::to_string(rate) + " Hz is not one that plays");
    // Widen works out the frame size from channels and bits, so the file's own value must agree:
    // 16-bit stereo needs 2 * 16 / 8 = 4.
    if (U16(chunk, 12) != format.channels * format.bits / 8)
        return Fail(error, "its frame size does not match its channels and bits");
    // The cast keeps the value, as the rate was checked against kMaxRate above.
    format.rate = int(rate);
    format.seen = true;
    return true;
}

void Widen(std::string_view data, const FormatChunk& format, PcmSound& sound) {
    const size_t frameBytes = size_t(format.channels * format.bits / 8);
    // Whole frames only, so a partial frame at the end is dropped: 10 bytes of 16-bit stereo hold
    // 2 frames of 4 bytes, which makes n 4 samples.
    const size_t n = data.size() / frameBytes * size_t(format.channels);
    sound.samples.resize(n);
    // 8-bit wave samples are unsigned with silence at 128, so 128 becomes 0, 0 becomes -32768 and
    // 255 becomes 32512.
    for (size_t i = 0; i < n; ++i)
        sound.samples[i] = format.bits == 8 ? int16_t((int(uint8_t(data[i])) - 128) * 256) : int16_t(U16(data, 2 * i));
    sound.sampleRate = format.rate;
    sound.channels = format.channels;
    sound.bits = format.bits;
}

// The whole sound at once: it is in memory, and one pass gives the resampler's best.
bool Resample(PcmSound& sound, int rate, std::string& error) {
    const size_t frames = size_t(sound.Frames());
    // The expected length plus 16 frames for rounding: 44100 frames from 44100 to 48000 Hz get
    // room for 48016. The multiplication is done in size_t before the division, so no fraction is
    // lost early.
    std::vector<int16_t> out((frames * size_t(rate) / size_t(sound.sampleRate) + 16) * size_t(sound.channels));
    size_t made = 0;
    // Without dither: soxr's dither is random, and a sound should play the same every time.
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_error_t e = soxr_oneshot(sound.sampleRate, rate, unsigned(sound.channels), sound.samples.data(), frames,
                                        nullptr, out.data(), out.size() / size_t(sound.channels), &made, &io, &quality,
                                        nullptr);
    if (e != nullptr)
        return Fail(error, std::string("resampling the sound failed: ") + e);
    out.resize(made * size_t(sound.channels));
    sound.samples = std::move(out);
    sound.sampleRate = rate;
    return true;
}

}  // namespace

// Walks the chunks in file order and skips the unknown ones. The first "data" chunk ends the walk,
// so anything after it is not looked at.
bool ParsePcmSound(std::string_view bytes, PcmSound& sound, std::string& error) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
        return Fail(error, "it is not a RIFF WAVE file");
    // The RIFF size leaves out the first 8 bytes. The sum is made in 64 bits, since a size near 4
    // GiB would wrap in 32.
    if (uint64_t(U32(bytes, 4)) + 8 > bytes.size())
        return Fail(error, "its RIFF size runs past the end of the file");
    FormatChunk format;
    size_t at = 12;
    // at must not pass the end here, or the unsigned difference would wrap to a huge number; the
    // check at the end of the loop sees to that.
    while (bytes.size() - at >= 8) {
        const std::string_view id = bytes.substr(at, 4);
        const uint64_t size = U32(bytes, at + 4);
        at += 8;
        if (size > bytes.size() - at)
            return Fail(error, "its \"" + std::string(id) + "\" chunk runs past the end of the file");
        const std::string_view chunk = bytes.substr(at, size_t(size));
        if (id == "fmt " && !ReadFormat(chunk, format, error))
            return false;
        if (id == "data") {
            if (!format.seen)
                return Fail(error, "its sound comes before its format");
            if (chunk.size() < size_t(format.channels * format.bits / 8))
                return Fail(error, "it holds no sound");
            Widen(chunk, format, sound);
            return true;
        }
        // Chunks are padded to even sizes; a missing pad byte at the very end does no harm.
        at += size_t(size) + size_t(size & 1);
        // Reached when a last chunk of odd size has no pad byte: a size of 3 moves at by 4, one
        // past the end.
        if (at > bytes.size())
            break;
    }
    return Fail(error, format.seen ? "it holds no sound" : "it has no format chunk");
}

// The size is checked before the buffer is allocated, and a file that became shorter since then
// fails in read.
bool ReadPcmSound(const std::string& path, PcmSound& sound, std::string& error) {
    std::error_code e;
    const uint64_t size = std::filesystem::file_size(path, e);
    if (e)
        return Fail(error, "the file " + path + " cannot be read: " + e.message());
    if (size > kMaxSoundFileBytes)
        return Fail(error, "the file " + path + " is too large for a sound");
    std::string bytes(size_t(size), '\0');
    std::ifstream in(path, std::ios::binary);
    if (!in.read(bytes.data(), std::streamsize(size)))
        return Fail(error, "the file " + path + " cannot be read");
    if (!ParsePcmSound(bytes, sound, error)) {
        error = "the file " + path + " does not play: " + error;
        return false;
    }
    return true;
}

SoundPlayer::SoundPlayer(std::string device) : device_(std::move(device)) {}

SoundPlayer::~SoundPlayer() {
    Stop();
}

// Stop comes first because the thread must be joined before thread_ is assigned again; assigning
// to a joinable std::thread ends the program. It also means that a failed Play leaves silence, not
// the earlier sound.
bool SoundPlayer::Play(const std::string& path, bool loop) {
    Stop();
    error_.clear();
    PcmSound sound;
    if (!ReadPcmSound(path, sound, error_))
        return false;
    const int rate = DevicePlaybackRate(device_, sound.sampleRate, sound.channels);
    if (rate <= 0)
        return Fail(error_, "the sound device \"" + device_ + "\" does not open or takes no such sound");
    if (rate != sound.sampleRate && !Resample(sound, rate, error_))
        return false;
    std::shared_ptr<AudioSink> sink = OpenDeviceOutput(device_, rate, sound.channels, error_);
    if (!sink)
        return false;
    // No lock is needed, as the earlier thread has been joined and the new one does not exist yet.
    stop_ = false;
    // Set before the thread starts. Set afterwards, it could overwrite the false that Run stores
    // at the end of a very short sound.
    playing_ = true;
    thread_ = std::thread(&SoundPlayer::Run, this, std::move(sound), std::move(sink), loop);
    return true;
}

// A sound that ended by itself leaves its thread joinable, so this still joins it. Must not be
// called from the playing thread, which cannot join itself.
void SoundPlayer::Stop() {
    if (!thread_.joinable())
        return;
    {
        // Under the lock, so the change cannot fall between the thread's check of stop_ and its
        // wait and go unnoticed.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// With 0 ms this is a plain look at stop_.
bool SoundPlayer::WaitForStop(int ms) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
}

// Owns its copy of the sound and the sink, so it touches the player only for stop_ and playing_.
void SoundPlayer::Run(PcmSound sound, std::shared_ptr<AudioSink> sink, bool loop) {
    using Clock = std::chrono::steady_clock;
    const int64_t frames = sound.Frames();
    const int64_t rate = sound.sampleRate;
    const Clock::time_point start = Clock::now();
    // at is the frame within the sound and goes back to 0 on each loop; written counts the frames
    // of all rounds and keeps the pacing continuous.
    int64_t at = 0;
    int64_t written = 0;
    bool stopped = false;
    while (!(stopped = WaitForStop(0))) {
        if (at == frames) {
            if (!loop)
                break;
            at = 0;
        }
        // Fed no faster than it plays: a device that takes sound at once (a file) is still fed
        // in real time, so that a loop and a stop behave alike on every device.
        const int64_t elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        // Frames that may be written now: those for the time passed plus the lead, less those
        // already written. At 48000 Hz, one second in with 50000 written, that is 48000 + 9600 -
        // 50000 = 7600.
        const int64_t due = elapsedUs * rate / 1000000 + rate * kAheadMs / 1000 - written;
        const int64_t room = sink->Room();
        if (room < 0)
            break;
        // At most up to the end of the sound, so one write does not cross the loop point.
        const int64_t n = std::min({room, due, frames - at});
        if (n <= 0) {
            if (WaitForStop(kPollMs))
                stopped = true;
            if (stopped)
                break;
            continue;
        }
        // at counts frames, samples are interleaved, hence the factor.
        const int64_t put = sink->Write(sound.samples.data() + at * sound.channels, n);
        if (put < 0)
            break;
        at += put;
        written += put;
    }
    if (!stopped) {
        // The end of a single sound: it plays out unless a stop comes first.
        sink->End();
        // The length of what was written plus a second: 96000 frames at 48000 Hz wait at most 3000
        // ms. A device whose delay does not reach 0 thus cannot hold the thread for good.
        const int64_t limitMs = written * 1000 / rate + 1000;
        for (int64_t waited = 0; sink->Delay() > 0 && waited < limitMs; waited += kPollMs)
            if (WaitForStop(kPollMs)) {
                stopped = true;
                break;
            }
    }
    if (stopped)
        sink->Drop();
    // The thread lets go of the sink before playing_ turns false, so IsPlaying stays true while it
    // still holds the device.
    sink.reset();
    playing_ = false;
}

}  // namespace platform
