/*
 * Turns a list of words into plain text or speech XML, speaks it through a platform voice object
 * and leads its word events back to the caller's positions. Open must succeed before the rest is
 * of use: it makes the voice object and the file stream and lists voices and outputs. A selection
 * then sets outputMode, which decides whether Speak returns at once or after the speech. Building
 * the text stores an offset in each spoken word, and OnWord looks those offsets up while messages
 * are pumped. The speaking flag is set by Speak and cleared by the end-of-stream event, on which
 * the waiting loops depend.
 */
#include "speech/sapi5.h"
#include "markup/reference_tables.h"

#include "common/base/primitives.h"
#include "common/text/wide_text.h"
#include "platform/native_path.h"
#include "platform/ui_thread.h"
#include "speech/language_names.h"
#include "speech/speech_lock.h"

#include <string>

namespace {

// While speaking, a pump waits this long at most for the next message.
constexpr int kPumpWaitMs = 100;

// The tag kind is the index into this table and the next, so both must keep the order of the
// kinds.
const std::u16string_view kOpenTag[] = {u"<volume level=\"", u"<rate absspeed=\"", u"<pitch absmiddle=\""};
const std::u16string_view kCloseTag[] = {u"</volume>\r\n", u"</rate>\r\n", u"</pitch>\r\n"};
constexpr std::u16string_view kOpenTagEnd = u"\">\r\n";
constexpr std::u16string_view kSilence = u"<silence msec=\"";
constexpr std::u16string_view kSilenceEnd = u"\"/>";
constexpr std::u16string_view kSeparator = u" ";

// The digits and a minus sign are plain ASCII, so each char widens to one UTF-16 unit.
void AppendNumber(std::u16string& text, int32_t value) {
    for (char c : std::to_string(value))
        text += char16_t(c);
}

int32_t ValueOfKind(const QivSAPI5_Word& word, int32_t kind) {
    // A kind that is neither volume nor rate counts as pitch.
    return kind == QivSAPI5_XMLTag::kVolume ? word.volume : kind == QivSAPI5_XMLTag::kRate ? word.rate : word.pitch;
}

}  // namespace

// ---- list items -------------------------------------------------------------------------------

QivSAPI5_Word::QivSAPI5_Word(QivSAPI5* owner) : owner(owner) {
    owner->words.LinkLast(this);
}

QivSAPI5_Word::~QivSAPI5_Word() {
    // OnWord resumes at the cursor, so it must not point to a deleted word; null makes it start
    // from the first.
    if (owner->wordCursor == this)
        owner->wordCursor = nullptr;
    owner->words.Unlink(this);
}

QivSAPI5_XMLTag::QivSAPI5_XMLTag(QivSAPI5* owner, int32_t kind, int32_t value) : owner(owner), kind(kind), value(value) {
    // Tags are linked in the order they are opened, so the last one in the list is the innermost.
    owner->tags.LinkLast(this);
}

QivSAPI5_XMLTag::~QivSAPI5_XMLTag() {
    owner->tags.Unlink(this);
}

QivSAPI5_Voice::QivSAPI5_Voice(QivSAPI5* owner, int32_t index) : owner(owner), index(index) {
    owner->voices.LinkLast(this);
}

QivSAPI5_Voice::~QivSAPI5_Voice() {
    owner->voices.Unlink(this);
}

QivSAPI5_Output::QivSAPI5_Output(QivSAPI5* owner, int32_t index) : owner(owner), index(index) {
    owner->outputs.LinkLast(this);
}

QivSAPI5_Output::~QivSAPI5_Output() {
    owner->outputs.Unlink(this);
}

// ---- context ----------------------------------------------------------------------------------

QivSAPI5::QivSAPI5() : entityTable(std::make_unique<QivHTML_Check_Entities>()) {}

QivSAPI5::~QivSAPI5() {
    ReleaseAll();
}

void QivSAPI5::ReleaseAll() {
    // The voice first: it lets go of the file stream it may speak into.
    voiceObject.reset();
    fileStream.reset();
    voices.Clear();
    outputs.Clear();
    ClearText();
}

