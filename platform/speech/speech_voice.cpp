/*
 * Turns requests to speak into jobs for the shared speech core and brings the core's events back
 * to the thread that made the voice. Speak picks a wave file or an audio output as the sink, reads
 * the text into a script, numbers the stream and submits the job. OnCoreEvent packs each event
 * into a thread message, which OnMessage unpacks, filters and hands to the handler. Jobs carry the
 * voice's address, so the voice must outlast them; the destructor purges and waits for that
 * reason. The list of outputs is shared by all voices under its own mutex.
 */
#include "platform/speech/speech_voice.h"

#include "platform/native_path.h"
#include "platform/speech/language_tags.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace platform {

namespace {

// Upper-case digits without prefix or leading zeros: 1033 gives "409". Zero gives an empty text,
// not "0".
std::u16string HexId(uint32_t id) {
    if (id == 0)
        return {};
    char text[16];
    std::snprintf(text, sizeof text, "%X", id);
    return FromNativePath(text);
}

// Each result is a single bit, so that OnMessage can test it against the voice's interest mask.
uint32_t EventKind(SpeechEvent::Kind kind) {
    switch (kind) {
    case SpeechEvent::kAudioStart:
        return SVEStartInputStream;
    case SpeechEvent::kWord:
        return SVEWordBoundary;
    case SpeechEvent::kEnd:
        break;
    }
    return SVEEndInputStream;
}

}  // namespace

std::vector<VoiceToken> GetVoiceTokens() {
    SpeechCore& core = SpeechCore::Instance();
    if (!core.Available())
        throw SpeechError(core.Error());
    std::vector<VoiceToken> tokens;
    for (const SynthVoice& v : core.Voices()) {
        VoiceToken t;
        t.description = FromNativePath(v.name);
        t.name = FromNativePath(v.identifier);
        t.gender = v.gender == 1 ? u"Male" : v.gender == 2 ? u"Female" : u"";
        t.language = HexId(LanguageIdOfTag(v.language));
        t.identifier = v.identifier;
        tokens.push_back(std::move(t));
    }
    return tokens;
}

namespace {

// The flag separates a list that came out empty from one never made; only the latter makes
// AudioOutputToken enumerate.
struct OutputList {
    std::mutex mutex;
    std::vector<OutputToken> tokens;
    bool listed = false;
};

OutputList& LastOutputs() {
    static OutputList list;
    return list;
}

}  // namespace

std::vector<OutputToken> GetAudioOutputTokens() {
    std::vector<OutputToken> tokens;
    for (const AudioOutputInfo& output : ListAudioOutputs())
        tokens.push_back({FromNativePath(output.description), output});
    // The outputs are enumerated before the lock is taken, so the mutex covers only the update of
    // the shared list.
    OutputList& last = LastOutputs();
    std::lock_guard lock(last.mutex);
    last.tokens = tokens;
    last.listed = true;
    return tokens;
}

OutputToken AudioOutputToken(size_t index) {
    OutputList& last = LastOutputs();
    {
        // The lock must end with this block: GetAudioOutputTokens below takes the same mutex, and
        // locking it twice in one thread would deadlock.
        std::lock_guard lock(last.mutex);
        if (last.listed && index < last.tokens.size())
            return last.tokens[index];
        // An existing list is final: with two outputs listed, index 2 throws here without a new
        // enumeration.
        if (last.listed)
            throw SpeechError("there is no audio output " + std::to_string(index));
    }
    const std::vector<OutputToken> tokens = GetAudioOutputTokens();
    if (index >= tokens.size())
        throw SpeechError("there is no audio output " + std::to_string(index));
    return tokens[index];
}

// ---- file stream ----------------------------------------------------------------------------

void SpeechFileStream::SetFormat(int formatType) {
    // Used only to check the type; a refused type leaves the earlier one in place.
    WaveFormat format;
    if (!WaveFormatOfType(formatType, format))
        throw SpeechError("the audio format type " + std::to_string(formatType) + " cannot be written");
    formatType_ = formatType;
}

