/*
 * Stands in for a speech engine through the whole chain of platform interfaces: a table entry
 * gives a class factory, the factory an enumerator of modes, and the enumerator a central that
 * takes text and settings. One CentralLog is shared along the chain, so a test sets the ranges and
 * audio behaviour in it and can still read the texts and settings when the central is gone. Audio
 * events reach the sink as messages on the queue of the thread that created the central, so that
 * thread has to handle its messages before anything is heard.
 */
#pragma once
// Fake engines for the older speech context: a table whose entries stand for a missing server,
// an entry point that fails, a creation that throws or hangs until released, an engine without
// modes and engines with given modes. A fake central keeps what it is given and limits the
// speed and pitch to ranges of its own.

#include "platform/speech/tts_engines.h"
#include "platform/thread_messages.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sapi4fakes {

struct CentralLog {
    std::vector<std::u16string> texts;  // as given to TextData, terminator included
    uint32_t volume = 0xFFFFFFFF;
    uint32_t speed = 150;
    uint16_t pitch = 100;
    uint32_t realTime = 7;
    uint32_t speedRange[2] = {50, 300};
    uint16_t pitchRange[2] = {20, 200};
    bool startAudio = true;    // TextData posts an audio start
    // Looked at only when startAudio is set, since TextData returns before it otherwise.
    bool finishAudio = false;  // and then an audio stop
    int resets = 0;
    std::string wavePath;
};

class FakeCentral final : public platform::TtsCentral {
public:
    explicit FakeCentral(std::shared_ptr<CentralLog> log) : log_(std::move(log)), queue_(platform::CurrentThreadQueue()) {}
    // Posted messages hold a bare pointer to this object, so those still waiting must go before it
    // does, or a handler would run on a destroyed central.
    ~FakeCentral() override { platform::DiscardThreadMessages(queue_, this); }
    void Register(platform::TtsNotifySink* sink) override { sink_ = sink; }
    void UnRegister() override { sink_ = nullptr; }
    // Keeps a copy of the text, since a view doesn't own its units, and ignores the second sink.
    void TextData(std::u16string_view text, platform::TtsBufNotifySink*) override {
        log_->texts.emplace_back(text);
        if (!log_->startAudio)
            return;
        platform::ThreadMessage m;
        m.target = this;
        m.handler = [](void* self, const platform::ThreadMessage&) {
            auto* c = static_cast<FakeCentral*>(self);
            // The sink is looked up when the message is handled, not when it is posted, so an
            // event that arrives after UnRegister is dropped.
            if (c->sink_ != nullptr)
                c->sink_->AudioStart();
        };
        platform::PostThreadMessage(queue_, m);
        // Posts the stop behind the start. It also adds one to resets, so a test that counts
        // resets must allow for each text finished this way.
        if (log_->finishAudio)
            AudioReset();
    }
    // The stop comes as a message, as an engine's does.
    void AudioReset() override {
        ++log_->resets;
        platform::ThreadMessage m;
        m.target = this;
        m.handler = [](void* self, const platform::ThreadMessage&) {
            auto* c = static_cast<FakeCentral*>(self);
            if (c->sink_ != nullptr)
                c->sink_->AudioStop();
        };
        platform::PostThreadMessage(queue_, m);
    }
    void Flush() override {}
    void VolumeSet(uint32_t v) override { log_->volume = v; }
    uint32_t VolumeGet() override { return log_->volume; }
    // The limited value is what SpeedGet gives back: with the default range, 1000 is kept as 300
    // and 10 as 50. Pitch works the same way.
    void SpeedSet(uint32_t s) override { log_->speed = std::clamp(s, log_->speedRange[0], log_->speedRange[1]); }
    uint32_t SpeedGet() override { return log_->speed; }
    void PitchSet(uint16_t p) override { log_->pitch = std::clamp(p, log_->pitchRange[0], log_->pitchRange[1]); }
    uint16_t PitchGet() override { return log_->pitch; }
    void RealTimeSet(uint32_t r) override { log_->realTime = r; }
    uint32_t RealTimeGet() override { return log_->realTime; }

private:
    std::shared_ptr<CentralLog> log_;
    platform::ThreadQueueRef queue_;
    platform::TtsNotifySink* sink_ = nullptr;
};

