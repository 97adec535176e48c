#include "app/main_form.h"
#include "options/wizard_form.h"

#include "app/codepage_list.h"
#include "options/dictionary_page.h"
#include "app/find_form.h"
#include "options/option_glyphs.h"
#include "options/options_panel.h"
#include <QStackedWidget>
#include "app/program_forms.h"
#include "options/speech_pages.h"
#include "app/teleprompter_form.h"
#include "app/program_state.h"
#include "app/program_values.h"
#include "options/shortcut_editor.h"
#include "app/smart_hints.h"
#include "app/upper_windows.h"
#include "common/base/primitives.h"
#include "platform/forms/message_box.h"
#include "platform/forms/status_notice.h"
#include "platform/session/idle_inhibitor.h"
#include "platform/session/termination_requests.h"
#include "common/files/file_system.h"
#include "common/files/path_names.h"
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
#include <QKeyEvent>
#include <QLabel>
#include <QMoveEvent>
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

void ShowOpenError(void* mainWindow, const char* key) {
    auto* form = static_cast<TAA_Main*>(mainWindow);
    platform::MessageDlg(form->GetText(key), platform::DialogType::Error, platform::kButtonOk);
}

void ForwardShowBookInfo(void* mainWindow) {
    if (MainStartupSteps* steps = static_cast<TAA_Main*>(mainWindow)->startupSteps.get())
        steps->ShowBookInfo();
}

void ForwardForgetClosedBook(void* mainWindow) {
    static_cast<TAA_Main*>(mainWindow)->ForgetClosedBook();
}

void ForwardBookOpened(void* mainWindow) {
    auto* main = static_cast<TAA_Main*>(mainWindow);
    if (MainRecompression* recompression = main->recompression.get())
        recompression->BookOpened();
    // Another book read last.
    main->delayedSave().Mark();
}

void ForwardTermination(void* mainWindow, int) {
    static_cast<TAA_Main*>(mainWindow)->TerminationRequested();
}

// What the user does with keys, buttons and wheel, in any window, may change the reading place
// or a setting.
bool MayChangeState(const QEvent& event) {
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel: return true;
    default: return false;
    }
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
    texts.Set(kEnglish, "TextStopReadingFirst", u"Stop reading aloud first");
    texts.Set(kRussian, "TextStopReadingFirst", u"Сначала остановите чтение вслух");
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

}  // namespace

TAA_Main::TAA_Main(ProgramForms& forms) : forms_(forms), delayedSave_(std::make_unique<DelayedSave>(*this)) {
    BuildControls();
    FormCreate();
}

TAA_Main::~TAA_Main() {
    FormDestroy();
}

void TAA_Main::FormDestroy() {
    delayedSave_->Stop();
    // A request to end from here on ends the process as it did before the window.
    terminationRequests_.reset();
    if (qApp) {
        qApp->removeEventFilter(this);
        disconnect(qApp, nullptr, this, nullptr);
    }
    SetHintProvider(nullptr);
    TimerPosition->stop();
    TimerTime->stop();
    if (clockTimer)
        clockTimer->Release();
    // A tick that waits for this thread is let go by Stop, which processes messages meanwhile.
    if (timer)
        timer->Stop();
    timer.reset();
    // The screen saver and the idle actions are the system's again; no clipboard change is
    // taken any more.
    if (settingsEvents)
        settingsEvents->idleLock.reset();
    clipboard_.reset();
    clipboardHost_.reset();
    ReleaseBackgrounds();
    pool.Shutdown();
    mainThreadGroup = workerGroup = nullptr;
    if (startupSteps)
        startupSteps->instanceMap.Close();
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
    connect(TimerTime, &QTimer::timeout, this, [this] {
        if (clockTimer)
            clockTimer->TimerTimeTimer();
    });
    statusNotice_ = new platform::StatusNotice(this);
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
        find_ = std::make_unique<MainFind>(*this, engine, view->navigation(), [this] {
        if (chrome_->ToolBar1->isVisible())
            chrome_->PaintBoxToolBarFloat->update();
    });
    commands = std::make_unique<MainCommands>(forms_, options, engine, *view, *reader, *chrome_, *clipboard_, *find_);
    connect(chrome_->ToolButton4, &QToolButton::clicked, this, [this] { commands->ToolButton4Click(); });
    keys_ = std::make_unique<MainKeys>(*this, *Surface, options, engine, *view, *reader, *chrome_, configuration_->config,
                                       MainKeysServices{*clipboard_, configuration_->folders.sharedData, *speech_,
                                                        [this] { BitBtnDictEditClick(); }, *commands});
    CreateOptionsPanel();
    // A profile that changes the active dictionaries refills the dictionary page's lists.
    profiles_ = std::make_unique<MainProfiles>(
        *this, *PanelOptions, options, configuration_->config, forms_,
        ProfileHooks{[this] { keys_->ApplyMenuShortcuts(); }, [this] { dictionaryPage->FillDictionaryLists(false); }});
    keys_->applyProfile = [this](const QivOpt& profile) { profiles_->ApplyProfile(profile); };
    if (auto* button = PanelOptions->Control<QAbstractButton>("BitBtnShortCuts"))
        connect(button, &QAbstractButton::clicked, this, [this] { SpeedButtonShortCutsClick(); });
    bookScan = std::make_unique<MainBookScan>(*this, options, *configuration_, forms_);
    startupSteps = std::make_unique<MainStartupSteps>(StartupStepComponents{
        *this, options, engine, *configuration_, *reader, *view, *skinPages, *bookScan, *clockTimer, forms_});
    settingsEvents = std::make_unique<MainSettingsEvents>(
        SettingsEventComponents{options, engine, *view, *speech_, *keys_, *chrome_, *PanelOptions, *optionControls,
                                *skinPages, *dictionaryPage, *speechPages, Texts()});
    WireApplicationEvents();
    StartTimerThread();
}

