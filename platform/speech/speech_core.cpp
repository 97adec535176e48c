/*
 * Speaks queued jobs on one thread, which makes all the calls that set up and drive eSpeak NG.
 * Submit queues a job, Run lets Pick choose one, and Step advances it by a chunk of text, a piece
 * of silence or its final drain, so several controls can take turns. During espeak_Synth the
 * callback OnSynth queues word positions and writes the sound to the job's sink; words are
 * reported once the sink's delay says they were heard. The mutex guards the queue and the flags
 * waited on, and is not held while a job is stepped.
 */
#include "platform/speech/speech_core.h"

#include "platform/thread.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// A chunk is what the synthesiser gets at once: settings changed while speaking apply from the
// next one.
constexpr size_t kChunkChars = 2000;
// The synthesiser hands over sound (and checks for a stop) this often.
constexpr int kBufferMs = 50;
// A pause is written one second at a time, so other jobs take their turns.
constexpr int kSilenceStepMs = 1000;
// A device whose delay does not move for this long is taken as drained.
constexpr auto kStallLimit = std::chrono::seconds(2);

// A word whose sound is written but not yet heard: sample is its place in the job's stream, offset
// and length its place in the source text.
struct PendingWord {
    int64_t sample;
    int32_t offset;
    int32_t length;
};

// A job as the synthesis thread works through it.
struct Active {
    // tracker is built from the member job, so job must stay declared before it: members are
    // initialised in the order of declaration.
    explicit Active(std::shared_ptr<SpeechJob> j, uint64_t seq) : job(std::move(j)), sequence(seq), tracker(job->script) {}

    std::shared_ptr<SpeechJob> job;
    uint64_t sequence;
    TokenTracker tracker;
    size_t run = 0;
    size_t pos = 0;            // in the run: a character, or for a pause the samples written
    int64_t samples = 0;       // written to the sink
    bool begun = false;        // the sink was made ready
    bool started = false;      // the audio start was reported
    bool sinkPaused = false;
    std::string error;
    std::deque<PendingWord> pending;  // words not heard yet
    SpeechChunk chunk;                // the chunk being synthesised
    int64_t chunkBase = 0;            // its first sample
};

int Clamp(int v, int low, int high) {
    return std::clamp(v, low, high);
}

}  // namespace

int EspeakVolume(int volume) {
    return Clamp(volume, 0, 100);
}

// Geometric steps around 175 words per minute: -10 gives 80, 0 gives 175 and 10 gives 525. Between
// them each step multiplies by the same factor, so 5 gives 303 and -5 gives 118.
int EspeakRate(int rate) {
    rate = Clamp(rate, -10, 10);
    const double base = rate < 0 ? 80.0 / 175.0 : 525.0 / 175.0;
    return int(std::lround(175.0 * std::pow(base, std::abs(rate) / 10.0)));
}

// Maps -10..10 onto 0..100, with 0 at 50.
int EspeakPitch(int pitch) {
    return 50 + 5 * Clamp(pitch, -10, 10);
}

struct SpeechCore::Impl {
    std::mutex mutex;
    std::condition_variable work;   // jobs, purges, resumes, stop
    std::condition_variable state;  // set-up done, jobs done
    // Each Active keeps its address while Submit appends others, so the thread can step one
    // without the lock. Entries are removed by the thread itself.
    std::list<std::unique_ptr<Active>> jobs;
    // Atomic because SetChunkLimit writes it without the mutex while the thread may be reading it.
    std::atomic<size_t> chunkLimit{kChunkChars};
    uint64_t nextSequence = 1;
    // The sequence of the job stepped last, from which Pick goes on.
    uint64_t lastSequence = 0;
    bool ready = false;
    bool stop = false;

    // Written once by the thread before `ready`.
    bool available = false;
    std::string error;
    int sampleRate = 0;
    std::vector<SynthVoice> voices;

    // The synthesis thread's own.
    Thread thread;
    // The job inside espeak_Synth, null outside that call; this is how OnSynth finds its job.
    Active* current = nullptr;
    // The voice loaded in the synthesiser; empty when none is known to be loaded, which makes the
    // next chunk load one.
    std::string currentVoice;

