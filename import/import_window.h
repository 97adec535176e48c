#pragma once
// TAA_Import, the modal import window: producers fill its job queue and show it; its first
// showing posts 0x9007 to itself and the handler runs the whole queue inside the modal loop,
// with a counter, an overall bar, a bar of the current file (driven by the markup pipeline)
// and a log. It owns what the importers share: the markup import engine, the office
// converters and the values of the job in hand that the book writer reads.

#include "app/upper_windows.h"
#include "common/base/byte_buffer.h"
#include "common/records/property_record.h"
#include "common/records/shared_lists.h"
#include "common/text/wide_string.h"
#include "common/text/wide_text.h"
#include "import/archives/archive_import.h"
#include "import/documents/import_converters.h"
#include "import/import_queue.h"
#include "markup/import_engine.h"
#include "platform/forms/form.h"
#include "platform/forms/message_box.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class LibraryOptions;
class LanguageFileReads;
class QivSpellCheckDict;
class TAA_Import;
class TAA_Files;
class TAA_Password;

namespace platform {
class Canvas;
}

inline constexpr unsigned kMessageImportRun = 0x9007;

// What the import needs of the program around it: the main window's folders and Escape flags,
// the library settings record and the box that sums up a run with errors.
class ImportHost {
public:
    // Folders end with a separator.
    virtual QivWideString LanguagesFolder() const = 0;
    virtual QivWideString TemporaryFolder() const = 0;
    virtual QivWideString BooksFolder() const = 0;
    // The library settings record; null when there is none.
    virtual QivOpt* LibraryOptions() = 0;
    // The cache limit of the book files the import writes: the reading settings' disk cache.
    virtual int64_t DiskCacheBytes() const = 0;
    // Clears the Esc-pressed flag and arms Esc: from now on the main window turns Esc into the
    // flag and the key goes no further.
    virtual void ArmEscape() = 0;
    // Clears both flags.
    virtual void DisarmEscape() = 0;
    virtual bool EscapePressed() const = 0;
    // An error box with one OK button.
    virtual void ShowErrorSummary(const std::u16string& text) = 0;
    // The localisation pack's message box; the pressed button.
    virtual platform::ModalResult ShowMessageBox(const std::u16string& text, platform::DialogType type,
                                                 unsigned buttons) = 0;

protected:
    ~ImportHost() = default;
};

// The importers that the run hands its jobs to: every file that is not an archive, and the
// text jobs (Unicode text, HTML, RTF). Each logs its own failures through the window.
class ImportDispatch {
public:
    // The result tells whether the file may be removed (false: it was queued again).
    virtual bool ImportDispatchByExtension(TAA_Import& window, const QivWideString& path,
                                           const QivWideString& origin) = 0;
    virtual void ImportTextJob(TAA_Import& window, QivImportFileQueueItem& job) = 0;

protected:
    ~ImportDispatch() = default;
};

// Loads one language file into the window's detector, logging through the window; the new
// dictionary, or null (failure, or the path is loaded already). Tests replace the loader.
using LanguageLoaderFn = QivSpellCheckDict* (*)(void* userData, TAA_Import& window, const QivWideString& path);

// The words of the exception being handled: what() of a standard exception (the file and
// container errors name their module, step and cause), empty for any other. Only inside a catch.
std::u16string CaughtExceptionWords();

// A plain document longer than this many characters is decoded, laid out and written a piece
// of about this length at a time, so that the import's memory stays within a fixed multiple of
// its file: the items of a piece take some 30 bytes a character.
inline constexpr int kImportPieceUnits = 1 << 20;

// Thrown out of an import that Esc or the Cancel button stopped: its job leaves no book and no
// log line, and the run ends as cancelled.
struct ImportCancelled {};

// Keys of the lines of a book the import refused: it named more data than its file can hold (the
// engine's budget), or its import made the heap grow past the ceiling.
inline constexpr const char* kErrOverBudget = "ErrBook4";
inline constexpr const char* kErrOverCeiling = "ErrBook5";
// Key of the warning for a picture left out of its book as too costly to check.
inline constexpr const char* kWarnPictureTooCostly = "WarnPicture1";

// In one job, the lines of one log key written before the log only counts them.
inline constexpr int kLogLinesPerKey = 10;

// The English text of the run's summary box.
inline constexpr char16_t kImportErrorsSummary[] = u"Errors occurred during import. Check log.";

class TAA_Import : public platform::Form, public ImportQueueWindow {
public:
    explicit TAA_Import(ImportHost& host);
    ~TAA_Import() override;

    // ---- controls
    QWidget* Panel1 = nullptr;
    QLabel* TntLabelFileName = nullptr;
    QLabel* LabelPercent = nullptr;
    QWidget* PaintBoxProgress = nullptr;
    QWidget* PaintBoxProgressFile = nullptr;
    QWidget* Panel2 = nullptr;
    QPlainTextEdit* TntMemoLog = nullptr;
    QWidget* Panel3 = nullptr;
    QPushButton* Button1 = nullptr;

