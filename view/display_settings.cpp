// Applying the display settings: the reading settings record into the side bars, the skins,
// the DirectDraw set, the reading engine, the options page's choices, the engine's font and
// colours, and a new layout of the open book at the same place.

#include "view/display_settings.h"

#include "book/options.h"
#include "book/render_parag.h"
#include "common/files/file_system.h"
#include "common/records/ini_tree.h"
#include "common/threads/timer.h"
#include "common/text/wide_text.h"
#include "platform/gfx/canvas.h"
#include "view/page_painters.h"
#include "view/screen_letters.h"
#include "view/skin_loader.h"
#include "view/scroll_surface.h"
#include "view/word_glyphs.h"

#include <algorithm>

namespace {

// The click mode "Speed": clicks set the speed.
constexpr uint8_t kClickModeSpeed = 4;

bool SameNameNoCase(const QivWideString& a, const QivWideString& b) {
    return WideCompareNoCase(a.View().data(), a.Length(), b.View().data(), b.Length()) == 0;
}

void Empty(platform::Bitmap& b) {
    if (b.Width() != 0)
        b.SetWidth(0);
    if (b.Height() != 0)
        b.SetHeight(0);
}

}  // namespace

DisplaySettings::DisplaySettings(ViewWindowHost& window, ViewConfigurationHost& configuration, ViewChromeHost& chrome,
                                 QivRenderParag& engine, QivOptions& options, TQivScroll& surface, PagePainters& look,
                                 ScrollStepper& stepper, TextMovement& movement, ScreenLetters& letters,
                                 WordGlyphs& glyphs)
    : window_(window),
      configuration_(configuration),
      chrome_(&chrome),
      engine_(engine),
      options_(options),
      surface_(surface),
      look_(look),
      stepper_(stepper),
      movement_(movement),
      letters_(letters),
      glyphs_(glyphs) {}

// Later steps rely on earlier ones: the DirectDraw state is settled before ApplyEngineParameters
// copies it and ApplyChoices counts its surfaces, and the fonts are set before Prepare and the
// letter measurement. Painting is suspended meanwhile, and the earlier flag is put back instead of
// false, since a fallback in ApplyChoices can run this method nested inside itself.
void DisplaySettings::ApplyDisplaySettings() {
    movement_.FinishMove();
    const bool suspended = look_.paintingSuspended;
    look_.paintingSuspended = true;
    ApplySideBars();
    ReloadSkin(SkinKind::Book);
    const bool bookView = options_.BookMode != 0;
    // The background is rebuilt for a new skin or when its size no longer matches the view.
    if (bookView && (look_.bookSkinChanged || look_.bookBackground.Width() != engine_.viewWidth ||
                     look_.bookBackground.Height() != engine_.viewHeight))
        chrome_->BuildBookSkinBackground();
    ReloadSkin(SkinKind::Scroll);
    if (!bookView && (look_.scrollSkinChanged || look_.scrollBackground.Width() != engine_.viewWidth ||
                      look_.scrollBackground.Height() != engine_.viewHeight))
        chrome_->BuildScrollSkinBackground();
    ApplyDirectDraw();
    // Setting 0 gives F 1, the plain size; setting 3 gives F 4, with the engine's font four times
    // as high.
    const int F = (bookView ? options_.GetBookAntialiasing() : options_.GetScrollAntialiasing()) + 1;
    ApplyEngineParameters(F);
    ApplyMouse();
    ApplyChoices(F);
    ApplyFont(F);
    ApplySpacingAndColours();
    // Scrolling is off during the layout and returns as the very last step, once the painting flag
    // is back in its earlier state.
    const bool wasScrolling = options_.Scrolling != 0;
    options_.SetScrolling(0);
    chrome_->LayoutViewArea(0);
    engine_.Prepare();
    ApplyLetterMetrics(F);
    look_.paintingSuspended = suspended;
    look_.InvalidateView();
    options_.SetScrolling(wasScrolling ? 1 : 0);
}

// The window attaches the menu by the same rule (no menu in "Page, mode 2").
void DisplaySettings::ApplyMouse() {
    window_.AttachPopupMenu();
    if (options_.TextSelection == kClickModeSpeed)
        surface_.setCursor(Qt::CrossCursor);
    else
        surface_.unsetCursor();
}

// barAreaWidth is the sum of the bars in use. With widths 20 and 10 it is 30 in page mode and 20
// in the other modes, where the progress bar is left out. A negative width counts as 0.
void DisplaySettings::ApplySideBars() {
    surface_.navigationBarWidth = surface_.progressBarWidth = surface_.barAreaWidth = 0;
    if (options_.NavigationBarEnabled) {
        surface_.navigationBarWidth = std::max(options_.NavigationBarWidth, 0);
        surface_.barAreaWidth += surface_.navigationBarWidth;
    }
    if (options_.GetReadingMode() == QivRenderParag::kPageMode && options_.ProgressBarEnabled) {
        surface_.progressBarWidth = std::max(options_.ProgressBarWidth, 0);
        surface_.barAreaWidth += surface_.progressBarWidth;
    }
}

