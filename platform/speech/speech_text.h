#pragma once
// The text given to a voice's Speak, read into what the synthesiser speaks: stretches of text
// with the prosody of the tags around them, and pauses. Every character keeps the UTF-16 offset
// it came from, and the source's tokens (runs of units that are no blank and lie outside markup)
// are listed, so that the synthesiser's word reports map back to offsets in the text as given.
//
// The XML form is the Speech API 5 one the speech contexts write: <volume level="">,
// <rate absspeed="">, <pitch absmiddle=""> around text, <silence msec=""/> for a pause; other
// elements, comments and processing instructions are passed over. References are the XML ones
// (&lt; &#233; &#xE9;) and the HTML 4 names through a lookup the caller gives (the contexts
// escape with them, and XML does not define them).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// No tag sets this value.
constexpr int kNoProsody = -1000;

struct SpeechRun {
    int silenceMs = 0;  // > 0: a pause of that length, and no text
    int volume = kNoProsody;  // 0..100
    int rate = kNoProsody;    // -10..10
    int pitch = kNoProsody;   // -10..10
    // What the synthesiser reads: NUL and controls (but tab and line ends) as blanks, lone
    // surrogates and non-characters as U+FFFD.
    std::u32string text;
    // For each character of text, the UTF-16 offset in the source where it starts.
    std::vector<int32_t> sourceOffsets;
};

struct SpeechScript {
    std::vector<SpeechRun> runs;
    std::vector<int32_t> tokenStarts;  // ascending
    std::vector<int32_t> tokenEnds;    // the offset after each token's last unit
};

// The code point of an HTML character-entity name, 0 when unknown.
using EntityLookupFn = int (*)(void* userData, std::u16string_view name);

SpeechScript ReadSpeechXml(std::u16string_view source, EntityLookupFn lookup, void* userData);
SpeechScript ReadSpeechPlain(std::u16string_view source);

// True for the units that separate tokens: controls, blanks and the Unicode spaces.
bool IsSpeechBlank(char32_t c);

// Maps the synthesiser's word reports (source offsets, often inside a word or on the blank
// before it) to tokens: the token holding the offset, or the next one after a blank or markup;
// each token once and in order.
class TokenTracker {
public:
    explicit TokenTracker(const SpeechScript& script) : script_(&script) {}
    // The index of the token to report, or -1 when there is none new.
    int Next(int32_t sourceOffset);

private:
    const SpeechScript* script_;
    int last_ = -1;
};

// One piece of a run for one synthesis call: [begin, end) of the run's text.
struct SpeechChunk {
    size_t begin = 0;
    size_t end = 0;
    bool endsSentence = false;  // cut after a full stop, "!" or "?", or the run's end
};

// The next chunk from `from`: at most maxChars characters, cut after the last sentence end in
// reach, else after the last blank, else at the limit.
SpeechChunk NextSpeechChunk(const SpeechRun& run, size_t from, size_t maxChars);

// The characters [begin, end) of text as UTF-8.
std::string SpeechUtf8(const std::u32string& text, size_t begin, size_t end);

}  // namespace platform
