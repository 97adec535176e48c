#pragma once
// TAA_Main, the main window: the first window the program makes. Its create handler turns the
// empty process into a working reader (memory hook, task dispatcher, folders, code pages, the
// timer thread); its first showing applies the interface language and posts the start-up
// continuation; its message hook takes the files that a second start hands over.
//
// The reading surface is the reading view's; the window hosts it. The window's components own their
// state and are made in this order: the configuration, then over the reading view the chrome,
// reading aloud, the commands and the keys, then over the options panel the compression box, the
// clock timer and the teleprompter's page, the book folder scan, the start-up steps and the
// settings record's events. Each component implements what the reading view and the start-up need
// of it itself; the window connects the chrome and reading aloud to the view once they exist and
// hands the start-up all its components. What is left on the window is its controls, its events and
// their handlers, each a call into its component.

#include "app/book_reader.h"
#include "app/delayed_save.h"
#include "app/selection_edit.h"
#include "app/error_log.h"
#include "app/main_chrome.h"
#include "app/main_clipboard.h"
#include "app/main_commands.h"
#include "app/main_configuration.h"
#include "app/main_find.h"
#include "app/main_recompress.h"
#include "app/main_scan.h"
#include "app/main_settings.h"
#include "app/main_startup_steps.h"
#include "app/main_timer.h"
#include "app/main_keys.h"
#include "app/main_profiles.h"
#include "app/main_speech.h"
#include "app/skin_backgrounds.h"
#include "options/skin_pages.h"
#include "app/main_startup.h"
#include "options/option_controls.h"
#include "app/program_values.h"
#include "book/options.h"
#include "book/render_parag.h"
#include "common/threads/multi_thread.h"
#include "common/records/shared_lists.h"
#include "common/threads/timer.h"
#include "platform/forms/form.h"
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

namespace platform {
class StatusNotice;
class TerminationRequests;
}

// Private messages of the main window.
inline constexpr unsigned kMessageStartup = 0x9000;
inline constexpr unsigned kMessagePoolTaskDone = 0x9008;

