/*
 * Reads a book's text part by part, has workers speak the parts into temporary WAV files, and
 * joins those files in part order. ExportBook opens the book, picks a name, calls SpeakBook and
 * closes again. SpeakBook repeats one pass: Watch takes the workers' replies, HandOut gives parts
 * to idle slots, Append passes on the parts whose turn has come. A part moves from nextHandOut_ or
 * RetryQueue into a slot, then to DoneQueue, and leaves when nextAppend_ reaches it. Slot i always
 * describes worker i, and a worker that failed is replaced, not used again.
 */
#include "export/media/audio_engine.h"

#include "book/parag_info.h"
#include "book/text_atom.h"
#include "book/word_query.h"
#include "common/containers/container.h"
#include "common/containers/container_entry_hold.h"
#include "common/containers/option_container.h"
#include "common/files/file_system.h"
#include "common/files/path_names.h"
#include "common/records/opt_tiny.h"
#include "common/records/property_record.h"
#include "common/text/char_tables.h"
#include "common/text/text_conversions.h"
#include "common/threads/timer.h"
#include "export/media/speech_commands.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "speech/replace.h"

#include <algorithm>
#include <cmath>
#include <exception>

using namespace speechcommands;

namespace {

const QivWideString kNoGroup;

// Per-book settings that choose the index the parts follow.
constexpr uint32_t kIdOwnIndexKind = 284;
constexpr uint32_t kIdIndexKind = 263;
constexpr uint32_t kIdDefaultIndexKind = 1287;

// Decides whether a part is worth a worker: a part made up of punctuation and blanks is finished
// without being spoken.
bool HasLetterOrDigit(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return IsLetterOrDigit(c); });
}

// An index entry loaded through the checks against the text's length; false when it is
// missing or cannot describe the text.
bool ReadIndex(QivContainer& container, QivContainerSecurity* security, const char16_t* name, QivParagInfo& list,
               uint64_t textSize) {
    ContainerEntryHold entry(&container, container.OpenFile(security, name, kNoGroup));
    return entry.Get() != nullptr && LoadParagIndex(list, entry.Get(), textSize);
}

}  // namespace

AudioExportEngine::AudioExportEngine(Qiv_MP3& encoder, QivReplace& replace, WorkerFactory makeWorker)
    : output(encoder), replace_(replace), makeWorker_(std::move(makeWorker)) {
    // The callback captures this, so it may be called only while the engine lives; the destructor
    // takes it away again.
    output.whileWaiting = [this] { ProcessMessages(); };
}

AudioExportEngine::~AudioExportEngine() {
    SetWorkerCount(0);
    CloseBook();
    output.whileWaiting = nullptr;  // the output outlives this destructor's body
}

std::u16string AudioExportEngine::PercentText(double fraction) {
    // Rounds to whole tenths of a percent before splitting, so a carry reaches the integer part:
    // 0.1234 gives 123 and "12.3%", 0.9996 gives 1000 and "100.0%".
    const int64_t tenths = int64_t(std::floor(fraction * 1000 + 0.5));
    return DecimalText(tenths / 10) + u"." + DecimalText(tenths % 10) + u"%";
}

void AudioExportEngine::ProcessMessages() {
    if (processMessages)
        processMessages();
}

void AudioExportEngine::Pause() { WaitTimerEvent(uint32_t(std::max(passWaitMs, 1))); }

// The pause between passes, cut short by a worker's reply: a worker that finished its part does
// not sit idle for the rest of the pause.
void AudioExportEngine::WaitForReplies() {
    // Looks before it sleeps, so a reply already waiting costs no pause. With passWaitMs at 10
    // there are up to ten looks, 1 ms apart; zero or a negative value still gives one.
    for (int32_t waited = 0; waited < std::max(passWaitMs, 1); ++waited) {
        for (const auto& worker : workers_) {
            if (worker->replies.PeekNext() != nullptr)
                return;
        }
        WaitTimerEvent(1);
    }
}

// ---- the book ----------------------------------------------------------------------------------