void TAA_Main::CreateOptionsPanel() {
    PanelOptions = new OptionsPanel(*this, options, *ComboBoxLanguage,
                                    {[this] { chrome_->PopMenuOptions1Click(); }, [this] { keys_->PopMenuHelp1Click(); }});
    chrome_->PanelOptions = PanelOptions;
    optionHost = std::make_unique<MainOptionHost>(options, engine, *view, *reader);
    optionControls = std::make_unique<OptionControls>(options, *optionHost);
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
    recompression = std::make_unique<MainRecompression>(*this, *PanelOptions, options, *reader, *view, forms_);
    clockTimer = std::make_unique<MainClockTimer>(*this, *TimerTime, *PanelOptions, options, *chrome_, *view,
                                                  *configuration_, [this](const char* key) { return GetText(key); });
    teleprompter = std::make_unique<MainTeleprompter>(*PanelOptions, options, *view);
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
    if (!DictionariesWritable())
        ShowDictionariesReadOnly();
}

bool TAA_Main::DictionariesWritable() const {
    return configuration_->folders.dictionariesNotMade.IsEmpty();
}

// The shipped dictionaries, used where they are: the page says once why nothing can be added or
// edited, and its Add and Edit buttons are off.
void TAA_Main::ShowDictionariesReadOnly() {
    dictionaryPage->folder = QivWideString();
    for (const char* name : {"BitBtnDictAdd", "BitBtnDictEdit"})
        if (auto* button = PanelOptions->Control<QAbstractButton>(name))
            button->setEnabled(false);
    if (auto* why = PanelOptions->Control<QLabel>("LabelDictReadOnly"))
        why->show();
    if (auto* folder = PanelOptions->Control<QLabel>("LabelDictFolder")) {
        const std::u16string_view name = configuration_->folders.dictionariesNotMade.View();
        folder->setText(QString::fromStdU16String(std::u16string(name)));
        folder->show();
    }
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
                                          BookViewComponents{*view, view->navigation(), view->movement()},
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
    delayedSave_->Mark();
    if (statusNotice_)
        statusNotice_->FitToParent();
    // The tool bar comes with the reading view; until then there is nothing to lay out.
    if (chrome_) {
        chrome_->AlignPanels();
        chrome_->FormResize();
    }
}

void TAA_Main::moveEvent(QMoveEvent* event) {
    Form::moveEvent(event);
    delayedSave_->Mark();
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
    terminationRequests_ = std::make_unique<platform::TerminationRequests>(&ForwardTermination, this);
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
    const bool cursorShown = !clockTimer || clockTimer->cursorShown;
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
    if (recompression)
        recompression->SetCompressionItems();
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
        forms_.teleprompter->PaintCallback = {&MainTeleprompter::PaintTeleprompter, teleprompter.get()};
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
    closed_ = true;
}

void TAA_Main::OnPoolTaskDone() {
    pool.RunForegroundTasks();
}

// ---- the message hook ----------------------------------------------------------------------

bool TAA_Main::eventFilter(QObject* watched, QEvent* event) {
    if (AppMessage(event))
        return true;
    // Keys come to the keys component once it exists.
    if (keys_ && event->type() == QEvent::KeyPress && keys_->PreviewKey(watched, *static_cast<QKeyEvent*>(event)))
        return true;
    return Form::eventFilter(watched, event);
}

