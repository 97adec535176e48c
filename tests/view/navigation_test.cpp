// Page, line and jump commands over the real engine on the thirty one-line paragraphs (each 20
// rows, view 200 rows): the distances of every case of the tables, with and without screen
// lines, the placement of jumps, the position history behind Back, Move to Percent and the
// reading speed measured at page turns.

#include "parts_fixture.h"
#include "view_fixture.h"

#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace view_fixture;

// Where the text stands before a command.
enum class Place { Top, Middle, End, Above, Below, ThreeLines, OneLine, Nothing };

const char* Name(Place p) {
    switch (p) {
    case Place::Top: return "top";
    case Place::Middle: return "middle";
    case Place::End: return "end";
    case Place::Above: return "above";
    case Place::Below: return "below";
    case Place::ThreeLines: return "three-lines";
    case Place::OneLine: return "one-line";
    case Place::Nothing: return "nothing";
    }
    return "";
}

void Lines(text_fixture::TextBuilder& b, int n) {
    for (int i = 0; i < n; i++) {
        const std::string s = std::to_string(i);
        b.Text(u"p" + std::u16string(s.begin(), s.end())).Break();
    }
}

// The view over a book of n one-line paragraphs, placed as asked.
struct NavRig : BookViewRig {
    explicit NavRig(Place place, int lines = 30)
        : BookViewRig([lines](text_fixture::TextBuilder& b) { Lines(b, lines); }) {
        QivRenderParag& e = book.engine;
        e.Prepare();
        switch (place) {
        case Place::Top: case Place::ThreeLines: case Place::OneLine: e.GoToPosition(0, 0); break;
        case Place::Middle: e.GoToPosition(book.ParagraphStart(10), 0); break;
        case Place::End: EndAt(180); break;
        case Place::Above: EndAt(-40); break;
        case Place::Below: e.GoToPosition(0, 300); break;
        case Place::Nothing: e.DeleteParagraphs(); break;
        }
    }
    void EndAt(int y) {
        QivRenderParag& e = book.engine;
        e.GoToPosition(book.TextEnd() - 1, 0);
        e.MoveLineTo(e.lastParag->lastLine, y, true);
    }
    // The y of the line of paragraph n, or a sentinel when it is not laid out.
    int32_t YOf(int n) {
        QivRenderParagObject* p = book.engine.FindParagraph(n);
        return p ? p->firstLine->y : -99999;
    }
    int TopParagraph() { return book.engine.firstScreenLine ? book.engine.firstScreenLine->line->owner->number : -1; }
};

struct DistanceCase {
    Place place;
    int lines;
    int pageDown, pageUp, lineDown, lineUp;
};

// Top: p0..p9 on screen, p10 just below. Middle: p10 at the top, p9 just above. End: p29's
// bottom at the view's bottom. Above: p29 40 rows above the view. Below: p0 at row 300.
const DistanceCase kDistances[] = {
    // S, no P, N: Page Down brings N to the top; Page Up puts the first line's top at the bottom
    // edge; Line Down brings N fully into view; Line Up brings the line above the last one's
    // bottom to the bottom edge.
    {Place::Top, 30, -200, 200, -20, 20},
    // S, P, N: the line above comes to the bottom, the next line to the top.
    {Place::Middle, 30, -200, 200, -20, 20},
    // S, P, no N: at the end the last line goes above the top margin.
    {Place::End, 30, -200, 200, -20, 20},
    // No screen lines, P, no N: the text lies above the view.
    {Place::Above, 30, 0, 220, 20, 40},
    // No screen lines, no P, N: the text lies below the view.
    {Place::Below, 30, -300, 0, -120, 0},
    // S, no P, no N with a second line; a single line.
    {Place::ThreeLines, 3, -60, 200, -20, 20},
    {Place::OneLine, 1, -20, 200, -20, 200},
    // Nothing laid out.
    {Place::Nothing, 30, 0, 0, 0, 0},
};

