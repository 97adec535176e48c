// Applying the display settings: the options page's choices over the surfaces made, the
// supersampling factor and wave mode, with the nested pass of a fallback; skin packages; the
// letter metrics; scrolling stopped for the new layout and resumed in place.

#include "parts_fixture.h"
#include "view_fixture.h"

#include "common/records/ini_tree.h"
#include "tests/support/factory_options.h"

#include <gtest/gtest.h>

namespace {

using namespace view_fixture;

// Stands in for the host the settings call out to. It opens no picture and lays nothing out, but
// records each request so that a test can compare counts and order. The options pointer must be
// set before settings are applied, because LayoutViewArea reads through it.
class ApplyHost : public FakeHost {
public:
    // Ignores the kind, so one package name serves as both book skin and scroll skin.
    QivWideString SkinFolder(SkinKind) const override {
        return QivWideString::FromWideString(QString(QIV_TEST_DATA "/skins/").toStdU16String());
    }
    QivWideString TempFolder() const override { return u"/tmp/"; }
    // Each entry holds the kind, the file name after the last slash and the Mode value read from
    // the package's description, as in "book Good.zip Mode=0". The picture is left untouched; only
    // the state becomes 2, which the tests take as loaded.
    void LoadSkin(SkinKind kind, const QivWideString& path, const QivOptIni& description, ViewSkin& skin,
                  SkinLoadContext&) override {
        loads.push_back((kind == SkinKind::Book ? "book " : "scroll ") + Utf8(path).substr(Utf8(path).rfind('/') + 1) +
                        " Mode=" + description.GetValue("Mode"));
        skin.state = 2;
    }
    // Notes the Scrolling option at the moment of layout, since by the end of the pass it may be
    // on again. The value stays -1 until a first layout.
    void LayoutViewArea(int) override {
        ++layouts;
        scrollingAtLayout = options->Scrolling;
    }
    void EnableDisplayChoices(const DisplayChoices& c) override { enabled.push_back(c); }