// Starts from nothing: a second call drops the former voice, the lists and the caller's words
// before it builds anew. If a step throws, what was made before it stays until the next release.
uint8_t QivSAPI5::Open(void* /*owner*/) {
    ReleaseAll();
    try {
        {
            Qiv_SAPI_Mutex lock;
            voiceObject = std::make_unique<platform::SpeechVoice>();
            // The voice object keeps the address of this context for its events and entity
            // look-ups. ReleaseAll destroys that object before anything the handlers use.
            voiceObject->SetEventHandler(&QivSAPI5::OnVoiceEvent, this);
            voiceObject->SetEventInterests(platform::SVEEndInputStream | platform::SVEWordBoundary);
            voiceObject->SetEntityLookup(&QivSAPI5::LookupEntity, this);
        }
        {
            Qiv_SAPI_Mutex lock;
            fileStream = std::make_unique<platform::SpeechFileStream>();
        }
        // The lock is taken anew for each part, so other threads can get their turn in between.
        Qiv_SAPI_Mutex lock;
        const std::vector<platform::VoiceToken> voices = platform::GetVoiceTokens();
        for (size_t i = 0; i < voices.size(); ++i) {
            auto* v = new QivSAPI5_Voice(this, int32_t(i));
            v->description = QivWideString(voices[i].description);
            v->name = QivWideString(voices[i].name);
            v->gender = QivWideString(voices[i].gender);
            // The token gives the language as hexadecimal digits: 409 is read as 0x409, which is
            // 1033.
            v->language = LanguageNameOfId(HexNumberOfText(QivWideString(voices[i].language)));
        }
        // Without this the output list stays empty, and SelectVoice then finds no output to set.
        if (!listOutputs)
            return 0;
        const std::vector<platform::OutputToken> outputs = platform::GetAudioOutputTokens();
        for (size_t i = 0; i < outputs.size(); ++i)
            (new QivSAPI5_Output(this, int32_t(i)))->description = QivWideString(outputs[i].description);
        return 0;
    } catch (const std::exception&) {
        errorFlag = true;
        return 1;
    }
}

// Under the speech lock: the voice of a listed index becomes the voice object's voice; an index
// that is not listed leaves it as it is.
void QivSAPI5::SetVoiceOfIndex(int32_t voiceIndex) {
    for (QivSAPI5_Voice* v = voices.first; v != nullptr; v = v->next) {
        if (v->index != voiceIndex)
            continue;
        // The tokens are read again, since the installed voices may have changed after Open. If
        // index 3 was listed but three tokens remain, the exception is thrown instead of reading
        // past the end.
        const std::vector<platform::VoiceToken> voices = platform::GetVoiceTokens();
        if (size_t(voiceIndex) >= voices.size())
            throw platform::SpeechError("the voice " + std::to_string(voiceIndex) + " is no longer installed");
        voiceObject->SetVoice(voices[size_t(voiceIndex)]);
        return;
    }
}

uint8_t QivSAPI5::SelectVoice(int32_t voiceIndex, int32_t outputIndex) {
    if (!voiceObject) {
        errorFlag = true;
        return 1;
    }
    try {
        Qiv_SAPI_Mutex lock;
        outputMode = kSpeakers;
        // An output index that is not in the list leaves the voice object's output as it is.
        for (QivSAPI5_Output* o = outputs.first; o != nullptr; o = o->next) {
            if (o->index != outputIndex)
                continue;
            voiceObject->SetAudioOutput(platform::AudioOutputToken(size_t(outputIndex)));
            break;
        }
        SetVoiceOfIndex(voiceIndex);
        return 0;
    } catch (const std::exception&) {
        errorFlag = true;
        return 1;
    }
}

uint8_t QivSAPI5::SelectVoiceToFile(int32_t voiceIndex, int32_t formatType, QivWideString fileName) {
    if (!voiceObject || !fileStream) {
        errorFlag = true;
        return 1;
    }
    try {
        Qiv_SAPI_Mutex lock;
        // The mode stays at speakers until the stream is attached, so a failure on the way does
        // not leave Speak in file mode.
        outputMode = kSpeakers;
        SetVoiceOfIndex(voiceIndex);
        fileStream->SetFormat(formatType);
        fileStream->Open(platform::ToNativePath(fileName.View()));
        voiceObject->SetAudioOutputStream(fileStream.get());
        outputMode = kWaveFile;
        // Tells EndOutput that there is a file to close.
        fileOpen = true;
        return 0;
    } catch (const std::exception&) {
        errorFlag = true;
        return 1;
    }
}