TEST(Navigation, DistancesOfEveryCase) {
    for (const DistanceCase& c : kDistances) {
        SCOPED_TRACE(Name(c.place));
        using Command = int32_t (ViewNavigation::*)(bool);
        const std::pair<Command, int> commands[] = {{&ViewNavigation::PageDown, c.pageDown},
                                                    {&ViewNavigation::PageUp, c.pageUp},
                                                    {&ViewNavigation::LineDown, c.lineDown},
                                                    {&ViewNavigation::LineUp, c.lineUp}};
        for (size_t i = 0; i < 4; ++i) {
            NavRig rig(c.place, c.lines);
            const int32_t before = rig.YOf(0);
            EXPECT_EQ((rig.view.navigation().*commands[i].first)(false), commands[i].second) << "command " << i;
            EXPECT_EQ(rig.YOf(0), before) << "without animation nothing moves";
        }
    }
}

TEST(Navigation, AnimatedCommandsMoveByTheirDistance) {
    NavRig rig(Place::Middle);
    EXPECT_EQ(rig.view.navigation().PageDown(true), -200);
    EXPECT_EQ(rig.TopParagraph(), 20);
    EXPECT_TRUE(rig.view.navigation().pageTurnPending);
    EXPECT_EQ(rig.view.pageTime().stopwatch.start, rig.clock.now) << "the page's time starts again";
    rig.view.navigation().PageUp(true);
    EXPECT_EQ(rig.TopParagraph(), 10);
    rig.view.navigation().LineDown(true);
    EXPECT_EQ(rig.TopParagraph(), 11);
    rig.view.navigation().LineUp(true);
    EXPECT_EQ(rig.TopParagraph(), 10);
}

// A line command moves the text by one line in every reading mode (not scrolling) and with
// every text movement, shown by the frame loop.
TEST(Navigation, LineCommandsMoveALineInEveryModeAndMovement) {
    for (uint8_t mode = 0; mode <= 3; ++mode)
        for (uint8_t movement = 0; movement <= 3; ++movement) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " movement " + std::to_string(movement));
            NavRig rig(Place::Middle);
            rig.options.QualityPriority = 1;
            rig.options.TextMovement = movement;
            rig.book.engine.readingMode = mode;
            rig.view.frameLoop().running = true;
            rig.view.navigation().LineDown(true);
            rig.ShowMove();
            EXPECT_EQ(rig.YOf(11), 0);
            rig.view.navigation().LineUp(true);
            rig.ShowMove();
            EXPECT_EQ(rig.YOf(10), 0);
        }
}

TEST(Navigation, PageDownAtTheEndMovesTheLastLineAboveTheTop) {
    NavRig rig(Place::End);
    rig.view.navigation().PageDown(true);
    EXPECT_EQ(rig.YOf(29), -20);
    EXPECT_EQ(rig.book.engine.firstScreenLine, nullptr);
}

// In wave mode a smooth page move adds how far the same move made as steps takes the wave row,
// brought within half a view; the trial move is undone. A view of 190 rows makes the wave row
// move by other than a whole view.
TEST(Navigation, WaveCorrection) {
    auto waveRig = [](NavRig& rig, uint8_t movement) {
        QivRenderParag& e = rig.book.engine;
        rig.options.QualityPriority = 1;
        rig.options.TextMovement = movement;
        e.readingMode = QivRenderParag::kWaveMode;
        e.viewHeight = 190;
        e.Prepare();
        e.GoToPosition(0, 0);
    };
    NavRig jump(Place::Top);
    waveRig(jump, 1);
    const int32_t plain = jump.view.navigation().PageDown(false);

    NavRig twin(Place::Top);
    waveRig(twin, 1);
    QivRenderParag& t = twin.book.engine;
    const int32_t w0 = t.waveOffset;
    t.waveCatchUp = 1;
    t.MoveLineTo(t.lastParag->lastLine, t.lastParag->lastLine->y + plain, false);
    int32_t moved = t.waveOffset - w0;
    moved = moved > 95 ? moved - 190 : moved < -95 ? moved + 190 : moved;
    ASSERT_NE(moved, 0) << "the case shows nothing";

    NavRig rig(Place::Top);
    waveRig(rig, 0);
    QivRenderParag& e = rig.book.engine;
    const int32_t wave = e.waveOffset;
    EXPECT_EQ(rig.view.navigation().PageDown(false), plain + moved);
    EXPECT_EQ(e.waveOffset, wave) << "the trial move went back";
    EXPECT_EQ(e.waveCatchUp, 0);
}

