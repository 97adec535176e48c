#pragma once
// What the settings record's change events reach besides the reading view's painters and
// display settings (which take their own events): every change reaches the reading view, the
// speech, the menus, the tool bar and the options page shown; a font style change repaints its
// font page's buttons; scrolling that starts or stops holds or lets go the idle lock and sets the
// process priority.

#include "options/option_controls.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class DictionaryPage;
class MainChrome;
class BookReader;
class MainKeys;
class MainSpeech;
class OptionsPanel;
class QivOptions;
class QivRenderParag;
class ReadingView;
class SkinPages;
class SpeechPages;

namespace platform {
class FormTexts;
class IdleInhibitor;
}  // namespace platform

// The main window's components the events reach.
struct SettingsEventComponents {
    QivOptions& options;
    QivRenderParag& engine;
    ReadingView& view;
    MainSpeech& speech;
    MainKeys& keys;
    MainChrome& chrome;
    OptionsPanel& panel;
    OptionControls& optionControls;
    SkinPages& skinPages;
    DictionaryPage& dictionaryPage;
    SpeechPages& speechPages;
    // The window's texts, which the option buttons are painted with.
    const platform::FormTexts& texts;
};

class MainSettingsEvents {
public:
    // Takes the settings record's events, and gives back its own when it goes.
    explicit MainSettingsEvents(const SettingsEventComponents& components);
    ~MainSettingsEvents();
    MainSettingsEvents(const MainSettingsEvents&) = delete;
    MainSettingsEvents& operator=(const MainSettingsEvents&) = delete;

    // The three font pages (0 proportional, 1 fixed width, 2 book), as the options panel made
    // them.
    std::array<QPointer<QWidget>, 3> fontPages;
    // Held while the text scrolls.
    std::unique_ptr<platform::IdleInhibitor> idleLock;

    void SettingsToControls();
    // Repaints the buttons of the font page of kind while that page is the options panel's
    // current one.
    void RepaintFontPage(int kind);
    void OnScrollingChanged(bool started);

private:
    SettingsEventComponents components_;
};

// What the option pages' handlers reach beyond the settings record: the reading view's mouse,
// the open book's record and the reading engine.
class MainOptionHost final : public OptionControlsHost {
public:
    MainOptionHost(QivOptions& options, QivRenderParag& engine, ReadingView& view, BookReader& reader)
        : options_(options), engine_(engine), view_(view), reader_(reader) {}

    void EndMouseSpeedControl() override;
    void SetOpenBookRightToLeft(bool rightToLeft) override;
    // A font that fontconfig finds with a fixed pitch is a fixed-width one.
    bool BookFontIsProportional() override;
    QSize CachePageArea() const override;

private:
    QivOptions& options_;
    QivRenderParag& engine_;
    ReadingView& view_;
    BookReader& reader_;
};