    // ---- what the main window uses
    void QueueFile(const QivWideString& path) override;
    bool IsShowing() const override;
    void ImportModal() override;
    QivLibraryFile* LastStoredBook() const override { return storedLast; }
    void InitDefaultSettings(QivOpt& record) override;
    void PrepareLanguages() override;
    void ApplyLanguage() override { SetTexts(); }

    // ---- the run
    void ImportQueueRun();
    // A kind 0 job: archives to their import, every other file to the dispatch.
    void ImportFileOrArchive(const QivWideString& path, const QivWideString& memberFilter,
                             const QivWideString& origin);
    // The archive branch of the run.
    ArchiveImport& archives() { return archives_; }
    // A line of no key, written whole (the language lines, an office's own words).
    void AddLogLine(const std::u16string& line, bool isError);
    // A line of a log key (the key's text leads it). In a job the log keeps itself short: the
    // first kLogLinesPerKey lines of a key are written, the rest only counted, and the job's end
    // writes one line for each such key with how many it left out. A line about a book the import
    // filed (filedBook) is counted among that book's own lines of the key alone, so that the lines
    // of other files never push it out. An error line sets the errors flag, written or not.
    void AddLogLine(std::string_view key, const std::u16string& line, bool isError,
                    const QivWideString& filedBook = {});
    // An error line: the text of the key followed directly by the path, and by the cause in
    // brackets when one is given. False when the line was only counted.
    bool LogError(std::string_view key, const QivWideString& path, const std::u16string& cause = {});
    // The line of a book refused at the import's heap ceiling (bytes): the ceiling in MB and the path.
    void LogOverCeiling(const QivWideString& path, int64_t ceiling);
    // The same line for a book whose allocation was refused: at its ceiling, or by malloc itself
    // (a plain std::bad_alloc), which ends the book as its ceiling does.
    void LogOverCeiling(const QivWideString& path, const std::bad_alloc& refusal);
    // The warning for a picture of the filed book at path left out as too costly to check within
    // memory (bytes, given in MB), with the picture's name.
    void LogPictureTooCostly(const QivWideString& path, const QivWideString& picture, int64_t memory);
    // The error lines of key for the first damaged parts of a file (each path in turn), then
    // one line of countKey with how many more there were ("%d") and the file's path, when count
    // (all of them, those named or not) passes those named.
    void LogFirstDamaged(std::string_view key, const std::vector<QivWideString>& paths, std::string_view countKey,
                         int64_t count, const QivWideString& path);
    // The text of a key with its "%d" replaced by bytes in MB.
    std::u16string TextWithMegabytes(std::string_view key, int64_t bytes) const;
    // The text of the key with its "%d" replaced by the number.
    std::u16string TextWithNumber(std::string_view key, int64_t number) const;
    // What the log holds, the lines not yet shown in the memo too.
    std::u16string LogText() const;
    // The path, or "..." and its longest tail, that fits the width on the canvas.
    static QivWideString FitPathToWidth(const QivWideString& path, platform::Canvas& canvas, int width);

    // ---- what the importers share
    // 0 when the whole file is in the buffer; 1 when not (logged: missing, empty, too large or
    // unreadable; silently when Esc or Cancel stopped the read). A large file is read a piece at
    // a time with the file bar.
    int ReadWholeFile(const QivWideString& path, QivMem& buffer);
    // True, with its "ErrFile2" line, for a file of the import's size limit or more: no reader
    // opens it.
    bool RefusedAsTooLarge(const QivWideString& path);
    // Turns the engine's raw chunks into its decoded documents, lines, pictures and language.
    void ImportMarkupPipeline(const QivWideString& path, int detectionLength, int codepage, bool forceDetection,
                              bool markup);
    // The line that says a document's declared charset gave way to the detected code page.
    void LogContradictedCharset(const QivWideString& path, const QivSpellCheckCodepage* chosen);
    // For the book writer, once it has written the items in hand: the next piece of a document
    // that goes in pieces, decoded and laid out in place of them; false when none is left.
    // Throws ImportCancelled when Esc or Cancel was pressed.
    bool ImportNextPiece();
    // While a document in pieces goes on: the file bar brought up to date and pending messages
    // processed; throws ImportCancelled when Esc or Cancel was pressed.
    void PollPieces();
    bool PiecesPending() const { return pieces_.pending; }
    // Between the pieces of other long work: pending messages processed; throws ImportCancelled
    // (the file bar hidden) when Esc or Cancel was pressed. Both polls also watch the heap's
    // ceiling (ImportCeilingExceeded).
    void PollCancel();
    // Esc (which then becomes the Cancel result) or the Cancel button since the run began.
    bool CancelRequested();
    // The file bar's filled width: -1 hides the bar. Repaints only on a change.
    void SetFileProgress(int32_t width);
    int32_t FileProgress() const { return fileProgress_; }
    int32_t OverallProgress() const { return overallWidth_; }