// Three wheel lines are one move by their sum: one movement's time, not three.
TEST(Navigation, LinesDownIsOneMoveOfTheSum) {
    NavRig rig(Place::Middle);
    rig.options.QualityPriority = 1;
    rig.options.TextMovement = 0;  // smooth scroll
    rig.view.frameLoop().running = true;
    const int64_t start = rig.clock.now;
    rig.view.navigation().LinesDown(3);
    EXPECT_EQ(rig.loop.Count("process"), 3) << "messages before each line";
    rig.ShowMove();
    EXPECT_EQ(rig.TopParagraph(), 13);
    // 0.125 s is 2000 ticks: passes at 0, 160, .. 1920 ticks, the last move at 2080.
    EXPECT_EQ(rig.loop.Count("move"), 13);
    EXPECT_EQ(rig.clock.now - start, 13 * 160);
    rig.view.navigation().LinesUp(2);
    rig.ShowMove();
    EXPECT_EQ(rig.TopParagraph(), 11);
}

TEST(Navigation, StartAndEndPlacement) {
    NavRig rig(Place::Middle);
    rig.view.navigation().GoToStart();
    EXPECT_EQ(rig.YOf(0), 50) << "a quarter down the drawing area";
    rig.view.navigation().GoToEnd();
    EXPECT_EQ(rig.YOf(29) + 20, 150) << "the last line ends three quarters down";
    EXPECT_EQ(rig.view.navigation().undoPositions.Count(), 2);
    NavRig empty(Place::Nothing);
    empty.view.navigation().GoToStart();
    empty.view.navigation().GoToEnd();
    EXPECT_EQ(empty.view.navigation().undoPositions.Count(), 0);
}

TEST(Navigation, BackReturnsBeforeTheJumpSkippingTheCurrentTop) {
    NavRig rig(Place::Top);
    rig.view.navigation().PageDown(true);
    ASSERT_EQ(rig.TopParagraph(), 10);
    // The current top is recorded first and is the newest entry: it is skipped.
    rig.view.navigation().Back1Click();
    EXPECT_EQ(rig.TopParagraph(), 0);
    EXPECT_EQ(rig.YOf(0), 0);

    rig.view.navigation().PageDown(true);
    rig.view.navigation().PageDown(true);
    ASSERT_EQ(rig.TopParagraph(), 20);
    rig.view.navigation().Back1Click();
    EXPECT_EQ(rig.TopParagraph(), 10);
    rig.view.navigation().Back1Click();
    EXPECT_EQ(rig.TopParagraph(), 0);
}

TEST(Navigation, BackWithNothingBehindDoesNothing) {
    NavRig rig(Place::Middle);
    rig.view.navigation().Back1Click();
    EXPECT_EQ(rig.TopParagraph(), 10);
    NavRig nothing(Place::Nothing);
    nothing.view.navigation().Back1Click();
    EXPECT_EQ(nothing.book.engine.firstParag, nullptr);
}

TEST(Navigation, GetTopPositionWithoutScreenLines) {
    NavRig above(Place::Above), below(Place::Below), middle(Place::Middle);
    EXPECT_EQ(above.view.navigation().GetTopPosition(), int64_t(above.book.TextEnd()) - 1);
    EXPECT_EQ(below.view.navigation().GetTopPosition(), 0);
    EXPECT_EQ(middle.view.navigation().GetTopPosition(), int64_t(middle.book.ParagraphStart(10)));
}

TEST(Navigation, JumpToABookmarkPastTwoGigabytesStaysAPosition) {
    NavRig rig(Place::Top);
    rig.view.navigation().GoToBookmark(int64_t(1) << 31);  // past the text: at its end, not before its start
    EXPECT_EQ(rig.view.navigation().undoPositions.Count(), 0) << "a bookmark jump keeps no history";
    EXPECT_EQ(rig.view.navigation().GetTopPosition(), int64_t(rig.book.TextEnd()) - 1);
}