    static void Body(void* self) { static_cast<Impl*>(self)->Run(); }
    static int OnSynth(short* wav, int n, espeak_EVENT* events);

    void Run();
    void Init();
    Active* Pick();
    bool Step(Active& a);
    bool Synthesize(Active& a, const SpeechRun& run);
    bool Silence(Active& a, const SpeechRun& run);
    bool Drain(Active& a);
    bool WriteAll(Active& a, const int16_t* samples, int64_t n);
    bool HoldWhilePaused(Active& a);
    void ReleaseHeard(Active& a);
    void Word(Active& a, const espeak_EVENT& e);
    bool Fail(Active& a, const std::string& why);
    bool End(Active& a, SpeechEnd result);
    void Post(Active& a, SpeechEvent event);
};

SpeechCore& SpeechCore::Instance() {
    static SpeechCore core;
    return core;
}

// When the thread does not start, nobody else would set ready, and Available would wait for good.
// Setting it here with available still false lets callers get the error.
SpeechCore::SpeechCore() : impl_(std::make_unique<Impl>()) {
    if (!impl_->thread.Start(&Impl::Body, impl_.get())) {
        std::lock_guard lock(impl_->mutex);
        impl_->error = "the speech thread cannot be started";
        impl_->ready = true;
    }
}

// Joining before impl_ goes away matters, as the thread works on it to the end.
SpeechCore::~SpeechCore() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stop = true;
    }
    impl_->work.notify_all();
    impl_->thread.Join();
}

// Blocks until the thread has finished Init, so the first call can take as long as the
// synthesiser's start.
bool SpeechCore::Available() {
    std::unique_lock lock(impl_->mutex);
    impl_->state.wait(lock, [&] { return impl_->ready; });
    return impl_->available;
}

// Available is called for its wait. After ready the thread no longer changes error, sampleRate or
// voices, so they are read without the lock and Voices can return a reference.
std::string SpeechCore::Error() {
    Available();
    return impl_->error;
}

int SpeechCore::SampleRate() {
    Available();
    return impl_->sampleRate;
}

const std::vector<SynthVoice>& SpeechCore::Voices() {
    Available();
    return impl_->voices;
}

// The sequence is given under the same lock as the append, so the list stays sorted by sequence,
// as Pick needs.
void SpeechCore::Submit(const std::shared_ptr<SpeechJob>& job) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->jobs.push_back(std::make_unique<Active>(job, impl_->nextSequence++));
    }
    impl_->work.notify_all();
}

// Only marks the job and returns. The thread ends it at its next check, and WaitUntilDone tells
// when that has happened.
void SpeechCore::Purge(SpeechJob& job) {
    {
        std::lock_guard lock(impl_->mutex);
        job.purged = true;
    }
    impl_->work.notify_all();
}

// For a caller that changed something the thread waits on, such as a control's paused flag,
// without the mutex. Passing through the lock makes sure the thread is not between checking its
// condition and sleeping, where the notification would be lost.
void SpeechCore::Wake() {
    { std::lock_guard lock(impl_->mutex); }
    impl_->work.notify_all();
}

// A negative timeout waits without limit, and 0 just looks. Not for use in an event callback: that
// runs on the synthesis thread, which could then not finish the job.
bool SpeechCore::WaitUntilDone(const SpeechJob& job, int timeoutMs) {
    std::unique_lock lock(impl_->mutex);
    auto done = [&] { return job.done.load(); };
    if (timeoutMs < 0) {
        impl_->state.wait(lock, done);
        return true;
    }
    return impl_->state.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
}

void SpeechCore::SetChunkLimit(size_t chars) {
    // A limit of 0 is raised to one character.
    impl_->chunkLimit = std::max<size_t>(chars, 1);
}

