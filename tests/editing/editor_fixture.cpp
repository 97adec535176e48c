/*
 * Reads back what the memo and the laid-out view show; the view helpers walk the engine's linked
 * paragraphs, lines and words in order.
 */
#include "editor_fixture.h"

#include "book/render_parag.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

namespace booksedit {

std::u16string BookEditors::Memo() const { return text->TntMemo1->toPlainText().toStdU16String(); }

std::u16string BookEditors::ViewWords() {
    std::u16string words;
    for (QivRenderParagObject* p = engine().firstParag; p; p = p->next)
        for (QivRenderLineObject* l = p->firstLine; l; l = l->next)
            for (QivRenderWordObject* w = l->firstWord; w; w = w->next) {
                std::u16string t = w->text.ToWideString();
                // A word of blanks alone gives npos here, which erases all of it, and the next
                // line skips it.
                t.erase(0, t.find_first_not_of(u' '));
                if (t.empty()) continue;
                if (!words.empty()) words += u' ';
                words += t;
            }
    return words;
}

QivRenderWordObject* BookEditors::Word(const std::u16string& word, int nth) {
    for (QivRenderParagObject* p = engine().firstParag; p; p = p->next)
        for (QivRenderLineObject* l = p->firstLine; l; l = l->next)
            for (QivRenderWordObject* w = l->firstWord; w; w = w->next) {
                std::u16string t = w->text.ToWideString();
                t.erase(0, t.find_first_not_of(u' '));
                // nth drops only on a match: with nth 1 the first match is passed over and the
                // second returned.
                if (t == word && nth-- == 0) return w;
            }
    // Null means fewer than nth + 1 words matched.
    return nullptr;
}

}  // namespace booksedit
