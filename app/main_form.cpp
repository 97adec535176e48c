#include "app/main_form.h"
#include "app/main_scan.h"
#include "options/wizard_form.h"

#include "app/bookmarks_form.h"
#include "app/codepage_list.h"
#include "options/dictionary_page.h"
#include "app/find_form.h"
#include "app/instance.h"
#include "options/option_glyphs.h"
#include "options/options_panel.h"
#include <QStackedWidget>
#include "app/program_forms.h"
#include "options/speech_pages.h"
#include "app/teleprompter_form.h"
#include "app/program_state.h"
#include "app/program_values.h"
#include "options/shortcut_editor.h"
#include "app/selection_copy.h"
#include "app/smart_hints.h"
#include "app/upper_windows.h"
#include "common/base/primitives.h"
#include "common/base/scoped_flag.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "platform/forms/message_box.h"
#include "common/files/file_system.h"
#include "common/text/header_values.h"
#include "common/files/path_names.h"
#include "platform/gfx/system_colors.h"
#include "platform/process_priority.h"
#include "platform/ui_thread.h"
#include "speech/window/dictionary_editor_window.h"
#include "view/hint_window.h"
#include "view/scroll_surface.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QFont>
#include <QFontInfo>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

constexpr int kTimerTimeInterval = 200;  // ms
constexpr int kTimerPositionInterval = 10;
constexpr int kMainThreadPriority = -256;
constexpr int kWorkerPriority = 256;
// The library window's close request waits for its preview timer's next tick.
constexpr int kLibraryCloseDelayMs = 50;
constexpr double kTimerRate = 5;         // ticks a second
constexpr int kTimerCatchUpLimit = 2;

// The dispatcher's notification: a worker queued tasks for this thread.
void PostPoolTaskDone(void* mainWindow) {
    static_cast<TAA_Main*>(mainWindow)->PostMessage(kMessagePoolTaskDone);
}

// The reading view's frame counters take the ticks, which come only while scrolling.
void TimerFpsTick(void* mainWindow) {
    if (ReadingView* view = static_cast<TAA_Main*>(mainWindow)->view.get())
        view->frameLoop().TimerFpsTick();
}

template <void (TAA_Main::*handler)()>
void Forward(void* mainWindow, int) {
    (static_cast<TAA_Main*>(mainWindow)->*handler)();
}

void ShowOpenError(void* mainWindow, const char* key) {
    auto* form = static_cast<TAA_Main*>(mainWindow);
    platform::MessageDlg(form->GetText(key), platform::DialogType::Error, platform::kButtonOk);
}

void ForwardShowBookInfo(void* mainWindow) {
    static_cast<TAA_Main*>(mainWindow)->ShowBookInfo();
}

void ForwardForgetClosedBook(void* mainWindow) {
    static_cast<TAA_Main*>(mainWindow)->ForgetClosedBook();
}

void ForwardBookOpened(void* mainWindow) {
    static_cast<TAA_Main*>(mainWindow)->BookOpened();
}

void ForwardSaveFailed(void* mainWindow, const SaveFailure& failure) {
    static_cast<TAA_Main*>(mainWindow)->configuration().ReportSaveFailure("ErrSaveBook", failure);
}

// The main window's own texts.
void SetMainTexts(platform::FormTexts& texts) {
    using platform::kEnglish;
    using platform::kRussian;
    texts.Set(kEnglish, "Saving", u"Saving ...");
    texts.Set(kEnglish, "FindText", u"Searching ...");
    texts.Set(kRussian, "FindText", u"Поиск ...");
    texts.Set(kRussian, "Saving", u"Сохранение ...");
    texts.Set(kEnglish, "Err00", u"The is not the Lumivexaranthos file");
    texts.Set(kRussian, "Err00", u"Это не файл Lumivexaranthos");
    texts.Set(kEnglish, "Err01", u"The is book is corrupted");
    texts.Set(kRussian, "Err01", u"Книга повреждена");
    texts.Set(kEnglish, "TextConvert", u"Converting file ...");
    texts.Set(kRussian, "TextConvert", u"Преобразование файла ...");
    texts.Set(kEnglish, "ConfigSetAside", u"A damaged configuration file was set aside:");
    texts.Set(kRussian, "ConfigSetAside", u"Повреждённый файл настроек отложен:");
    texts.Set(kEnglish, "ErrSaveBook", u"The reading state of the book could not be saved:");
    texts.Set(kRussian, "ErrSaveBook", u"Не удалось сохранить состояние чтения книги:");
    texts.Set(kEnglish, "ErrSaveConfig", u"The settings could not be saved:");
    texts.Set(kRussian, "ErrSaveConfig", u"Не удалось сохранить настройки:");
    texts.Set(kEnglish, "ErrWriteAccess", u"Writing there is not permitted.");
    texts.Set(kRussian, "ErrWriteAccess", u"Запись туда запрещена.");
    texts.Set(kEnglish, "ErrWriteReadOnly", u"The disk is read-only.");
    texts.Set(kRussian, "ErrWriteReadOnly", u"Диск доступен только для чтения.");
    texts.Set(kEnglish, "ErrWriteFull", u"The disk is full.");
    texts.Set(kRussian, "ErrWriteFull", u"Диск заполнен.");
    texts.Set(kEnglish, "ErrWriteMissing", u"The file or its folder no longer exists.");
    texts.Set(kRussian, "ErrWriteMissing", u"Файл или его папка больше не существует.");
    texts.Set(kEnglish, "ErrWriteFailed", u"The file could not be written.");
    texts.Set(kRussian, "ErrWriteFailed", u"Не удалось записать файл.");
    SetMainScanTexts(texts);
    SetMainSpeechTexts(texts);
    SetToolBarTexts(texts);
    SetColorButtonTexts(texts);
    SetPopupMenuTexts(texts);
    SetSmartHintTexts(texts);
    SetOptionsPanelTexts(texts);
    SetProfileTexts(texts);
    SetClockTexts(texts);
}

