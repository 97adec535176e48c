// A double click on the reading surface follows the link under the selection: the link's number
// names a paragraph of the book, whose start becomes the jump the release carries out. Over the
// real engine with the known widths (view 100 x 200, lines 20 high).

#include "view_fixture.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

using namespace view_fixture;

constexpr int kLinkPastTheList = 40;

// p0 "ab cd ef" with "cd" a link to p7; p1 "xy gh"; p2 "xy kl", "kl" a link past the paragraph
// list; p3 .. p9 filler. (A paragraph's first letter is a word of its own: "a", "b".)
void LinkedText(text_fixture::TextBuilder& b) {
    b.Text(u"ab").Spaces(1).Number(kBlockLink, 7).Text(u"cd").Style(kStyleLinkEnd).Spaces(1).Text(u"ef").Break();
    b.Text(u"xy").Spaces(1).Text(u"gh").Break();
    b.Text(u"xy").Spaces(1).Number(kBlockLink, kLinkPastTheList).Text(u"kl").Style(kStyleLinkEnd).Break();
    for (int i = 3; i < 10; ++i) b.Text(u"p" + std::u16string(1, char16_t(u'0' + i))).Break();
}

struct LinkRig : BookViewRig {
    LinkRig() : BookViewRig(LinkedText) {
        book.engine.Prepare();
        book.engine.GoToPosition(0, 0);
    }
    // The laid-out word with that text.
    QivRenderWordObject* Word(const std::u16string& text) {
        for (QivRenderParagObject* p = book.engine.firstParag; p; p = p->next)
            for (QivRenderLineObject* l = p->firstLine; l; l = l->next)
                for (QivRenderWordObject* w = l->firstWord; w; w = w->next)
                    if (w->text.ToWideString() == text) return w;
        ADD_FAILURE() << "no word";
        return nullptr;
    }
    int64_t& Jump() { return view.mouse().pendingJump; }
    void Send(QEvent::Type type, QPoint at) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), QPointF(surface.mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&surface, &event);
    }
};

TEST(DoubleClick, TheFirstLinkWordOfTheSelectionOnItsLineBecomesTheJump) {
    struct Case {
        const char* name;
        const char16_t* first;  // null: no selection
        const char16_t* last;
        bool jumps;             // to p7; else the jump stays as it was
    };
    const Case cases[] = {
        {"the link word alone", u"cd", u"cd", true},
        {"a link inside the selection", u"a", u"ef", true},
        {"the selection ends before the link", u"a", u"b", false},
        {"no link up to the end of the first word's line", u"ef", u"gh", false},
        {"a link on a later line is not looked for", u"gh", u"kl", false},
        {"a link number past the list", u"kl", u"kl", false},
        {"no selection", nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        ASSERT_LE(rig.book.engine.paragraphs.count, kLinkPastTheList) << "the link must pass the list";
        if (c.first) {
            rig.book.engine.rangeFirst = rig.Word(c.first);
            rig.book.engine.rangeLast = rig.Word(c.last);
        }
        rig.book.engine.paragraphs.index.reset();  // built when the jump needs it
        rig.Jump() = 3;
        rig.view.SurfaceDoubleClick();
        EXPECT_EQ(rig.Jump(), c.jumps ? int64_t(rig.book.ParagraphStart(7)) : 3);
    }
}

// Selection mode: the press of the double click selects the word, the double click takes its
// link, the release jumps there and Back returns.
TEST(DoubleClick, OnTheSurfaceTheReleaseJumpsToTheLinkTarget) {
    LinkRig rig;
    rig.options.TextSelection = 0;
    rig.surface.resize(100, 200);
    const QivRenderWordObject* word = rig.Word(u"cd");
    const QPoint at(word->x / rig.book.engine.factor + 5, word->owner->y + 10);
    // As a window receives it: a click, the double click (with its press), the release.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease})
        rig.Send(type, at);
    ASSERT_NE(rig.book.engine.firstScreenLine, nullptr);
    EXPECT_EQ(rig.book.engine.firstScreenLine->line->owner->number, 7);
    EXPECT_EQ(rig.Jump(), -1) << "carried out";
    rig.view.navigation().Back1Click();
    EXPECT_EQ(rig.book.engine.firstScreenLine->line->owner->number, 0);
}

}  // namespace
