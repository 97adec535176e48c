/*
 * Sends 16-bit samples to an ALSA device, or to a silent sink that uses them up by the clock.
 * ListAudioOutputs offers the choices, and OpenAudioOutput turns an entry with an empty device
 * name into the silent sink. For sound that must not be resampled, DevicePlaybackRate finds a rate
 * the device takes and OpenDeviceOutput opens it at that rate. A sink's Begin must succeed before
 * its other playback calls, because AlsaSink hands its device handle to ALSA unchecked. Room,
 * Write and Delay all count frames.
 */
#include "platform/speech/audio_output.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// ALSA writes its own diagnostics to the standard error; failures reach the user through ours.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// ALSA's error handler is global to the library, so one setting serves all sinks. The public
// functions here call this before they touch a device.
void SilenceAlsaOnce() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&QuietAlsa); });
}

// Serves both as the latency asked of ALSA and as the silent sink's buffer length: 200 ms, which
// is 4410 frames at 22050 Hz.
constexpr unsigned kDeviceLatencyUs = 200000;

class AlsaSink : public AudioSink {
public:
    // Mono with ALSA's resampling for speech; a device rate (no resampling) for other sound.
    explicit AlsaSink(std::string device, int channels = 1, bool deviceRate = false)
        : device_(std::move(device)), channels_(channels), deviceRate_(deviceRate) {}
    ~AlsaSink() override {
        if (pcm_ != nullptr)
            snd_pcm_close(pcm_);
    }

    bool Begin(int sampleRate) override {
        // After a failed Begin rate_ may still hold an earlier rate, so the handle is tested too.
        if (pcm_ != nullptr && rate_ == sampleRate)
            return true;
        if (pcm_ != nullptr)
            snd_pcm_close(pcm_);
        pcm_ = nullptr;
        // Non-blocking mode makes a busy device fail at once, and makes a write to a full buffer
        // return -EAGAIN instead of waiting.
        int e = snd_pcm_open(&pcm_, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (e < 0) {
            pcm_ = nullptr;
            return Fail("cannot open the sound device \"" + device_ + "\"", e);
        }
        e = snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(channels_),
                               unsigned(sampleRate), deviceRate_ ? 0 : 1, kDeviceLatencyUs);
        if (e < 0) {
            snd_pcm_close(pcm_);
            // Cleared so that neither the destructor nor the next Begin closes the handle a second
            // time.
            pcm_ = nullptr;
            return Fail("the sound device \"" + device_ + "\" does not take 16-bit " +
                            (channels_ == 1 ? std::string("mono") : std::to_string(channels_) + "-channel") +
                            " sound at " + std::to_string(sampleRate) + " Hz",
                        e);
        }
        snd_pcm_hw_params_t* hw;
        snd_pcm_hw_params_alloca(&hw);
        // A failed query counts as a device that cannot pause.
        canPause_ = snd_pcm_hw_params_current(pcm_, hw) == 0 && snd_pcm_hw_params_can_pause(hw) == 1;
        rate_ = sampleRate;
        return true;
    }

    // An underrun shows up here as a negative count. Recovery prepares the stream again and the
    // count is read once more; -1 means that failed too, with the reason in Error, while 0 is just
    // a full buffer.
    int64_t Room() override {
        snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
        if (avail < 0 && Recover(int(avail)))
            avail = snd_pcm_avail_update(pcm_);
        if (avail < 0) {
            Fail("the sound device failed", int(avail));
            return -1;
        }
        return avail;
    }

    void WaitRoom(int ms) override { snd_pcm_wait(pcm_, ms); }

    // May take fewer than n frames. A full buffer gives 0 and skips recovery, since nothing is
    // broken; other errors get one recovery and one more try before -1.
    int64_t Write(const int16_t* samples, int64_t n) override {
        snd_pcm_sframes_t put = snd_pcm_writei(pcm_, samples, snd_pcm_uframes_t(n));
        if (put < 0 && put != -EAGAIN && Recover(int(put)))
            put = snd_pcm_writei(pcm_, samples, snd_pcm_uframes_t(n));
        if (put == -EAGAIN)
            return 0;
        if (put < 0) {
            Fail("writing to the sound device failed", int(put));
            return -1;
        }
        return put;
    }