// The settings record's events that only the reading view's parts take.
void InvalidateReadingView(void* painters, int) {
    static_cast<PagePainters*>(painters)->InvalidateView();
}

void ApplyViewSettings(void* settings, int) {
    static_cast<DisplaySettings*>(settings)->ApplyDisplaySettings();
}

void RestartSpeedGauge(void* settings, int) {
    static_cast<DisplaySettings*>(settings)->OnSpeedChanged();
}

void ForwardScrolling(void* mainWindow, int started) {
    static_cast<TAA_Main*>(mainWindow)->OnScrollingChanged(started != 0);
}

}  // namespace

std::u16string MainWindowCaption() {
    return std::u16string(kProgramTitle) + u" " +
           std::u16string(QivFullVersionText.begin(), QivFullVersionText.end());
}

std::u16string MainWindowTitle(const QivWideString& author, const QivWideString& title) {
    std::u16string text = MainWindowCaption();
    for (const QivWideString* part : {&author, &title})
        if (!part->IsEmpty())
            text += u" / " + std::u16string(part->View());
    return text;
}

TAA_Main::TAA_Main(ProgramForms& forms) : forms_(forms) {
    BuildControls();
    FormCreate();
}

TAA_Main::~TAA_Main() {
    FormDestroy();
}

void TAA_Main::FormDestroy() {
    if (qApp) {
        qApp->removeEventFilter(this);
        disconnect(qApp, nullptr, this, nullptr);
    }
    SetHintProvider(nullptr);
    TimerPosition->stop();
    TimerTime->stop();
    // No sound outlives the window, and the cursor is the system's again.
    alarmSound.Stop();
    if (!cursorShown && clockServices.hideCursor)
        clockServices.hideCursor(false);
    // A tick that waits for this thread is let go by Stop, which processes messages meanwhile.
    if (timer)
        timer->Stop();
    timer.reset();
    // The screen saver and the idle actions are the system's again; no clipboard change is
    // taken any more.
    idleLock_.reset();
    clipboard_.reset();
    clipboardHost_.reset();
    ReleaseBackgrounds();
    pool.Shutdown();
    mainThreadGroup = workerGroup = nullptr;
    instanceMap.Close();
    // Only an empty folder goes: files left in it stay for the user to see.
    const QivWideString& temporary = configuration_->folders.temporary;
    if (!temporary.IsEmpty())
        RemoveFolder(RemoveTrailingBackslash(temporary));
    // The allocator's failures are the standard library's again.
    memoryHook_.reset();
}

void TAA_Main::BuildControls() {
    setObjectName(QStringLiteral("TAA_Main"));
    // The window places itself (its saved placement, full screen) and its caption names the
    // open book.
    SetKeepsOwnSize(true);
    resize(640, 480);
    PanelMain = new QWidget(this);
    PanelMain->setObjectName(QStringLiteral("PanelMain"));
    PanelMain->setFocusPolicy(Qt::StrongFocus);
    PanelMain->setAutoFillBackground(true);
    QPalette palette = PanelMain->palette();
    const auto back = uint32_t(QivOptionFieldOf(QivOptionId::PropBackColor).DefaultNumber);  // 0x00BBGGRR
    palette.setColor(QPalette::Window, QColor(back & 0xFF, (back >> 8) & 0xFF, (back >> 16) & 0xFF));
    PanelMain->setPalette(palette);
    Surface = new TQivScroll(PanelMain);
    // The page background until the display settings are applied.
    Surface->SurfaceCanvas().SetBrushColor(platform::Color(back));
    // It moves onto the options panel when that is made.
    ComboBoxLanguage = new QComboBox(this);
    ComboBoxLanguage->setObjectName(QStringLiteral("ComboBoxLanguage"));
    connect(ComboBoxLanguage, &QComboBox::activated, this, [this] { ComboBoxLanguageChange(); });
    TimerTime = new QTimer(this);
    TimerTime->setInterval(kTimerTimeInterval);
    connect(TimerTime, &QTimer::timeout, this, [this] { TimerTimeTimer(); });
    TimerPosition = new QTimer(this);
    TimerPosition->setInterval(kTimerPositionInterval);
    connect(TimerPosition, &QTimer::timeout, this, [this] {
        if (view)
            view->sideBars().TimerPositionTimer();
    });
    SetMainTexts(Texts());
}