void DisplaySettings::ReloadSkin(SkinKind kind) {
    const bool book = kind == SkinKind::Book;
    const QivWideString& wanted = book ? options_.BookSkin : options_.ScrollSkin;
    ViewSkin& skin = book ? look_.bookSkin : look_.scrollSkin;
    if (SameNameNoCase(wanted, skin.name))
        return;
    // The name is stored before loading, so a package that fails is not tried again on each apply,
    // only when the name changes.
    skin.name = wanted;
    (book ? look_.bookSkinChanged : look_.scrollSkinChanged) = true;
    if (book) {
        Empty(look_.bookBackground);
        Empty(look_.pageBitmap);
        engine_.skinColumns.Clear();
    } else {
        Empty(look_.scrollBackground);
    }
    skin.state = 0;
    // The package's ".zip" may be in any case, as the skin lists find it.
    const QivWideString path = wanted.IsEmpty() ? QivWideString() : SkinPackagePath(configuration_.SkinFolder(kind), wanted);
    if (path.IsEmpty() || !ReadSkinPackage(kind, path, skin)) {
        // A loader that stops halfway may leave the skin partly filled, so failure resets the
        // state and empties the picture.
        skin.state = 0;
        Empty(skin.picture);
    }
    configuration_.InvalidateSkinPreview(kind);
}

// The package's description handed to the loader; false when it cannot be read (see
// ReadSkinDescription) or the loader throws.
bool DisplaySettings::ReadSkinPackage(SkinKind kind, const QivWideString& path, ViewSkin& skin) {
    try {
        QivOptIni description;
        if (!ReadSkinDescription(path, configuration_.TempFolder(), description))
            return false;
        SkinLoadContext context{options_, engine_.skinColumns, engine_.textWidth, configuration_.TempFolder()};
        configuration_.LoadSkin(kind, path, description, skin, context);
        return true;
    } catch (...) {
        return false;
    }
}

// Scroll modes 2 and 3 become ddrawState 1 and 2. The surfaces are created only when coming from
// state 0, so a switch between the two modes keeps them; leaving both modes releases them and
// withdraws the choices that creation enabled.
void DisplaySettings::ApplyDirectDraw() {
    const uint8_t mode = options_.GetScrollMode();
    if (options_.BookMode == 0 && (mode == 2 || mode == 3)) {
        if (stepper_.ddrawState == 0 && stepper_.CreateDirectDraw() > 0)
            superScroll0Enabled = choices.antiFlicker[0] = true;
        stepper_.InvalidateSurfaces();
        stepper_.superScrollOffset = 0;
        stepper_.ddrawState = mode - 1;
    } else if (stepper_.ddrawState == 1 || stepper_.ddrawState == 2) {
        superScroll0Enabled = choices.antiFlicker[0] = false;
        stepper_.superScrollOffset = 0;
        stepper_.ddrawState = 0;
        stepper_.ddraw.Release();
    }
}

void DisplaySettings::ApplyEngineParameters(int F) {
    const bool bookView = options_.BookMode != 0;
    engine_.CopyLayoutSettings(options_);
    engine_.bookPageLayout = bookView ? 1 : 0;
    engine_.factor = F;
    engine_.indent = bookView                     ? options_.BookFirstLineIndent
                     : options_.ScrollProportional ? options_.PropFirstLineIndent
                                                   : options_.FixFirstLineIndent;
    if (!bookView) {
        engine_.extraPhases = options_.GetSuperScroll();
        engine_.smoothRows = options_.GetAntiFlicker();
    }
    engine_.subPixelMode = stepper_.ddrawState;
    engine_.readingMode = options_.GetReadingMode();
    look_.textCrop = options_.GetTextCrop() != 0;
    engine_.forceStyle = options_.DisableStyles;
    engine_.pictureScale = options_.ImageUpScale;
    engine_.rightToLeft = options_.BiDiMode;
    glyphs_.highQualityScaling = options_.HQScale != 0;
}

