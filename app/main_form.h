#pragma once
// TAA_Main, the main window: the first window the program makes. Its create handler turns the
// empty process into a working reader (memory hook, task dispatcher, folders, code pages, the
// timer thread); its first showing applies the interface language and posts the start-up
// continuation; its message hook takes the files that a second start hands over.
//
// The reading surface is the reading view's; the window hosts it. The window's parts own their
// state and are made in this order: the configuration, then over the reading view the chrome,
// reading aloud and the keys. Each part implements what the reading view and the start-up need
// of it itself; the window connects the chrome and reading aloud to the view once they exist and
// hands the start-up all its parts. What is the window's own (the first showing, the start-up
// continuation, the timer, the menu, the window's place) it implements itself.

#include "catalogue/book_folder_scan.h"
#include "app/book_reader.h"
#include "app/selection_edit.h"
#include "app/error_log.h"
#include "app/main_chrome.h"
#include "app/main_clipboard.h"
#include "app/main_clock.h"
#include "app/main_configuration.h"
#include "app/main_find.h"
#include "app/main_keys.h"
#include "app/main_profiles.h"
#include "app/main_speech.h"
#include "app/skin_backgrounds.h"
#include "options/skin_pages.h"
#include "app/main_startup.h"
#include "options/option_controls.h"
#include "app/program_values.h"
#include "book/options.h"
#include "catalogue/book_recompression.h"
#include "book/render_parag.h"
#include "common/threads/file_mapping.h"
#include "common/threads/multi_thread.h"
#include "common/records/shared_lists.h"
#include "common/threads/timer.h"
#include "platform/forms/form.h"
#include "platform/session/idle_inhibitor.h"
#include "platform/speech/sound_player.h"
#include "view/reading_view.h"

#include <QPoint>
#include <QPointer>

#include <array>
#include <memory>

class DictionaryPage;
class SpeechPages;
class OptionsPanel;
class TAA_Bookmarks;
class TAA_TelePrompter;
class QComboBox;
class QTimer;
class QivLibraryFile;
class TQivScroll;
struct ProgramForms;

// Private messages of the main window.
inline constexpr unsigned kMessageStartup = 0x9000;
inline constexpr unsigned kMessagePoolTaskDone = 0x9008;

// The main window's caption: the program title and the full version text.
std::u16string MainWindowCaption();
// The window's title: the caption, then " / " and the open book's author and " / " and its
// title, each only when it is not empty.
std::u16string MainWindowTitle(const QivWideString& author, const QivWideString& title);