void TAA_Main::FormCreate() {
    const StartupContext& startup = *forms_.startup;
    // From here on an allocation that fails ends the program with its message.
    memoryHook_ = std::make_unique<OutOfMemoryHook>(ProgramFolderOf(startup.environment).program);
    // No processor binding (BindThreadWhenCounterRunsBack): the monotonic counter never runs
    // backwards.
    StartTaskDispatcher();
    QFont formFont = font();
    formFont.setPointSize(8);
    setFont(formFont);
    // The application's message hook.
    qApp->installEventFilter(this);
    SetCaption(MainWindowCaption());
    configuration_ = std::make_unique<MainConfiguration>(*this, *ComboBoxLanguage, options, forms_);
    configuration_->SettleFolders(startup);
    configuration_->Load();
    BuildCodepageList(codepages, configuration_->config.codePage);
    CalibrateTimer();
    lastCursorPos = QCursor::pos();
    InstallHintWindow();
    SetHintProvider([this](QWidget* control, QString& text, int& hideAfterMs, bool& show) {
        return AppShowHint(control, text, hideAfterMs, show);
    });
    CreateReadingView();
    speech_ = std::make_unique<MainSpeech>(*this, configuration_->folders.dictionaries, *view, engine, options,
                                           configuration_->oldSpeechListing);
    view->ConnectSpeech(*speech_);
    clipboardHost_ = std::make_unique<MainClipboardHost>(*this, options, engine, view->frameLoop(), *reader, *chrome_,
                                                         forms_);
    clipboard_ = std::make_unique<ClipboardMonitor>(*clipboardHost_, QGuiApplication::clipboard(), MainWindowCaption());
    connect(chrome_->ToolButton4, &QToolButton::clicked, this, [this] { ToolButton4Click(); });
    find_ = std::make_unique<MainFind>(*this, engine, view->navigation(), [this] {
        if (chrome_->ToolBar1->isVisible())
            chrome_->PaintBoxToolBarFloat->update();
    });
    keys_ = std::make_unique<MainKeys>(*this, *Surface, options, engine, *view, *reader, *chrome_, configuration_->config,
                                       MainKeysServices{*clipboard_, configuration_->folders.sharedData, *speech_,
                                                        [this] { BitBtnDictEditClick(); }, *this});
    CreateOptionsPanel();
    // A profile that changes the active dictionaries refills the dictionary page's lists.
    profiles_ = std::make_unique<MainProfiles>(
        *this, *PanelOptions, options, configuration_->config, forms_,
        ProfileHooks{[this] { keys_->ApplyMenuShortcuts(); }, [this] { dictionaryPage->FillDictionaryLists(false); }});
    keys_->applyProfile = [this](const QivOpt& profile) { profiles_->ApplyProfile(profile); };
    if (auto* button = PanelOptions->Control<QAbstractButton>("BitBtnShortCuts"))
        connect(button, &QAbstractButton::clicked, this, [this] { SpeedButtonShortCutsClick(); });
    WireSettingsEvents();
    WireApplicationEvents();
    StartTimerThread();
}

void TAA_Main::CreateOptionsPanel() {
    PanelOptions = new OptionsPanel(*this, options, *ComboBoxLanguage,
                                    {[this] { chrome_->PopMenuOptions1Click(); }, [this] { keys_->PopMenuHelp1Click(); }});
    chrome_->PanelOptions = PanelOptions;
    fontPages = {PanelOptions->optionPages[6], PanelOptions->optionPages[7], PanelOptions->optionPages[10]};
    optionControls = std::make_unique<OptionControls>(options, *this);
    optionControls->Attach(*PanelOptions);
    chrome_->optionControls = optionControls.get();
    configuration_->optionControls = optionControls.get();
    skinPages = std::make_unique<SkinPages>(*this, options, engine.skinColumns,
                                            SkinKindParts{configuration_->folders.skins, view->painters().bookSkin},
                                            SkinKindParts{configuration_->folders.scrollSkins, view->painters().scrollSkin});
    skinPages->Attach(*PanelOptions);
    configuration_->skinPages = skinPages.get();
    WireOptionButtons();
    CreateDictionaryPage();
    CreateSpeechPages();
    WireCompressionBox();
    CreateClock();
    PanelOptions->setEnabled(false);
    PanelOptions->setFixedHeight(0);
    PanelOptions->hide();
    chrome_->AlignPanels();
}

// The colour buttons choose their colour, the sample buttons their kind's font; the settings'
// notifications then repaint the page's buttons.
void TAA_Main::WireOptionButtons() {
    for (const ColorButtonRow& row : ColorButtonRows())
        if (auto* button = PanelOptions->findChild<QAbstractButton*>(QString::fromLatin1(row.name)))
            connect(button, &QAbstractButton::clicked, this,
                    [this, setting = row.setting] { ChooseButtonColour(this, options, setting); });
    for (const SampleButtonRow& row : kSampleButtons)
        if (auto* button = PanelOptions->findChild<QAbstractButton*>(QString::fromLatin1(row.name)))
            connect(button, &QAbstractButton::clicked, this, [this, kind = row.kind] { ChooseKindFont(this, options, kind); });
    if (auto* wizard = PanelOptions->findChild<QAbstractButton*>(QStringLiteral("BitBtn2")))
        connect(wizard, &QAbstractButton::clicked, this, [this] { BitBtn2Click(); });
}

