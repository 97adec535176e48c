/*
 * Builds the export's messages in both languages from one list of values, so a number or error
 * text appears alike in each, and picks the language to show.
 */
#include "export/media/audio_texts.h"

#include "common/text/text_utils.h"
#include "platform/language.h"

namespace {

std::u16string FromUtf8(const std::string& text) {
    return std::u16string(DecodeUtf8Text(text.data(), int(text.size())).View());
}

std::u16string Fill(const char16_t* pattern, std::initializer_list<std::string> values) {
    std::u16string out;
    for (const char16_t* p = pattern; *p != 0; ++p) {
        // Looking one character ahead is within bounds, as the terminator follows the last one.
        // One digit is read: "%12" is value 1 and then "2". A number without a value stays in the
        // text as written.
        const size_t index = p[1] >= u'1' && p[1] <= u'9' ? size_t(p[1] - u'1') : values.size();
        if (*p == u'%' && index < values.size()) {
            out += FromUtf8(*(values.begin() + index));
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

const std::u16string& AudioText::In(int language) const {
    // An empty Russian text falls back to English.
    return language == platform::kRussian && !russian.empty() ? russian : english;
}

std::string AudioText::English() const {
    std::string out;
    for (char16_t c : english) {
        unsigned char buffer[4];
        const int n = EncodeUtf8Char(buffer, 4, c);
        if (n > 0)
            out.append(reinterpret_cast<const char*>(buffer), size_t(n));
    }
    return out;
}

AudioText FormatAudioText(const char16_t* english, const char16_t* russian, std::initializer_list<std::string> values) {
    return {Fill(english, values), Fill(russian, values)};
}
