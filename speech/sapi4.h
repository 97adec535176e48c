#pragma once
// QivSAPI4, the older speech context over the engines of platform/speech/tts_engines.h: it lists
// the engines and their voices (as a copy of another context's lists, from the engine table with
// a guard against engines whose creation hangs, or through the platform enumerator), connects a
// voice to the speakers or a wave file, learns the voice's speed, pitch and real-time limits,
// speaks the caller's word list as one plain text and maps the engine's word reports (byte
// offsets) back to the caller's text positions.
//
// The speech-context contract of sapi5.h holds: results 0 for success and 1 for failure (a
// failure sets the error flag, but for the refusals named below); callbacks come on the thread
// that made the context, from inside its message processing, inside a floating-point guard.

#include "common/base/owner_list.h"
#include "common/text/wide_string.h"
#include "platform/speech/tts_engines.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QivSAPI4;

// Creation threads of engines that are still running (one whose engine was dropped after the
// time-out ends on its own when the engine's creation returns).
int QivSAPI4CreationThreadsRunning();

// Word callback (user value, the word's byte offset, its text position), done callback (user
// value) and error callback (one line per engine that failed to open).
using QivSAPI4WordFn = void (*)(void* userValue, uint32_t byteOffset, int64_t position);
using QivSAPI4DoneFn = void (*)(void* userValue);
using QivSAPI4ErrorFn = void (*)(void* userValue, const std::string& line);

struct QivSAPI4_Engine {
    explicit QivSAPI4_Engine(QivSAPI4* owner);
    // Deletes the voices of the context that are this engine's.
    ~QivSAPI4_Engine();
    QivSAPI4_Engine(const QivSAPI4_Engine&) = delete;
    QivSAPI4_Engine& operator=(const QivSAPI4_Engine&) = delete;

    QivSAPI4_Engine* next = nullptr;
    QivSAPI4_Engine* previous = nullptr;
    QivSAPI4* owner = nullptr;
    QivWideString name;
    QivWideString serverPath;
    std::string package;  // the system package that installs it; empty when none does
    std::string classIdText;
    // The server's entry point (what a copy calls again) and the class factory it gave.
    std::function<std::shared_ptr<platform::TtsClassFactory>(const std::string&)> entryPoint;
    std::shared_ptr<platform::TtsClassFactory> classFactory;
};

struct QivSAPI4_Voice {
    explicit QivSAPI4_Voice(QivSAPI4* owner);
    ~QivSAPI4_Voice();
    QivSAPI4_Voice(const QivSAPI4_Voice&) = delete;
    QivSAPI4_Voice& operator=(const QivSAPI4_Voice&) = delete;

    QivSAPI4_Voice* next = nullptr;
    QivSAPI4_Voice* previous = nullptr;
    QivSAPI4* owner = nullptr;
    QivSAPI4_Engine* engine = nullptr;  // none when listed through the platform enumerator
    std::string modeId;
    uint32_t features = 0;
    int32_t index = 0;
    QivWideString name;  // what callers select the voice by
    QivWideString speaker;
    QivWideString gender;
    QivWideString language;
    // Learned the first time the voice is selected; the limits are -1 until then.
    int32_t lowestSpeed = -1;
    int32_t highestSpeed = -1;
    int32_t lowestPitch = -1;
    int32_t highestPitch = -1;
    int32_t lowestRealTime = -1;
    int32_t highestRealTime = -1;
    int32_t volume = 0;
    int32_t speed = 0;
    int32_t pitch = 0;
    int32_t realTime = 0;
};

// One piece of text to speak, owned by the context's word list.
struct QivSAPI4_Word {
    // Links the word after the owner's last one.
    explicit QivSAPI4_Word(QivSAPI4* owner);
    ~QivSAPI4_Word();
    QivSAPI4_Word(const QivSAPI4_Word&) = delete;
    QivSAPI4_Word& operator=(const QivSAPI4_Word&) = delete;

    QivSAPI4_Word* next = nullptr;
    QivSAPI4_Word* previous = nullptr;
    QivSAPI4* owner = nullptr;
    int32_t byteOffset = -1;  // where the piece starts in the spoken text, in bytes; set by Speak
    int64_t position = -1;    // the caller's, handed back in the word callback
    QivWideString text;
};

// The engine's audio start and stop reach the context through this.
class QivSAPI4_Notify final : public platform::TtsNotifySink {
public:
    explicit QivSAPI4_Notify(QivSAPI4* owner) : owner_(owner) {}
    void AudioStart() override;
    void AudioStop() override;

private:
    QivSAPI4* owner_;
};

// The engine's word reports reach the context through this.
class QivSAPI4_NotifyBuf final : public platform::TtsBufNotifySink {
public:
    explicit QivSAPI4_NotifyBuf(QivSAPI4* owner) : owner_(owner) {}
    void WordPosition(uint64_t timeStamp, uint32_t byteOffset) override;

private:
    QivSAPI4* owner_;
};

class QivSAPI4 {
public:
    QivSAPI4();
    ~QivSAPI4();
    QivSAPI4(const QivSAPI4&) = delete;
    QivSAPI4& operator=(const QivSAPI4&) = delete;

    // Appends the engines and voices: copies of the source's, else the engine table's (table
    // mode), else the platform enumerator's voices without engine.
    uint8_t Open(QivSAPI4* source, bool tableMode);
    // Reports an engine that failed to open, with why (what failed to load) and what to do (the
    // package to install), and destroys it with its voices.
    void DropEngine(QivSAPI4_Engine* engine, const std::string& why);

    uint8_t SelectVoice(const QivWideString& name);
    uint8_t SelectVoiceToFile(const QivWideString& name, const QivWideString& fileName);
    // Volume 0..100 (clamped), speed, real-time rate and pitch (its low 16 bits).
    uint8_t SetParameters(int32_t volume, uint32_t speed, uint32_t realTime, uint32_t pitch);
    uint8_t GetParameters(int32_t& volume, uint32_t& speed, uint32_t& realTime, uint32_t& pitch);

    void ClearText();
    void AssembleText();
    uint8_t Speak();
    void Stop();
    void WaitWhileSpeaking();
    void PumpMessages();
    uint8_t CloseEngine();

    std::unique_ptr<platform::TtsCentral> central;
    bool fileOutput = false;
    QivSAPI4_Notify notifySink{this};
    QivSAPI4_NotifyBuf bufferSink{this};
    QivWideString spokenText;
    QivOwnerList<QivSAPI4_Engine> engines;
    QivOwnerList<QivSAPI4_Voice> voices;
    QivOwnerList<QivSAPI4_Word> words;
    QivSAPI4_Word* wordCursor = nullptr;
    void* userValue = nullptr;
    QivSAPI4WordFn wordCallback = nullptr;
    QivSAPI4DoneFn doneCallback = nullptr;
    QivSAPI4ErrorFn errorCallback = nullptr;
    bool speaking = false;
    bool audioStarted = false;
    bool errorFlag = false;

    // How long an engine's creation may take before it is dropped.
    static constexpr int kCreationTimeoutMs = 3000;

private:
    void CopyEngines(QivSAPI4& source);
    void ListTable();
    void OpenTableEngine(const platform::TtsEngineEntry& entry, int32_t& index);
    void AddVoice(const platform::TtsMode& mode, QivSAPI4_Engine* engine, int32_t& index);
    std::unique_ptr<platform::TtsCentral> SelectCentral(const QivSAPI4_Voice& voice, const std::string& wavePath);
    uint8_t FinishSelection(const QivWideString& name);
    void LearnLimits(const QivWideString& name);
    void CallDone();
};
