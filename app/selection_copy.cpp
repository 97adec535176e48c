#include "app/selection_copy.h"

#include "app/clipboard_monitor.h"
#include "book/options.h"
#include "book/render_parag.h"

#include <QClipboard>
#include <QString>

#include <algorithm>

namespace {

constexpr std::u16string_view kLineEnd = u"\r\n";

bool EndsWith(const std::u16string& text, std::u16string_view tail) {
    return text.size() >= tail.size() && std::u16string_view(text).substr(text.size() - tail.size()) == tail;
}

bool BeginsParagraph(const QivRenderWordObject* word) {
    const QivRenderLineObject* line = word->owner;
    return word == line->firstWord && line == line->owner->firstLine;
}

// A word continues the one before it without a space when it is a piece of the same text run
// (a first letter, a word cut across lines) or its run follows that one's directly (a change of
// style inside a word). Positions say it in every layout: a layout that reformats the text
// keeps no count of the spaces between words.
bool Joined(const QivRenderWordObject* before, const QivRenderWordObject* word) {
    return word->start != kPositionUnset && (word->start == before->start || word->start == before->end);
}

}  // namespace

// The book's spaces are the layout's count, and one where the layout kept none (a reformatting
// layout counts none), so that words never run together.
std::u16string WordSeparator(const std::u16string& text, const QivRenderWordObject* before,
                             const QivRenderWordObject* word, bool proportional, bool original) {
    if (Joined(before, word))
        return {};
    const bool afterLineEnd = !text.empty() && text.back() == u'\n';
    if (proportional || !original)
        return afterLineEnd ? std::u16string() : std::u16string(u" ");
    return std::u16string(size_t(std::max(word->spacesBefore, 1)), u' ');
}

std::u16string SelectionText(const QivRenderParag& engine, bool proportional, bool original) {
    const QivRenderWordObject* word = engine.rangeFirst;
    const QivRenderWordObject* last = engine.rangeLast;
    if (!word || !last)
        return {};
    std::u16string text(word->text.View());
    while (word != last) {
        const QivRenderWordObject* before = word;
        const QivRenderWordObject* next = word->next;
        for (const QivRenderLineObject* line = word->owner; !next;) {
            line = NextLineInText(line);
            if (!line)
                return text;
            if (line->firstWord)
                next = line->firstWord;
            else
                text += kLineEnd;
        }
        word = next;
        if (BeginsParagraph(word))
            text += kLineEnd;
        text += WordSeparator(text, before, word, proportional, original);
        text += word->text.View();
    }
    return text;
}

std::u16string AppendPrefix(std::u16string prefix) {
    if (EndsWith(prefix, u"\r\n\r\n"))
        return prefix;
    prefix += EndsWith(prefix, kLineEnd) ? u"\r\n" : u"\r\n\r\n";
    return prefix;
}

// Qt puts the text on the clipboard as UTF-16 in, UTF-8 text out on X11; no 8-bit or locale
// format goes with it.
bool CopySelectionToClipboard(QivRenderParag& engine, const QivOptions& options, ClipboardMonitor& monitor,
                              QClipboard& clipboard, const std::optional<std::u16string>& prefix) {
    if (!engine.rangeFirst || !engine.rangeLast)
        return false;
    const bool book = options.BookMode != 0;
    const bool proportional = (book ? options.BookProportional : options.ScrollProportional) != 0;
    const bool original = (book ? options.BookTextFormat : options.ScrollTextFormat) != 0;
    std::u16string text = prefix ? AppendPrefix(*prefix) : std::u16string();
    text += SelectionText(engine, proportional, original);
    const bool ignoring = monitor.ignore;
    monitor.ignore = true;
    clipboard.setText(QString::fromStdU16String(text), QClipboard::Clipboard);
    engine.rangeFirst = engine.rangeLast = nullptr;
    monitor.ignore = ignoring;
    return true;
}