    // ---- members the importers and the book writer read
    int32_t jobFlags = 0;
    QivWideString jobAuthors, jobTitle, jobSeries;
    QivWideString sourceCopyPath;  // the file whose bytes the new book keeps
    QivUnicode_ConvertCyrilic lookalikes;
    bool errors = false;
    QivImportFileQueue queue;
    QivImport engine;
    QivDocConverter docConverter;
    QivOpenDocConverter openDocConverter;
    QivLibraryFile* storedLast = nullptr;  // not owned

    // Loads a language file into the detector (the loader of the language files unless
    // languageLoader is set); null when it adds no dictionary. A failure is logged at once, the
    // language loaded only when a file fails in the same run. A read of the file that
    // PrepareLanguages or the run started is waited for with the window live.
    QivSpellCheckDict* LoadLanguages(const QivWideString& path);

    // Who imports the files and text jobs (null: nothing can be imported).
    ImportDispatch* dispatch = nullptr;
    LanguageLoaderFn languageLoader = nullptr;
    void* languageLoaderData = nullptr;

    // The member and password dialogs (not owned; no member dialog: every member is taken).
    TAA_Files* files = nullptr;
    TAA_Password* password = nullptr;
    // The characters of a piece of a long plain document.
    int pieceUnits = kImportPieceUnits;

protected:
    void OnMessage(unsigned message, intptr_t wParam, intptr_t lParam) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void SetTexts();
    void FormShow();
    void Panel1Resize();
    void PaintBoxProgressPaint();
    void PaintBoxProgressFilePaint();
    void ShowCounter(int done, int total);
    void ShowFileName(const QivWideString& path);
    void ShowOverallProgress(double fraction);
    void SyncLanguageDictionaries();
    // A line of the language files: an error goes into the log at once, a loaded language waits
    // for the end of the run's languages.
    void LanguageLine(const char* key, const QivWideString& detail, bool isError);
    // The full paths of the language files the settings enable, in their order.
    std::vector<QivWideString> EnabledLanguagePaths();
    bool RunJobs();
    void HandleJob(QivImportFileQueueItem& job);
    // The job's log: its counts start empty, and at its end each key that had lines left out
    // gets its count line and the log is shown whole.
    void StartJobLog(const QivWideString& name);
    void EndJobLog();
    // Counts a line of the key (and book); true when it is to be written.
    bool TakeLogLine(std::string_view key, bool isError, const QivWideString& filedBook);
    void WriteLogLine(const std::u16string& line, bool isError);
    // Appends the lines held back to the memo in one piece.
    void ShowPendingLog();
    // The line that says how many lines of the key were left out, naming path.
    std::u16string LeftOutLine(std::string_view key, int64_t count, const QivWideString& path) const;
    void QueueFolderFiles(QivImportFileQueueItem& job);
    void CloseRun();
    // The settings record, read with its defaults (all of them when there is no record).
    LibraryOptions Options();
    // The stages after decoding that turn a document's items into lines.
    void LayOutDocument(bool markup, int maxParagraphLength, const QivWideString& language,
                        const QivWideString& folder);
    // Decodes the next piece of a plain document and holds back the lines that are not whole;
    // 1 when the document ends with it.
    int DecodePiece(QivSpellCheckCodepage* codepage);
    // The file bar at the share of the input decoded so far.
    void ShowPiecesProgress();

    // A plain document that goes through the pipeline in pieces: what its later pieces need.
    struct DocumentPieces {
        bool pending = false;  // more of it waits in the input
        QivSpellCheckCodepage* codepage = nullptr;
        QivWideString language;
        QivWideString folder;
        int maxParagraphLength = 0;
        int64_t total = 0;  // bytes and units of the input
    };

    ImportHost& host_;
    const QivOpt noOptions_;
    std::unique_ptr<platform::Canvas> labelCanvas_;  // measures the file label's text
    double progress_ = 0;
    int32_t overallWidth_ = -1;
    int32_t fileProgress_ = -1;
    bool runOver_ = false;  // the run has ended: the button reads Close
    std::unique_ptr<LanguageFileReads> languageReads_;
    // The language lines of the run's languages: whether a file failed, and the languages loaded.
    struct LanguageSync {
        bool failed = false;
        std::vector<std::u16string> loaded;
    };
    LanguageSync languageSync_;
    // The log of the job in hand. Its lines reach the memo in pieces, when the window next takes
    // its messages and at the job's end: a memo laid out again for every line of a flood would
    // keep the window from painting.
    struct KeyLines {
        std::string key;
        QivWideString book;  // empty: the job's own lines
        bool isError = false;
        int written = 0;
        int64_t leftOut = 0;
    };
    struct JobLog {
        bool open = false;   // a job is in hand: its lines are counted
        QivWideString name;  // what the count lines of the job's own lines name
        std::vector<KeyLines> keys;  // in the order of each key's first line
        std::unordered_map<std::string, size_t> index;  // key, or key and book, to its place in keys
        std::u16string pending;  // lines not in the memo yet, with a line break between two
        size_t pendingLines = 0;
    };
    JobLog jobLog_;
    QTimer* logTimer_ = nullptr;  // shows the lines pending
    DocumentPieces pieces_;
    ArchiveImport archives_{*this, host_};
};
