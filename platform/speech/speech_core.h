#pragma once
// The synthesis core: libespeak-ng is process-global and not thread-safe, so one thread of ours
// owns it (synchronous output, initialised so that missing data never ends the program) and
// takes jobs from any thread: a text read into runs (speech_text.h), a voice, a sink, and the
// volume and rate that apply where no tag sets them. It reports the audio's start, each word's
// token when it is heard (a device) or written (a file), and the job's end: finished, purged or
// failed. Jobs of one control run one after another; jobs of different controls take turns chunk
// by chunk, so that two threads can write two files at once.

#include "platform/speech/audio_output.h"
#include "platform/speech/speech_text.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One voice of the synthesiser.
struct SynthVoice {
    std::string name;        // "English (America)"
    std::string identifier;  // "gmw/en-US", as the synthesiser selects it
    int gender = 0;          // 0 none, 1 male, 2 female
    std::string language;    // its first language tag, "en-us"
};

enum class SpeechEnd { kFinished, kPurged, kFailed };

struct SpeechEvent {
    enum Kind { kAudioStart, kWord, kEnd };
    Kind kind = kWord;
    uint64_t stream = 0;      // the job's stream number
    int64_t audioSample = 0;  // where in the job's audio, in samples at the synthesiser's rate
    int32_t textOffset = 0;   // a word: its token's UTF-16 offset in the source
    int32_t textLength = 0;   // a word: its token's length
    SpeechEnd end = SpeechEnd::kFinished;
};

// Called on the synthesis thread.
using SpeechEventFn = void (*)(void* userData, const SpeechEvent& event);

// What a voice changes while its jobs speak; read before each chunk.
struct SpeechControl {
    std::atomic<int> volume{100};  // 0..100
    std::atomic<int> rate{0};      // -10..10
    // Where set (above 0), the synthesiser's own speed in words a minute, in place of rate.
    std::atomic<int> wordsPerMinute{0};
    std::atomic<int> pitch{50};  // the synthesiser's 0..100, where no tag sets it
    std::atomic<bool> paused{false};
};

struct SpeechJob {
    SpeechScript script;
    std::string voice;  // a synthesiser identifier
    std::shared_ptr<AudioSink> sink;
    std::shared_ptr<SpeechControl> control;
    uint64_t stream = 0;
    SpeechEventFn onEvent = nullptr;
    void* userData = nullptr;

    // Kept by the core.
    std::atomic<bool> purged{false};
    std::atomic<bool> done{false};
    SpeechEnd result = SpeechEnd::kFinished;  // valid once done
    std::string error;                        // valid once done
};

// The synthesiser's values for ours: volume 0..100 as it is; rate -10, 0 and 10 as 80, 175 and
// 525 words a minute, geometric between; pitch -10..10 as 0..100 around 50.
int EspeakVolume(int volume);
// The synthesiser's speed range in words a minute.
constexpr int kSlowestWordsPerMinute = 80;
constexpr int kFastestWordsPerMinute = 450;
int EspeakRate(int rate);
int EspeakPitch(int pitch);

class SpeechCore {
public:
    // The one core; its thread starts on first use.
    static SpeechCore& Instance();

    // Wait until the synthesiser has been set up.
    bool Available();
    std::string Error();  // why it is not available
    int SampleRate();
    const std::vector<SynthVoice>& Voices();

    void Submit(const std::shared_ptr<SpeechJob>& job);
    // Ends the job as soon as it can, discarding what was not heard; its end is still reported.
    void Purge(SpeechJob& job);
    // A control changed (a pause ended).
    void Wake();
    // True when the job has ended within the time (negative: no limit).
    bool WaitUntilDone(const SpeechJob& job, int timeoutMs);
    // The most characters the synthesiser gets at once (tests cut texts into tiny chunks).
    void SetChunkLimit(size_t chars);

    ~SpeechCore();
    SpeechCore(const SpeechCore&) = delete;
    SpeechCore& operator=(const SpeechCore&) = delete;

private:
    SpeechCore();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