// Offers the choices that the surface count N and the factor F can carry. Outside wave mode, N 3
// and F 3 turn on super scroll 2 and anti-flicker 1 to 3, but not super scroll 1 and 3 or
// anti-flicker 4.
void DisplaySettings::ApplyChoices(int F) {
    const int N = stepper_.ddraw.surfaceCount;
    DisplayChoices c;
    c.superScroll[0] = superScroll0Enabled;
    c.antiFlicker[0] = true;
    if (engine_.readingMode != QivRenderParag::kWaveMode) {
        c.superScroll[1] = N >= 2 && (F == 2 || F == 4);
        c.superScroll[2] = N >= 3 && F == 3;
        c.superScroll[3] = N >= 4 && F == 4;
        c.antiFlicker[1] = c.antiFlicker[2] = N >= 2 && F >= 2;
        c.antiFlicker[3] = N >= 2 && F >= 3;
        c.antiFlicker[4] = N >= 2 && F == 4;
    } else {
        c.antiFlicker[0] = false;
    }
    // Stored before the fallbacks: a nested pass writes its own choices, and storing these
    // afterwards would overwrite the newer ones.
    choices = c;
    configuration_.EnableDisplayChoices(c);
    // Each fallback is a layout change of the record: it applies the settings once more,
    // nested, before this pass goes on.
    const uint8_t af = options_.GetAntiFlicker();
    if (af >= 1 && af <= 4 && !c.antiFlicker[af])
        RadioButtonAntiFlicker0Click();
    // Read after the first fallback, because its nested pass may already have set this to 0.
    const uint8_t ss = options_.GetSuperScroll();
    if (ss >= 1 && ss <= 3 && !c.superScroll[ss])
        options_.SetSuperScroll(0);
}

// A second call while SetAntiFlicker is still running finds the flag set and returns at once,
// which keeps the nested passes from recursing through here.
void DisplaySettings::RadioButtonAntiFlicker0Click() {
    if (options_.UpdatingControls)
        return;
    options_.UpdatingControls = 1;
    options_.SetAntiFlicker(0);
    options_.UpdatingControls = 0;
}

void DisplaySettings::ApplyFont(int F) {
    platform::Font font = chrome_->FontFromSettings(-1);
    engine_.forcedStyle = 0;
    // The style is packed as 1 for bold plus 2 for italic, so bold italic gives 3; it stays 0
    // while styles are enabled.
    if (options_.DisableStyles)
        engine_.forcedStyle = uint8_t((font.style & platform::kFontBold ? 1 : 0) | (font.style & platform::kFontItalic ? 2 : 0));
    surface_.SurfaceCanvas().SetFont(font);
    // The surface canvas has taken the plain size by now; only the engine's canvas gets the
    // enlarged font, where a height of 16 with F 3 becomes 48.
    font.height *= F;
    if (engine_.canvas)
        engine_.canvas->SetFont(font);
}

void DisplaySettings::ApplySpacingAndColours() {
    const QivOptions& o = options_;
    platform::Canvas& canvas = surface_.SurfaceCanvas();
    if (o.BookMode) {
        engine_.paragraphSpacing = o.BookParagInterval;
        engine_.marginSetting = 0;
        // The stored interval is offset by 8: 8 gives 0, 10 gives 2 and 6 gives -2.
        engine_.lineInterval = o.BookInterval - 8;
        engine_.letterSpacing = o.BookKerning;
        canvas.SetBrushColor(o.BookBackColorSelected);
        engine_.headingColor = o.BookFontColorHeader;
        engine_.firstLetterColor = o.BookFontColorFirstLetter;
        chrome_->SetPanelMainColor(platform::RgbColor(32, 64, 64));
        return;
    }
    // Scroll mode has two sets of settings, proportional and fixed. The fixed one uses no
    // paragraph spacing, so 0 replaces a value left from the other set.
    const bool prop = o.ScrollProportional != 0;
    engine_.paragraphSpacing = prop ? o.PropParagInterval : 0;
    engine_.marginSetting = prop ? o.PropMargins : o.FixMargins;
    engine_.lineInterval = (prop ? o.PropInterval : o.FixInterval) - 8;
    engine_.letterSpacing = prop ? o.PropKerning : o.FixKerning;
    canvas.SetBrushColor(prop ? o.PropBackColor : o.FixBackColor);
    engine_.headingColor = prop ? o.PropFontColorHeader : o.FixFontColorHeader;
    engine_.firstLetterColor = prop ? o.PropFontColorFirstLetter : o.FixFontColorFirstLetter;
    chrome_->SetPanelMainColor(prop ? o.PropBackColor : o.FixBackColor);
}

void DisplaySettings::ApplyLetterMetrics(int F) {
    letters_.lettersPerPixel = 1.0;
    if (engine_.canvas) {
        const platform::Size a = engine_.canvas->TextExtent(u"A");
        // The canvas holds the font enlarged F times, so F squared brings the area back to screen
        // pixels: F 2 and a letter of 20 by 40 give 4 / 800, one letter per 200 pixels. Without a
        // canvas or a measurable letter the value stays 1.
        if (a.cx >= 1 && a.cy >= 1)
            letters_.lettersPerPixel = double(F) * F / (double(a.cx) * a.cy);
    }
    // The speed computations divide by it.
    letters_.letterHeight = std::max(surface_.SurfaceCanvas().TextExtent(u"A").cy, 1);
}

void DisplaySettings::OnSpeedChanged() {
    // Both marks take the same counter reading, so no time lies between them when the gauge is
    // painted.
    gaugeStart = gaugeLast = ReadCounter();
    chrome_->PaintSpeedGauge();
}
