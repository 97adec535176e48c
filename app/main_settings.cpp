#include "app/main_settings.h"

#include "app/book_reader.h"
#include "options/dictionary_page.h"
#include "app/main_chrome.h"
#include "app/main_keys.h"
#include "app/main_speech.h"
#include "options/option_controls.h"
#include "options/option_glyphs.h"
#include "options/options_panel.h"
#include "options/skin_pages.h"
#include "options/speech_pages.h"
#include "book/options.h"
#include "book/render_parag.h"
#include "catalogue/library_file.h"
#include "platform/process_priority.h"
#include "platform/session/idle_inhibitor.h"
#include "view/reading_view.h"

#include <QFont>
#include <QFontInfo>
#include <QStackedWidget>
#include <QToolButton>

namespace {

void ForwardSettings(void* component, int) {
    static_cast<MainSettingsEvents*>(component)->SettingsToControls();
}

template <int kind>
void ForwardFontStyle(void* component, int) {
    static_cast<MainSettingsEvents*>(component)->RepaintFontPage(kind);
}

void ForwardScrolling(void* component, int started) {
    static_cast<MainSettingsEvents*>(component)->OnScrollingChanged(started != 0);
}

// The settings record's events that only the reading view's components take.
void InvalidateReadingView(void* painters, int) {
    static_cast<PagePainters*>(painters)->InvalidateView();
}

void ApplyViewSettings(void* settings, int) {
    static_cast<DisplaySettings*>(settings)->ApplyDisplaySettings();
}

void RestartSpeedGauge(void* settings, int) {
    static_cast<DisplaySettings*>(settings)->OnSpeedChanged();
}

}  // namespace

MainSettingsEvents::MainSettingsEvents(const SettingsEventComponents& components) : components_(components) {
    OptionsPanel& panel = components.panel;
    fontPages = {panel.optionPages[6], panel.optionPages[7], panel.optionPages[10]};
    QivOptions& options = components.options;
    ReadingView& view = components.view;
    options.OnChange = {&ForwardSettings, this};
    options.OnColorChange = {&InvalidateReadingView, &view.painters()};
    options.OnPropStyleChange = {&ForwardFontStyle<0>, this};
    options.OnFixStyleChange = {&ForwardFontStyle<1>, this};
    options.OnBookStyleChange = {&ForwardFontStyle<2>, this};
    options.OnLayoutChange = {&ApplyViewSettings, &view.settings()};
    options.OnSpeedChange = {&RestartSpeedGauge, &view.settings()};
    options.OnScrollingChange = {&ForwardScrolling, this};
}

MainSettingsEvents::~MainSettingsEvents() {
    // The record outlives this component: its events reach nothing any more.
    QivOptions& options = components_.options;
    for (QivOptionsEvent* event : {&options.OnChange, &options.OnPropStyleChange, &options.OnFixStyleChange,
                                   &options.OnBookStyleChange, &options.OnScrollingChange})
        if (event->Owner == this)
            *event = {};
}

void MainSettingsEvents::SettingsToControls() {
    QivOptions& options = components_.options;
    OptionsPanel& panel = components_.panel;
    OptionControls& optionControls = components_.optionControls;
    SkinPages& skinPages = components_.skinPages;
    components_.view.frameLoop().SetSpeedFromSettings();
    // Also stops reading aloud when scrolling went off.
    components_.speech.SettingsToControls();
    components_.keys.AttachPopupMenu();
    components_.chrome.EnableToolBarButtons();
    components_.keys.UpdateMenuItems();
    QWidget* page = panel.AA_PageControl->currentWidget();
    optionControls.ShowAlwaysShown(page);
    // A book is paged or spoken: another reading mode becomes paging (stored only under the
    // quality priority, which notifies again at once).
    if (options.BookMode) {
        const uint8_t mode = options.GetReadingMode();
        if (mode != 1 && mode != 3)
            options.SetReadingMode(1);
    }
    skinPages.ChooseFirstBookSkin();
    // The Bars page's colour buttons are painted with its values; the font pages' buttons by
    // their style changes.
    const bool filled = optionControls.FillActivePage(page);
    if (filled && page && page == panel.optionPages[16])
        PaintOptionButtons(*page, options, components_.texts);
    if (page && page == panel.optionPages[kSlotSpeechDictionary])
        components_.dictionaryPage.FillDictionaryLists(false);
    if (page && (page == panel.optionPages[kSlotSpeech] || page == panel.optionPages[kSlotSpeechVoice]) &&
        options.UpdatingControls == 0)
        components_.speechPages.FillSpeechPages();
    // The lists are filled here the first time only, under the refresh guard.
    if (filled) {
        options.UpdatingControls = 1;
        skinPages.ListBookSkins(false);
        skinPages.ListScrollSkins(false);
        options.UpdatingControls = 0;
    }
}

void MainSettingsEvents::RepaintFontPage(int kind) {
    // A stacked page that is not the current one is hidden; it keeps its last painting, and
    // choosing it in the options tree raises every style change.
    QWidget* page = fontPages[size_t(kind)];
    if (page && !page->isHidden())
        PaintOptionButtons(*page, components_.options, components_.texts);
}

void MainSettingsEvents::OnScrollingChanged(bool started) {
    components_.chrome.ToolButtonScroll->setChecked(started);
    // The screen saver and the idle actions wait while the text scrolls; the buses are reached
    // only once scrolling first starts.
    if (started) {
        if (!idleLock)
            idleLock = std::make_unique<platform::IdleInhibitor>();
        idleLock->Hold();
        // Reading aloud paces itself by the voice; only moving text wants the higher priority.
        if (components_.engine.readingMode != QivRenderParag::kSpeechMode)
            platform::SetProcessPriority(platform::ProcessPriority::High);
    } else {
        if (idleLock)
            idleLock->Release();
        platform::SetProcessPriority(platform::ProcessPriority::Normal);
    }
    components_.view.frameLoop().OnScrollingChanged(started);
}

void MainOptionHost::EndMouseSpeedControl() {
    view_.mouse().speedDrag = false;
}

void MainOptionHost::SetOpenBookRightToLeft(bool rightToLeft) {
    if (QivLibraryFile* book = reader_.OpenBook()) {
        book->rightToLeft = rightToLeft ? 1 : 0;
        book->MarkChanged();
    }
}

bool MainOptionHost::BookFontIsProportional() {
    const platform::Font font = ::FontFromSettings(options_, 2);
    QFont qfont(QString::fromStdString(font.name));
    return !QFontInfo(qfont).fixedPitch();
}

QSize MainOptionHost::CachePageArea() const {
    return {engine_.viewWidth, engine_.viewHeight};
}