class FakeEnum final : public platform::TtsEnum {
public:
    FakeEnum(std::vector<platform::TtsMode> modes, std::shared_ptr<CentralLog> log) : modes_(std::move(modes)), log_(std::move(log)) {}
    // Hands out each mode once, in the given order. There is no way back to the start; a new
    // enumerator from the factory begins again.
    bool Next(platform::TtsMode& mode) override {
        if (next_ >= modes_.size())
            return false;
        mode = modes_[next_++];
        return true;
    }
    // The mode asked for is ignored: any choice gives a central on the same log, and the log keeps
    // the wave path of the last choice only.
    std::unique_ptr<platform::TtsCentral> Select(const std::string&, const std::string& wavePath) override {
        log_->wavePath = wavePath;
        return std::make_unique<FakeCentral>(log_);
    }

private:
    std::vector<platform::TtsMode> modes_;
    size_t next_ = 0;
    std::shared_ptr<CentralLog> log_;
};

// Released by the test; a creation that hangs waits for it.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    // The flag is set under the mutex so that a waiter can't miss it between testing it and going
    // to sleep. The gate never closes again, so a Wait after Open returns at once.
    void Open() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return open; });
    }
};

enum class Creation { kModes, kThrows, kHangs };

class FakeFactory final : public platform::TtsClassFactory {
public:
    FakeFactory(Creation creation, std::vector<platform::TtsMode> modes, std::shared_ptr<CentralLog> log,
                std::shared_ptr<Gate> gate)
        : creation_(creation), modes_(std::move(modes)), log_(std::move(log)), gate_(std::move(gate)) {}
    // A creation that hangs blocks the calling thread and, once released, goes on to give its
    // modes like any other. It needs a gate, which Engine leaves null by default.
    std::unique_ptr<platform::TtsEnum> CreateEnum() override {
        if (creation_ == Creation::kThrows)
            throw platform::SpeechError("the engine cannot start");
        if (creation_ == Creation::kHangs)
            gate_->Wait();
        return std::make_unique<FakeEnum>(modes_, log_);
    }

private:
    Creation creation_;
    std::vector<platform::TtsMode> modes_;
    std::shared_ptr<CentralLog> log_;
    std::shared_ptr<Gate> gate_;
};

inline platform::TtsMode Mode(std::u16string name, uint16_t gender = 0, uint16_t language = 0x0409) {
    platform::TtsMode m;
    // Built before the name is moved from below. Each unit is narrowed to a char, so names should
    // be ASCII.
    m.modeId = "mode " + std::string(name.begin(), name.end());
    m.name = std::move(name);
    m.speaker = u"Speaker";
    m.gender = gender;
    m.languageId = language;
    return m;
}

inline platform::TtsEngineEntry Engine(std::u16string name, std::u16string serverPath, Creation creation,
                                        std::vector<platform::TtsMode> modes, std::shared_ptr<CentralLog> log,
                                        std::shared_ptr<Gate> gate = nullptr) {
    platform::TtsEngineEntry e;
    e.name = std::move(name);
    e.classId = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
    e.serverPath = std::move(serverPath);
    // The lambda holds copies of the modes and of the shared pointers, so the entry works after
    // this function returns. Each call makes a new factory on the same log and gate, whatever
    // class identifier is passed.
    e.getClassObject = [=](const std::string&) -> std::shared_ptr<platform::TtsClassFactory> {
        return std::make_shared<FakeFactory>(creation, modes, log, gate);
    };
    return e;
}

// The engine table for a test's life.
class TableSwap {
public:
    // The old table is moved out before the new one is put in, and the destructor restores it even
    // when a failed assertion leaves the test early.
    explicit TableSwap(std::vector<platform::TtsEngineEntry> table) : old_(std::move(platform::TtsEngineTable())) {
        platform::TtsEngineTable() = std::move(table);
    }
    ~TableSwap() { platform::TtsEngineTable() = std::move(old_); }
    TableSwap(const TableSwap&) = delete;
    TableSwap& operator=(const TableSwap&) = delete;

private:
    std::vector<platform::TtsEngineEntry> old_;
};

}  // namespace sapi4fakes