// ---- Move to Percent ---------------------------------------------------------------------------

struct PercentCase {
    const char* name;
    int mode;
    int pageCount, pageSize;
    std::function<void(TAA_Percent&)> input;
    int topParagraph;  // -1: the view does not move
};

TEST(Navigation, MoveToPercent) {
    // 220 positions: S = 0, E = 220; p0 .. p9 take 6 positions, p10 .. p29 8 (p16 holds 109).
    const PercentCase cases[] = {
        {"percent 50", 0, 100, 2500, [](TAA_Percent& d) { d.Edit1->setText("50"); }, 16},
        {"page 6 of 10", 1, 10, 2500, [](TAA_Percent& d) { d.Edit3->setText("6"); }, 16},
        {"page 11 of 10", 1, 10, 2500, [](TAA_Percent& d) { d.Edit3->setText("11"); }, -1},
        {"page 2 of size 100", 2, 100, 100, [](TAA_Percent& d) { d.Edit3->setText("2"); }, 15},
        {"a page past the end", 2, 100, 100, [](TAA_Percent& d) { d.Edit3->setText("9999"); }, 29},
        {"page 10000", 2, 100, 100, [](TAA_Percent& d) { d.Edit3->setText("10000"); }, -1},
        {"mode chosen in the dialog", 0, 100, 2500,
         [](TAA_Percent& d) {
             d.CheckMode(1);
             d.EditTotal->setText("4");
             d.Edit3->setText("4");
         },
         23},
    };
    for (const PercentCase& c : cases) {
        SCOPED_TRACE(c.name);
        NavRig rig(Place::Middle);
        rig.options.PositionMode = c.mode;
        rig.options.PageCount = c.pageCount;
        rig.options.PageSize = c.pageSize;
        rig.host.percentInput = c.input;
        rig.view.navigation().MoveToPercent();
        EXPECT_EQ(rig.TopParagraph(), c.topParagraph < 0 ? 10 : c.topParagraph);
        EXPECT_EQ(rig.view.navigation().undoPositions.Count(), 1) << "OK records the place left";
    }
}

TEST(Navigation, MoveToPercentFillsTheDialogAndStoresItsChoices) {
    NavRig rig(Place::Middle);
    rig.options.PositionMode = 2;
    rig.options.PageCount = 7;
    rig.options.PageSize = 100;
    std::string percent, page, total, size;
    bool sizeChecked = false;
    int64_t length = 0;
    rig.host.percentInput = [&](TAA_Percent& d) {
        percent = d.Edit1->text().toStdString();
        page = d.Edit3->text().toStdString();
        total = d.EditTotal->text().toStdString();
        size = d.EditSize->text().toStdString();
        sizeChecked = d.RadioButton3->isChecked();
        length = d.TotalLength;
        d.CheckMode(1);
        d.EditTotal->setText("0");  // not above 0: kept
        d.EditSize->setText("150");
        d.Edit3->setText("1");
    };
    rig.view.navigation().MoveToPercent();
    EXPECT_EQ(percent, "27.2727");  // 60 of 220
    EXPECT_EQ(page, "1");
    EXPECT_EQ(total, "7");
    EXPECT_EQ(size, "100");
    EXPECT_TRUE(sizeChecked);
    EXPECT_EQ(length, 220);
    EXPECT_EQ(rig.options.PositionMode, 1);
    EXPECT_EQ(rig.options.PageCount, 7);
    EXPECT_EQ(rig.options.PageSize, 150);
    EXPECT_EQ(rig.TopParagraph(), 0);
    EXPECT_EQ(rig.host.shownPercentDialog, rig.host.percentDialog.get()) << "the host's dialog, no other";

    rig.host.percentOk = false;
    rig.host.percentInput = [](TAA_Percent& d) { d.Edit3->setText("7"); };
    rig.view.navigation().MoveToPercent();
    EXPECT_EQ(rig.TopParagraph(), 0) << "Cancel moves nothing";

    NavRig above(Place::Above);
    above.options.PositionMode = 1;
    above.options.PageCount = 7;
    above.host.percentInput = [&](TAA_Percent& d) {
        percent = d.Edit1->text().toStdString();
        page = d.Edit3->text().toStdString();
    };
    above.host.percentOk = false;
    above.view.navigation().MoveToPercent();
    EXPECT_EQ(percent, "100.0000") << "past the last line";
    EXPECT_EQ(page, "7");

    NavRig none(Place::Middle);
    none.host.noPercentDialog = true;
    none.view.navigation().MoveToPercent();
    EXPECT_EQ(none.host.Count("Percent"), 0) << "no dialog was made: the command shows none of its own";
    EXPECT_EQ(none.TopParagraph(), 10);
    EXPECT_EQ(none.view.navigation().undoPositions.Count(), 0);
}