class TAA_Main : public platform::Form,
                 public ViewWindowHost,
                 public MainWindowStartup,
                 public OptionControlsHost,
                 public WindowCommands {
    // Made before the parts that read the configuration, and gone after them.
    std::unique_ptr<MainConfiguration> configuration_;

public:
    // Builds the window and runs its create handler. The windows of forms are reached later,
    // once all exist.
    explicit TAA_Main(ProgramForms& forms);
    ~TAA_Main() override;

    // ---- parts
    // The folders, the command line, "Mode.cfg", "Global.cfg" and the book read last.
    MainConfiguration& configuration() { return *configuration_; }
    // The tool bar, full screen and the layout of the view area.
    MainChrome& chrome() { return *chrome_; }
    // The keys, the reader commands and the reading surface's popup menu.
    MainKeys& keys() { return *keys_; }
    // Reading aloud: the speech context, the dictionaries and the speech selection.
    MainSpeech& speech() { return *speech_; }
    // The clipboard monitor and the tray.
    ClipboardMonitor& clipboard() { return *clipboard_; }
    // The profile list and its commands.
    MainProfiles& profiles() { return *profiles_; }
    // Find in the open book and its state.
    MainFind& find() { return *find_; }
    // The skin backgrounds of the reading view and their scaling task (null once the task
    // dispatcher has shut down).
    SkinBackgrounds* backgrounds() { return backgrounds_.get(); }

    // ---- controls
    QWidget* PanelMain;  // holds the reading surface
    TQivScroll* Surface;
    QComboBox* ComboBoxLanguage;  // on the options panel's Setup page
    OptionsPanel* PanelOptions = nullptr;
    // What the options pages' controls store, and what they show of the settings.
    std::unique_ptr<OptionControls> optionControls;
    std::unique_ptr<SkinPages> skinPages;
    // The dictionary page's lists and buttons, and the two speech pages.
    std::unique_ptr<DictionaryPage> dictionaryPage;
    std::unique_ptr<SpeechPages> speechPages;
    QTimer* TimerTime;   // 200 ms, from the start-up continuation on
    QTimer* TimerPosition;  // 10 ms, for the life of the window: the progress bar

    // ---- what the create handler settles
    QivOptions options;
    // The reading engine of the open book; the reading view draws it.
    QivRenderParag engine;
    std::unique_ptr<ReadingView> view;
    std::unique_ptr<BookReader> reader;
    QivCodepage codepages;
    QivMultiThread pool;
    QivMultiThreadGroup* mainThreadGroup = nullptr;  // priority -256: runs on this thread
    QivMultiThreadGroup* workerGroup = nullptr;      // priority 256: runs on the worker
    std::unique_ptr<QivTimer> timer;

    // ---- state other parts of the window rely on
    bool reportErrors = true;
    bool mapUsable = false;      // the instance message map; also the hook's re-entry guard
    bool escapeArmed = false;    // set while a long job runs
    bool escapePressed = false;
    QPoint lastCursorPos;
    bool cursorShown = true;
    int lastBatteryPercent = -1;
    PageStopwatch idleStopwatch;  // since the mouse last moved
    QivFileMemStream instanceMap;
    // The program-wide shared value table that new books carry a copy of.
    QivOpt sharedValues;

    // ---- the clock timer and the alarms (main_timer.cpp)
    // The alarm sound's player, and what the clock reads of the world (tests replace it).
    platform::SoundPlayer alarmSound;
    ClockServices clockServices;
    // The Alarm page and the alarms, once the options panel exists.
    std::unique_ptr<MainClock> alarmClock;
    // One tick of TimerTime: the cursor hidden after the mouse stood still (not while the
    // library window shows) and shown when it moves, the gauge's repeat, the tool bar's boxes,
    // then the alarm clock and the battery alarm.
    void TimerTimeTimer();
    // The teleprompter's groups store their item unless the refresh guard is up.
    void RadioGroupTeleAClick();
    void RadioGroupTeleBClick();
    // The teleprompter's paint closure: the reading view's drawing into its picture.
    static void PaintTeleprompter(void* mainWindow, TAA_TelePrompter& sender);

    // ---- handlers
    void FormShow();
    void ComboBoxLanguageChange();
    // The dictionary page's Edit button and the speech dictionary's menu item: the editor shows
    // the dictionary of the Active list's focused row, modally; nothing without one.
    void BitBtnDictEditClick();
    // The Setup page's Wizard button: stops automatic scrolling, shows the settings wizard and,
    // after OK, sets the display and scrolling settings from its answers.
    void BitBtn2Click();
    // Opens the shortcut editor on page (0 Reader, 1 Library, which the library's column dialog
    // asks for); after OK the popup menu shows the new codes.
    void EditShortcuts(int page);
    void SpeedButtonShortCutsClick() { EditShortcuts(0); }
    // The handler of 0x9000: the start-up continuation on its first arrival, then the frame
    // loop (a 0x9000 that comes while the loop runs is not taken).
    void StartupAndFrameLoop();
    // 0x9008: runs the main-thread tasks of the dispatcher.
    void OnPoolTaskDone();
    // The application's message hook, for every event the program dispatches; true when the
    // event is handled here and goes no further.
    bool AppMessage(QEvent* event);

    // ---- configuration and the open book
    void LoadSettingsDefaults(bool programWide);
    // Saves "Global.cfg" with the book read last and the window's place; a failure is told
    // once, until a save succeeds, and the program goes on.
    void SaveGlobalConfig();
    // The open book's information in the settings record.
    void ShowBookInfo();

    // ---- the book folder scan and old book files (main_scan.cpp)
    ScanProgressLines scanLines;
    // The books of folder into collection (null: the main collection); the number added.
    int32_t ScanBookFolder(const QivWideString& folder, QivOpt& saved, QivLibraryCollection* collection);
    int64_t ConvertOldBookFile(const QivWideString& oldPath, QivWideString& newPath);
    // The progress window's paint box: the two progress lines; sender is the main window.
    static void PaintScanProgress(void* sender, platform::ProgressArea& area, int width, int height);

    // ---- what the settings record's change events reach (its colour, layout and speed events
    // go straight to the reading view's painters and display settings)
    void SettingsToControls();
    // Each repaints the buttons of its font page (0 proportional, 1 fixed width, 2 book) while
    // that page is the options panel's current one.
    void OnPropStyleChanged();
    void OnFixStyleChanged();
    void OnBookStyleChanged();
    // The three font pages, once the options panel has made them.
    std::array<QPointer<QWidget>, 3> fontPages;
    void OnScrollingChanged(bool started);

    // Resets the window after the open book was closed.
    void ForgetClosedBook();

    // ---- recompression (main_recompress.cpp)
    // The book page's compression box: the open book rewritten at the level chosen.
    void ComboBoxCompressionCurrentChange();
    // Rewrites book at level (0 to 9), with the progress window when asked. The open book is
    // closed for the work and opened again afterwards, also when the work failed; failures are
    // not reported. Also the library's "Repack the Books".
    // True when the book file was rewritten at level.
    bool RecompressLibraryBook(QivLibraryFile* book, int level, bool withProgress);
    // The book just opened: the compression box enabled and showing its level.
    void BookOpened();
    // The box's ten levels in the interface language.
    void SetCompressionItems();
    void WireCompressionBox();
    // Lets a test make a step of the rewrite fail (RecompressSettings::failAt).
    bool (*recompressFailAt)(void* data, RecompressStep step) = nullptr;
    void* recompressFailData = nullptr;
    void ApplyLanguage() override;

    // ---- what the option controls reach
    void EndMouseSpeedControl() override;
    void SetOpenBookRightToLeft(bool rightToLeft) override;
    bool BookFontIsProportional() override;
    QSize CachePageArea() const override;

    // ---- the reading view's host: the start-up
    bool IsFirstShowing() const override;
    // Runs the program's start-up continuation over the windows (forms.continueStartup).
    void ContinueStartup() override;
    // The program's dialog (forms.percent), which the bookmarks window opens too.
    TAA_Percent* PercentDialog() override;

    // ---- the main window's part of the start-up
    void EndFirstShowing() override;
    void LoadSettingsDefaults() override { LoadSettingsDefaults(true); }
    void ClearSavingLock() override;
    platform::Size ScreenSize() const override;
    void PlaceWindow(const platform::Rect& bounds) override;
    void Maximize() override;
    void UpdateWindow() override;
    // The books folder into the main collection, from the loaded configuration tree.
    void ScanBookFolder() override;
    void BringToFront() override;
    bool CreateInstanceMap() override;
    bool OpenInstanceMap() override;
    void StartClockTimer() override;

    // ---- the reading view's host: while reading
    void SetTimerTicking(bool on) override;
    void UpdateMenuItems() override;
    void AttachPopupMenu() override;

    // ---- the window's own windows and the clipboard
    // The find dialog and the bookmarks window: the program's (forms), or the window's own
    // where no program made the windows.
    TAA_Find& FindDialog();
    TAA_Bookmarks& BookmarksWindow();
    void FindWithDialog() override;
    void FindInBook() override;
    // The bookmarks window over the open book; after OK the view goes to the place it returns.
    void ToolButton4Click() override;
    void CopySelectionToClipboard() override;
    // The clipboard's text (none when it holds no text) goes before the selection.
    void AppendSelectionToClipboard() override;
    // Opens the paragraph editor on the paragraph of the selection's first word that has a
    // position; then lays the book out again and redraws the view. Nothing without one.
    void PopMenuEdit1Click() override;
    // The paragraph editor, once the program has made it.
    SelectionEditor* selectionEditor = nullptr;

    // ---- the application's events
    // Minimised: scrolling stops when the focus is watched or a DirectX mode scrolls (not while
    // reading aloud); the open book's reading state is saved in every case.
    void AppMinimize();
    // Activation lost: nothing when the focus is not watched and no DirectX mode is chosen;
    // otherwise scrolling stops as at minimise, and after a DirectX mode the window is drawn anew.
    void AppDeactivate();
    // Active again: the reading stopwatch runs (one that runs already is left alone).
    void AppActivate();
    // Brings the window back on screen: out of the tray, or restored when minimised.
    void BringBack();
    // The hint of a control, before its own tool tip: the speed gauge's shows where the view
    // stands in the book, for 20 seconds, only while the text stands still and the cursor shows;
    // a control on an option page whose settings are not in use warns about it, for 20 seconds.
    bool AppShowHint(QWidget* control, QString& text, int& hideAfterMs, bool& show);
    // A screen came, went or changed its mode: the DirectX modes build their surfaces anew for
    // it (the scroll mode set to 1 and back); nothing while no surface is in use.
    void OnDisplayChange();

    // The close query: false refuses the close; otherwise the book and the configuration are
    // saved and the program winds down.
    bool FormCloseQuery();

    // Every event of the window, under a floating-point guard: the unit in its default state for
    // the handlers, whatever foreign code left it in, and back as it was afterwards. (Suspend and
    // monitor-power queries are not events here: the idle lock held while scrolling keeps both
    // away.)
    bool event(QEvent* event) override;

protected:
    void OnMessage(unsigned message, intptr_t wParam, intptr_t lParam) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void FormCreate();
    void StartTaskDispatcher();
    // The options panel over the view, closed: height 0, disabled, the book page shown.
    void CreateOptionsPanel();
    void WireOptionButtons();
    // The dictionary page over the pronunciation dictionaries of reading aloud, and the speech
    // pages over its contexts.
    void CreateDictionaryPage();
    void CreateSpeechPages();
    void WireSettingsEvents();
    void RepaintFontPage(int kind);
    void StartTimerThread();
    // One hand-over message of a second start, when one waits.
    void TakeHandOver();
    void CreateReadingView();
    void WireApplicationEvents();
    // Cancels the background scaling in progress and builds no background any more: before the
    // task dispatcher shuts down.
    void ReleaseBackgrounds();
    // The end of the window: the timers stopped, the idle lock and the task dispatcher given
    // up, the instance map closed, an empty temporary folder removed, the allocator's hook
    // taken back.
    void FormDestroy();

    // Step 1 of the clock's tick, at the cursor's screen position p.
    void TrackCursor(const QPoint& p);
    // The Alarm page's part and the teleprompter page's groups, over the options panel.
    void CreateClock();

    // True for an Escape that cancels the running job, not one for a window the job opened.
    bool EscapeIsTheJobs(QEvent* event);

    ProgramForms& forms_;
    std::unique_ptr<MainChrome> chrome_;
    std::unique_ptr<MainKeys> keys_;
    std::unique_ptr<MainSpeech> speech_;
    std::unique_ptr<MainProfiles> profiles_;
    std::unique_ptr<SkinBackgrounds> backgrounds_;
    std::unique_ptr<OutOfMemoryHook> memoryHook_;
    // Held while the text scrolls.
    std::unique_ptr<platform::IdleInhibitor> idleLock_;
    std::unique_ptr<MainClipboardHost> clipboardHost_;
    std::unique_ptr<ClipboardMonitor> clipboard_;
    std::unique_ptr<MainFind> find_;
    std::unique_ptr<TAA_Find> ownFind_;
    std::unique_ptr<TAA_Bookmarks> ownBookmarks_;
    // The modal window that was up when the job armed Escape (none for a job of a window that
    // is not modal), noted at the first event after the arming.
    QPointer<QWidget> escapeJobWindow_;
    bool escapeJobWindowKnown_ = false;
    // A close that waits for the library window's long job: it is tried again once the job and
    // any box it shows at its end are gone.
    void CloseAfterLibraryJob();
    bool closeRetryPending_ = false;
};