// Runs on the synthesis thread before ready is set, so it writes the fields without the lock. Each
// early end leaves available false and a reason in error.
void SpeechCore::Impl::Init() {
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    // In synchronous mode the synthesiser opens no device of its own: espeak_Synth hands the sound
    // to the callback and returns when the text is done.
    if (status == ENS_OK)
        status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, kBufferMs, nullptr);
    if (status != ENS_OK) {
        char message[512] = {};
        espeak_ng_GetStatusCodeMessage(status, message, sizeof message);
        espeak_ng_ClearErrorContext(&context);
        error = std::string("the speech synthesiser cannot start: ") + message;
        return;
    }
    sampleRate = espeak_ng_GetSampleRate();
    espeak_SetSynthCallback(&Impl::OnSynth);
    const espeak_VOICE** list = espeak_ListVoices(nullptr);
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i) {
        const espeak_VOICE& v = *list[i];
        // The language list: a priority byte before each tag.
        const char* language = v.languages != nullptr && v.languages[0] != 0 ? v.languages + 1 : "";
        // language is read as a C string, so it ends at the zero after the first tag; further
        // languages of the voice are not taken.
        voices.push_back({v.name != nullptr ? v.name : "", v.identifier != nullptr ? v.identifier : "", v.gender, language});
    }
    available = sampleRate > 0 && !voices.empty();
    if (!available)
        error = "the speech synthesiser has no voices";
}

// Sets up, then steps one job at a time until stop. Step returning false means that the job has
// ended.
void SpeechCore::Impl::Run() {
    Init();
    {
        std::lock_guard lock(mutex);
        ready = true;
    }
    state.notify_all();
    for (;;) {
        Active* a = nullptr;
        {
            std::unique_lock lock(mutex);
            // The condition also does the choosing: it leaves the picked job in a. stop is tested
            // first, so a stop wins over waiting jobs.
            work.wait(lock, [&] { return stop || (a = Pick()) != nullptr; });
            if (stop)
                break;
            lastSequence = a->sequence;
        }
        // Without the lock, so that Submit, Purge and the callbacks' own calls do not wait for the
        // synthesis.
        if (Step(*a))
            continue;
        {
            std::lock_guard lock(mutex);
            // Set after the job's end event was posted and its result stored, so whoever
            // WaitUntilDone releases finds both in place.
            a->job->done = true;
            jobs.remove_if([&](const std::unique_ptr<Active>& j) { return j.get() == a; });
        }
        state.notify_all();
    }
    // The program ends: what is left ends unheard, without reports to owners that may be gone.
    std::lock_guard lock(mutex);
    for (auto& a : jobs) {
        a->job->result = SpeechEnd::kPurged;
        a->job->done = true;
    }
    jobs.clear();
    state.notify_all();
    if (available)
        espeak_Terminate();
}

// The next job to step, under the lock: jobs of one control in the order they came, the controls
// in turn; a paused job waits once its sound is paused.
Active* SpeechCore::Impl::Pick() {
    // The list is in order of arrival, so the first job met for a control is its oldest; its later
    // ones are passed over until that one is done.
    std::vector<const SpeechControl*> seen;
    Active* after = nullptr;
    Active* first = nullptr;
    for (auto& a : jobs) {
        const SpeechControl* control = a->job->control.get();
        if (std::find(seen.begin(), seen.end(), control) != seen.end())
            continue;
        seen.push_back(control);
        // A paused job is still chosen once so that Step can pause its sink, and a purged one so
        // that Step can end it.
        const bool waiting = control->paused && a->sinkPaused && !a->job->purged;
        if (waiting)
            continue;
        if (first == nullptr)
            first = a.get();
        // The first head with a sequence above the last one, else the first of all. With jobs 1
        // and 3 of one control and 2 of another, after 1 comes 2, then 1 again; 3 waits until 1 is
        // done.
        if (after == nullptr && a->sequence > lastSequence)
            after = a.get();
    }
    return after != nullptr ? after : first;
}