// ---- reading speed -------------------------------------------------------------------------------

TEST(Navigation, ReadingSpeedIsMeasuredAtTheNextPageTurn) {
    NavRig rig(Place::Top);
    rig.view.navigation().PageDown(true);
    EXPECT_FALSE(rig.view.navigation().measuredSpeedValid) << "nothing pending at the first turn";
    rig.clock.now += 2 * kFrequency;  // 2 s on the page
    const int32_t letters = rig.view.letters().CountScreenLetters(nullptr);
    rig.view.navigation().PageDown(true);
    EXPECT_TRUE(rig.view.navigation().measuredSpeedValid);
    EXPECT_EQ(rig.view.navigation().measuredRowsPerSecond, 100);
    EXPECT_EQ(rig.view.navigation().measuredLettersPerSecond, (letters + 1) / 2);
    rig.view.frameLoop().SetSpeedFromSettings();
    EXPECT_TRUE(rig.view.navigation().measuredSpeedValid) << "settings changed while not scrolling";
    rig.options.Scrolling = 1;
    rig.view.frameLoop().SetSpeedFromSettings();
    EXPECT_FALSE(rig.view.navigation().measuredSpeedValid) << "the settings routine while scrolling";

    // 0.2 s on 600 rows is 3000 rows a second: beyond 500, nothing is stored.
    rig.book.engine.viewHeight = 600;
    rig.clock.now += kFrequency / 5;
    rig.view.navigation().measuredRowsPerSecond = 0;
    rig.view.navigation().MeasureReadingSpeed();
    EXPECT_FALSE(rig.view.navigation().measuredSpeedValid);
    EXPECT_EQ(rig.view.navigation().measuredRowsPerSecond, 0);
}

TEST(Navigation, LineCommandsChangeThePageTimeWhilePagesTurnThemselves) {
    NavRig rig(Place::Middle);
    rig.options.Scrolling = 1;
    rig.book.engine.readingMode = QivRenderParag::kPageMode;
    rig.view.pageTime().displayTime = 2;
    EXPECT_EQ(rig.view.navigation().LineDown(true), 0);
    EXPECT_EQ(rig.view.pageTime().displayTime, 5.0L);
    EXPECT_EQ(rig.view.navigation().LineUp(true), 0);
    EXPECT_EQ(rig.view.navigation().LineUp(true), 0);
    EXPECT_EQ(rig.view.pageTime().displayTime, -1.0L) << "the frame loop recomputes it";
    EXPECT_EQ(rig.view.navigation().LineDown(false), -20) << "a page time of 0 or less lets the line move";
    EXPECT_EQ(rig.TopParagraph(), 10);
}

// ---- the navigation alone ---------------------------------------------------------------------------