AudioExportEngine::Outcome AudioExportEngine::ExportBook() {
    failure_ = {};
    Outcome outcome = Outcome::NotOpened;
    // True means failure here, the reverse of what the call seems to say.
    if (OpenBook()) {
        failure_ = FormatAudioText(u"the book cannot be opened", u"книгу не удалось открыть");
    } else if (settings.SpeechInterface != 1 && settings.SpeechInterface != 2) {
        outcome = Outcome::NoVoice;
        failure_ = FormatAudioText(u"no usable voice is chosen", u"не выбран пригодный голос");
    } else {
        const QivOpt noOptions;
        const LibraryOptions options(Book->library != nullptr ? Book->library->libraryOptions : noOptions);
        const QivWideString name =
            Book->MakeUniqueExportName(settings.ExportFolder, options.ExportNameTemplate(),
                                       options.ExportNameUnderscores(), options.ExportNameTransliterate(),
                                       options.ExportNameMaxLength());
        outcome = SpeakBook(name);
    }
    // Runs for failed opens too, because OpenBook leaves whatever it had opened in place. It also
    // sets Book to null, so the owner must set Book again before the next export.
    CloseBook();
    return outcome;
}

bool AudioExportEngine::OpenBook() {
    // Kept aside because CloseBook, which first clears what an earlier book left, sets Book to
    // null.
    QivLibraryFile* book = Book;
    CloseBook();
    Book = book;
    if (book == nullptr || book->unavailable)
        return true;
    book->OpenContainer();
    // Set before the checks below, so that CloseBook closes the container even when one of them
    // fails.
    openedBook_ = book;
    book->AddCloseNotify(nullptr, nullptr);
    QivContainer* container = book->container;
    if (container == nullptr || book->textSecurity == nullptr)
        return true;
    try {
        TextFile = container->OpenFile(book->textSecurity, u"Text", kNoGroup);
        if (TextFile == nullptr)
            return true;
        // A negative size counts as 0, since the cast to unsigned would turn it into a huge limit
        // for the index checks.
        const uint64_t textSize = uint64_t(std::max<int64_t>(TextFile->Size(), 0));
        BookOptions = std::make_unique<QivOpt>();
        {
            ContainerEntryHold options(container, container->OpenFile(book->textSecurity, u"Options", kNoGroup));
            if (options.Get() == nullptr)
                return true;
            ReadOptFromContainerFile(BookOptions.get(), options.Get(), 0);
        }
        // Points into BookOptions, so CloseBook drops the two together.
        PatchRecord = BookOptions->FindChild(kPatchRecordId);
        // The book's own kind counts only when its switch is on; otherwise the default kind
        // decides. Kind 0 cuts the parts by "Index", any other value by "IndexRaw".
        const int32_t kind = BookOptions->GetChildBool(kIdOwnIndexKind, 0) != 0
                                 ? BookOptions->GetChildInt(kIdIndexKind, 0)
                                 : BookOptions->GetChildInt(kIdDefaultIndexKind, 0);
        // Both indexes pass the checks against the text: a part never reaches past it.
        QivParagInfo parts;
        if (!ReadIndex(*container, book->textSecurity, kind == 0 ? u"Index" : u"IndexRaw", parts, textSize))
            return true;
        // The entries are boundaries, so there is one part fewer than entries: positions 0, 500
        // and 1200 give two parts, ending at 500 and 1200. An empty index gives no parts, not -1.
        PartCount = std::max(parts.count - 1, 0);
        AudioPartEnds.resize(size_t(PartCount));
        for (int32_t i = 0; i < PartCount; ++i)
            AudioPartEnds[size_t(i)] = parts.Entry(i + 1)->position;
        // Reading the text needs "IndexRaw" whichever index cut the parts, so it is loaded
        // separately and kept until the book closes.
        Paragraphs = std::make_unique<QivParagInfo>();
        return !ReadIndex(*container, book->textSecurity, u"IndexRaw", *Paragraphs, textSize);
    } catch (const std::exception&) {
        return true;
    }
}

void AudioExportEngine::CloseBook() {
    // The text entry is released while its container is still open. This goes through openedBook_
    // and not Book, because Book is public and the owner may already have pointed it at another
    // book.
    if (TextFile != nullptr && openedBook_ != nullptr && openedBook_->container != nullptr) {
        try {
            openedBook_->container->ReleaseOpenedFile(TextFile);
        } catch (const std::exception&) {
            // The entry goes with the container.
        }
    }
    TextFile = nullptr;
    if (openedBook_ != nullptr)
        openedBook_->CloseContainer();
    openedBook_ = nullptr;
    Book = nullptr;
    AudioPartEnds.clear();
    Paragraphs.reset();
    PatchRecord = nullptr;
    BookOptions.reset();
    PartCount = 0;
}

