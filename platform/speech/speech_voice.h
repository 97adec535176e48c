#pragma once
// The voice and file-stream objects of our speech layer, in the shape of the Speech API 5
// automation objects the speech contexts call: voices and audio outputs as tokens, a voice that
// speaks XML or plain text to an output or a wave file, asynchronously or not, with pause,
// resume, purge and wait, and that reports the end of each stream and its words as messages
// posted to the thread that made it (platform/thread_messages.h). Failures throw SpeechError.

#include "platform/speech/speech_core.h"
#include "platform/speech/speech_error.h"
#include "platform/speech/speech_text.h"
#include "platform/speech/wave_writer.h"
#include "platform/thread_messages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Speak flags and event interests, with the values of the platform this stands in for.
constexpr uint32_t SVSFlagsAsync = 1;
constexpr uint32_t SVSFPurgeBeforeSpeak = 2;
constexpr uint32_t SVSFIsXML = 8;
constexpr uint32_t SVEStartInputStream = 2;
constexpr uint32_t SVEEndInputStream = 4;
constexpr uint32_t SVEWordBoundary = 32;

struct VoiceToken {
    std::u16string description;  // the voice's name
    std::u16string name;         // attribute "Name": the synthesiser's identifier of the voice
    std::u16string gender;       // attribute "Gender": "Male", "Female" or empty
    std::u16string language;     // attribute "Language": hexadecimal language identifier, or empty
    std::string identifier;
};

struct OutputToken {
    std::u16string description;
    AudioOutputInfo output;
};

// The installed voices; throws when the synthesiser is not available.
std::vector<VoiceToken> GetVoiceTokens();
// The audio outputs: the sound devices, or the silent output when none opens. The list is kept
// for AudioOutputToken.
std::vector<OutputToken> GetAudioOutputTokens();
// The output of that index in the list made last (a device that one of our voices holds open
// may not open a second time for a new list); throws when there is none.
OutputToken AudioOutputToken(size_t index);

struct VoiceEvent {
    uint32_t kind = 0;  // SVEStartInputStream, SVEEndInputStream or SVEWordBoundary
    uint64_t streamNumber = 0;
    int64_t streamPosition = 0;     // in samples at the synthesiser's rate
    int32_t characterPosition = 0;  // a word: UTF-16 offset of its token in the text given to Speak
    int32_t length = 0;
    SpeechEnd end = SpeechEnd::kFinished;
};
using VoiceEventFn = void (*)(void* userData, const VoiceEvent& event);

// A wave file that a voice speaks into.
class SpeechFileStream {
public:
    // An audio format type (wave_writer.h); throws for the types it cannot write.
    void SetFormat(int formatType);
    int Format() const { return formatType_; }
    // Creates the file for writing.
    void Open(const std::string& path);
    // Completes the file; throws when writing it failed.
    void Close();
    bool IsOpen() const { return writer_ && writer_->IsOpen(); }
    std::shared_ptr<WaveWriter> Writer() const { return writer_; }

private:
    int formatType_ = -1;
    std::shared_ptr<WaveWriter> writer_;
};

class SpeechVoice {
public:
    // Belongs to the calling thread, which receives its events. Throws when the synthesiser is
    // not available.
    SpeechVoice();
    // Purges what it speaks and waits until the synthesiser let go of it; its events that were
    // not processed yet are dropped.
    ~SpeechVoice();
    SpeechVoice(const SpeechVoice&) = delete;
    SpeechVoice& operator=(const SpeechVoice&) = delete;

    void SetEventHandler(VoiceEventFn fn, void* userData);
    void SetEventInterests(uint32_t interests) { interests_ = interests; }
    // Names of HTML character entities that the XML text may use.
    void SetEntityLookup(EntityLookupFn fn, void* userData);

    void SetVoice(const VoiceToken& voice);
    // Opens the output for the voice's later streams (in place of a file stream).
    void SetAudioOutput(const OutputToken& output);
    // Speaks into the stream's file; null speaks to the audio output again.
    void SetAudioOutputStream(SpeechFileStream* stream);
    // 0..100 and -10..10; they apply where no tag sets them, from the next chunk on.
    void SetVolume(int volume);
    int Volume() const;
    void SetRate(int rate);
    int Rate() const;
    // The synthesiser's own speed (words a minute) and pitch (0..100), clamped to its range;
    // the speed takes the place of the rate.
    void SetWordsPerMinute(int wordsPerMinute);
    int WordsPerMinute() const;
    void SetPitch(int pitch);
    int Pitch() const;

    // Speaks text (SVSFIsXML: the XML form). Without SVSFlagsAsync it returns once the stream
    // has ended and throws when it failed. Every stream's end is reported once. The number of
    // the stream.
    uint64_t Speak(std::u16string_view text, uint32_t flags);
    void Pause();
    void Resume();
    // Ends every stream of the voice; their ends are reported, words not yet reported are not.
    void Purge();
    // Waits until the voice's streams have ended; false at the time-out. Throws when the last
    // stream failed.
    bool WaitUntilDone(int timeoutMs);

private:
    static void OnCoreEvent(void* self, const SpeechEvent& event);
    static void OnMessage(void* self, const ThreadMessage& message);
    void ForgetEnded();

    ThreadQueueRef queue_;
    std::shared_ptr<SpeechControl> control_ = std::make_shared<SpeechControl>();
    std::vector<std::shared_ptr<SpeechJob>> jobs_;  // not known to have ended
    std::shared_ptr<SpeechJob> last_;
    VoiceEventFn handler_ = nullptr;
    void* handlerData_ = nullptr;
    uint32_t interests_ = 0;
    EntityLookupFn entities_ = nullptr;
    void* entitiesData_ = nullptr;
    std::string voice_ = "en";  // the synthesiser's default voice
    OutputToken output_;
    bool outputChosen_ = false;
    std::shared_ptr<AudioSink> sink_;
    SpeechFileStream* fileStream_ = nullptr;
    uint64_t streams_ = 0;
    uint64_t purgedThrough_ = 0;  // the last stream a purge ended
};

}  // namespace platform
