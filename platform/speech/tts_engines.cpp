/*
 * Presents the speech core as a text-to-speech engine by wrapping a SpeechVoice behind the engine
 * interfaces. A table entry hands out a class factory, the factory an enumerator over a copy of
 * the core's voices, and the enumerator's Select a central object for one voice. The central turns
 * text, volume, speed and pitch calls into voice calls, and turns the voice's events into sink
 * notifications. The start notification takes another path: TextData posts it as a message of its
 * own.
 */
#include "platform/speech/tts_engines.h"

#include "platform/native_path.h"
#include "platform/speech/language_tags.h"
#include "platform/speech/speech_voice.h"
#include "platform/thread_messages.h"

#include <cctype>

namespace platform {

namespace {

// The core's 16-bit mono at its own rate: the default format type of a file stream.
constexpr int kCoreFileFormat = -1;

class CoreCentral final : public TtsCentral {
public:
    // The voice is told of the file only after it has opened; a failure to create it throws out of
    // Select.
    CoreCentral(const std::string& voice, const std::string& wavePath) : queue_(CurrentThreadQueue()) {
        voice_.SetVoice(VoiceToken{{}, {}, {}, {}, voice});
        voice_.SetEventHandler(&CoreCentral::OnVoiceEvent, this);
        // Stream starts are left out because TextData posts its own start message; asking for both
        // would report each start twice.
        voice_.SetEventInterests(SVEEndInputStream | SVEWordBoundary);
        if (!wavePath.empty()) {
            file_ = std::make_unique<SpeechFileStream>();
            file_->SetFormat(kCoreFileFormat);
            file_->Open(wavePath);
            voice_.SetAudioOutputStream(file_.get());
        }
    }
    // Removes start messages aimed at this object. Those aimed at voice_ have a different target
    // and are dropped by its own destructor, which runs next.
    ~CoreCentral() override { DiscardThreadMessages(queue_, this); }

    void Register(TtsNotifySink* sink) override { notify_ = sink; }
    void UnRegister() override { notify_ = nullptr; }

    void TextData(std::u16string_view text, TtsBufNotifySink* sink) override {
        // Trailing terminators are cut so that they are neither spoken nor make a blank text look
        // filled.
        while (!text.empty() && text.back() == 0)
            text.remove_suffix(1);
        bool blank = true;
        for (char16_t c : text)
            blank = blank && IsSpeechBlank(c);
        // Nothing to hear starts no audio, as an engine given an empty text.
        if (blank)
            return;
        buffer_ = sink;
        // If this throws, no start message is posted, so the context is not told of audio that
        // never began.
        voice_.Speak(text, SVSFlagsAsync);
        // The audio has started once the core holds the job: the context learns it from the
        // first message it processes, however busy the core is.
        ThreadMessage m;
        m.handler = &CoreCentral::OnStart;
        m.target = this;
        PostThreadMessage(queue_, m);
    }
    void AudioReset() override { voice_.Purge(); }
    void Flush() override {
        if (file_ && file_->IsOpen()) {
            // The wait must come first, since queued streams still write to the file. Once closed,
            // further calls do nothing, as they do when speaking to an output.
            voice_.WaitUntilDone(-1);
            file_->Close();
        }
    }

    void VolumeSet(uint32_t volume) override {
        volume_ = volume;
        // Only the high word, the right channel, sets the loudness: 0x80000000 gives 32768 * 100 /
        // 65535 = 50. VolumeGet returns the value as it was given, both channels included.
        voice_.SetVolume(int((volume >> 16) * 100 / 0xFFFF));
    }
    uint32_t VolumeGet() override { return volume_; }
    void SpeedSet(uint32_t speed) override {
        // The limit is applied while the value is unsigned; 0xFFFFFFFF converted first would
        // become -1 and end up as the slowest speed instead of the fastest.
        voice_.SetWordsPerMinute(int(std::min<uint32_t>(speed, kFastestWordsPerMinute)));
    }
    uint32_t SpeedGet() override { return uint32_t(voice_.WordsPerMinute()); }
    // The voice clamps to 0..100, so 300 reads back as 100.
    void PitchSet(uint16_t pitch) override { voice_.SetPitch(pitch); }
    uint16_t PitchGet() override { return uint16_t(voice_.Pitch()); }
    // Kept for reading back; it does not reach the voice.
    void RealTimeSet(uint32_t rate) override { realTime_ = rate; }
    uint32_t RealTimeGet() override { return realTime_; }

private:
    static void OnStart(void* self, const ThreadMessage&) {
        auto* central = static_cast<CoreCentral*>(self);
        if (central->notify_ != nullptr)
            central->notify_->AudioStart();
    }
    static void OnVoiceEvent(void* self, const VoiceEvent& e) {
        auto* central = static_cast<CoreCentral*>(self);
        if (e.kind == SVEEndInputStream) {
            if (central->notify_ != nullptr)
                central->notify_->AudioStop();
        } else if (e.kind == SVEWordBoundary && central->buffer_ != nullptr) {
            // UTF-16 units become bytes: a word at character 5 is reported at byte 10.
            central->buffer_->WordPosition(uint64_t(e.streamPosition), uint32_t(e.characterPosition) * 2);
        }
    }

