#pragma once
// Reading aloud, the fourth reading mode: the book is spoken from the selection or the top of
// the view, one part at a time (a sentence, or the rest of a paragraph), each part rewritten by
// the pronunciation dictionaries in use, and the view follows the voice by selecting the word
// being spoken or the whole part.
//
// The routines keep the main window's names; the main window owns one ReadingAloud and hands it
// the speech contexts through ReadingAloudContext. All of it runs on the user-interface thread;
// the contexts' word and done callbacks come from inside its message processing.

#include "common/text/wide_string.h"

#include <cstdint>
#include <functional>

class QivOptions;
class QivRenderParag;
class QivRenderWordObject;
class QivReplace;
class QivSAPI4;
class QivSAPI5;
class NavigationDisplay;
class ViewSpeechHost;
class ScrollingLoop;
class ViewNavigation;

// The voice that the settings name, found among the contexts' voices; at most one interface's
// voice is set.
struct SpeechSelection {
    int32_t olderVoice = -1;  // number of the older interface's voice
    QivWideString olderVoiceName;
    int32_t newerVoice = -1;  // index of the newer interface's voice
    int32_t newerOutput = -1;

    bool HasOlderVoice() const { return olderVoice != -1; }
    bool HasNewerVoice() const { return newerVoice != -1; }
};

// What reading aloud uses of a speech context: the contract's members (results 0 success, 1
// failure). The older interface selects its voice by name, the newer by voice and output index.
class ReadingAloudContext {
public:
    virtual uint8_t SelectVoice(const SpeechSelection& selection) = 0;
    // The newer interface's text mode; the older one has none.
    virtual void SetXmlMode(bool /*on*/) {}
    virtual uint8_t SetParameters(int32_t volume, int32_t speed, int32_t pitch) = 0;
    // Appends an item that owns its text and carries the position.
    virtual void AddWord(const QivWideString& text, int64_t position) = 0;
    virtual bool HasWords() const = 0;
    // The position of the word list's first item, -1 when the list is empty.
    virtual int64_t FirstWordPosition() const = 0;
    virtual void ClearText() = 0;
    virtual uint8_t Speak() = 0;
    // Stops speaking, ends the output (the older interface closes its engine) and empties the
    // word list.
    virtual void End() = 0;
    virtual bool IsSpeaking() const = 0;

protected:
    ~ReadingAloudContext() = default;
};

// The newer interface's context as reading aloud uses it.
class Sapi5ReadingContext final : public ReadingAloudContext {
public:
    explicit Sapi5ReadingContext(QivSAPI5& context) : context_(context) {}
    uint8_t SelectVoice(const SpeechSelection& selection) override;
    void SetXmlMode(bool on) override;
    uint8_t SetParameters(int32_t volume, int32_t speed, int32_t pitch) override;
    // The item takes the context's volume, rate and pitch and no pause.
    void AddWord(const QivWideString& text, int64_t position) override;
    bool HasWords() const override;
    int64_t FirstWordPosition() const override;
    void ClearText() override;
    uint8_t Speak() override;
    void End() override;
    bool IsSpeaking() const override;

private:
    QivSAPI5& context_;
};

// The older interface's context as reading aloud uses it.
class Sapi4ReadingContext final : public ReadingAloudContext {
public:
    explicit Sapi4ReadingContext(QivSAPI4& context) : context_(context) {}
    uint8_t SelectVoice(const SpeechSelection& selection) override;
    // With a real-time rate of 1.
    uint8_t SetParameters(int32_t volume, int32_t speed, int32_t pitch) override;
    void AddWord(const QivWideString& text, int64_t position) override;
    bool HasWords() const override;
    int64_t FirstWordPosition() const override;
    void ClearText() override;
    uint8_t Speak() override;
    void End() override;
    bool IsSpeaking() const override;

    // The older context's word callback: its byte offset is not used.
    static void WordCallback(void* self, uint32_t byteOffset, int64_t position);

private:
    QivSAPI4& context_;
};

class ReadingAloud {
public:
    // The view is repainted through display; the book's end is the navigation's, and scrolling
    // goes off through the loop's scroll command.
    ReadingAloud(ViewSpeechHost& speech, NavigationDisplay& display, const ViewNavigation& navigation,
                 ScrollingLoop& loop, QivRenderParag& engine, QivOptions& options, QivReplace& replace);
    ReadingAloud(const ReadingAloud&) = delete;
    ReadingAloud& operator=(const ReadingAloud&) = delete;

    // Starts from the selection's first word, else from the first word of the view; without a
    // word or a voice that can be selected, scrolling goes off.
    void StartSpeech();
    // Stops the engine in use, switches scrolling off and repaints.
    void StopSpeech();
    // The done callback: speaks the next part that holds words, or stops at the end of the book.
    // A call that comes while a part is being taken (a context that reports the end from inside
    // Speak) is handled once that part is done, so silent parts never nest.
    void SpeakNextPart();
    // The word callback: selects the word at position, moving the view (at most three times)
    // when it is not on screen.
    void OnSpeechWord(int64_t position);
    // Selects the part from first to last.
    void HighlightSentence(int64_t first, int64_t last);
    // The settings changed: the new speech selection; reading stops when scrolling is off or
    // the voice choice became empty.
    void SettingsChanged(const SpeechSelection& newSelection);

    bool IsOn() const { return speechPosition != -1; }

    // The callbacks of both contexts; their user value is this object.
    static void WordCallback(void* self, int64_t position);
    static void DoneCallback(void* self);

    // The two interfaces' contexts, set by the main window; null for one it does not have.
    ReadingAloudContext* older = nullptr;
    ReadingAloudContext* newer = nullptr;
    SpeechSelection selection;
    // Where the next part starts; -1 while reading aloud is off.
    int64_t speechPosition = -1;

private:
    // The context of the chosen voice, or null.
    ReadingAloudContext* ContextInUse() const;
    // The first and last run positions of a part; -1 when it has no runs.
    struct PartRuns {
        int64_t first = -1;
        int64_t last = -1;
    };
    void SpeakParts();
    // One part spoken (and highlighted when the settings ask for it): false when reading stopped.
    bool SpeakOnePart();
    int64_t PartEnd() const;
    // The runs of the part into the text to speak.
    PartRuns ReadRuns(int64_t partEnd);
    bool AppendSegments(ReadingAloudContext& context);
    // The start position of a patch position's paragraph; other positions as they are.
    int64_t Ordinary(int64_t position) const;
    QivRenderWordObject* FirstScreenWord() const;
    void SelectBringingIntoView(int64_t target, const std::function<void(int)>& select);
    void SelectWord(int64_t q, int attempt);
    void SelectPart(int64_t f, int64_t l, int attempt);
    // Lays out at position with the jump offset; nothing for -1.
    void MoveViewTo(int64_t position);
    // The position of the word list's first item, or the fallback when it is empty.
    int64_t PartStartOr(int64_t fallback) const;
    void ReportFailure();

    ViewSpeechHost& speech_;
    NavigationDisplay& display_;
    const ViewNavigation& navigation_;
    ScrollingLoop& loop_;
    QivRenderParag& engine_;
    QivOptions& options_;
    QivReplace& replace_;
    ReadingAloudContext* active_ = nullptr;  // the context that speaks while reading is on
    bool takingPart_ = false;
    bool donePending_ = false;
};