// ---- the workers -------------------------------------------------------------------------------

void AudioExportEngine::SetWorkerCount(int32_t n) {
    n = std::max(n, 0);
    const size_t count = size_t(n);
    if (count == workers_.size())
        return;
    // An MP3 piece is encoded beside each worker.
    output.SetEncoderThreads(n);
    if (count > workers_.size()) {
        while (workers_.size() < count)
            workers_.push_back(makeWorker_());
        return;
    }
    // All surplus workers are told to end before the first is waited for, so they wind down side
    // by side and the wait is about that of the slowest.
    for (size_t i = count; i < workers_.size(); ++i)
        workers_[i]->run.store(0);
    for (size_t i = count; i < workers_.size(); ++i) {
        while (workers_[i]->alive.load() != 0) {
            ProcessMessages();
            WaitTimerEvent(1);
        }
        workers_[i].reset();
    }
    workers_.resize(count);
}

void AudioExportEngine::ReplaceWorker(size_t i) {
    // The old worker goes first, so that it no longer has a hand in the part file when the file is
    // erased. The slot turns idle last, once a new worker stands behind it.
    workers_[i].reset();
    Slot& slot = slots_[i];
    if (!slot.file.IsEmpty())
        EraseFile(slot.file);
    workers_[i] = makeWorker_();
    slot = Slot();
}

// ---- speaking ----------------------------------------------------------------------------------

AudioExportEngine::Outcome AudioExportEngine::SpeakBook(const QivWideString& name) {
    failure_ = {};
    // Checked before StartBook, so a missing encoder leaves no output file behind.
    if (settings.OutputMp3 != 0 && !output.EncoderReady) {
        failure_ = FormatAudioText(u"the MP3 encoder library is not loaded", u"библиотека кодировщика MP3 не загружена");
        return Outcome::OutputFailed;
    }
    output.OutputMp3 = settings.OutputMp3;
    output.SplitMode = settings.SplitMode;
    output.SplitSeconds = settings.SplitSeconds;
    output.Mp3Bitrate = settings.Mp3Bitrate;
    output.Mp3ChannelMode = settings.Mp3ChannelMode;
    output.StartBook(QivWideString(AddTrailingBackslashWide(settings.ExportFolder.ToWideString()) +
                                   name.ToWideString()),
                     PartCount);
    if (output.Failed()) {
        failure_ = output.ErrorText();
        return Outcome::OutputFailed;
    }
    // A pool the owner has already sized is kept; ParallelJobs counts only when there are no
    // workers yet.
    if (workers_.empty())
        SetWorkerCount(std::max(settings.ParallelJobs, 1));
    // Slots and workers share their index, so the pool must keep its size until Finish clears the
    // slots.
    slots_.assign(workers_.size(), Slot());
    failures_.clear();
    failedPart_ = -1;
    nextHandOut_ = 0;
    nextAppend_ = 0;
    fileCounter_ = 0;
    charsDone_ = 0;
    // The end of the last part is the length to speak. It is read before PartText can move that
    // end, which is why UpdateProgress caps the fraction.
    charsTotal_ = PartCount > 0 ? AudioPartEnds.back() : 0;

    Outcome outcome = Outcome::Exported;
    try {
        for (;;) {
            Watch();
            // A freed worker gets its next part before the finished ones are appended (and
            // encoded), so that it speaks meanwhile.
            if (CancelRequested == 0)
                HandOut();
            Append();
            if (output.Failed()) {
                failure_ = output.ErrorText();
                outcome = Outcome::OutputFailed;
                break;
            }
            // Tested after Append, so parts that were ready in order during this pass are still
            // kept.
            if (failedPart_ >= 0) {
                failure_ = FormatAudioText(u"part %1 of %2 could not be spoken in %3 attempts",
                                           u"часть %1 из %2 не удалось озвучить за %3 попытки",
                                           {std::to_string(failedPart_ + 1), std::to_string(PartCount),
                                            std::to_string(kMostAttempts)});
                outcome = Outcome::PartFailed;
                break;
            }
            // Comes before the cancel test: a cancel that arrives once the last part is appended
            // still counts as exported.
            if (nextAppend_ >= PartCount)
                break;
            if (CancelRequested != 0) {
                outcome = Outcome::Cancelled;
                break;
            }
            ProcessMessages();
            WaitForReplies();
        }
    } catch (const std::exception& e) {
        failure_ = FormatAudioText(u"the export failed: %1", u"сбой экспорта: %1", {e.what()});
        outcome = Outcome::OutputFailed;
    }
    // Must precede Finish, which clears the slots that tell which workers are still to be waited
    // for and which part files to erase. Both also run after an exception.
    StopSpeaking();
    Finish();
    // Finish closes the output file, and that can fail as well, so a book that seemed complete is
    // checked once more.
    if (outcome == Outcome::Exported && output.Failed()) {
        failure_ = output.ErrorText();
        outcome = Outcome::OutputFailed;
    }
    if (outcome == Outcome::Exported)
        UpdateProgress();
    return outcome;
}