// Finishes either kind of output. For speakers it pumps until the speech has ended; for a file it
// closes the stream without waiting, because Speak in file mode returns only after the text is
// spoken.
uint8_t QivSAPI5::EndOutput() {
    if (!voiceObject) {
        errorFlag = true;
        return 1;
    }
    if (!fileOpen) {
        WaitWhileSpeaking();
        return 0;
    }
    if (!fileStream) {
        errorFlag = true;
        return 1;
    }
    // Cleared before the close, so a close that fails is not tried again by the next call.
    fileOpen = false;
    try {
        fileStream->Close();
        return 0;
    } catch (const std::exception&) {
        errorFlag = true;
        return 1;
    }
}

uint8_t QivSAPI5::SetParameters(int32_t newVolume, int32_t newRate, int32_t newPitch) {
    if (!voiceObject) {
        errorFlag = true;
        return 1;
    }
    // The values are stored first and stay stored even if the voice object refuses them.
    volume = newVolume;
    rate = newRate;
    pitch = newPitch;
    try {
        // Only volume and rate go to the voice object. Pitch reaches the speech through the tags
        // that BuildXmlText writes from each word.
        voiceObject->SetVolume(volume);
        voiceObject->SetRate(rate);
        return 0;
    } catch (const std::exception&) {
        errorFlag = true;
        return 1;
    }
}

// ---- speaking ---------------------------------------------------------------------------------

void QivSAPI5::ClearText() {
    tags.Clear();
    words.Clear();
    wordCursor = nullptr;
}

// Starts with no open tags, so that any left by a build that threw do not count as open in the new
// text.
void QivSAPI5::BuildSpeechText() {
    spokenText = QivWideString();
    tags.Clear();
    if (xmlMode)
        BuildXmlText();
    else
        BuildPlainText();
}

// Writes tags only where a value changes and nests them, closing none before the end. For volumes
// 100, 100 and 50, the first word opens level 100, the second adds nothing, and the third opens
// level 50 inside it. A word with a pause becomes a silence tag, and its text is not used.
void QivSAPI5::BuildXmlText() {
    std::u16string text;
    bool separator = false;
    for (QivSAPI5_Word* w = words.first; w != nullptr; w = w->next) {
        if (w->pause > 0) {
            text += kSilence;
            AppendNumber(text, w->pause);
            text += kSilenceEnd;
            separator = false;
            continue;
        }
        for (int32_t kind = QivSAPI5_XMLTag::kVolume; kind <= QivSAPI5_XMLTag::kPitch; ++kind) {
            const int32_t value = ValueOfKind(*w, kind);
            // Searching from the last tag finds the innermost one of this kind, whose value is the
            // one in force. With no open tag of the kind, as for the first word, one is always
            // written.
            const QivSAPI5_XMLTag* open = tags.last;
            while (open != nullptr && open->kind != kind)
                open = open->previous;
            if (open != nullptr && open->value == value)
                continue;
            new QivSAPI5_XMLTag(this, kind, value);
            text += kOpenTag[kind];
            AppendNumber(text, value);
            text += kOpenTagEnd;
            separator = false;
        }
        const QivWideString piece = StrReplaceChar(StrTrim(w->text), 0x00A0, u" ");
        // A blank is needed only directly between two words; after a tag or a silence there is
        // none.
        if (separator)
            text += kSeparator;
        // Counted in UTF-16 units of the whole text, markup included. If the text begins with a
        // word of volume 100, rate 0 and pitch 0, the three tags take 22, 21 and 23 units, so the
        // word is at 66.
        w->offset = int32_t(text.size());
        for (char16_t c : piece.View()) {
            // Characters that the entity table names are written as entities, so an ampersand in a
            // word is not taken for markup. LookupEntity turns the names back through the same
            // table.
            if (const char* name = entityTable->NameOfCode(c)) {
                text += u'&';
                for (const char* p = name; *p != 0; ++p)
                    text += char16_t(*p);
                text += u';';
            } else {
                text += c;
            }
        }
        separator = true;
    }
    // Closes from the innermost tag outwards, which keeps the nesting valid. Deleting a tag
    // unlinks it, so the one before becomes the last and the loop comes to an end.
    while (tags.last != nullptr) {
        text += kCloseTag[tags.last->kind];
        delete tags.last;
    }
    spokenText = QivWideString(text);
}

// Joins the trimmed words with single blanks, leaving out pauses and empty words. Offsets count
// units, not bytes: ab and cd get 0 and 3.
void QivSAPI5::BuildPlainText() {
    std::u16string text;
    bool appended = false;
    for (QivSAPI5_Word* w = words.first; w != nullptr; w = w->next) {
        if (w->pause != 0)
            continue;
        const QivWideString piece = StrTrim(w->text);
        if (piece.IsEmpty())
            continue;
        if (appended)
            text += kSeparator;
        w->offset = int32_t(text.size());
        text += piece.View();
        appended = true;
    }
    spokenText = QivWideString(text);
}