    std::vector<std::string> loads;
    std::vector<DisplayChoices> enabled;
    int layouts = 0;
    int scrollingAtLayout = -1;
    QivOptions* options = nullptr;
};

// The view is built from references to the host, book, options and surface, so those members must
// stay declared before it. Factory defaults go in first and the lines after them override single
// options.
struct ApplyRig {
    ApplyRig() : view(host.Hosts(), book.engine, options, surface) {
        testsupport::LoadFactoryDefaults(options);
        options.HoldCount = 0;
        options.QualityPriority = 1;
        // Closes the loop that makes passes nest: an option changed during a pass reports a layout
        // change, which applies the settings again before the outer pass has finished.
        options.OnLayoutChange = {[](void* v, int) { static_cast<ReadingView*>(v)->settings().ApplyDisplaySettings(); }, &view};
        options.OnScrollingChange = {[](void* r, int on) { static_cast<ApplyRig*>(r)->scrollingCalls.push_back(on); },
                                     this};
        host.options = &options;
        surface.resize(100, 200);
        surface.show();
        book.engine.GoToPosition(0, 0);
    }
    render_fixture::ThirtyLines book;
    QivOptions options;
    ApplyHost host;
    TQivScroll surface;
    ReadingView view;
    std::vector<int> scrollingCalls;
};

// In these rows super scroll level n is offered when n + 1 divides the factor and at least n + 1
// surfaces exist: factor 4 with four surfaces gives levels 1 and 3, with two surfaces only level
// 1. Anti-flicker above 0 needs two surfaces and a factor above 1, and then reaches up to the
// factor. Wave mode withdraws all of these, even anti-flicker 0.
TEST(ApplySettings, ChoicesFollowTheSurfacesTheFactorAndWaveMode) {
    struct Case {
        int surfaces, factor;
        bool wave;
        const char* superScroll;  // levels 1 .. 3 enabled
        const char* antiFlicker;  // levels 0 .. 4 enabled
    };
    const Case cases[] = {
        {4, 1, false, "000", "10000"}, {4, 2, false, "100", "11100"}, {4, 3, false, "010", "11110"},
        {4, 4, false, "101", "11111"}, {2, 4, false, "100", "11111"}, {3, 3, false, "010", "11110"},
        {1, 4, false, "000", "10000"}, {0, 2, false, "000", "10000"}, {4, 4, true, "000", "00000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.surfaces << " surfaces, factor " << c.factor << " wave " << c.wave);
        ApplyRig rig;
        // Caps how many surfaces can be made, so a row can play a machine that provides fewer than
        // four, or none.
        rig.view.stepper().ddraw.limits.maxSurfaces = c.surfaces;
        rig.options.ScrollMode = 2;
        // The option stores the factor less one: factor 4 is stored as 3.
        rig.options.ScrollAntialiasing = uint8_t(c.factor - 1);
        rig.options.ReadingMode = c.wave ? 2 : 0;
        rig.view.settings().ApplyDisplaySettings();
        ASSERT_FALSE(rig.host.enabled.empty());
        const DisplayChoices& got = rig.host.enabled.back();
        std::string ss, af;
        for (int i = 1; i <= 3; ++i) ss += got.superScroll[i] ? '1' : '0';
        for (int i = 0; i <= 4; ++i) af += got.antiFlicker[i] ? '1' : '0';
        EXPECT_EQ(ss, c.superScroll);
        EXPECT_EQ(af, c.antiFlicker);
        // Super scroll 0 depends on the surfaces alone, so unlike the higher levels it stays on in
        // the wave mode row.
        EXPECT_EQ(got.superScroll[0], c.surfaces > 0) << "level 0 once surfaces exist";
        EXPECT_EQ(rig.view.stepper().ddrawState, 1);
        EXPECT_EQ(rig.view.stepper().ddraw.surfaceCount, std::min(c.surfaces, 4));
    }
}

// Both checked levels are out of reach at factor 3. The fallback goes straight to 0 and not to the
// nearest level offered: anti-flicker 4 becomes 0 although 3 is available at this factor.
TEST(ApplySettings, ACheckedLevelThatIsNotOfferedFallsBackInANestedPass) {
    ApplyRig rig;
    rig.options.ScrollMode = 3;
    rig.options.ScrollAntialiasing = 2;  // F = 3: super scroll 1 and 3, anti-flicker 4 are not offered
    rig.options.SuperScroll = 3;
    rig.options.AntiFlicker = 4;
    rig.view.settings().ApplyDisplaySettings();
    EXPECT_EQ(rig.options.SuperScroll, 0);
    EXPECT_EQ(rig.options.AntiFlicker, 0);
    EXPECT_EQ(rig.host.layouts, 3) << "the pass and one nested pass per fallback";
    // The engine must end with the values of the fallback; an outer pass that wrote its older
    // levels after the nested ones would leave 3 or 4 here.
    EXPECT_EQ(rig.book.engine.extraPhases, 0);
    EXPECT_EQ(rig.book.engine.smoothRows, 0);
    EXPECT_EQ(rig.view.stepper().ddrawState, 2);

    // Leaving the DirectX modes releases the surfaces and withdraws level 0.
    rig.options.ScrollMode = 0;
    // The same rig is used again, so there are surfaces from the first pass to release.
    rig.view.settings().ApplyDisplaySettings();
    EXPECT_EQ(rig.view.stepper().ddrawState, 0);
    EXPECT_EQ(rig.view.stepper().ddraw.surfaceCount, 0);
    EXPECT_FALSE(rig.host.enabled.back().superScroll[0]);
}

// First each package name on a fresh rig, where only Good ends in state 2, then one rig taken
// through a load, a change of case and an empty name.
TEST(ApplySettings, SkinPackages) {
    struct Case {
        const char16_t* name;
        int state;
    };
    const Case cases[] = {
        {u"Good", 2},     {u"InFolder", 0}, {u"Empty", 0},       {u"Missing", 0},
        {u"Oversized", 0}, {u"NotAZip", 0}, {u"NoSuchSkin", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FakeHost::Utf8(c.name));
        ApplyRig rig;
        // Gives the skin a picture beforehand; a width of 0 afterwards then proves it was emptied,
        // not that it never had one.
        rig.view.painters().bookSkin.picture.SetSize(8, 8);
        rig.options.BookSkin = c.name;
        rig.options.ScrollSkin = c.name;
        rig.view.settings().ApplyDisplaySettings();
        EXPECT_EQ(rig.view.painters().bookSkin.state, c.state);
        EXPECT_EQ(rig.view.painters().scrollSkin.state, c.state);
        if (c.state == 0) {
            EXPECT_EQ(rig.view.painters().bookSkin.picture.Width(), 0) << "the picture is emptied";
        }
    }
    ApplyRig rig;
    rig.options.BookSkin = u"Good";
    rig.view.settings().ApplyDisplaySettings();
    // The exact list also shows that the scroll skin of the factory defaults causes no load.
    EXPECT_EQ(rig.host.loads, (std::vector<std::string>{"book Good.zip Mode=0"}));
    // Another case is the same skin: not loaded again.
    rig.options.BookSkin = u"GOOD";
    // Cleared by hand, because the first load set it and only a flag raised by the next pass
    // matters.
    rig.view.painters().bookSkinChanged = false;
    rig.view.settings().ApplyDisplaySettings();
    EXPECT_EQ(rig.host.loads.size(), 1u);
    EXPECT_EQ(rig.view.painters().bookSkin.state, 2);
    EXPECT_FALSE(rig.view.painters().bookSkinChanged);
    // A name that becomes empty empties the skin.
    rig.view.painters().bookSkin.picture.SetSize(8, 8);
    rig.options.BookSkin = u"";
    rig.view.settings().ApplyDisplaySettings();
    EXPECT_EQ(rig.view.painters().bookSkin.state, 0);
    EXPECT_EQ(rig.view.painters().bookSkin.picture.Width(), 0);
    EXPECT_TRUE(rig.view.painters().bookSkinChanged);
}

// An 'A' of width 0 must not be divided by: the density falls back to 1 letter per pixel. Width 10
// gives 1 / (10 * 16) = 0.00625.
TEST(ApplySettings, LetterMetrics) {
    for (int widthOfA : {0, 10}) {
        SCOPED_TRACE(widthOfA);
        ApplyRig rig;
        platform::FixedMetrics m = render_fixture::KnownWidths();
        m.widths[u'A'] = widthOfA;
        // The metrics have to be on the canvas before the settings are applied, as that pass does
        // the measuring.
        rig.book.Canvas().SetFixedMetrics(m);
        rig.view.settings().ApplyDisplaySettings();
        EXPECT_DOUBLE_EQ(rig.view.letters().lettersPerPixel, widthOfA == 0 ? 1.0 : 1.0 / (10 * 16));
        EXPECT_GE(rig.view.letters().letterHeight, 1);
    }
}

TEST(ApplySettings, ScrollingStopsForTheLayoutAndResumesInPlace) {
    ApplyRig rig;
    QivRenderParag& e = rig.book.engine;
    // Starts 7 rows into a line, so that resuming at the line's top would show up as a changed
    // offset.
    e.MoveLineTo(rig.book.LineOf(5), -7, true);
    uint64_t before = 0, after = 0;
    int32_t offsetBefore = 0, offsetAfter = 0;
    e.GetViewPosition(before, offsetBefore);
    rig.options.Scrolling = 1;
    rig.view.settings().ApplyDisplaySettings();
    EXPECT_EQ(rig.host.scrollingAtLayout, 0) << "stopped for the layout";
    EXPECT_EQ(rig.options.Scrolling, 1) << "and on again";
    // Setting the field above calls nothing; the stop and the restart both come from the pass, in
    // that order.
    EXPECT_EQ(rig.scrollingCalls, (std::vector<int>{0, 1}));
    e.GetViewPosition(after, offsetAfter);
    EXPECT_EQ(after, before);
    EXPECT_EQ(offsetAfter, offsetBefore);
    // Left set, this would keep the view from painting after the pass.
    EXPECT_FALSE(rig.view.painters().paintingSuspended);
}

// The bar area is the sum of the bars shown: 12 for navigation alone, 12 + 8 = 20 once page mode
// adds the progress bar.
TEST(ApplySettings, SideBarsAndPanelColourPerView) {
    ApplyRig rig;
    rig.options.NavigationBarEnabled = 1;
    rig.options.NavigationBarWidth = 12;
    rig.options.ProgressBarEnabled = 1;
    rig.options.ProgressBarWidth = 8;
    rig.view.settings().ApplyDisplaySettings();
    EXPECT_EQ(rig.surface.barAreaWidth, 12) << "the progress bar only in page mode";
    rig.options.ReadingMode = 1;
    rig.view.settings().ApplyDisplaySettings();
    EXPECT_EQ(rig.surface.barAreaWidth, 20);
    EXPECT_EQ(rig.surface.progressBarWidth, 8);
}

// With no reading view: the settings reach the look and the parts they were made with. A new
// skin name is loaded into the look's skin and marks it changed, the same name in another case
// is not loaded again; the colours go into the surface, the layout is the chrome's, and the
// look is painted again once the settings are in.
TEST(DisplaySettingsAlone, PickUpASkinChangeAndTheColoursIntoTheLook) {
    // The parts are wired by hand in order of need: the look first, then the movement that refers
    // to it, then the settings that refer to both. One ApplyHost fills the three host roles.
    PartsRig rig;
    testsupport::LoadFactoryDefaults(rig.options);
    rig.options.HoldCount = 0;
    ApplyHost host;
    host.options = &rig.options;
    WordGlyphs glyphs;
    PagePainters look{rig.host, host, rig.book.engine, rig.options, rig.surface, rig.stepper, glyphs, rig.bars};
    TextMovement movement{look, rig.book.engine, rig.options, rig.surface, rig.stepper, rig.pageTime};
    DisplaySettings settings{host,        host,        host,        rig.book.engine, rig.options, rig.surface,
                             look,        rig.stepper, movement,        rig.letters, glyphs};

    rig.options.BookSkin = u"Good";
    look.bookSkinChanged = false;
    // Reloads one kind of skin directly, without a whole settings pass, so the load and the
    // changed flag can be checked apart from the layout.
    settings.ReloadSkin(SkinKind::Book);
    EXPECT_EQ(host.loads, (std::vector<std::string>{"book Good.zip Mode=0"}));
    EXPECT_EQ(look.bookSkin.state, 2);
    EXPECT_TRUE(look.bookSkinChanged);
    look.bookSkinChanged = false;
    rig.options.BookSkin = u"GOOD";
    settings.ReloadSkin(SkinKind::Book);
    EXPECT_EQ(host.loads.size(), 1u);
    EXPECT_FALSE(look.bookSkinChanged);

    const platform::Color back = platform::RgbColor(10, 20, 30);
    // With this option on, PropBackColor is the colour expected in the surface's brush.
    rig.options.ScrollProportional = 1;
    rig.options.PropBackColor = back;
    settings.ApplyDisplaySettings();
    EXPECT_EQ(rig.surface.SurfaceCanvas().GetBrush().color, back);
    EXPECT_EQ(host.layouts, 1);
    EXPECT_FALSE(look.paintingSuspended);
    EXPECT_TRUE(look.viewInvalidated);
}

}  // namespace