void AudioExportEngine::HandOut() {
    if (failedPart_ >= 0)
        return;
    for (size_t i = 0; i < slots_.size(); ++i) {
        // A part with nothing to speak is done at once, and the slot is served again.
        while (slots_[i].part == -1 && ServeSlot(i)) {
        }
    }
}

// Returns true only when a part was finished without a worker, which makes HandOut try the slot
// again; false means the slot is now busy or there is nothing to give. Retries go first, because
// Append cannot pass a missing part. New parts are held back while the encoder is busy and as many
// finished parts wait as there are slots; retries are not.
bool AudioExportEngine::ServeSlot(size_t i) {
    int32_t part;
    if (RetryQueue.first != nullptr) {
        part = RetryQueue.first->key;
        // Deleting the item is also what takes it off the queue; Append relies on the same.
        delete RetryQueue.first;
    } else if (nextHandOut_ < PartCount && !(output.Busy() && DoneQueue.count >= int32_t(slots_.size()))) {
        // While the MP3 encoding is behind, the finished parts wait as files, one per worker at most.
        part = nextHandOut_++;
    } else {
        return false;
    }
    uint64_t start = 0;
    uint64_t end = 0;
    const QivWideString text = PartText(part, start, end);
    // The empty file name tells Append to step past this part without adding sound.
    if (!HasLetterOrDigit(text.View())) {
        PartDone(part, start, end, QivWideString());
        return true;
    }
    // Part and file are set before the commands go out: SendCommands reads the file name from the
    // slot, and WatchSlot matches replies by the part number.
    slots_[i].part = part;
    slots_[i].file = NextPartFile();
    SendCommands(i, part, text);
    return false;
}

// PartText may move the end of the previous part, so parts must be read for the first time in
// ascending order, as nextHandOut_ ensures.
uint64_t AudioExportEngine::PartStart(int32_t part) const {
    return part == 0 ? 0 : AudioPartEnds[size_t(part - 1)];
}

// A new name in the export folder for every attempt: "0000.wav", "0001.wav", ..., existing files
// skipped.
QivWideString AudioExportEngine::NextPartFile() {
    // The counter is not reset between attempts, so a retry does not get the name of a file that
    // the failed worker may still hold. 7 gives "0007.wav", 12345 gives "12345.wav".
    const std::u16string folder = AddTrailingBackslashWide(settings.ExportFolder.ToWideString());
    for (;;) {
        std::u16string digits = DecimalText(fileCounter_++);
        if (digits.size() < 4)
            digits.insert(0, 4 - digits.size(), u'0');
        QivWideString path(folder + digits + u".wav");
        if (!IsExistingFile(path))
            return path;
    }
}