// One turn of a job; false only through End, when the job is over. A purge is looked at before a
// pause, so a paused job can be purged.
bool SpeechCore::Impl::Step(Active& a) {
    SpeechJob& job = *a.job;
    if (job.purged)
        return End(a, SpeechEnd::kPurged);
    if (job.control->paused) {
        if (a.begun && !a.sinkPaused)
            job.sink->SetPaused(true);
        // Set even when the sink has not begun and was told nothing, since Pick skips a paused job
        // only when this is set.
        a.sinkPaused = true;
        return true;
    }
    if (a.sinkPaused) {
        job.sink->SetPaused(false);
        a.sinkPaused = false;
    }
    // The sink is made ready on the job's first unpaused turn, not at Submit, so a queued job does
    // not occupy its device yet.
    if (!a.begun) {
        if (!available || !job.sink->Begin(sampleRate)) {
            Fail(a, available ? job.sink->Error() : error);
            return End(a, SpeechEnd::kFailed);
        }
        a.begun = true;
    }
    // A pause during Drain brings the job back here, so the sink's End can be called more than
    // once for a job.
    if (a.run >= job.script.runs.size())
        return Drain(a);
    const SpeechRun& run = job.script.runs[a.run];
    // Blanks alone (such as the line breaks that follow the XML form's tags) are no text: the
    // synthesiser would make a clause's pause of them, before and after every text.
    if (run.silenceMs == 0 && std::all_of(run.text.begin(), run.text.end(), IsSpeechBlank)) {
        ++a.run;
        a.pos = 0;
        return true;
    }
    const bool ok = run.silenceMs > 0 ? Silence(a, run) : Synthesize(a, run);
    if (!ok)
        return End(a, job.purged ? SpeechEnd::kPurged : SpeechEnd::kFailed);
    return true;
}

// Speaks one chunk. The settings are read again for each one, which is how a change reaches a job
// in mid-speech.
bool SpeechCore::Impl::Synthesize(Active& a, const SpeechRun& run) {
    SpeechJob& job = *a.job;
    if (job.voice != currentVoice) {
        // Cleared before loading, so that after a failure the next job loads its voice and does
        // not count on the old one.
        currentVoice.clear();
        if (espeak_SetVoiceByName(job.voice.c_str()) != EE_OK)
            return Fail(a, "the voice \"" + job.voice + "\" cannot be loaded");
        currentVoice = job.voice;
    }
    const int volume = run.volume != kNoProsody ? run.volume : job.control->volume.load();
    const int wordsPerMinute = job.control->wordsPerMinute.load();
    // The run's own rate comes first, then a words-per-minute value above 0 as it stands, then the
    // control's rate mapped by EspeakRate.
    const int rate = run.rate != kNoProsody  ? EspeakRate(run.rate)
                     : wordsPerMinute > 0    ? wordsPerMinute
                                             : EspeakRate(job.control->rate.load());
    // A run's pitch is on the -10..10 scale and gets mapped; the control's pitch is passed on as
    // it is.
    const int pitch = run.pitch != kNoProsody ? EspeakPitch(run.pitch) : job.control->pitch.load();
    espeak_SetParameter(espeakVOLUME, EspeakVolume(volume), 0);
    espeak_SetParameter(espeakRATE, rate, 0);
    espeak_SetParameter(espeakPITCH, pitch, 0);

    a.chunk = NextSpeechChunk(run, a.pos, chunkLimit);
    // Taken before the call, because a.samples grows while the callback writes, and Word needs the
    // chunk's start.
    a.chunkBase = a.samples;
    const std::string text = SpeechUtf8(run.text, a.chunk.begin, a.chunk.end);
    const unsigned flags = espeakCHARS_UTF8 | (a.chunk.endsSentence ? espeakENDPAUSE : 0);
    current = &a;
    // The size includes the terminating zero. OnSynth, and through it the writing and any waiting
    // for room, runs inside this call.
    const espeak_ERROR e = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, flags, nullptr, nullptr);
    current = nullptr;
    // Checked before e: when the callback broke off the synthesis, the purge or the sink's error
    // is the reason to report.
    if (job.purged || !a.error.empty())
        return false;
    if (e != EE_OK)
        return Fail(a, "the speech synthesiser failed");
    a.pos = a.chunk.end;
    if (a.pos >= run.text.size()) {
        ++a.run;
        a.pos = 0;
    }
    return true;
}

