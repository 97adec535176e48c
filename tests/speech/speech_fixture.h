#pragma once
// Speech contexts in tests: a listener that records the callbacks, a pump of the thread's
// messages, and voices found by name.

#include "platform/thread_messages.h"
#include "platform/ui_thread.h"
#include "speech/sapi5.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <vector>

// What a context's callbacks reported, and on which thread.
struct Listener {
    std::vector<int64_t> words;
    int done = 0;
    std::vector<pid_t> threads;
    QivSAPI5* context = nullptr;
    int stopAfter = 0;  // Stop when this many words came

    static void OnWord(void* self, int64_t position) {
        auto* l = static_cast<Listener*>(self);
        l->words.push_back(position);
        l->threads.push_back(gettid());
        if (l->stopAfter > 0 && int(l->words.size()) == l->stopAfter)
            l->context->Stop();
    }
    static void OnDone(void* self) {
        auto* l = static_cast<Listener*>(self);
        ++l->done;
        l->threads.push_back(gettid());
    }
    void Attach(QivSAPI5& c) {
        context = &c;
        c.userValue = this;
        c.wordCallback = &Listener::OnWord;
        c.doneCallback = &Listener::OnDone;
    }
};

inline void Pump(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        platform::WaitForPendingMessages(10);
        platform::ProcessPendingMessages();
    }
}

inline int32_t VoiceIndex(const QivSAPI5& c, const char16_t* name) {
    for (const QivSAPI5_Voice* v = c.voices.first; v != nullptr; v = v->next) {
        if (v->name == QivWideString(name))
            return v->index;
    }
    return -1;
}