// The text to speak of a part: its text runs (TAB and "-" alone dropped, a leading TAB cut),
// the dictionaries applied when chosen, the segments joined by blanks.
QivWideString AudioExportEngine::PartText(int32_t part, uint64_t& start, uint64_t& end) {
    start = PartStart(part);
    end = AudioPartEnds[size_t(part)];
    // The replacer is shared with the engine's owner, so text left in it would be spoken with this
    // part.
    replace_.ClearText();
    uint64_t position = start;
    while (position < end) {
        const uint64_t before = position;
        QivWideString run;
        uint64_t runStart = kPositionUnset;
        ReadNextTextRunJoined(TextFile, Paragraphs.get(), PatchRecord, end, position, run, runStart);
        // Without the test for an unmoved position, a read that makes no progress would repeat
        // forever.
        if (runStart == kPositionUnset || position == before) {
            position = end;  // nothing more before the part's end
            break;
        }
        std::u16string_view text = run.View();
        if (text == u"\t-")
            continue;
        if (!text.empty() && text.front() == u'\t')
            text.remove_prefix(1);
        if (!text.empty())
            replace_.AddText(text, int64_t(runStart));
    }
    // A word joined across the part's end takes its rest along: the next part starts after it.
    if (position > end)
        AudioPartEnds[size_t(part)] = position;
    // Applied once all runs are in, so the dictionaries work on the part's whole text and not on
    // single runs.
    if (settings.UseDictionaries != 0)
        replace_.ApplyDictionaries();
    std::u16string spoken;
    QivWideString segment;
    int64_t segmentPosition = 0;
    // The marker position signals the end of the segments. It is tested before the first append,
    // so a part without segments gives an empty string.
    for (QivReplaceSymb* c = replace_.NextSegment(replace_.firstSymb, segment, segmentPosition);
         segmentPosition != kReplaceMarkerPosition; c = replace_.NextSegment(c, segment, segmentPosition)) {
        if (!spoken.empty())
            spoken += u' ';
        spoken += segment.View();
    }
    replace_.ClearText();
    return QivWideString(spoken);
}

void AudioExportEngine::SendCommands(size_t i, int32_t part, const QivWideString& text) {
    QivChannel& channel = workers_[i]->commands;
    // The order and number of values matter: AA_Audio_Thread drops an open with other than 3
    // values for interface 1 or 4 for interface 2. It takes the last one, the part number, as the
    // job number it puts in its own replies.
    const auto send = [&channel](int32_t code, const std::vector<Parameter>& parameters) {
        const std::vector<uint8_t> bytes = CommandBytes(parameters);
        channel.Post(code, bytes.data(), int32_t(bytes.size()));
    };
    const std::u16string voice(settings.VoiceName.View());
    const std::u16string file(slots_[i].file.View());
    if (settings.SpeechInterface == 1) {
        send(Sapi4Open, {{0, voice}, {0, file}, {part, {}}});
        send(Sapi4SetParameters, {{Volume, {}}, {Speed, {}}, {Pitch, {}}, {65535, {}}});
        send(Sapi4SpeakToFile, {{0, text.ToWideString()}});
        send(Sapi4Release, {});
    } else {
        send(Sapi5Open, {{0, voice}, {0, file}, {settings.AudioFormatCode, {}}, {part, {}}});
        send(Sapi5SetParameters, {{Volume, {}}, {Speed, {}}, {Pitch, {}}});
        send(Sapi5SpeakToFile, {{0, text.ToWideString()}, {settings.Sapi5Async, {}}});
        send(Sapi5Release, {});
    }
}

void AudioExportEngine::Watch() {
    for (size_t i = 0; i < slots_.size(); ++i) {
        try {
            WatchSlot(i);
        } catch (const std::exception&) {
            // Handling may already have sent the part back before the exception, leaving -2;
            // failing it again would queue the wrong number.
            if (slots_[i].part >= 0)
                AttemptFailed(i);
        }
    }
}

void AudioExportEngine::WatchSlot(size_t i) {
    // Done before the replies are read, so whatever the ended worker still had pending goes with
    // it.
    if (slots_[i].part == -2 && workers_[i]->alive.load() == 0)
        ReplaceWorker(i);
    while (QivChannelData* message = workers_[i]->replies.PeekNext()) {
        const int32_t code = message->code;
        QivOptTiny list;
        list.Deserialize(message->data.data(), int64_t(message->data.size()));
        // Consumed here once: left pending, it would send back every part handed out later.
        message->Consume();
        // An engine failure stops every speaking worker, but only the part of the reporting slot
        // is charged with an attempt; the others go back uncharged.
        if (code == EngineFailed) {
            for (size_t j = 0; j < slots_.size(); ++j) {
                if (slots_[j].part >= 0) {
                    if (j == i)
                        AttemptFailed(j);
                    else
                        SendBack(j);
                }
            }
            continue;
        }
        Slot& slot = slots_[i];
        // A reply must carry exactly two items, the part number and the result, and name the part
        // this slot is speaking. With part 7 in the slot, {7, 0} is accepted and {6, 0} is a
        // leftover.
        if (slot.part < 0 || list.Count() != 2 || list.items[0].id != slot.part)
            continue;
        // Any nonzero result fails the attempt at once. Success at opening or speaking changes
        // nothing; the part is finished only by the release reply, the last of its four commands.
        if (list.items[1].id != 0) {
            AttemptFailed(i);
        } else if (code == Sapi4Release || code == Sapi5Release) {
            const int32_t part = slot.part;
            const QivWideString file = slot.file;
            // Clearing the slot hands the file over to DoneQueue; otherwise a later ReplaceWorker
            // would erase it.
            slot = Slot();
            PartDone(part, PartStart(part), AudioPartEnds[size_t(part)], file);
        }
    }
}

