#pragma once
// Text-to-speech engines in the shape of the Speech API 4 objects the older speech context
// calls: a table of engines (a name, a class identifier and a server path, which are texts for
// reports; nothing is loaded by name), each with a class factory that creates an enumerator of
// the engine's modes, and a central object per selected mode that speaks text, reports the
// start and stop of its audio and the byte offset of each word it reaches, and keeps the volume,
// speed, pitch and real-time rate. The program's table holds one engine, our synthesis core;
// tests put fakes in it. Failures throw SpeechError.

#include "platform/speech/speech_error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The mode record fields the context reads.
struct TtsMode {
    std::string modeId;  // the engine's identifier of the mode
    std::u16string name;
    std::u16string speaker;
    uint16_t gender = 0;  // 1 female, 2 male
    uint16_t languageId = 0;
    uint32_t features = 0;
};
// The name field of a mode record holds this many units with its terminator.
constexpr size_t kTtsNameUnits = 262;

// Notifications come on the thread that selected the mode, from its message processing.
class TtsNotifySink {
public:
    virtual void AudioStart() = 0;
    virtual void AudioStop() = 0;

protected:
    ~TtsNotifySink() = default;
};

class TtsBufNotifySink {
public:
    // byteOffset: where the word starts in the text given to TextData, in bytes of UTF-16.
    virtual void WordPosition(uint64_t timeStamp, uint32_t byteOffset) = 0;

protected:
    ~TtsBufNotifySink() = default;
};

// One selected mode with its output.
class TtsCentral {
public:
    virtual ~TtsCentral() = default;
    virtual void Register(TtsNotifySink* sink) = 0;
    virtual void UnRegister() = 0;
    // Queues the text (spoken as it stands) after what is being spoken.
    virtual void TextData(std::u16string_view text, TtsBufNotifySink* sink) = 0;
    // Ends what is spoken and queued; the audio-stop notification follows.
    virtual void AudioReset() = 0;
    // A wave-file output writes what it holds and is complete; throws when that failed.
    virtual void Flush() = 0;

    // Left channel in the low 16 bits, right channel in the high 16 bits.
    virtual void VolumeSet(uint32_t volume) = 0;
    virtual uint32_t VolumeGet() = 0;
    virtual void SpeedSet(uint32_t speed) = 0;
    virtual uint32_t SpeedGet() = 0;
    virtual void PitchSet(uint16_t pitch) = 0;
    virtual uint16_t PitchGet() = 0;
    virtual void RealTimeSet(uint32_t rate) = 0;
    virtual uint32_t RealTimeGet() = 0;
};

class TtsEnum {
public:
    virtual ~TtsEnum() = default;
    // The next mode; false after the last.
    virtual bool Next(TtsMode& mode) = 0;
    // The central of that mode, speaking to the speakers (wavePath empty) or into a new wave
    // file.
    virtual std::unique_ptr<TtsCentral> Select(const std::string& modeId, const std::string& wavePath) = 0;
};

class TtsClassFactory {
public:
    virtual ~TtsClassFactory() = default;
    // May take long, or never return, for a broken engine.
    virtual std::unique_ptr<TtsEnum> CreateEnum() = 0;
};

struct TtsEngineEntry {
    std::u16string name;
    std::string classId;      // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
    std::u16string serverPath;  // empty when the engine names none
    bool serverPresent = true;
    std::string package;        // the system package that installs the engine; empty: none
    // The server's class-object entry point; null when it has none. It returns null on failure.
    std::function<std::shared_ptr<TtsClassFactory>(const std::string& classId)> getClassObject;
};

// The engines, in listing order. Tests replace it; the program leaves it as made.
std::vector<TtsEngineEntry>& TtsEngineTable();
// Our synthesis core as an engine; the table's one entry.
TtsEngineEntry CoreTtsEngine();
// The platform's enumerator of every engine's modes (our core's).
std::unique_ptr<TtsEnum> CreateTtsEnumerator();

// True for a class identifier text of the form above.
bool IsClassIdText(std::string_view text);

}  // namespace platform
