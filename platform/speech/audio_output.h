#pragma once
// Where synthesised speech goes: an ALSA playback device, a silent output paced in real time
// (when no device opens), or a wave file (wave_writer.h). Samples arrive as 16-bit mono at the
// synthesiser's rate. The synthesis thread drives a sink after its owner handed it over; only a
// wave file is also closed by its owner, and guards itself.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class AudioSink {
public:
    virtual ~AudioSink() = default;

    // Makes the sink ready for a stream at that rate; false (with Error()) when it cannot be.
    virtual bool Begin(int sampleRate) = 0;
    // How many samples can be written now without waiting; negative on failure.
    virtual int64_t Room() = 0;
    // Waits at most ms for room.
    virtual void WaitRoom(int ms) = 0;
    // Writes up to n samples (at most Room()); how many it took, -1 on failure.
    virtual int64_t Write(const int16_t* samples, int64_t n) = 0;
    // Samples written that have not been heard yet.
    virtual int64_t Delay() = 0;
    // Discards what waits to be heard.
    virtual void Drop() = 0;
    virtual void SetPaused(bool paused) = 0;
    // The stream is complete: a device starts playing what it holds, a file writes what it
    // holds. False on failure.
    virtual bool End() = 0;
    virtual std::string Error() const = 0;
};

struct AudioOutputInfo {
    std::string device;       // the ALSA name; empty for the silent output
    std::string description;  // for people
};

// The playback devices ALSA names ("default", the desktop's sound server, first; never "null"),
// or, when none of them opens, the one silent output.
std::vector<AudioOutputInfo> ListAudioOutputs();

// The sink of an output, opened for that rate; null and the reason when it cannot be opened.
std::shared_ptr<AudioSink> OpenAudioOutput(const AudioOutputInfo& output, int sampleRate, std::string& error);

// The rate nearest to sampleRate at which an ALSA device plays 16-bit sound of that many
// channels without converting the rate itself (ALSA's own resampling off), so that the caller
// can resample at a quality of its choice; 0 when the device does not open or takes no such
// sound.
int DevicePlaybackRate(const std::string& device, int sampleRate, int channels);
// A sink of an ALSA device for interleaved 16-bit frames of that many channels at sampleRate, a
// rate the device plays itself (DevicePlaybackRate); its counts are frames. Null and the reason
// when it cannot be opened.
std::shared_ptr<AudioSink> OpenDeviceOutput(const std::string& device, int sampleRate, int channels,
                                            std::string& error);

}  // namespace platform
