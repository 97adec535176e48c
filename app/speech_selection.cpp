#include "app/speech_selection.h"

#include "book/options.h"
#include "speech/sapi4.h"
#include "speech/sapi5.h"

#include <string>

namespace {

constexpr std::u16string_view kOlderPrefix = u"SAPI4 - ";
constexpr std::u16string_view kNewerPrefix = u"SAPI5 - ";
constexpr int32_t kAllowOlder = 1;
constexpr int32_t kAllowNewer = 2;

}  // namespace

SpeechSelection ResolveSpeechSelection(QivOptions& options, const QivSAPI4& older, const QivSAPI5& newer) {
    SpeechSelection selection;
    if ((options.SpeechInterface & kAllowOlder) != 0) {
        for (const QivSAPI4_Voice* v = older.voices.first; v; v = v->next) {
            if (std::u16string(kOlderPrefix) + std::u16string(v->name.View()) == options.SpeechEngine.View()) {
                selection.olderVoice = v->index;
                selection.olderVoiceName = v->name;
                return selection;
            }
        }
    }
    if ((options.SpeechInterface & kAllowNewer) == 0)
        return selection;
    for (const QivSAPI5_Voice* v = newer.voices.first; v; v = v->next) {
        if (std::u16string(kNewerPrefix) + std::u16string(v->description.View()) == options.SpeechEngine.View()) {
            selection.newerVoice = v->index;
            break;
        }
    }
    if (!selection.HasNewerVoice())
        return selection;
    for (const QivSAPI5_Output* o = newer.outputs.first; o; o = o->next) {
        if (o->description == options.SpeechOutput) {
            selection.newerOutput = o->index;
            return selection;
        }
    }
    if (!newer.outputs.first) {
        selection.newerVoice = -1;
        return selection;
    }
    selection.newerOutput = newer.outputs.first->index;
    options.SetSpeechOutput(newer.outputs.first->description);
    return selection;
}
