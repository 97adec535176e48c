#pragma once
// The reading view over a real engine on a book of known widths, a hidden reading surface, a
// host that records what it is asked, frame-loop calls that record instead of rendering and
// waiting, and a fake counter at known frequencies.

#include "view/reading_view.h"
#include "view/scroll_surface.h"

#include "book/options.h"
#include "common/threads/timer.h"
#include "tests/book/render_fixture.h"
#include "view/percent_form.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace view_fixture {

// The main window's parts as the view reaches them, in one recording fake.
class FakeHost : public ViewWindowHost, public ViewConfigurationHost, public ViewChromeHost, public ViewSpeechHost {
public:
    ReadingViewHosts Hosts() { return {*this, *this, *this, *this}; }

    bool IsFirstShowing() const override { return firstShowing; }
    void ContinueStartup() override {
        Say("ContinueStartup");
        firstShowing = false;
    }
    void DropOldConfigurationTree() override { Say("DropOldConfigurationTree"); }
    bool IsSpeechRunning() const override { return speaking; }
    void StartSpeech() override {
        Say("StartSpeech");
        speaking = true;
    }
    void StopSpeech() override {
        Say("StopSpeech");
        speaking = false;
    }
    void ReportSpeechFailed() override { Say("SpeechFailed"); }
    bool IsLibraryShown() const override { return libraryShown; }
    void HideLibrary() override {
        Say("HideLibrary");
        libraryShown = false;
    }
    void SetTimerTicking(bool on) override { ticking = on; }
    void UpdateMenuItems() override { Say("UpdateMenuItems"); }
    // The program's dialog, made at the first asking; none when `noPercentDialog` is set.
    TAA_Percent* PercentDialog() override {
        if (noPercentDialog) return nullptr;
        if (!percentDialog) percentDialog = std::make_unique<TAA_Percent>();
        return percentDialog.get();
    }
    // The dialog as the user leaves it: `percentInput` runs on it, then `percentOk` answers.
    bool RunPercentDialog(TAA_Percent& dialog) override {
        Say("Percent");
        shownPercentDialog = &dialog;
        if (percentInput) percentInput(dialog);
        return percentOk;
    }
    bool IsOverInfoPanel(int, int) const override { return overInfoPanel; }
    bool GaugeCursorPos(int& x, int& y) const override {
        x = gaugeCursor.first;
        y = gaugeCursor.second;
        return true;
    }
    void LayoutViewArea(int) override {}
    platform::Font FontFromSettings(int) override { return platform::Font(); }
    void SetPanelMainColor(platform::Color) override {}
    QivWideString SkinFolder(SkinKind) const override { return QivWideString(); }
    QivWideString TempFolder() const override { return QivWideString(); }

    static std::string Utf8(const QivWideString& s) { return QString::fromStdU16String(s.ToWideString()).toStdString(); }
    int Count(const std::string& call) const {
        int n = 0;
        for (const std::string& c : calls) n += c == call;
        return n;
    }

    std::vector<std::string> calls;
    ReadingView* view = nullptr;
    bool firstShowing = true;
    bool speaking = false;
    bool libraryShown = false;
    bool ticking = false;
    std::function<void(TAA_Percent&)> percentInput;
    bool percentOk = true;
    bool noPercentDialog = false;
    std::unique_ptr<TAA_Percent> percentDialog;
    const TAA_Percent* shownPercentDialog = nullptr;
    bool overInfoPanel = false;
    std::pair<int, int> gaugeCursor{-1, -1};

private:
    void Say(const std::string& call) { calls.push_back(call); }
};

// Frame-loop calls that record: "render <deadline>", "process", "wait", "block", "move".
// Rendering answers `finished` and costs `renderCost` ticks of the fake counter; each pass of
// a text movement's loop moves the clock on by `moveCost` ticks (and runs `onMove`).
struct RecordingLoop {
    std::vector<std::string> events;
    std::vector<int64_t> deadlines;
    bool finished = true;
    int64_t renderCost = 0;
    int64_t moveCost = 160;
    std::function<void()> onMove;
    std::function<void()> onProcess;  // what the messages being processed do
    render_fixture::FakeCounter* clock = nullptr;
    ReadingView* endLoop = nullptr;  // when set, processing messages ends the frame loop

    FrameLoopCalls Calls() {
        FrameLoopCalls c;
        c.renderAhead = [](void* self, QivRenderParag&, int64_t deadline) {
            auto* r = static_cast<RecordingLoop*>(self);
            r->events.push_back("render");
            r->deadlines.push_back(deadline);
            if (r->clock) r->clock->now += r->renderCost;
            return r->finished;
        };
        c.processMessages = [](void* self) {
            auto* r = static_cast<RecordingLoop*>(self);
            r->events.push_back("process");
            if (r->onProcess) r->onProcess();
            if (r->endLoop) r->endLoop->frameLoop().EndFrameLoop();
        };
        c.waitShort = [](void* self) { static_cast<RecordingLoop*>(self)->events.push_back("wait"); };
        c.waitForMessage = [](void* self) { static_cast<RecordingLoop*>(self)->events.push_back("block"); };
        c.movePass = [](void* self) {
            auto* r = static_cast<RecordingLoop*>(self);
            r->events.push_back("move");
            if (r->onMove) r->onMove();
            if (r->clock) r->clock->now += r->moveCost;
        };
        c.user = this;
        return c;
    }
    int Count(const std::string& e) const {
        int n = 0;
        for (const std::string& x : events) n += x == e;
        return n;
    }
};

