#pragma once
// Texts of one shape and size, for the tests and benchmarks of what a long text costs to import
// and to read: prose in lines and paragraphs, words of many letters one blank apart on a single
// line, and an HTML page with a paragraph per line of a text.

#include <cstddef>
#include <cstdint>
#include <string>

namespace longtext {

// A deterministic text of lines of about 60 characters, Latin and Cyrillic words, in UTF-8; a
// paragraph is lines separated by the line end, paragraphs are separated by an empty line when
// emptyLines is set; without lineEnds the text is one line.
inline std::string ProseText(size_t bytes, const std::string& lineEnd, bool emptyLines, bool lineEnds = true) {
    static const char* const kWords[] = {"river", "morning", "window", "quiet", "\xd0\xb4\xd0\xbe\xd0\xbc",
                                         "\xd1\x81\xd0\xb0\xd0\xb4", "letters", "over", "the", "stone",
                                         "\xd0\xb2\xd0\xbe\xd0\xb4\xd0\xb0", "and", "slowly", "light"};
    std::string text, line;
    uint32_t seed = 12345;
    int lineInParagraph = 0;
    while (text.size() < bytes) {
        seed = seed * 1103515245u + 12345u;
        if (!line.empty()) line += ' ';
        line += kWords[(seed >> 16) % (sizeof kWords / sizeof *kWords)];
        if (line.size() < 60) continue;
        text += line;
        line.clear();
        if (!lineEnds) {
            text += ' ';
            continue;
        }
        text += "." + lineEnd;
        if (++lineInParagraph == 4) {
            lineInParagraph = 0;
            if (emptyLines) text += lineEnd;
        }
    }
    return text;
}

inline const std::string kUtf8Mark = "\xEF\xBB\xBF";

// Words of `letters` Latin letters each (an even spread of a to z, no language's words), one
// blank apart, on one line without a line end, about `bytes` bytes: with letters at least bytes,
// one run of letters. In UTF-8 with its byte-order mark, so that no guess reads the letters as
// another encoding.
inline std::string LongWordsText(size_t bytes, size_t letters) {
    std::string text = kUtf8Mark;
    uint32_t seed = 7;
    size_t inWord = 0;
    while (text.size() < bytes) {
        if (inWord == letters) {
            text += ' ';
            inWord = 0;
            continue;
        }
        seed = seed * 1103515245u + 12345u;
        text += char('a' + (seed >> 16) % 26);
        inWord++;
    }
    return text;
}

// An HTML page in UTF-8 (with its byte-order mark) with one paragraph per line of the text (a
// byte-order mark at the text's start left out): the line ends become paragraph ends.
inline std::string HtmlPage(const std::string& text) {
    std::string page = kUtf8Mark + "<html><body>\n<p>";
    for (size_t i = text.compare(0, kUtf8Mark.size(), kUtf8Mark) == 0 ? kUtf8Mark.size() : 0; i < text.size(); i++) {
        if (text[i] == '\n')
            page += "</p>\n<p>";
        else if (text[i] != '\r')
            page += text[i];
    }
    return page + "</p>\n</body></html>\n";
}

}  // namespace longtext
