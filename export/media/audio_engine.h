#pragma once
// The audio export engine: speaks one book of the library into audio files. The book's text is
// cut into parts, one per entry of one of its paragraph indexes; a pool of speech workers speaks
// the parts in parallel, each into a part file of its own, and the finished part files are
// appended strictly in part order to the book's output files (whose MP3 pieces are encoded on
// as many threads as there are workers). Everything here runs on the user-interface thread; the
// workers are reached only through their channels and flags, and the engine lets its owner
// process window messages between passes.

#include "common/text/wide_string.h"
#include "export/media/audio_settings.h"
#include "export/media/audio_texts.h"
#include "export/media/audio_thread.h"
#include "export/media/output_files.h"
#include "speech/audio_jobs.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QivContainerOpenedFile;
class QivLibraryFile;
class QivOpt;
class QivParagInfo;
class QivReplace;

class AudioExportEngine {
public:
    using WorkerFactory = std::function<std::unique_ptr<SpeechWorkerLink>()>;

    // A part whose worker failed this often stops its book.
    static constexpr int32_t kMostAttempts = 3;

    enum class Outcome {
        Exported,      // every part was appended
        NotOpened,     // the book could not be opened; no output file
        NoVoice,       // no usable voice was chosen
        Cancelled,     // the user cancelled; the parts appended so far are kept
        PartFailed,    // a part failed kMostAttempts times; the parts before it are kept
        OutputFailed,  // an output file could not be written, or MP3 without the encoder
    };

    AudioExportEngine(Qiv_MP3& encoder, QivReplace& replace, WorkerFactory makeWorker);
    // Ends the workers and closes the book.
    ~AudioExportEngine();
    AudioExportEngine(const AudioExportEngine&) = delete;
    AudioExportEngine& operator=(const AudioExportEngine&) = delete;

    // Exports Book into the export folder: open, name, speak, close.
    Outcome ExportBook();
    // False when the book is open; true when it cannot be exported.
    bool OpenBook();
    // Closes what OpenBook opened; safe after a failed open.
    void CloseBook();
    // Sets the pool to n workers; fewer ends the surplus ones and waits until they have ended.
    void SetWorkerCount(int32_t n);
    // Where workers made from now on come from; the ones already made are kept.
    void SetWorkerFactory(WorkerFactory makeWorker) { makeWorker_ = std::move(makeWorker); }
    // Speaks the opened book into output files named from name (no folder, no extension).
    Outcome SpeakBook(const QivWideString& name);

    // Why the last book was not exported (empty after a success or a cancel).
    const AudioText& FailureText() const { return failure_; }
    int32_t WorkerArrayCount() const { return int32_t(workers_.size()); }
    SpeechWorkerLink* Worker(int32_t i) const { return workers_[size_t(i)].get(); }

    // The share of the book spoken, as the progress label shows it: "12.3%".
    static std::u16string PercentText(double fraction);

    // Settings of the job, and the voice's volume, speed and pitch.
    AudioExportSettings settings;
    int32_t Volume = 100;
    int32_t Speed = 0;
    int32_t Pitch = 0;

    QivLibraryFile* Book = nullptr;
    uint8_t CancelRequested = 0;
    double ProgressFraction = 0;
    // Called where the window's messages are to be processed, and after each progress change.
    std::function<void()> processMessages;
    std::function<void()> progressChanged;
    // The longest pause between passes, in milliseconds (a worker's reply ends it sooner).
    int32_t passWaitMs = 10;

    // The book's parts: entry i is the end of part i in the text.
    int32_t PartCount = 0;
    std::vector<uint64_t> AudioPartEnds;
    AudioOutputFiles output;

private:
    struct Slot {
        int32_t part = -1;  // -1 idle, -2 asked to end, else the part being spoken
        QivWideString file;
    };

    void ProcessMessages();
    void Pause();
    void WaitForReplies();
    void HandOut();
    bool ServeSlot(size_t i);
    void SendCommands(size_t i, int32_t part, const QivWideString& text);
    QivWideString NextPartFile();
    QivWideString PartText(int32_t part, uint64_t& start, uint64_t& end);
    void Watch();
    void WatchSlot(size_t i);
    void ReplaceWorker(size_t i);
    void AttemptFailed(size_t i);
    void SendBack(size_t i);
    void PartDone(int32_t part, uint64_t start, uint64_t end, const QivWideString& file);
    void Append();
    void StopSpeaking();
    void Finish();
    void UpdateProgress();
    uint64_t PartStart(int32_t part) const;

    QivReplace& replace_;
    WorkerFactory makeWorker_;
    std::vector<std::unique_ptr<SpeechWorkerLink>> workers_;
    AudioText failure_;

    // The opened book.
    QivLibraryFile* openedBook_ = nullptr;
    QivContainerOpenedFile* TextFile = nullptr;
    std::unique_ptr<QivParagInfo> Paragraphs;
    std::unique_ptr<QivOpt> BookOptions;
    QivOpt* PatchRecord = nullptr;

    // One book's speaking.
    std::vector<Slot> slots_;
    QivAudioQuenue DoneQueue;
    QivAudioQuenue RetryQueue;
    std::map<int32_t, int32_t> failures_;
    int32_t failedPart_ = -1;
    int32_t nextHandOut_ = 0;
    int32_t nextAppend_ = 0;
    int32_t fileCounter_ = 0;
    uint64_t charsDone_ = 0;
    uint64_t charsTotal_ = 0;
};