void SpeechFileStream::Open(const std::string& path) {
    if (IsOpen())
        throw SpeechError("the file stream has a file open already");
    WaveFormat format;
    // The result needs no check: formatType_ is either the initial -1 or a type SetFormat has
    // accepted.
    WaveFormatOfType(formatType_, format);
    auto writer = std::make_shared<WaveWriter>(format);
    writer->Open(path);
    // Stored only after the file has opened, so a failed Open leaves writer_ as it was.
    writer_ = std::move(writer);
}

void SpeechFileStream::Close() {
    if (!writer_)
        throw SpeechError("no wave file is open");
    writer_->Close();
}

// ---- voice ----------------------------------------------------------------------------------

SpeechVoice::SpeechVoice() : queue_(CurrentThreadQueue()) {
    SpeechCore& core = SpeechCore::Instance();
    if (!core.Available())
        throw SpeechError(core.Error());
}

// The wait comes before the discard, because a job still running could post another message to
// this object after the queue was cleared.
SpeechVoice::~SpeechVoice() {
    Purge();
    for (const auto& job : jobs_)
        SpeechCore::Instance().WaitUntilDone(*job, -1);
    DiscardThreadMessages(queue_, this);
}

void SpeechVoice::SetEventHandler(VoiceEventFn fn, void* userData) {
    handler_ = fn;
    handlerData_ = userData;
}

void SpeechVoice::SetEntityLookup(EntityLookupFn fn, void* userData) {
    entities_ = fn;
    entitiesData_ = userData;
}

void SpeechVoice::SetVoice(const VoiceToken& voice) {
    voice_ = voice.identifier;
}

void SpeechVoice::SetAudioOutput(const OutputToken& output) {
    fileStream_ = nullptr;
    // Choosing the device already open only detaches the file stream; the sink stays as it is.
    if (sink_ && outputChosen_ && output_.output.device == output.output.device)
        return;
    // A device that takes one user at a time is let go before it is opened again.
    sink_.reset();
    std::string error;
    std::shared_ptr<AudioSink> sink = OpenAudioOutput(output.output, SpeechCore::Instance().SampleRate(), error);
    // On failure sink_ stays empty while output_ keeps the earlier choice, so the next Speak to an
    // output tries that one again.
    if (!sink)
        throw SpeechError(error);
    output_ = output;
    outputChosen_ = true;
    sink_ = std::move(sink);
}

void SpeechVoice::SetAudioOutputStream(SpeechFileStream* stream) {
    fileStream_ = stream;
}

void SpeechVoice::SetVolume(int volume) {
    if (volume < 0 || volume > 100)
        throw SpeechError("the volume " + std::to_string(volume) + " is outside 0 to 100");
    control_->volume = volume;
}

int SpeechVoice::Volume() const {
    return control_->volume;
}

void SpeechVoice::SetRate(int rate) {
    if (rate < -10 || rate > 10)
        throw SpeechError("the rate " + std::to_string(rate) + " is outside -10 to 10");
    control_->rate = rate;
}

int SpeechVoice::Rate() const {
    return control_->rate;
}

void SpeechVoice::SetWordsPerMinute(int wordsPerMinute) {
    control_->wordsPerMinute = std::clamp(wordsPerMinute, kSlowestWordsPerMinute, kFastestWordsPerMinute);
}

int SpeechVoice::WordsPerMinute() const {
    const int wordsPerMinute = control_->wordsPerMinute;
    // A positive speed wins over the rate; until one is set, the answer is derived from the rate.
    return wordsPerMinute > 0 ? wordsPerMinute : EspeakRate(control_->rate);
}

void SpeechVoice::SetPitch(int pitch) {
    control_->pitch = std::clamp(pitch, 0, 100);
}

int SpeechVoice::Pitch() const {
    return control_->pitch;
}