void TAA_Main::CreateDictionaryPage() {
    auto* available = PanelOptions->findChild<QTreeWidget*>(QStringLiteral("TntListViewDictA"));
    auto* active = PanelOptions->findChild<QTreeWidget*>(QStringLiteral("TntListViewDictB"));
    dictionaryPage =
        std::make_unique<DictionaryPage>(*available, *active, speech_->speechText, options, speech_->focusedDictionary);
    dictionaryPage->text = [this](const char* key) { return GetText(key); };
    dictionaryPage->folder = configuration_->folders.dictionaries;
    dictionaryPage->chooseFiles = [this](std::vector<QivWideString>& files) {
        const QStringList chosen =
            QFileDialog::getOpenFileNames(this, QString::fromStdU16String(GetText("CopyDictTitle")), QString(),
                                          QString::fromStdU16String(QtFileFilter(GetText("CopyDictFilter"))));
        for (const QString& file : chosen)
            files.push_back(QivWideString(file.toStdU16String()));
        return !chosen.isEmpty();
    };
    dictionaryPage->tell = [](const std::u16string& message) {
        platform::MessageDlg(message, platform::DialogType::Error, platform::kButtonOk);
    };
    dictionaryPage->listAgain = [this] { speech_->ScanSpeechDictionaries(); };
    const struct {
        const char* name;
        std::function<void()> click;
    } buttons[] = {
        {"BitBtnDictAdd", [this] { dictionaryPage->BitBtnDictAddClick(); }},
        {"BitBtnDictA", [this] { dictionaryPage->BitBtnDictAClick(); }},
        {"BitBtnDictB", [this] { dictionaryPage->BitBtnDictBClick(); }},
        {"BitBtnDictUp", [this] { dictionaryPage->BitBtnDictUpClick(); }},
        {"BitBtnDictDown", [this] { dictionaryPage->BitBtnDictDownClick(); }},
        {"BitBtnDictEdit", [this] { BitBtnDictEditClick(); }},
    };
    for (const auto& b : buttons)
        if (auto* button = PanelOptions->findChild<QAbstractButton*>(QString::fromLatin1(b.name)))
            connect(button, &QAbstractButton::clicked, this, b.click);
}

void TAA_Main::CreateSpeechPages() {
    speechPages = std::make_unique<SpeechPages>(*PanelOptions, options, speech_->sapi4, speech_->sapi5,
                                                speech_->readingAloud->selection,
                                                [this](const char* key) { return GetText(key); });
}

// The reading surface's canvas is the engine's measuring canvas.
void TAA_Main::CreateReadingView() {
    engine.canvas = &Surface->SurfaceCanvas();
    view = std::make_unique<ReadingView>(ReadingViewHosts{*this, *configuration_, NoChromeHost(), NoSpeechHost()},
                                         engine, options, *Surface);
    TimerPosition->start();
    reader = std::make_unique<BookReader>(engine, options, configuration_->config,
                                          BookViewParts{*view, view->navigation(), view->movement()},
                                          BookReaderHooks{&ShowOpenError, &ForwardShowBookInfo, this,
                                                          &ForwardForgetClosedBook, &ForwardSaveFailed, &ForwardBookOpened});
    chrome_ = std::make_unique<MainChrome>(*this, *PanelMain, *Surface, options, engine, *view, *reader, forms_);
    view->ConnectChrome(*chrome_);
    backgrounds_ = std::make_unique<SkinBackgrounds>(pool, *workerGroup, *mainThreadGroup, view->painters(), engine);
    chrome_->ConnectBackgrounds(backgrounds_.get());
}

void TAA_Main::ReleaseBackgrounds() {
    if (chrome_)
        chrome_->ConnectBackgrounds(nullptr);
    backgrounds_.reset();
}

void TAA_Main::StartTaskDispatcher() {
    pool.notify = &PostPoolTaskDone;
    pool.notifyObject = this;
    new QivMultiThreadItem(&pool, 0);
    mainThreadGroup = new QivMultiThreadGroup(&pool, kMainThreadPriority, 0);
    workerGroup = new QivMultiThreadGroup(&pool, kWorkerPriority, 0);
}

void TAA_Main::WireSettingsEvents() {
    options.OnChange = {&Forward<&TAA_Main::SettingsToControls>, this};
    options.OnColorChange = {&InvalidateReadingView, &view->painters()};
    options.OnPropStyleChange = {&Forward<&TAA_Main::OnPropStyleChanged>, this};
    options.OnFixStyleChange = {&Forward<&TAA_Main::OnFixStyleChanged>, this};
    options.OnBookStyleChange = {&Forward<&TAA_Main::OnBookStyleChanged>, this};
    options.OnLayoutChange = {&ApplyViewSettings, &view->settings()};
    options.OnSpeedChange = {&RestartSpeedGauge, &view->settings()};
    options.OnScrollingChange = {&ForwardScrolling, this};
}

void TAA_Main::StartTimerThread() {
    timer = std::make_unique<QivTimer>(kTimerCatchUpLimit, &TimerFpsTick, this);
    timer->SetRate(kTimerRate);
    timer->Precise = false;
    timer->Thread().SetPriority(platform::ThreadPriority::Normal);
}

// ---- showing and the start-up continuation -------------------------------------------------

void TAA_Main::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    FormShow();
}

void TAA_Main::resizeEvent(QResizeEvent* event) {
    Form::resizeEvent(event);
    // The tool bar comes with the reading view; until then there is nothing to lay out.
    if (chrome_) {
        chrome_->AlignPanels();
        chrome_->FormResize();
    }
}

bool TAA_Main::event(QEvent* event) {
    QivSafeFPU guard;
    return Form::event(event);
}

void TAA_Main::changeEvent(QEvent* event) {
    Form::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        AppMinimize();
    // Activating the main window asks the library window to close, a moment later: a press on
    // the Library button activates the window first, and the button's own click then decides.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && chrome_ && chrome_->IsLibraryShown())
        QTimer::singleShot(kLibraryCloseDelayMs, this, [this] {
            const bool onButton = QApplication::mouseButtons() != Qt::NoButton &&
                                  QApplication::widgetAt(QCursor::pos()) == chrome_->ToolButtonLibrary;
            if (isActiveWindow() && chrome_->IsLibraryShown() && !onButton)
                chrome_->HideLibrary();
        });
}

// ---- the application's events --------------------------------------------------------------

