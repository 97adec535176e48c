/*
 * Gives the view inert chrome and speech hosts to call until the main window connects its own, and
 * picks the skin loader by kind.
 */
#include "view/reading_view_host.h"

#include "view/skin_loader.h"

namespace {

class NoChrome final : public ViewChromeHost {
public:
    bool IsLibraryShown() const override { return false; }
    void HideLibrary() override {}
    bool IsOverInfoPanel(int, int) const override { return false; }
    bool GaugeCursorPos(int&, int&) const override { return false; }
    void LayoutViewArea(int) override {}
    platform::Font FontFromSettings(int) override { return platform::Font(); }
    void SetPanelMainColor(platform::Color) override {}
};

class NoSpeech final : public ViewSpeechHost {
public:
    bool IsSpeechRunning() const override { return false; }
    void StartSpeech() override {}
    void StopSpeech() override {}
    void ReportSpeechFailed() override {}
};

}  // namespace

// The host is created on the first call and lives until the program ends, so references kept by
// the view's parts stay valid.
ViewChromeHost& NoChromeHost() {
    static NoChrome chrome;
    return chrome;
}

ViewSpeechHost& NoSpeechHost() {
    static NoSpeech speech;
    return speech;
}

// A kind other than Book goes to the scroll loader.
void ViewConfigurationHost::LoadSkin(SkinKind kind, const QivWideString& path, const QivOptIni& description,
                                     ViewSkin& skin, SkinLoadContext& context) {
    if (kind == SkinKind::Book)
        LoadBookSkin(skin, context, path, description);
    else
        LoadScrollSkin(skin, context, path, description);
}