// Over the engine alone, with no reading view: each command ends the move being shown before
// it measures, only a page forward is a page turn, several lines are one move of their sum with
// the messages handled between the lines, and a jump lays out afresh and asks for a repaint.
TEST(NavigationAlone, ShowsItsMovesThroughTheDisplay) {
    PartsRig rig;
    render_fixture::ThirtyLines& book = rig.book;
    RecordingDisplay& display = rig.display;
    RecordingLoop& loop = rig.recorder;
    ViewNavigation& navigation = rig.navigation;

    struct Case {
        const char* name;
        std::function<void()> command;
        std::vector<std::string> asked;
        int processed;
        int top;  // the paragraph at the top after the command
    };
    const Case cases[] = {
        {"page down", [&] { navigation.PageDown(true); }, {"finish", "move -200 500 turn"}, 0, 0},
        {"page up", [&] { navigation.PageUp(true); }, {"finish", "move 200 500"}, 0, 0},
        {"line down", [&] { navigation.LineDown(true); }, {"finish", "move -20 125"}, 0, 0},
        {"three lines down", [&] { navigation.LinesDown(3); },
         {"finish", "finish", "finish", "finish", "move -60 125"}, 3, 0},
        {"a bookmark", [&] { navigation.GoToBookmark(book.ParagraphStart(12)); }, {"finish", "invalidate"}, 0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        book.engine.GoToPosition(0, 0);
        display.calls.clear();
        loop.events.clear();
        c.command();
        EXPECT_EQ(display.calls, c.asked);
        EXPECT_EQ(loop.Count("process"), c.processed);
        ASSERT_NE(book.engine.firstScreenLine, nullptr);
        EXPECT_EQ(book.engine.firstScreenLine->line->owner->number, c.top) << "only the display moves the text";
    }
    book.engine.GoToPosition(0, 0);
    rig.clock.now += 7;
    navigation.PageDown(true);
    EXPECT_EQ(rig.pageTime.stopwatch.start, rig.clock.now) << "a page turn starts the page's time";
}

// ---- the dialog ----------------------------------------------------------------------------------

TEST(PercentDialog, PageFieldsFollowThePercentage) {
    TAA_Percent d;
    d.TotalLength = 250000;
    d.CheckMode(1);
    d.EditTotal->setText("100");
    const struct {
        const char* percent;
        const char* pages;
        const char* page;
    } byCount[] = {{"50", "100", "51"}, {"100", "100", "100"}, {"0", "100", "1"}};
    for (const auto& c : byCount) {
        d.Edit1->setText(c.percent);
        EXPECT_EQ(d.Edit2->text().toStdString(), c.pages) << c.percent;
        EXPECT_EQ(d.Edit3->text().toStdString(), c.page) << c.percent;
    }
    d.CheckMode(2);
    d.Edit1->setText("50");
    d.EditSize->setText("99");
    EXPECT_EQ(d.Edit2->text().toStdString(), "100") << "a page size of 99 changes nothing";
    d.EditSize->setText("100");
    EXPECT_EQ(d.Edit2->text().toStdString(), "2500");
    EXPECT_EQ(d.Edit3->text().toStdString(), "1251");
}

TEST(PercentDialog, OkFollowsTheRangeAndEnter) {
    TAA_Percent d;
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"abc", false}, {"100", true}, {"100.5", false}, {"-1", false}, {"0", true}};
    for (const auto& c : cases) {
        d.Edit1->setText(c.text);
        EXPECT_EQ(d.BitBtn1->isEnabled(), c.ok) << c.text;
    }
    d.Edit1->setText("abc");
    emit d.Edit1->returnPressed();
    EXPECT_EQ(d.GetModalResult(), platform::ModalResult::None) << "Enter with OK disabled";
    d.Edit1->setText("12.5");
    emit d.Edit1->returnPressed();
    EXPECT_EQ(d.GetModalResult(), platform::ModalResult::Ok);
}

TEST(PercentDialog, ShowingEnablesThePageFieldsByTheScheme) {
    TAA_Percent d;
    d.CheckMode(0);
    d.FormShow();
    EXPECT_FALSE(d.Edit3->isEnabled());
    EXPECT_FALSE(d.EditTotal->isEnabled());
    EXPECT_EQ(d.LabelPercent->text().toStdString(), "(0.0% - 100.0%)");
    d.CheckMode(2);
    d.FormShow();
    EXPECT_TRUE(d.Edit3->isEnabled());
    EXPECT_TRUE(d.EditSize->isEnabled());
    EXPECT_FALSE(d.EditTotal->isEnabled());
}

}  // namespace