void TAA_Main::WireApplicationEvents() {
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            AppActivate();
        else
            AppDeactivate();
    });
    const auto watchScreen = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, [this] { OnDisplayChange(); });
        connect(screen, &QScreen::physicalDotsPerInchChanged, this, [this] { OnDisplayChange(); });
    };
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen* screen) {
        watchScreen(screen);
        OnDisplayChange();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] { OnDisplayChange(); });
}

void TAA_Main::OnDisplayChange() {
    if (view->stepper().ddrawState <= 0)
        return;
    const uint8_t mode = options.ScrollMode;
    options.SetScrollMode(1);
    options.SetScrollMode(mode);
}

void TAA_Main::AppMinimize() {
    StopScrollingForFocusLoss(options, engine, view->frameLoop(), true);
    reader->SaveBookState();
}

// Deactivation stops scrolling where minimising does.
void TAA_Main::AppDeactivate() {
    StopScrollingForFocusLoss(options, engine, view->frameLoop(), true);
    if (DirectXScrollMode(options))
        update();
}

void TAA_Main::AppActivate() {
    if (!isVisible())
        return;
    // Skins added while the program was in the background appear.
    skinPages->ListBookSkins(true);
    skinPages->ListScrollSkins(true);
    if (reader->OpenBook() != nullptr)
        reader->StartReadingTimer();
}

bool TAA_Main::AppShowHint(QWidget* control, QString& text, int& hideAfterMs, bool& show) {
    if (!chrome_)
        return false;
    // The tool bar's buttons show no hints while the text scrolls.
    if (options.Scrolling && chrome_->IsToolButton(control)) {
        show = false;
        return true;
    }
    if (control != chrome_->PaintBoxToolBarGauge) {
        const std::string_view key = SmartHintKey(control, options);
        if (key.empty())
            return false;
        text = QString::fromStdU16String(GetText(key));
        hideAfterMs = 20000;
        show = true;
        return true;
    }
    show = cursorShown && engine.firstParag != nullptr && !options.Scrolling;
    if (show) {
        text = QString::fromStdU16String(GaugeHintText(view->navigation().HintPlace()));
        hideAfterMs = 20000;
    }
    return true;
}

void TAA_Main::BringBack() {
    if (clipboard_ && clipboard_->InTray())
        clipboard_->RestoreFromTray();
    else
        showNormal();
    activateWindow();
}

void TAA_Main::ApplyLanguage() {
    Form::ApplyLanguage();
    if (chrome_)
        chrome_->ApplyToolBarHints();
    if (keys_)
        keys_->ApplyMenuTexts();
    // The tree is built anew and keeps its page.
    if (PanelOptions)
        PanelOptions->ApplyLanguage();
    if (speechPages)
        speechPages->SetInterfaceItems();
    SetCompressionItems();
}

void TAA_Main::FormShow() {
    Surface->setFocus();
    if (!FirstShowingPending)
        return;
    GlobalConfig& config = configuration_->config;
    if (config.languageIndex >= 0 && config.languageIndex < ComboBoxLanguage->count())
        ComboBoxLanguage->setCurrentIndex(config.languageIndex);
    ComboBoxLanguageChange();
    profiles_->FillProfileList(std::string());
    PanelOptions->BuildOptionsTree();
    if (forms_.library && forms_.import)
        PlaceLibraryWindow(config, *forms_.library, *forms_.import, options, configuration_->Limits());
    // The language files unpack while the start-up goes on; the import of the file waits less.
    if (forms_.import && !configuration_->switches.importPath.IsEmpty())
        forms_.import->PrepareLanguages();
    // Changes of the clipboard count from here on.
    clipboard_->ignore = false;
    // The teleprompter draws what the reading surface shows.
    if (forms_.teleprompter)
        forms_.teleprompter->PaintCallback = {&TAA_Main::PaintTeleprompter, this};
    PostMessage(kMessageStartup);
}

// The list offers Russian alone. Qt's fonts are Unicode: no charset is handed to the controls.
void TAA_Main::ComboBoxLanguageChange() {
    // Every live form takes its texts anew; the options tree is rebuilt keeping its page.
    platform::SetFormsLanguage(kInterfaceLanguage);
    profiles_->FillProfileList(std::string());
    if (chrome_->ToolBar1->isVisible())
        chrome_->PaintBoxToolBarFloat->update();
    options.ChangedAll();
}

void TAA_Main::EditShortcuts(int page) {
    if (forms_.shortcutEditor &&
        ::EditShortcuts(*forms_.shortcutEditor, page, configuration_->config.shortcuts, configuration_->config.profiles))
        keys_->ApplyMenuShortcuts();
}

void TAA_Main::OnMessage(unsigned message, intptr_t wParam, intptr_t lParam) {
    if (message == kMessageStartup)
        StartupAndFrameLoop();
    else if (message == kMessagePoolTaskDone)
        OnPoolTaskDone();
    else
        Form::OnMessage(message, wParam, lParam);
}

void TAA_Main::StartupAndFrameLoop() {
    // One frame loop: a second one would run nested inside the first.
    if (!view->frameLoop().running)
        view->frameLoop().StartupAndFrameLoop();
}

// A close that goes ahead ends the frame loop, so that Qt's event loop can end the program; a refused one leaves the loop running.
void TAA_Main::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    Form::closeEvent(event);
}

void TAA_Main::OnPoolTaskDone() {
    pool.RunForegroundTasks();
}

// ---- the message hook ----------------------------------------------------------------------