class TAA_Main : public platform::Form,
                 public ViewWindowHost,
                 public DelayedSaveHost {
    // Made before the components that read the configuration, and gone after them.
    std::unique_ptr<MainConfiguration> configuration_;

public:
    // Builds the window and runs its create handler. The windows of forms are reached later,
    // once all exist.
    explicit TAA_Main(ProgramForms& forms);
    ~TAA_Main() override;

    // ---- components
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
    // The save of the reading place and the settings a few seconds after a change, from the end
    // of the start-up to the close.
    DelayedSave& delayedSave() { return *delayedSave_; }

    // ---- controls
    QWidget* PanelMain;  // holds the reading surface
    TQivScroll* Surface;
    QComboBox* ComboBoxLanguage;  // on the options panel's Setup page
    OptionsPanel* PanelOptions = nullptr;
    // What the options pages' controls store, and what they show of the settings, and what
    // their handlers reach beyond the settings.
    std::unique_ptr<MainOptionHost> optionHost;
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
    // Find, the bookmarks window, the clipboard commands and the paragraph editor.
    std::unique_ptr<MainCommands> commands;
    QivCodepage codepages;
    QivMultiThread pool;
    QivMultiThreadGroup* mainThreadGroup = nullptr;  // priority -256: runs on this thread
    QivMultiThreadGroup* workerGroup = nullptr;      // priority 256: runs on the worker
    std::unique_ptr<QivTimer> timer;

    // ---- state other components of the window rely on
    bool reportErrors = true;
    bool escapeArmed = false;    // set while a long job runs
    bool escapePressed = false;
    // The program-wide shared value table that new books carry a copy of.
    QivOpt sharedValues;

    // ---- the components made over the options panel
    // The clock timer's tick, the cursor hidden while the mouse stands still, the alarms.
    std::unique_ptr<MainClockTimer> clockTimer;
    // The teleprompter page's groups and the teleprompter's picture.
    std::unique_ptr<MainTeleprompter> teleprompter;
    // The book page's compression box and the rewrite of a book.
    std::unique_ptr<MainRecompression> recompression;
    // The book folder scan and the conversion of old book files.
    std::unique_ptr<MainBookScan> bookScan;
    // What the settings record's change events reach.
    std::unique_ptr<MainSettingsEvents> settingsEvents;
    // The window's steps of the start-up, the instance map and the open book's information.
    std::unique_ptr<MainStartupSteps> startupSteps;

    // ---- handlers
    void FormShow();
    void ComboBoxLanguageChange();
    // The dictionary page's Edit button and the speech dictionary's menu item: the editor shows
    // the dictionary of the Active list's focused row, modally; nothing without one, or when the
    // dictionaries are the shipped ones, which are not written.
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
    // Saves "Global.cfg" with the book read last and the window's place; a failure is told
    // once, until a save succeeds, and the program goes on.
    void SaveGlobalConfig();

    // Resets the window after the open book was closed.
    void ForgetClosedBook();

    void ApplyLanguage() override;

    // ---- the reading view's host: the start-up
    bool IsFirstShowing() const override;
    // Runs the program's start-up continuation over the windows (forms.continueStartup); what
    // it leaves counts as saved, and the delayed save starts.
    void ContinueStartup() override;
    // The program's dialog (forms.percent), which the bookmarks window opens too.
    TAA_Percent* PercentDialog() override;

    // ---- the reading view's host: while reading
    void SetTimerTicking(bool on) override;
    void UpdateMenuItems() override;
    void AttachPopupMenu() override;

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

    // A request to end from the session or the system (SIGTERM, SIGHUP): the main window closes
    // as Exit closes it, its close query stopping a library job after the book in hand, saving
    // the book and the settings and removing the temporary folder; then every other window
    // closes, as at the session's own end. Nobody may be there to end what would hold the close:
    // a modal window is closed first (a job window stops its job), the book and the settings
    // saved before it is asked, and reading aloud stopped. A question (a message box of more
    // than one button, such as the one a dictionary editor with changes asks as it closes) is
    // never answered for the person: it stays, and the request goes on once it is answered.
    // Tried again shortly while the close cannot come yet (the start-up runs, a modal window
    // goes or a question waits, a delayed save is under way, a long job stops, the speech engine
    // still speaks).
    void TerminationRequested();

    // ---- the delayed save's host
    // A modal window, a long job (one that armed Escape, or any of the library window's) or the
    // close.
    bool SaveMustWait() const override;
    // Automatic scrolling or reading aloud.
    bool TextMovesByItself() const override;
    void SaveChangedBookState() override;
    bool SaveChangedConfiguration() override;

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
    void moveEvent(QMoveEvent* event) override;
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
    // False when the user's dictionary folder could not be made and the shipped one is in use.
    bool DictionariesWritable() const;
    void ShowDictionariesReadOnly();
    void CreateSpeechPages();
    void StartTimerThread();
    void CreateReadingView();
    void WireApplicationEvents();
    // Cancels the background scaling in progress and builds no background any more: before the
    // task dispatcher shuts down.
    void ReleaseBackgrounds();
    // The end of the window: the timers stopped, the idle lock and the task dispatcher given
    // up, the instance map closed, an empty temporary folder removed, the allocator's hook
    // taken back.
    void FormDestroy();

    // True for an Escape that cancels the running job, not one for a window the job opened.
    bool EscapeIsTheJobs(QEvent* event);

    ProgramForms& forms_;
    // Why the close did not go ahead, along the window's bottom edge for a few seconds.
    platform::StatusNotice* statusNotice_ = nullptr;
    std::unique_ptr<MainChrome> chrome_;
    std::unique_ptr<MainKeys> keys_;
    std::unique_ptr<MainSpeech> speech_;
    std::unique_ptr<MainProfiles> profiles_;
    std::unique_ptr<SkinBackgrounds> backgrounds_;
    std::unique_ptr<OutOfMemoryHook> memoryHook_;
    std::unique_ptr<MainClipboardHost> clipboardHost_;
    std::unique_ptr<ClipboardMonitor> clipboard_;
    std::unique_ptr<MainFind> find_;
    // The modal window that was up when the job armed Escape (none for a job of a window that
    // is not modal), noted at the first event after the arming.
    QPointer<QWidget> escapeJobWindow_;
    bool escapeJobWindowKnown_ = false;
    // A close that waits for the library window's long job: it is tried again once the job and
    // any box it shows at its end are gone.
    void CloseAfterLibraryJob();
    bool closeRetryPending_ = false;
    // Set once the close query lets the close go ahead: the saves are under way or done, and no
    // other close or delayed save runs.
    bool closing_ = false;
    // The close went ahead and the window is closed.
    bool closed_ = false;
    // The start-up continuation has run.
    bool startupFinished_ = false;
    // A termination request tried again a moment later.
    void TerminationLater();
    // The saves of the close, made once when a termination request meets a modal window, before
    // that window is asked to close. Not while a long job runs, nor beside the close or a save
    // under way: the close saves after those.
    void SaveBeforeTermination();
    bool savedForTermination_ = false;
    bool terminationRetryPending_ = false;
    std::unique_ptr<platform::TerminationRequests> terminationRequests_;
    // Made first and gone first: the application's message hook marks it.
    std::unique_ptr<DelayedSave> delayedSave_;
};