// ---- fakes of what a part needs of the view, for the parts tested alone

// What the navigation asks of the display it shows its moves through: "finish", "move <rows>
// <seconds> [turn]", "invalidate".
struct RecordingDisplay : NavigationDisplay {
    void MoveText(int32_t distance, double duration, bool pageTurn) override {
        calls.push_back("move " + std::to_string(distance) + " " + std::to_string(int(duration * 1000)) +
                        (pageTurn ? " turn" : ""));
    }
    void FinishMove() override { calls.push_back("finish"); }
    void InvalidateView() override { calls.push_back("invalidate"); }
    std::vector<std::string> calls;
};

// What the step engine asks of its painters: "scroll <top>..<bottom>", "wave <top>..<bottom>",
// "surface" (the whole page), "background <rows>".
struct RecordingPainter : StepPainter {
    void PaintScrollPage(bool, platform::Bitmap&, const platform::Rect& clip, int, int, int, int, bool) override {
        calls.push_back("scroll " + std::to_string(clip.top) + ".." + std::to_string(clip.bottom));
    }
    void PaintWavePage(bool, platform::Bitmap&, const platform::Rect& clip, int, int) override {
        calls.push_back("wave " + std::to_string(clip.top) + ".." + std::to_string(clip.bottom));
    }
    void PaintSurface(TQivScroll*) override { calls.push_back("surface"); }
    bool HasScrollBackground() const override { return background; }
    void ShiftBackground(int32_t d) override { calls.push_back("background " + std::to_string(d)); }
    void ShiftWaveBackground(int32_t, int32_t, int64_t d) override { calls.push_back("background " + std::to_string(d)); }
    bool background = false;
    std::vector<std::string> calls;
};

// What the text movement asks of its painter: "frame" (a frame of the page), "background
// <rows>", "invalidate".
struct RecordingMovePainter : MovePainter {
    void PaintMoveFrame(platform::Bitmap&) override { calls.push_back("frame"); }
    void ShiftBackground(int32_t d) override { calls.push_back("background " + std::to_string(d)); }
    void ShiftWaveBackground(int32_t, int32_t, int64_t d) override { calls.push_back("background " + std::to_string(d)); }
    void InvalidateView() override { calls.push_back("invalidate"); }
    bool TextCrop() const override { return false; }
    std::vector<std::string> calls;
};

// The view, its text movement and its bars as the frame loop sees them: a move of `frames`
// frames, the bars and the repaint, recorded as "frame", "navigation bar", "page bar", "invalidate".
struct RecordingLoopView : FrameLoopView, MoveFrames, BarPainter {
    int32_t PaintNavigationBar(bool) override {
        calls.push_back("navigation bar");
        return 0;
    }
    void PaintPageTimeBar(platform::Bitmap&, bool) override { calls.push_back("page bar"); }
    bool Moving() const override { return frames > 0; }
    void StepMove(bool) override {
        calls.push_back("frame");
        --frames;
    }
    bool ViewInvalidated() const override { return false; }
    void InvalidateView() override { calls.push_back("invalidate"); }
    int frames = 0;
    std::vector<std::string> calls;
};

// The frequency and the shortest wait the tests compute with, for the life of a scope.
class KnownTiming {
public:
    KnownTiming(int64_t frequency, int64_t shortestWait) {
        CalibrateTimer();
        savedFrequency_ = CounterFrequency;
        savedWait_ = ShortestWait;
        CounterFrequency = frequency;
        ShortestWait = shortestWait;
    }
    ~KnownTiming() {
        CounterFrequency = savedFrequency_;
        ShortestWait = savedWait_;
    }
    KnownTiming(const KnownTiming&) = delete;
    KnownTiming& operator=(const KnownTiming&) = delete;

private:
    int64_t savedFrequency_;
    int64_t savedWait_;
};

// F = 16000 ticks a second (message budget 1000), shortest wait 100 ticks.
inline constexpr int64_t kFrequency = 16000;
inline constexpr int64_t kShortestWait = 100;

// The view over a book that write stores (not laid out yet), with the recording host and loop
// on the fake counter.
struct BookViewRig {
    explicit BookViewRig(const std::function<void(text_fixture::TextBuilder&)>& write)
        : book(write), view(host.Hosts(), book.engine, options, surface) {
        host.view = &view;
        view.loop = loop.Calls();
        loop.clock = &clock;
    }

    // The frame loop's passes while a move is shown, until it has ended (a move shows frame
    // by frame only while the loop runs: set view.frameLoop().running first).
    void ShowMove() {
        while (view.movement().Moving()) view.frameLoop().FramePass();
    }

    KnownTiming timing{kFrequency, kShortestWait};
    render_fixture::FakeCounter clock{1000000};
    render_fixture::EngineBook book;
    QivOptions options;
    FakeHost host;
    TQivScroll surface;
    RecordingLoop loop;
    ReadingView view;
};

// The view over the thirty one-line paragraphs (each line 20 high, view 100 x 200), at the top.
struct ViewRig : BookViewRig {
    ViewRig() : BookViewRig(render_fixture::ThirtyLinesText) {
        book.engine.Prepare();
        book.engine.GoToPosition(0, 0);
        options.ConstantSpeed = 1;
    }
    // The y of the line of stored paragraph n (it must be laid out).
    int32_t YOf(int n) { return book.LineOf(n)->y; }
};

}  // namespace view_fixture