bool TAA_Main::eventFilter(QObject* watched, QEvent* event) {
    if (AppMessage(event))
        return true;
    // Keys come to the keys part once it exists.
    if (keys_ && event->type() == QEvent::KeyPress && keys_->PreviewKey(watched, *static_cast<QKeyEvent*>(event)))
        return true;
    return Form::eventFilter(watched, event);
}

bool TAA_Main::AppMessage(QEvent* event) {
    if (EscapeIsTheJobs(event)) {
        escapePressed = true;
        return true;
    }
    // Timer events stand for the messages of the loop: the hand-over is taken between them,
    // never inside another window's handling (a paint, a key).
    if (event->type() == QEvent::Timer && mapUsable)
        TakeHandOver();
    return false;
}

// A dialog that a job opens (the member chooser, the error box at the end of an import) takes
// Escape itself, as its Cancel; Escape anywhere else cancels the job. The job's own window is
// the modal window that was up at the first event after the job armed Escape.
bool TAA_Main::EscapeIsTheJobs(QEvent* event) {
    if (escapeArmed != escapeJobWindowKnown_) {
        escapeJobWindowKnown_ = escapeArmed;
        escapeJobWindow_ = escapeArmed ? QApplication::activeModalWidget() : nullptr;
    }
    return escapeArmed && event->type() == QEvent::KeyPress &&
           static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
           QApplication::activeModalWidget() == escapeJobWindow_;
}

void TAA_Main::TakeHandOver() {
    ScopedFlag guard(mapUsable, false);
    if (!instanceMap.Receive(nullptr))
        return;
    QivMem payload;
    if (!instanceMap.Receive(&payload))
        return;
    if (options.Scrolling)
        view->frameLoop().PopMenuScrollChange1Click();
    reader->SaveBookState();
    const QivWideString path = HandOverPath(payload);
    // A folder or a missing file goes to the import too, which imports the one's files and
    // names the other in its log.
    if (path.IsEmpty() || forms_.import == nullptr)
        return;
    forms_.import->QueueFile(path);
    if (forms_.import->IsShowing())
        return;
    forms_.import->ImportModal();
    if (QivLibraryFile* stored = forms_.import->LastStoredBook()) {
        reader->OpenBookRecord(stored);
        activateWindow();
        raise();
    }
}

// ---- configuration and the open book ---------------------------------------------------------

void TAA_Main::LoadSettingsDefaults(bool programWide) {
    {
        QivOptionsHold hold(options);
        ::LoadSettingsDefaults(options, configuration_->config, reader->OpenBook() ? &engine.options : nullptr,
                               programWide);
        ShowBookInfo();
    }
    skinPages->ListBookSkins(true);
    skinPages->ListScrollSkins(true);
}

void TAA_Main::SaveGlobalConfig() {
    configuration_->Save(reader->LastBookName(), chrome_->Placement());
}

// The reader has emptied the book information, and with it the window title's author and title.
void TAA_Main::ForgetClosedBook() {
    view->navigation().undoPositions.Clear();
    find_->Forget();
    if (forms_.find)
        forms_.find->ClearText();
    if (auto* box = PanelOptions ? PanelOptions->findChild<QComboBox*>(QStringLiteral("ComboBoxCompressionCurrent")) : nullptr)
        box->setEnabled(false);
}

// ---- the window's own windows and the clipboard ---------------------------------------------

TAA_Find& TAA_Main::FindDialog() {
    if (!forms_.find) {
        ownFind_ = std::make_unique<TAA_Find>();
        forms_.find = ownFind_.get();
    }
    return *forms_.find;
}

void TAA_Main::FindWithDialog() {
    find_->FindWithDialog(FindDialog());
}

void TAA_Main::FindInBook() {
    find_->FindInBook();
}

TAA_Bookmarks& TAA_Main::BookmarksWindow() {
    if (!forms_.bookmarks) {
        ownBookmarks_ = std::make_unique<TAA_Bookmarks>();
        forms_.bookmarks = ownBookmarks_.get();
    }
    return *forms_.bookmarks;
}