uint64_t SpeechVoice::Speak(std::u16string_view text, uint32_t flags) {
    if ((flags & SVSFPurgeBeforeSpeak) != 0)
        Purge();
    auto job = std::make_shared<SpeechJob>();
    if (fileStream_ != nullptr) {
        if (!fileStream_->IsOpen())
            throw SpeechError("the voice's file stream has no file open");
        job->sink = fileStream_->Writer();
    } else {
        // The output is opened on first use: the chosen one if there is one, otherwise the first
        // in a fresh list.
        if (!sink_)
            SetAudioOutput(outputChosen_ ? output_ : GetAudioOutputTokens().front());
        job->sink = sink_;
    }
    job->script = (flags & SVSFIsXML) != 0 ? ReadSpeechXml(text, entities_, entitiesData_) : ReadSpeechPlain(text);
    job->voice = voice_;
    // The control block is shared, not set per job, so later changes of volume, rate, pitch or
    // pause also reach streams already queued.
    job->control = control_;
    // Numbers start at 1 and are taken after the steps above, so a Speak that throws there uses
    // none up.
    job->stream = ++streams_;
    job->onEvent = &SpeechVoice::OnCoreEvent;
    job->userData = this;
    // Without this, a caller that only speaks asynchronously would let jobs_ grow with ended jobs.
    ForgetEnded();
    jobs_.push_back(job);
    last_ = job;
    SpeechCore::Instance().Submit(job);
    if ((flags & SVSFlagsAsync) == 0)
        WaitUntilDone(-1);
    return job->stream;
}

void SpeechVoice::Pause() {
    control_->paused = true;
}

void SpeechVoice::Resume() {
    // The flag is cleared before the wake, so the core finds the voice running when it looks.
    control_->paused = false;
    SpeechCore::Instance().Wake();
}

void SpeechVoice::Purge() {
    // Jobs that have not ended by the time ForgetEnded runs stay in jobs_, so a later wait still
    // covers them.
    for (const auto& job : jobs_)
        SpeechCore::Instance().Purge(*job);
    ForgetEnded();
    // Words already on their way are not reported after the purge; the ends are.
    purgedThrough_ = streams_;
}

bool SpeechVoice::WaitUntilDone(int timeoutMs) {
    // One deadline serves all jobs: with 500 ms, if the first job takes 300, the second gets about
    // 200. A negative time-out ignores the deadline and waits without limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (const auto& job : jobs_) {
        int left = -1;
        if (timeoutMs >= 0) {
            const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            left = int(std::max<int64_t>(rest.count(), 0));
        }
        if (!SpeechCore::Instance().WaitUntilDone(*job, left))
            return false;
    }
    ForgetEnded();
    // last_ survives ForgetEnded, so a failure is still found after its job has left jobs_, and
    // each wait throws it again until another Speak replaces last_.
    if (last_ && last_->result == SpeechEnd::kFailed)
        throw SpeechError(last_->error);
    return true;
}

void SpeechVoice::ForgetEnded() {
    std::erase_if(jobs_, [](const std::shared_ptr<SpeechJob>& job) { return job->done.load(); });
}

// The synthesis thread: the event goes to the voice's thread as a message.
void SpeechVoice::OnCoreEvent(void* self, const SpeechEvent& event) {
    auto* voice = static_cast<SpeechVoice*>(self);
    ThreadMessage m;
    m.handler = &SpeechVoice::OnMessage;
    m.target = voice;
    m.code = EventKind(event.kind);
    m.wParam = event.stream;
    m.lParam = event.audioSample;
    // The first extra slot has two meanings, the way the stream ended or a text offset; OnMessage
    // must choose by the same event kind.
    m.extra[0] = event.kind == SpeechEvent::kEnd ? int64_t(event.end) : event.textOffset;
    m.extra[1] = event.textLength;
    PostThreadMessage(voice->queue_, m);
}

void SpeechVoice::OnMessage(void* self, const ThreadMessage& m) {
    auto* voice = static_cast<SpeechVoice*>(self);
    if ((voice->interests_ & m.code) == 0 || voice->handler_ == nullptr)
        return;
    // After streams 1 to 3 are purged, waiting word messages numbered 3 or less are dropped, while
    // those of stream 4 pass.
    if (m.code == SVEWordBoundary && m.wParam <= voice->purgedThrough_)
        return;
    VoiceEvent e;
    e.kind = m.code;
    e.streamNumber = m.wParam;
    e.streamPosition = m.lParam;
    if (m.code == SVEEndInputStream) {
        e.end = SpeechEnd(m.extra[0]);
    } else {
        e.characterPosition = int32_t(m.extra[0]);
        e.length = int32_t(m.extra[1]);
    }
    voice->handler_(voice->handlerData_, e);
}

}  // namespace platform