    // Samples still waiting for the stream to start count as 0 here, as does a stream stopped by
    // an underrun.
    int64_t Delay() override {
        if (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING && snd_pcm_state(pcm_) != SND_PCM_STATE_PAUSED)
            return 0;
        snd_pcm_sframes_t delay = 0;
        return snd_pcm_delay(pcm_, &delay) == 0 && delay > 0 ? delay : 0;
    }

    void Drop() override {
        snd_pcm_drop(pcm_);
        // snd_pcm_drop leaves the stream stopped, and it takes no writes until it is prepared
        // again.
        snd_pcm_prepare(pcm_);
    }

    void SetPaused(bool paused) override {
        // The state test makes a repeated call do nothing. A device that cannot pause plays on.
        if (canPause_ && snd_pcm_state(pcm_) == (paused ? SND_PCM_STATE_RUNNING : SND_PCM_STATE_PAUSED))
            snd_pcm_pause(pcm_, paused ? 1 : 0);
    }

    // Does not wait for the sound to finish; Delay tells what is still to be heard.
    bool End() override {
        // Less than a start threshold written: nothing plays until it is started.
        if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED)
            snd_pcm_start(pcm_);
        return true;
    }

    std::string Error() const override { return error_; }

private:
    bool Recover(int e) { return snd_pcm_recover(pcm_, e, 1) == 0; }

    bool Fail(const std::string& what, int e) {
        error_ = what + ": " + snd_strerror(e);
        return false;
    }

    std::string device_;
    int channels_ = 1;
    bool deviceRate_ = false;
    snd_pcm_t* pcm_ = nullptr;
    int rate_ = 0;
    bool canPause_ = false;
    std::string error_;
};

// Plays nothing, but takes the samples at the pace a device would, so that words are reported
// as they would be heard.
class SilentSink : public AudioSink {
public:
    bool Begin(int sampleRate) override {
        rate_ = sampleRate;
        return true;
    }

    int64_t Room() override { return std::max<int64_t>(0, Capacity() - Delay()); }

    // Sleeps until about a quarter of the buffer is free. At 22050 Hz a quarter is 1102 frames;
    // with 220 free, 882 are missing, which makes 40 ms. The wait is kept between 1 and ms, so ms
    // must be at least 1.
    void WaitRoom(int ms) override {
        const int64_t missing = Capacity() / 4 - Room();
        const int64_t waitMs = std::clamp<int64_t>(missing * 1000 / std::max(rate_, 1), 1, ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    }

    // Takes all n frames even beyond Room, so keeping to the buffer's length is up to the caller.
    int64_t Write(const int16_t*, int64_t n) override {
        if (Delay() == 0) {
            // Ran dry: the clock starts again with this write.
            start_ = Clock::now();
            queued_ = 0;
        }
        queued_ += n;
        return n;
    }

    // What was queued since start_, less what the elapsed time would have played. With 4410 frames
    // queued at 22050 Hz, 50 ms later 1102 are played and 3308 remain. While paused, the time
    // stands still at pausedAt_.
    int64_t Delay() override {
        const auto now = paused_ ? pausedAt_ : Clock::now();
        const int64_t played = std::chrono::duration_cast<std::chrono::microseconds>(now - start_).count() * rate_ / 1000000;
        return std::max<int64_t>(0, queued_ - played);
    }

    void Drop() override { queued_ = 0; }

    void SetPaused(bool paused) override {
        if (paused == paused_)
            return;
        if (paused)
            pausedAt_ = Clock::now();
        else
            start_ += Clock::now() - pausedAt_;
        paused_ = paused;
    }

    bool End() override { return true; }
    std::string Error() const override { return {}; }

private:
    using Clock = std::chrono::steady_clock;
    int64_t Capacity() const { return int64_t(rate_) * kDeviceLatencyUs / 1000000; }

    int rate_ = 22050;
    Clock::time_point start_ = Clock::now();
    Clock::time_point pausedAt_;
    int64_t queued_ = 0;
    bool paused_ = false;
};

bool DeviceOpens(const std::string& device) {
    snd_pcm_t* pcm = nullptr;
    // Non-blocking, so a device in use elsewhere counts as not opening instead of holding up the
    // list.
    if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return false;
    snd_pcm_close(pcm);
    return true;
}

std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// ALSA allocates the value, so it is freed here. A hint that is absent becomes an empty text.
std::string HintText(void* hint, const char* id) {
    char* value = snd_device_name_get_hint(hint, id);
    std::string text = value != nullptr ? value : "";
    free(value);
    return text;
}

}  // namespace