// One step of a pause. For 2500 ms at 22050 Hz total is 55125 samples, written in turns of 22050,
// 22050 and 11025, with a.pos counting them.
bool SpeechCore::Impl::Silence(Active& a, const SpeechRun& run) {
    const int64_t total = int64_t(run.silenceMs) * sampleRate / 1000;
    const int64_t step = std::min<int64_t>(total - int64_t(a.pos), int64_t(kSilenceStepMs) * sampleRate / 1000);
    const std::vector<int16_t> zeros(size_t(std::max<int64_t>(step, 0)), 0);
    if (!WriteAll(a, zeros.data(), int64_t(zeros.size())))
        return false;
    a.pos += zeros.size();
    // A pause too short for a single sample has total 0 and is passed at once.
    if (int64_t(a.pos) >= total) {
        ++a.run;
        a.pos = 0;
    }
    return true;
}

// The text is spoken: the sink is told so, and the words are reported as they are heard.
bool SpeechCore::Impl::Drain(Active& a) {
    SpeechJob& job = *a.job;
    if (!job.sink->End()) {
        Fail(a, job.sink->Error());
        return End(a, SpeechEnd::kFailed);
    }
    // The delay seen last and the time it last changed. Any change counts as progress, so a long
    // buffer that keeps playing is not cut off.
    int64_t last = -1;
    auto stalled = std::chrono::steady_clock::now();
    for (;;) {
        if (job.purged)
            return End(a, SpeechEnd::kPurged);
        if (job.control->paused)
            return true;  // the next step pauses the sound
        const int64_t delay = job.sink->Delay();
        ReleaseHeard(a);
        if (delay <= 0)
            break;
        const auto now = std::chrono::steady_clock::now();
        if (delay != last) {
            last = delay;
            stalled = now;
        } else if (now - stalled > kStallLimit) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The sound has drained or stalled, so words still pending are reported now; each word queued
    // for a job that finishes thus gets its event.
    while (!a.pending.empty()) {
        const PendingWord w = a.pending.front();
        a.pending.pop_front();
        Post(a, {SpeechEvent::kWord, 0, w.sample, w.offset, w.length, SpeechEnd::kFinished});
    }
    return End(a, SpeechEnd::kFinished);
}

// Writes all n samples, waiting for room as needed. False when the job was purged or the sink
// failed; a.error is set in the second case only, which is how callers tell them apart.
bool SpeechCore::Impl::WriteAll(Active& a, const int16_t* samples, int64_t n) {
    AudioSink& sink = *a.job->sink;
    while (n > 0) {
        if (a.job->purged)
            return false;
        // Back to the top after each wait, so a purge during a pause is seen before more sound is
        // written.
        if (!HoldWhilePaused(a))
            continue;
        const int64_t room = sink.Room();
        if (room < 0)
            return Fail(a, sink.Error());
        const int64_t put = room > 0 ? sink.Write(samples, std::min(room, n)) : 0;
        if (put < 0)
            return Fail(a, sink.Error());
        if (put == 0)
            sink.WaitRoom(20);
        if (put > 0 && !a.started) {
            a.started = true;
            // Posted after the first samples were taken but before a.samples counts them, so the
            // event carries sample 0.
            Post(a, {SpeechEvent::kAudioStart, 0, a.samples, 0, 0, SpeechEnd::kFinished});
        }
        samples += put;
        n -= put;
        a.samples += put;
        ReleaseHeard(a);
    }
    return true;
}

// While the job's control is paused, the sound is paused and the thread waits here (a pause
// comes in the middle of a synthesis call, which cannot be left). False while it waited.
bool SpeechCore::Impl::HoldWhilePaused(Active& a) {
    SpeechJob& job = *a.job;
    if (!job.control->paused) {
        if (a.sinkPaused) {
            job.sink->SetPaused(false);
            a.sinkPaused = false;
        }
        return true;
    }
    if (!a.sinkPaused) {
        job.sink->SetPaused(true);
        a.sinkPaused = true;
    }
    std::unique_lock lock(mutex);
    // The 50 ms limit means that a pause flag cleared without a call to Wake is still noticed
    // soon.
    work.wait_for(lock, std::chrono::milliseconds(50), [&] { return !job.control->paused || job.purged || stop; });
    return false;
}

void SpeechCore::Impl::ReleaseHeard(Active& a) {
    if (a.pending.empty())
        return;
    // Written less still waiting: with 22050 written and a delay of 4410, words up to sample 17640
    // have been heard.
    const int64_t heard = a.samples - a.job->sink->Delay();
    // Pause and purge are tested again for each word, as the callback behind Post may have caused
    // either.
    while (!a.pending.empty() && a.pending.front().sample <= heard && !a.job->control->paused && !a.job->purged) {
        const PendingWord w = a.pending.front();
        a.pending.pop_front();
        Post(a, {SpeechEvent::kWord, 0, w.sample, w.offset, w.length, SpeechEnd::kFinished});
    }
}

// Called by the synthesiser within espeak_Synth; returning 1 tells it to stop, 0 to go on. As a
// plain function it has no object, so it goes through Instance.
int SpeechCore::Impl::OnSynth(short* wav, int n, espeak_EVENT* events) {
    Impl& self = *Instance().impl_;
    Active* a = self.current;
    if (a == nullptr)
        return 1;
    // Words are queued before the sound is written, so that WriteAll can already report those that
    // are heard while it waits for room.
    for (const espeak_EVENT* e = events; e != nullptr && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type == espeakEVENT_WORD)
            self.Word(*a, *e);
    }
    if (wav != nullptr && n > 0 && !self.WriteAll(*a, wav, n))
        return 1;
    return a->job->purged ? 1 : 0;
}