bool TAA_Main::AppMessage(QEvent* event) {
    if (EscapeIsTheJobs(event)) {
        escapePressed = true;
        return true;
    }
    if (MayChangeState(*event))
        delayedSave_->Mark();
    // Timer events stand for the messages of the loop: the hand-over, and the clipboard's text
    // kept during a long job, are taken between them, never inside another window's handling (a
    // paint, a key).
    if (event->type() == QEvent::Timer) {
        if (startupSteps && startupSteps->mapUsable)
            startupSteps->TakeHandOver();
        if (clipboard_)
            clipboard_->ImportKept();
    }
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

// ---- configuration and the open book ---------------------------------------------------------

void TAA_Main::SaveGlobalConfig() {
    configuration_->Save(reader->LastBookName(), chrome_->Placement());
}

// The reader has emptied the book information, and with it the window title's author and title.
void TAA_Main::ForgetClosedBook() {
    view->navigation().undoPositions.Clear();
    find_->Forget();
    if (forms_.find)
        forms_.find->ClearText();
    if (recompression)
        recompression->BookClosed();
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
        forms_.continueStartup({*startupSteps, *configuration_, *chrome_, *speech_, *reader});
    const bool unsaved = configuration_->TakeSettingsAsSaved(reader->LastBookName(), chrome_->Placement());
    delayedSave_->Start();
    if (unsaved)
        delayedSave_->Mark();
    startupFinished_ = true;
}

void TAA_Main::BitBtnDictEditClick() {
    QivReplaceDict* dictionary = speech_->focusedDictionary;
    if (dictionary == nullptr || forms_.dictionaryEditor == nullptr || !DictionariesWritable())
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
    if (closing_)
        return false;
    const bool shutdownMarked = forms_.library && forms_.library->ShutdownMarked();
    if (shutdownMarked || speech_->IsSpeaking()) {
        // A library job asked to stop for an earlier try of this close goes on: no close waits
        // for it now.
        if (forms_.library)
            forms_.library->CloseRefused();
        if (!shutdownMarked)
            statusNotice_->Say(GetText("TextStopReadingFirst"));
        return false;
    }
    // A delayed save shows its box of a failure: the close, and its own saves, come after it.
    if (delayedSave_->Saving()) {
        CloseAfterLibraryJob();
        return false;
    }
    // A library job that rewrites book files would go on after the catalogue was saved: it stops
    // first (or ends), and the close comes back after it.
    if (forms_.library && forms_.library->HoldCloseForLongJob()) {
        CloseAfterLibraryJob();
        return false;
    }
    closing_ = true;
    delayedSave_->Stop();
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

// ---- the delayed save and the requests to end -----------------------------------------------

bool TAA_Main::SaveMustWait() const {
    return closing_ || escapeArmed || QApplication::activeModalWidget() != nullptr ||
           (forms_.library && forms_.library->LongJobRunning());
}

bool TAA_Main::TextMovesByItself() const {
    return options.Scrolling || speech_->IsSpeechRunning();
}

void TAA_Main::SaveChangedBookState() {
    reader->SaveChangedState();
}

bool TAA_Main::SaveChangedConfiguration() {
    return configuration_->SaveChanged(reader->LastBookName(), chrome_->Placement());
}

void TAA_Main::TerminationRequested() {
    // The main window's close never runs inside another window's modal loop: the modal window
    // goes first (a job window refuses and stops its job), and the close comes once its caller
    // has gone on. The book and the settings are saved before it is asked: its close may ask the
    // person something, and the session may end the program while the question waits. A
    // question is left to the person; the request goes on once it is answered.
    if (QApplication::activeModalWidget() != nullptr) {
        // A box of a failed save runs the events: the modal window may go meanwhile.
        const QPointer<QWidget> modal = QApplication::activeModalWidget();
        SaveBeforeTermination();
        // Set before the close, which may wait in a question of its own.
        TerminationLater();
        if (modal && !platform::IsQuestion(*modal))
            modal->close();
        return;
    }
    if (!startupFinished_ || delayedSave_->Saving()) {
        TerminationLater();
        return;
    }
    if (speech_->IsSpeechRunning() || speech_->IsSpeaking()) {
        speech_->StopSpeech();
        if (speech_->IsSpeaking()) {
            TerminationLater();
            return;
        }
    }
    // The main window's own close first, as Exit closes it: its close query stops a library job
    // after the book in hand and saves, where the other windows would refuse while the job runs.
    // A close under way (its saves) is waited for.
    if (closing_ != closed_ || (!closed_ && !close())) {
        TerminationLater();
        return;
    }
    // What the session's end sends: every window left is closed and the event loop ends.
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    if (!quit.isAccepted())
        QCoreApplication::exit(0);  // the program ends with its main window, whatever else stayed
}

void TAA_Main::SaveBeforeTermination() {
    if (savedForTermination_ || !startupFinished_ || closing_ || escapeArmed || delayedSave_->Saving() ||
        (forms_.library && (forms_.library->LongJobRunning() || forms_.library->ShutdownMarked())))
        return;
    savedForTermination_ = true;
    reader->SaveBookState();
    SaveGlobalConfig();
}

void TAA_Main::TerminationLater() {
    if (terminationRetryPending_)
        return;
    terminationRetryPending_ = true;
    constexpr int kRetryMs = 100;
    QTimer::singleShot(kRetryMs, this, [this] {
        terminationRetryPending_ = false;
        TerminationRequested();
    });
}