std::vector<AudioOutputInfo> ListAudioOutputs() {
    SilenceAlsaOnce();
    // The default stays at index 0; a "default" hint met below only replaces its description, so
    // it is not listed twice.
    std::vector<AudioOutputInfo> outputs{{"default", "Default sound output"}};
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) == 0) {
        for (void** h = hints; *h != nullptr; ++h) {
            const std::string name = HintText(*h, "NAME");
            const std::string io = HintText(*h, "IOID");
            const std::string description = OneLine(HintText(*h, "DESC"));
            // ALSA leaves IOID out for devices that go both ways, so an empty one is kept.
            if (name.empty() || name == "null" || (!io.empty() && io != "Output"))
                continue;
            if (name == "default") {
                if (!description.empty())
                    outputs[0].description = description;
                continue;
            }
            outputs.push_back({name, description.empty() ? name : description});
        }
        snd_device_name_free_hint(hints);
    }
    // One device that opens is enough to offer the list; the others are tried when chosen.
    for (const AudioOutputInfo& output : outputs) {
        if (DeviceOpens(output.device))
            return outputs;
    }
    return {{"", "Silent output (no sound device opens)"}};
}

std::shared_ptr<AudioSink> OpenAudioOutput(const AudioOutputInfo& output, int sampleRate, std::string& error) {
    SilenceAlsaOnce();
    std::shared_ptr<AudioSink> sink;
    if (output.device.empty())
        sink = std::make_shared<SilentSink>();
    else
        sink = std::make_shared<AlsaSink>(output.device);
    if (!sink->Begin(sampleRate)) {
        error = sink->Error();
        return nullptr;
    }
    return sink;
}

// Gives the nearest rate the device takes without resampling: 44100 asked of one that runs only at
// 48000 gives 48000. Returns 0 when it does not open or refuses the format or channel count.
int DevicePlaybackRate(const std::string& device, int sampleRate, int channels) {
    SilenceAlsaOnce();
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return 0;
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    unsigned rate = unsigned(sampleRate);
    // Resampling is turned off before the rate is chosen; otherwise ALSA could accept a rate it
    // would have to convert. The settings are only tried, not installed.
    const bool ok = snd_pcm_hw_params_any(pcm, hw) >= 0 && snd_pcm_hw_params_set_rate_resample(pcm, hw, 0) >= 0 &&
                    snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
                    snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE) >= 0 &&
                    snd_pcm_hw_params_set_channels(pcm, hw, unsigned(channels)) >= 0 &&
                    snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr) >= 0;
    snd_pcm_close(pcm);
    return ok ? int(rate) : 0;
}

std::shared_ptr<AudioSink> OpenDeviceOutput(const std::string& device, int sampleRate, int channels,
                                            std::string& error) {
    SilenceAlsaOnce();
    // Without resampling, Begin fails at a rate the device does not take, so the rate should come
    // from DevicePlaybackRate.
    auto sink = std::make_shared<AlsaSink>(device, channels, true);
    if (!sink->Begin(sampleRate)) {
        error = sink->Error();
        return nullptr;
    }
    return sink;
}

}  // namespace platform
