#pragma once
// QivSAPI5, the speech context over our Speech API 5 layer (platform/speech): its voices and
// audio outputs, selection for the speakers or a wave file, the caller's word list spoken as
// XML with prosody tags or as plain text, and the word and end events mapped back to the
// caller's text positions.
//
// The speech-context contract: results are 0 for success and 1 for failure (a failure sets the
// error flag, which is never cleared); callbacks come on the thread that made the context, from
// inside its message processing (PumpMessages, WaitWhileSpeaking, the thread's message loop),
// inside a floating-point guard.

#include "common/base/owner_list.h"
#include "common/text/wide_string.h"
#include "platform/speech/speech_voice.h"

#include <cstdint>
#include <memory>

class QivHTML_Check_Entities;

class QivSAPI5;

// Word callback (user value, the word's text position) and done callback (user value).
using QivSAPI5WordFn = void (*)(void* userValue, int64_t position);
using QivSAPI5DoneFn = void (*)(void* userValue);

// One item to speak, owned by the context's word list (common/base/owner_list.h).
struct QivSAPI5_Word {
    // Links the word after the owner's last one.
    explicit QivSAPI5_Word(QivSAPI5* owner);
    ~QivSAPI5_Word();
    QivSAPI5_Word(const QivSAPI5_Word&) = delete;
    QivSAPI5_Word& operator=(const QivSAPI5_Word&) = delete;

    QivSAPI5_Word* next = nullptr;
    QivSAPI5_Word* previous = nullptr;
    QivSAPI5* owner = nullptr;
    int32_t offset = -1;    // where the word starts in the spoken text (UTF-16); set when built
    int64_t position = -1;  // the caller's, handed back in the word callback
    QivWideString text;
    int32_t volume = 100;
    int32_t rate = 0;
    int32_t pitch = 0;
    int32_t pause = 0;  // milliseconds; above 0 the item is a pause
};

// One open prosody tag while the XML text is built.
struct QivSAPI5_XMLTag {
    enum Kind : int32_t { kVolume = 0, kRate = 1, kPitch = 2 };
    QivSAPI5_XMLTag(QivSAPI5* owner, int32_t kind, int32_t value);
    ~QivSAPI5_XMLTag();
    QivSAPI5_XMLTag(const QivSAPI5_XMLTag&) = delete;
    QivSAPI5_XMLTag& operator=(const QivSAPI5_XMLTag&) = delete;

    QivSAPI5_XMLTag* next = nullptr;
    QivSAPI5_XMLTag* previous = nullptr;
    QivSAPI5* owner = nullptr;
    int32_t kind;
    int32_t value;
};

struct QivSAPI5_Voice {
    QivSAPI5_Voice(QivSAPI5* owner, int32_t index);
    ~QivSAPI5_Voice();
    QivSAPI5_Voice(const QivSAPI5_Voice&) = delete;
    QivSAPI5_Voice& operator=(const QivSAPI5_Voice&) = delete;

    QivSAPI5_Voice* next = nullptr;
    QivSAPI5_Voice* previous = nullptr;
    QivSAPI5* owner = nullptr;
    int32_t index;
    QivWideString description;  // the name callers show and find the voice by
    QivWideString name;
    QivWideString gender;
    QivWideString language;  // the language's English name
};

struct QivSAPI5_Output {
    QivSAPI5_Output(QivSAPI5* owner, int32_t index);
    ~QivSAPI5_Output();
    QivSAPI5_Output(const QivSAPI5_Output&) = delete;
    QivSAPI5_Output& operator=(const QivSAPI5_Output&) = delete;

    QivSAPI5_Output* next = nullptr;
    QivSAPI5_Output* previous = nullptr;
    QivSAPI5* owner = nullptr;
    int32_t index;
    QivWideString description;
};

class QivSAPI5 {
public:
    enum OutputMode : int32_t { kSpeakers = 0, kWaveFile = 1, kAsyncThenWait = 2 };

    QivSAPI5();
    ~QivSAPI5();
    QivSAPI5(const QivSAPI5&) = delete;
    QivSAPI5& operator=(const QivSAPI5&) = delete;

    // Makes the voice and file-stream objects and lists the voices and outputs. The owner is
    // not used.
    uint8_t Open(void* owner);
    uint8_t SelectVoice(int32_t voiceIndex, int32_t outputIndex);
    uint8_t SelectVoiceToFile(int32_t voiceIndex, int32_t formatType, QivWideString fileName);
    uint8_t EndOutput();
    uint8_t SetParameters(int32_t volume, int32_t rate, int32_t pitch);
    void ReleaseAll();

    void ClearText();
    void BuildSpeechText();
    uint8_t Speak();
    uint8_t Stop();
    void WaitWhileSpeaking();
    void PumpMessages();
    void OnEndStream(uint64_t streamNumber, int64_t streamPosition);
    void OnWord(uint64_t streamNumber, int64_t streamPosition, int32_t characterPosition, int32_t length);

    std::unique_ptr<platform::SpeechVoice> voiceObject;
    std::unique_ptr<platform::SpeechFileStream> fileStream;
    QivWideString spokenText;
    // The named character references, for the XML text; made with the context.
    std::unique_ptr<QivHTML_Check_Entities> entityTable;
    int32_t outputMode = kSpeakers;
    bool errorFlag = false;
    QivOwnerList<QivSAPI5_Voice> voices;
    QivOwnerList<QivSAPI5_Output> outputs;
    QivOwnerList<QivSAPI5_XMLTag> tags;  // the prosody tags open while the XML text is built
    QivOwnerList<QivSAPI5_Word> words;
    QivSAPI5_Word* wordCursor = nullptr;
    void* userValue = nullptr;
    int32_t volume = 100;
    int32_t rate = 0;
    int32_t pitch = 0;
    QivSAPI5WordFn wordCallback = nullptr;
    QivSAPI5DoneFn doneCallback = nullptr;
    bool xmlMode = true;
    // False for a context that speaks into files only: Open then lists no sound outputs, since
    // listing them opens the sound devices.
    bool listOutputs = true;
    bool speaking = false;
    bool fileOpen = false;

private:
    static void OnVoiceEvent(void* self, const platform::VoiceEvent& event);
    static int LookupEntity(void* self, std::u16string_view name);
    void SetVoiceOfIndex(int32_t voiceIndex);
    void BuildXmlText();
    void BuildPlainText();
};