namespace {

QFont QtFontOf(const std::string& name, int points, bool bold, bool italic) {
    QFont font(QString::fromStdString(name));
    font.setPointSize(std::clamp(points, 1, 4096));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

}  // namespace

void TAA_Main::ToolButton4Click() {
    TAA_Bookmarks& window = BookmarksWindow();
    static const QivOpt kNoOptions;
    const LibraryOptions list(forms_.library ? forms_.library->Library().libraryOptions : kNoOptions);
    const platform::Font reading = chrome_->FontFromSettings(-1);
    BookmarksContext& context = window.context;
    context.engine = &engine;
    context.bookStart = view->navigation().BookStart();
    context.bookEnd = view->navigation().BookEnd();
    context.addBookmarkHere = [this] { reader->AddBookmarkHere(); };
    context.percentDialog = forms_.percent;
    context.listFont = QtFontOf(QString::fromStdU16String(QivWideString::FromAnsiString(list.FontName()).ToWideString()).toStdString(),
                                list.FontSize(), list.FontBold(), list.FontItalic());
    context.noteFont = QtFontOf(reading.name, platform::FontPointsFromHeight(reading.height),
                                reading.style & platform::kFontBold, reading.style & platform::kFontItalic);
    const platform::Color colour = platform::ColorToRGB(platform::Color(list.FontColor()));
    context.listColor = QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
    window.Position = view->navigation().GetTopPosition();
    if (window.ShowBookmarks() == platform::ModalResult::Ok) {
        view->navigation().PushUndoPosition(true);
        view->navigation().JumpTo(window.Position, true);
    } else if (view->NavigationBarWidth() > 0) {
        view->Repaint();
    }
}

void TAA_Main::CopySelectionToClipboard() {
    if (::CopySelectionToClipboard(engine, options, *clipboard_, *QGuiApplication::clipboard(), std::nullopt))
        view->painters().InvalidateView();
}

void TAA_Main::AppendSelectionToClipboard() {
    const QString text = QGuiApplication::clipboard()->text();
    std::optional<std::u16string> prefix;
    if (!text.isEmpty())
        prefix = text.toStdU16String();
    if (::CopySelectionToClipboard(engine, options, *clipboard_, *QGuiApplication::clipboard(), prefix))
        view->painters().InvalidateView();
}

void TAA_Main::PopMenuEdit1Click() {
    uint64_t first = 0;
    uint64_t last = 0;
    if (!selectionEditor || !SelectedPositions(engine, first, last))
        return;
    const int32_t paragraph = RawParagraphOf(engine.paragraphs, first);
    if (paragraph < 0)
        return;
    const platform::Font reading = chrome_->FontFromSettings(-1);
    const QFont font = QtFontOf(reading.name, platform::FontPointsFromHeight(reading.height),
                                reading.style & platform::kFontBold, reading.style & platform::kFontItalic);
    selectionEditor->EditParagraph(font, first, last, std::max(engine.paragraphs.count - 2, 0), paragraph);
    engine.Prepare();
    view->Repaint();
}

void TAA_Main::ShowBookInfo() {
    QivOptionsHold hold(options);
    if (const QivLibraryFile* book = reader ? reader->OpenBook() : nullptr) {
        SetCaption(MainWindowTitle(book->authors, book->title));
        options.SetBookAuthor(book->authors);
        options.SetBookTitle(book->title);
        options.SetBookSeries(book->fullSeries);
        options.SetOriginalFileName(book->GetLastSourceName());
        options.SetSourceFileSize(book->sourceSize);
        options.SetBookFileName(ExtractName(book->path));
        options.SetBookSize(book->sizeText);
        options.SetBookCompression(book->compression);
    } else {
        SetCaption(MainWindowCaption());
        for (QivOptionId id : {QivOptionId::BookAuthor, QivOptionId::BookTitle, QivOptionId::BookSeries,
                               QivOptionId::OriginalFileName, QivOptionId::BookFileName})
            options.SetWide(id, QivWideString());
        options.SetSourceFileSize(std::string());
        options.SetBookSize(std::string());
        options.SetBookCompression(-1);
    }
}

// ---- the reading view's host ---------------------------------------------------------------

TAA_Percent* TAA_Main::PercentDialog() {
    return forms_.percent;
}

bool TAA_Main::IsFirstShowing() const {
    return FirstShowingPending;
}

void TAA_Main::ContinueStartup() {
    if (forms_.continueStartup)
        forms_.continueStartup({*this, *configuration_, *chrome_, *speech_, *reader});
}

void TAA_Main::EndFirstShowing() {
    FirstShowingPending = false;
}

void TAA_Main::ClearSavingLock() {
    NoSaveFlag = false;
}

platform::Size TAA_Main::ScreenSize() const {
    const QScreen* s = screen();
    const QRect r = s ? s->geometry() : QRect(0, 0, 640, 480);
    return {r.width(), r.height()};
}

void TAA_Main::PlaceWindow(const platform::Rect& bounds) {
    setGeometry(bounds.left, bounds.top, bounds.Width(), bounds.Height());
}

void TAA_Main::Maximize() {
    showMaximized();
}

void TAA_Main::UpdateWindow() {
    repaint();
}

void TAA_Main::BringToFront() {
    activateWindow();
    raise();
}

bool TAA_Main::CreateInstanceMap() {
    mapUsable = instanceMap.Create(QivWideString(InstanceName(kInstanceMapName)), kInstanceMapSlots) == 0;
    return mapUsable;
}

bool TAA_Main::OpenInstanceMap() {
    mapUsable = instanceMap.Open(QivWideString(InstanceName(kInstanceMapName))) == 0;
    return mapUsable;
}

void TAA_Main::StartClockTimer() {
    // Its ticks also keep the message hook turning while nothing else happens; the mouse counts
    // as still from here.
    RestartStopwatch(idleStopwatch);
    TimerTime->start();
    // The last step of the start-up: the window and the book are shown by now.
    configuration_->ReportSetAsideFiles();
}

void TAA_Main::BitBtnDictEditClick() {
    QivReplaceDict* dictionary = speech_->focusedDictionary;
    if (dictionary == nullptr || forms_.dictionaryEditor == nullptr)
        return;
    forms_.dictionaryEditor->Dictionary = dictionary;
    forms_.dictionaryEditor->ShowModal();
}

void TAA_Main::BitBtn2Click() {
    if (options.Scrolling)
        view->frameLoop().PopMenuScrollChange1Click();
    TAA_Wizard* wizard = forms_.wizard;
    if (wizard == nullptr || wizard->ShowModal() != platform::ModalResult::Ok)
        return;
    ApplyWizardAnswers({wizard->Cpu(), wizard->Video(), wizard->Monitor(), wizard->Scrolling()}, options);
}

// The reading view keeps the menu in step from its creation on; the menu comes after it.
// The settings are applied once before the keys exist (the menu is attached when they are made).
void TAA_Main::AttachPopupMenu() {
    if (keys_)
        keys_->AttachPopupMenu();
}

void TAA_Main::UpdateMenuItems() {
    if (keys_)
        keys_->UpdateMenuItems();
}

bool TAA_Main::FormCloseQuery() {
    if ((forms_.library && forms_.library->ShutdownMarked()) || speech_->IsSpeaking())
        return false;
    // A library job that rewrites book files would go on after the catalogue was saved: it stops
    // first (or ends), and the close comes back after it.
    if (forms_.library && forms_.library->HoldCloseForLongJob()) {
        CloseAfterLibraryJob();
        return false;
    }
    view->frameLoop().EndFrameLoop();
    reader->SaveBookState();
    SaveGlobalConfig();
    if (forms_.library) {
        forms_.library->PrepareShutdown();
        // The program ends with its main window: a library window left on the screen would
        // keep it running.
        forms_.library->HideWindow();
    }
    const QivWideString& temporary = configuration_->folders.temporary;
    if (!temporary.IsEmpty())
        RemoveFolder(RemoveTrailingBackslash(temporary));
    ReleaseBackgrounds();
    pool.Shutdown();
    return true;
}

void TAA_Main::CloseAfterLibraryJob() {
    if (closeRetryPending_)
        return;
    closeRetryPending_ = true;
    // Checked a few times a second from the event loop, which the job's own loop runs too.
    constexpr int kRetryMs = 100;
    QTimer::singleShot(kRetryMs, this, [this] {
        closeRetryPending_ = false;
        if (QApplication::activeModalWidget())
            CloseAfterLibraryJob();
        else
            close();
    });
}

void TAA_Main::SetTimerTicking(bool on) {
    if (timer)
        timer->Enabled = on;
}

// ---- the settings record's events ------------------------------------------------------------
// Each change of the settings reaches the reading view, the speech, the menus, the tool bar and
// the option pages.

void TAA_Main::SettingsToControls() {
    view->frameLoop().SetSpeedFromSettings();
    // Also stops reading aloud when scrolling went off.
    speech_->SettingsToControls();
    keys_->AttachPopupMenu();
    chrome_->EnableToolBarButtons();
    keys_->UpdateMenuItems();
    QWidget* page = PanelOptions->AA_PageControl->currentWidget();
    optionControls->ShowAlwaysShown(page);
    // A book is paged or spoken: another reading mode becomes paging (stored only under the
    // quality priority, which notifies again at once).
    if (options.BookMode) {
        const uint8_t mode = options.GetReadingMode();
        if (mode != 1 && mode != 3)
            options.SetReadingMode(1);
    }
    skinPages->ChooseFirstBookSkin();
    // The Bars page's colour buttons are painted with its values; the font pages' buttons by
    // their style changes.
    const bool filled = optionControls->FillActivePage(page);
    if (filled && page && page == PanelOptions->optionPages[16])
        PaintOptionButtons(*page, options, Texts());
    if (page && page == PanelOptions->optionPages[kSlotSpeechDictionary] && dictionaryPage)
        dictionaryPage->FillDictionaryLists(false);
    if (page && (page == PanelOptions->optionPages[kSlotSpeech] || page == PanelOptions->optionPages[kSlotSpeechVoice]) &&
        speechPages && options.UpdatingControls == 0)
        speechPages->FillSpeechPages();
    // The lists are filled here the first time only, under the refresh guard.
    if (filled) {
        options.UpdatingControls = 1;
        skinPages->ListBookSkins(false);
        skinPages->ListScrollSkins(false);
        options.UpdatingControls = 0;
    }
}
void TAA_Main::EndMouseSpeedControl() {
    view->mouse().speedDrag = false;
}

void TAA_Main::SetOpenBookRightToLeft(bool rightToLeft) {
    if (QivLibraryFile* book = reader->OpenBook()) {
        book->rightToLeft = rightToLeft ? 1 : 0;
        book->MarkChanged();
    }
}

// A font that fontconfig finds with a fixed pitch is a fixed-width one.
QSize TAA_Main::CachePageArea() const {
    return {engine.viewWidth, engine.viewHeight};
}

bool TAA_Main::BookFontIsProportional() {
    const platform::Font font = ::FontFromSettings(options, 2);
    QFont qfont(QString::fromStdString(font.name));
    return !QFontInfo(qfont).fixedPitch();
}

void TAA_Main::OnPropStyleChanged() {
    RepaintFontPage(0);
}
void TAA_Main::OnFixStyleChanged() {
    RepaintFontPage(1);
}
void TAA_Main::OnBookStyleChanged() {
    RepaintFontPage(2);
}
void TAA_Main::RepaintFontPage(int kind) {
    // A stacked page that is not the current one is hidden; it keeps its last painting, and
    // choosing it in the options tree raises every style change.
    QWidget* page = fontPages[size_t(kind)];
    if (page && !page->isHidden())
        PaintOptionButtons(*page, options, Texts());
}
void TAA_Main::OnScrollingChanged(bool started) {
    chrome_->ToolButtonScroll->setChecked(started);
    // The screen saver and the idle actions wait while the text scrolls; the buses are reached
    // only once scrolling first starts.
    if (started) {
        if (!idleLock_)
            idleLock_ = std::make_unique<platform::IdleInhibitor>();
        idleLock_->Hold();
        // Reading aloud paces itself by the voice; only moving text wants the higher priority.
        if (engine.readingMode != QivRenderParag::kSpeechMode)
            platform::SetProcessPriority(platform::ProcessPriority::High);
    } else {
        if (idleLock_)
            idleLock_->Release();
        platform::SetProcessPriority(platform::ProcessPriority::Normal);
    }
    view->frameLoop().OnScrollingChanged(started);
}