// The slot's worker is asked to end; its part goes back for another attempt, unless this was
// its last: then the book stops before that part.
void AudioExportEngine::AttemptFailed(size_t i) {
    const int32_t part = slots_[i].part;
    // A part not yet in the map starts at 0, so the first and second failures send it back and the
    // third stops the book.
    if (++failures_[part] >= kMostAttempts) {
        workers_[i]->run.store(0);
        slots_[i].part = -2;
        // Several parts can fail for good in one pass; the lowest is the one reported.
        if (failedPart_ < 0 || part < failedPart_)
            failedPart_ = part;
        return;
    }
    SendBack(i);
}

// The part can go to another worker at once, while this slot stays at -2 and keeps its file name
// until the old worker has ended.
void AudioExportEngine::SendBack(size_t i) {
    workers_[i]->run.store(0);
    new QivAudioQuenueItem(&RetryQueue, slots_[i].part);
    slots_[i].part = -2;
}

void AudioExportEngine::PartDone(int32_t part, uint64_t start, uint64_t end, const QivWideString& file) {
    auto* item = new QivAudioQuenueItem(&DoneQueue, part);
    item->text = file;
    // A joined word can push one part's end past the next one's: if part 0 grows from 500 to 620
    // and part 1 ends at 600, part 1 starts after its end, and the unsigned difference would wrap.
    if (end > start)
        charsDone_ += end - start;
    UpdateProgress();
}

void AudioExportEngine::Append() {
    output.WriteEncoded();
    // Looks only at the head of the queue, so it counts on new items being placed by part number.
    // With parts 0 and 2 done, 0 is appended and 2 waits for 1.
    while (DoneQueue.first != nullptr && DoneQueue.first->key == nextAppend_ && !output.Failed() && !output.Busy()) {
        QivAudioQuenueItem* item = DoneQueue.first;
        if (!item->text.IsEmpty())
            output.AppendPartFile(item->key, item->text);
        delete item;
        ++nextAppend_;
    }
}

// Every worker still speaking is asked to end; each is replaced once it has ended, and its part
// file deleted.
void AudioExportEngine::StopSpeaking() {
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].part >= 0) {
            workers_[i]->run.store(0);
            slots_[i].part = -2;
        }
    }
    // Watch no longer runs here, so ended workers are replaced in this loop. Idle slots do not
    // hold it up, and the pool keeps its size for the next book.
    for (;;) {
        bool waiting = false;
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].part == -2 && workers_[i]->alive.load() == 0)
                ReplaceWorker(i);
            waiting = waiting || slots_[i].part == -2;
        }
        if (!waiting)
            return;
        ProcessMessages();
        Pause();
    }
}

// Part files finished but not appended are deleted: no part file outlives its book.
void AudioExportEngine::Finish() {
    // The names live in the items, so the files are erased before the queue is cleared. RetryQueue
    // needs no such step: ReplaceWorker has erased the files of failed attempts.
    for (QivAudioQuenueItem* item = DoneQueue.first; item != nullptr; item = item->next) {
        if (!item->text.IsEmpty())
            EraseFile(item->text);
    }
    DoneQueue.Clear();
    RetryQueue.Clear();
    slots_.clear();
    failures_.clear();
    output.CloseOutputFile();
}

void AudioExportEngine::UpdateProgress() {
    // A book without characters is all done.
    ProgressFraction = charsTotal_ == 0 ? 1.0 : std::min(1.0, double(charsDone_) / double(charsTotal_));
    // The fraction is stored first, so the callback reads the new value.
    if (progressChanged)
        progressChanged();
    // The owner may set CancelRequested during this call; SpeakBook notices it at its next test.
    ProcessMessages();
}