// The synthesiser counts characters of the chunk from 1, and often reports a position inside a
// word or on the blank before it: the token tracker makes one report per token of it.
void SpeechCore::Impl::Word(Active& a, const espeak_EVENT& e) {
    const SpeechRun& run = a.job->script.runs[a.run];
    if (a.chunk.end <= a.chunk.begin)
        return;
    // Position 5 in a chunk that begins at 2000 gives index 2004. Both ends are clamped, so a
    // position of 0 or past the chunk still falls on one of its characters.
    const size_t index = std::min(a.chunk.begin + size_t(std::max(e.text_position, 1)) - 1, a.chunk.end - 1);
    const int token = a.tracker.Next(run.sourceOffsets[index]);
    if (token < 0)
        return;
    const SpeechScript& s = a.job->script;
    // audio_position is in milliseconds from the start of this synthesis call: 500 ms at 22050 Hz
    // is 11025 samples after chunkBase.
    const int64_t sample = a.chunkBase + int64_t(std::max(e.audio_position, 0)) * sampleRate / 1000;
    a.pending.push_back({sample, s.tokenStarts[size_t(token)], s.tokenEnds[size_t(token)] - s.tokenStarts[size_t(token)]});
}

// Keeps the first reason, as later failures tend to follow from it, and returns false for the
// caller to pass on. It does not end the job; Step does that through End.
bool SpeechCore::Impl::Fail(Active& a, const std::string& why) {
    if (a.error.empty())
        a.error = why.empty() ? "speaking failed" : why;
    return false;
}

bool SpeechCore::Impl::End(Active& a, SpeechEnd result) {
    SpeechJob& job = *a.job;
    if (result != SpeechEnd::kFinished) {
        // A job that was purged or failed reports no more words, and what its sink still holds is
        // dropped unheard.
        a.pending.clear();
        if (a.begun)
            job.sink->Drop();
    }
    if (result == SpeechEnd::kFailed && a.error.empty())
        a.error = "speaking failed";
    // Stored before the event is posted, so the callback can read them from the job.
    job.result = result;
    job.error = a.error;
    SpeechEvent event;
    event.kind = SpeechEvent::kEnd;
    event.audioSample = a.samples;
    event.end = result;
    Post(a, event);
    return false;
}

// Runs the owner's callback on the synthesis thread with the mutex free, so it may call Submit,
// Purge or Wake. Speech does not go on until it returns.
void SpeechCore::Impl::Post(Active& a, SpeechEvent event) {
    event.stream = a.job->stream;
    if (a.job->onEvent != nullptr)
        a.job->onEvent(a.job->userData, event);
}

}  // namespace platform