    ThreadQueueRef queue_;
    std::unique_ptr<SpeechFileStream> file_;  // outlives the voice, which may speak into it
    SpeechVoice voice_;
    TtsNotifySink* notify_ = nullptr;
    TtsBufNotifySink* buffer_ = nullptr;
    uint32_t volume_ = 0xFFFFFFFF;
    uint32_t realTime_ = 0x100;
};

class CoreEnum final : public TtsEnum {
public:
    CoreEnum() {
        SpeechCore& core = SpeechCore::Instance();
        if (!core.Available())
            throw SpeechError(core.Error());
        // A copy, so Next and Select work on the same fixed list however often they are called.
        voices_ = core.Voices();
    }
    bool Next(TtsMode& mode) override {
        if (next_ >= voices_.size())
            return false;
        const SynthVoice& v = voices_[next_++];
        // Clears what the caller's record held, since not every field is set below.
        mode = TtsMode{};
        mode.modeId = v.identifier;
        mode.name = FromNativePath(v.name);
        mode.speaker = FromNativePath(v.identifier);
        mode.gender = v.gender == 1 ? 2 : v.gender == 2 ? 1 : 0;  // the core: 1 male, 2 female
        mode.languageId = uint16_t(LanguageIdOfTag(v.language));
        return true;
    }
    // Searches the whole list whatever Next has reached, so a known identifier can be selected
    // without enumerating first.
    std::unique_ptr<TtsCentral> Select(const std::string& modeId, const std::string& wavePath) override {
        for (const SynthVoice& v : voices_) {
            if (v.identifier == modeId)
                return std::make_unique<CoreCentral>(modeId, wavePath);
        }
        throw SpeechError("the speech engine has no voice \"" + modeId + "\"");
    }

private:
    std::vector<SynthVoice> voices_;
    size_t next_ = 0;
};

class CoreFactory final : public TtsClassFactory {
public:
    std::unique_ptr<TtsEnum> CreateEnum() override { return std::make_unique<CoreEnum>(); }
};

constexpr char kCoreClassId[] = "{5D3A8E21-7C4B-4F19-9A62-0B8E4C1D7F35}";

}  // namespace

TtsEngineEntry CoreTtsEngine() {
    TtsEngineEntry e;
    e.name = u"eSpeak NG";
    e.classId = kCoreClassId;
    e.serverPath = u"libespeak-ng.so.1";
    // The library is linked in: what fails at its start is its data (voices, phonemes).
    e.package = "espeak-ng-data";
    e.getClassObject = [](const std::string& classId) -> std::shared_ptr<TtsClassFactory> {
        if (classId != kCoreClassId)
            return nullptr;
        return std::make_shared<CoreFactory>();
    };
    return e;
}

// Built on the first call and returned by reference, so changes to it are seen by later callers.
std::vector<TtsEngineEntry>& TtsEngineTable() {
    static std::vector<TtsEngineEntry> table{CoreTtsEngine()};
    return table;
}

// Goes straight to the core and does not consult the table; throws when the core is not available.
std::unique_ptr<TtsEnum> CreateTtsEnumerator() {
    return std::make_unique<CoreEnum>();
}

bool IsClassIdText(std::string_view text) {
    constexpr std::string_view kShape = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    if (text.size() != kShape.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // Digits of either case pass. The cast matters because isxdigit is undefined for negative
        // char values.
        const bool ok = kShape[i] == 'x' ? std::isxdigit(static_cast<unsigned char>(text[i])) != 0 : text[i] == kShape[i];
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace platform