uint8_t QivSAPI5::Speak() {
    // An empty word list counts as a failure here and sets the flag.
    if (!voiceObject || words.first == nullptr) {
        errorFlag = true;
        return 1;
    }
    // Waits before the text is rebuilt, because events of the running speech are still matched
    // against the present offsets.
    if (speaking)
        WaitWhileSpeaking();
    try {
        BuildSpeechText();
        const uint32_t flags = (xmlMode ? platform::SVSFIsXML : 0) | platform::SVSFPurgeBeforeSpeak;
        switch (outputMode) {
        case kSpeakers:
            // Only this mode returns while the voice still speaks, so only here is the flag
            // needed. It is set before the call, so that an end event that comes early is not
            // lost.
            speaking = true;
            voiceObject->Speak(spokenText.View(), flags | platform::SVSFlagsAsync);
            break;
        case kWaveFile:
            voiceObject->Speak(spokenText.View(), flags);
            break;
        case kAsyncThenWait:
            voiceObject->Speak(spokenText.View(), flags | platform::SVSFlagsAsync);
            // Waits without a time limit, so this mode too returns only after the speech has
            // ended.
            voiceObject->WaitUntilDone(-1);
            break;
        default:
            break;
        }
        return 0;
    } catch (const std::exception&) {
        // Without this a failed start would leave WaitWhileSpeaking in its loop, with no end event
        // to come.
        speaking = false;
        errorFlag = true;
        return 1;
    }
}

uint8_t QivSAPI5::Stop() {
    if (!voiceObject)
        return 1;
    if (!speaking)
        return 0;
    try {
        // What is queued is discarded; the end of the purged stream clears the speaking flag.
        voiceObject->Pause();
        voiceObject->Purge();
        // Undoes the pause, so that the next text can be heard.
        voiceObject->Resume();
        return 0;
    } catch (const std::exception&) {
        errorFlag = true;
        return 1;
    }
}

void QivSAPI5::WaitWhileSpeaking() {
    if (!voiceObject)
        return;
    while (speaking)
        PumpMessages();
}

void QivSAPI5::PumpMessages() {
    platform::ProcessPendingMessages();
    // The first pass may have delivered the end event; then the wait is skipped.
    if (speaking) {
        platform::WaitForPendingMessages(kPumpWaitMs);
        platform::ProcessPendingMessages();
    }
}

void QivSAPI5::OnEndStream(uint64_t /*streamNumber*/, int64_t /*streamPosition*/) {
    // Cleared before the callback, so a callback that calls Speak again does not wait for the
    // speech that has just ended, and the flag its new speech sets is kept.
    speaking = false;
    if (doneCallback != nullptr) {
        QivSafeFPU guard;
        doneCallback(userValue);
    }
}

void QivSAPI5::OnWord(uint64_t, int64_t, int32_t characterPosition, int32_t) {
    QivSafeFPU guard;
    // Searches onward from the last word found and starts over only for a smaller position or
    // after the cursor ran off the end. A position that matches no word, such as one inside a
    // word, is not reported and leaves the cursor null.
    if (wordCursor == nullptr || characterPosition < wordCursor->offset)
        wordCursor = words.first;
    for (; wordCursor != nullptr; wordCursor = wordCursor->next) {
        if (wordCursor->offset == characterPosition && wordCallback != nullptr) {
            wordCallback(userValue, wordCursor->position);
            return;
        }
    }
}

// The static entry for the voice object's events: self is the context that Open passed along.
// Kinds other than these two are ignored.
void QivSAPI5::OnVoiceEvent(void* self, const platform::VoiceEvent& e) {
    auto* context = static_cast<QivSAPI5*>(self);
    if (e.kind == platform::SVEEndInputStream)
        context->OnEndStream(e.streamNumber, e.streamPosition);
    else if (e.kind == platform::SVEWordBoundary)
        context->OnWord(e.streamNumber, e.streamPosition, e.characterPosition, e.length);
}

int QivSAPI5::LookupEntity(void* self, std::u16string_view name) {
    return static_cast<QivSAPI5*>(self)->entityTable->FindCode(QivWideString(name));
}
