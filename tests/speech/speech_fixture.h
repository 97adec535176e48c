#pragma once
// Speech contexts in tests: a listener that records the callbacks, a pump of the thread's
// messages, voices found by name, and English and Russian sentences with the check of their
// word reports.

#include "platform/thread_messages.h"
#include "platform/ui_thread.h"
#include "speech/sapi5.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <string>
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

inline const std::u16string kEnglish =
    u"\"Well,\" said Mrs. O'Brien \u2014 it was 1999, or 2001 \u2013 \u00ABcaf\u00E9s & bars\u00BB <closed> at 10:30; "
    u"the x\U0001D11Ey sign hung crooked.";
inline const std::u16string kRussian =
    u"\u0412 1999 \u0433\u043E\u0434\u0443, \u0442. \u0435. \u0434\u0430\u0432\u043D\u043E, \u00AB\u043C\u044B\u00BB "
    u"\u0441\u043A\u0430\u0437\u0430\u043B\u0438 \u2014 \u00AB\u0434\u0430!\u00BB \u0438 \u0443\u0448\u043B\u0438 \u0434\u043E\u043C\u043E\u0439.";

// One blank-delimited word of a test text, its position counted from the first, and whether it
// holds a letter or digit (only those are sure to be reported).
struct TestWord {
    std::u16string_view text;
    int64_t position = 0;
    bool counts = false;
};

inline std::vector<TestWord> SplitTestWords(std::u16string_view text, int64_t first) {
    std::vector<TestWord> words;
    for (size_t i = 0; i < text.size();) {
        while (i < text.size() && text[i] == u' ')
            ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != u' ')
            ++i;
        if (i == start)
            break;
        TestWord w{text.substr(start, i - start), first + int64_t(words.size())};
        for (char16_t ch : w.text)
            w.counts = w.counts || std::iswalnum(wint_t(ch)) || (ch >= 0x400 && ch < 0x530);
        words.push_back(w);
    }
    return words;
}

// Whether every expected position was reported, each once and in order (the synthesiser may
// also report words without a letter or digit, such as "&").
inline testing::AssertionResult ReportedInOrder(const std::vector<int64_t>& reported, const std::vector<int64_t>& expected) {
    for (size_t i = 1; i < reported.size(); ++i) {
        if (reported[i] <= reported[i - 1])
            return testing::AssertionFailure() << "position " << reported[i] << " after " << reported[i - 1];
    }
    for (int64_t p : expected) {
        if (!std::binary_search(reported.begin(), reported.end(), p))
            return testing::AssertionFailure() << "position " << p << " was not reported";
    }
    return testing::AssertionSuccess();
}
