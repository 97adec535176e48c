/*
 * Loads a library record's container into the reading engine, writes the reading state back into
 * it and makes bookmarks from the selection or the top of the view. An open stages the streams,
 * indexes and options first and sets record_ once they are loaded; from then on record_ decides
 * whether saves, the stopwatch and close notices act. Saves run with saving_ set, so that a
 * container closing under them costs the streams and not the book. After a failed save Reattach
 * opens the file again, and DropBook forgets the book when that fails too. The engine keeps
 * layout, bookmarks and patches in memory throughout, so a later save can still write them.
 */
#include "app/book_reader.h"

#include "app/selection_copy.h"

#include "app/program_state.h"
#include "book/bookmark.h"
#include "book/options_store.h"
#include "book/parag_info.h"
#include "book/render_parag.h"
#include "book/text_atom.h"
#include "common/containers/container.h"
#include "common/containers/container_entry_hold.h"
#include "common/containers/option_container.h"
#include "common/base/scoped_flag.h"
#include "common/files/path_names.h"
#include "common/text/text_utils.h"
#include "catalogue/library_file.h"
#include "platform/date_time.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kOptionsLevelOption = 36;  // of the library options record
constexpr int kDefaultOptionsLevel = 1;
constexpr double kSecondsPerDay = 86400;

// The caller's pointer is nulled before the release, so a release that throws leaves no stale
// pointer behind and a second call does nothing.
void ReleaseStream(QivContainer* container, QivContainerOpenedFile*& stream) {
    QivContainerOpenedFile* closing = stream;
    stream = nullptr;
    if (!closing || !container)
        return;
    try {
        container->ReleaseOpenedFile(closing);
    } catch (...) {
        // Only read through: nothing of the entry is lost.
    }
}

bool LoadIndexEntry(QivContainer* container, QivContainerSecurity* security, const char16_t* name,
                    QivParagInfo& list, uint64_t textSize) {
    ContainerEntryHold entry(container, container->OpenFile(security, name, QivWideString()));
    return LoadParagIndex(list, entry.Get(), textSize);
}

}  // namespace

// A failed clock gives 0, which the stopwatch reads as standing: a start then does not run, and a
// stop finds a negative time and adds nothing.
double SystemDateTimeNow() {
    SYSTEMTIME now{};
    double value = 0;
    if (platform::LocalTimeNow(now))
        platform::SystemTimeToDateTime(now, value);
    return value;
}

// ---- the open book -----------------------------------------------------------------------------

BookReader::BookReader(QivRenderParag& engine, QivOptions& options, const GlobalConfig& config,
                       BookViewComponents view, BookReaderHooks hooks)
    : engine_(engine), options_(options), config_(config), view_(view), hooks_(hooks) {}

BookReader::~BookReader() {
    // The program's end saves through the close query; here only the engine lets go.
    if (QivLibraryFile* record = record_) {
        // Cleared before CloseContainer, so that a close notice finds no open book in
        // ContainerClosed and calls no hooks while the object is being destroyed.
        record_ = nullptr;
        Forget();
        record->CloseContainer();
    }
}

int BookReader::OpenBookRecord(QivLibraryFile* record) {
    if (!record)
        return 1;
    if (record == record_)
        return 0;
    // The former book is saved while the engine still holds it. failureTold_ is reset after that,
    // so a failure already told for the old book is not told again here, and the new book starts
    // with its own first notice.
    CloseBook();
    failureTold_ = false;
    lastBookName_ = ExtractName(record->path);
    record->OpenContainer();
    if (!record->container || !record->bookSecurity) {
        record->CloseContainer();
        if (hooks_.showError)
            hooks_.showError(hooks_.data, "Err00");
        return 1;
    }
    staging_ = record;
    // While the book is staged record_ is still null, so ContainerClosed ignores a close in this
    // phase; this function then does the cleaning up itself.
    record->AddCloseNotify(&ContainerClosed, this);
    if (!record->textSecurity || !record->container) {
        staging_ = nullptr;
        record->CloseContainer();
        return 1;
    }
    bool textOpened = false;
    bool loaded = false;
    try {
        loaded = LoadStaged(record, textOpened);
    } catch (...) {
        loaded = false;
    }
    if (loaded) {
        // Set before ApplyOpened, so that the showBookInfo hook called in there already finds the
        // book through OpenBook(). When the view cannot be placed it is null again before Forget
        // and CloseContainer run.
        record_ = record;
        staging_ = nullptr;
        loaded = ApplyOpened();
        if (!loaded)
            record_ = nullptr;
    }
    if (!loaded) {
        Forget();
        staging_ = nullptr;
        record->CloseContainer();
        // textOpened turns true once OpenStreams has returned. A text that cannot be opened shows
        // "Err01"; an index or options entry that cannot be read ends the open with 1 and no box.
        if (!textOpened && hooks_.showError)
            hooks_.showError(hooks_.data, "Err01");
        return 1;
    }
    // Taken once the view stands at its stored place, so SaveChangedState writes nothing until the
    // reader changes something.
    savedState_ = StateBytes();
    if (hooks_.bookOpened)
        hooks_.bookOpened(hooks_.data);
    record->SetLastAccess(CatalogueDateTextNow());
    StartReadingTimer();
    return 0;
}

// Reads the book's entries into the engine. The engine holds them only while it is staged:
// on false or an exception the caller forgets them again.
bool BookReader::LoadStaged(QivLibraryFile* record, bool& textOpened) {
    QivContainer* container = record->container;
    QivContainerSecurity* security = record->textSecurity;
    OpenStreams(container, security);
    textOpened = true;
    firstPosition_ = 0;
    // Must come before the indexes, which are both loaded against this size; Reattach later
    // compares the reopened text with it.
    textSize_ = uint64_t(engine_.textStream->Size());
    if (!LoadIndexEntry(container, security, u"Index", engine_.sections, textSize_) ||
        !LoadIndexEntry(container, security, u"IndexRaw", engine_.paragraphs, textSize_))
        return false;
    LoadPictureTable(engine_.pictureStream, engine_.pictures);
    engine_.options.Clear();
    {
        ContainerEntryHold entry(container, container->OpenFile(security, u"Options", QivWideString()));
        try {
            // A thrown int ends the open here; other exceptions reach the catch in OpenBookRecord,
            // with the same result.
            ReadOptFromContainerFile(&engine_.options, entry.Get(), 0);
        } catch (int) {
            return false;
        }
    }
    TakeBookmarks(engine_.options, engine_.bookmarks);
    // Cleared first, so that a book without a patch record starts with none instead of those of
    // the book before.
    engine_.patches.Clear();
    if (const QivOpt* patches = engine_.options.FindChild(kPatchRecordId))
        engine_.patches.CopyFrom(*patches);
    engine_.book = record;
    return true;
}

void BookReader::OpenStreams(QivContainer* container, QivContainerSecurity* security) {
    // The engine gets the container before the first entry is opened: when the pictures fail after
    // the text was opened, ReleaseStreams finds the container it needs to give the text stream
    // back.
    engine_.container = container;
    engine_.security = security;
    engine_.textStream = container->OpenFile(security, u"Text", QivWideString());
    // A book without pictures is valid: the picture stream then stays null.
    if (container->FileExists(u"Images", QivWideString()))
        engine_.pictureStream = container->OpenFile(security, u"Images", QivWideString());
}

void BookReader::ReleaseStreams() {
    QivContainer* container = engine_.container;
    ReleaseStream(container, engine_.textStream);
    ReleaseStream(container, engine_.pictureStream);
    engine_.container = nullptr;
    engine_.security = nullptr;
}

// Settings, gauge and view of the book just opened; false when the view cannot be placed.
bool BookReader::ApplyOpened() {
    {
        QivOptionsHold hold(options_);
        LoadSettingsDefaults(options_, config_, &engine_.options, false);
        ShowBookInfo();
    }
    const QivOpt& stored = engine_.options;
    // A book that stores none of these gets 0, 100 and 2500, not what the former book left in the
    // options.
    options_.PositionMode = stored.GetChildInt(104, 0);
    options_.PageCount = stored.GetChildInt(98, 100);
    options_.PageSize = stored.GetChildInt(103, 2500);
    try {
        PlaceView();
    } catch (...) {
        return false;
    }
    view_.view.Repaint();
    return true;
}

void BookReader::PlaceView() {
    const int64_t position = StoredPosition(engine_.options, int64_t(firstPosition_));
    engine_.GoToPosition(uint64_t(position), StoredOffsetY(engine_.options, view_.view.TextAreaHeight()));
    view_.movement.ClearScrollRemainder();
    // Nothing may be laid out after the jump, so both pointers are tested. The line is moved to
    // the y it already has, which leaves the place unchanged.
    if (engine_.firstParag && engine_.firstParag->firstLine) {
        QivRenderLineObject* line = engine_.firstParag->firstLine;
        engine_.MoveLineTo(line, line->y, true);
    }
}

// Lets the engine go of the book: streams released, lists and records emptied.
void BookReader::Forget() {
    // The callers see to it that record_ is null before they come here, so nothing can save the
    // emptied engine over the book's file. The kept percent goes as well, or the next book would
    // store it as its own.
    ReleaseStreams();
    engine_.Clear();
    engine_.book = nullptr;
    textSize_ = 0;
    scrolled = false;
    gaugeMeasured = false;
    savedState_.clear();
    keptPercent_ = -1;
}

void BookReader::CloseBook() {
    gaugeMeasured = false;
    SaveBookState();
    // Read after the save, because a save that fails and cannot open the file again has already
    // dropped the book and called bookClosed; the return below keeps that from happening twice.
    QivLibraryFile* record = record_;
    if (!record)
        return;
    record_ = nullptr;
    // The save has added the reading time and started the stopwatch again. Without this the next
    // book's StartReadingTimer would find it running and count from the old start.
    stopwatch_ = 0;
    Forget();
    record->CloseContainer();
    ShowBookInfo();
    if (hooks_.bookClosed)
        hooks_.bookClosed(hooks_.data);
}

void BookReader::ContainerClosed(void* context, QivLibraryFile* book) {
    auto* reader = static_cast<BookReader*>(context);
    // Passes over notices for a book being staged and for one whose record_ was cleared before its
    // container was closed.
    if (book != reader->record_)
        return;
    if (reader->saving_) {
        // A save given up closes the container under the book, which is opened again after it.
        reader->ReleaseStreams();
        return;
    }
    reader->OnBookContainerClosed();
}

void BookReader::OnBookContainerClosed() {
    // The container goes right after this call: the book is forgotten without a save, as its
    // file is gone, moved aside or being rewritten by the library.
    if (!record_)
        return;
    // Has to come before DropBook, since the time is added to record_, which DropBook clears.
    StopReadingTimer();
    DropBook();
}

void BookReader::DropBook() {
    // No CloseContainer here: the container is either closing already, which led here, or was
    // closed by Reattach.
    record_ = nullptr;
    Forget();
    ShowBookInfo();
    if (hooks_.bookClosed)
        hooks_.bookClosed(hooks_.data);
    view_.view.Repaint();
}

void BookReader::SaveBookState() {
    if (NoSaveFlag || !record_ || libraryShutDown)
        return;
    // Stopped first, so that the time read so far is in the record when it is stored. It starts
    // again only if the book has survived the save.
    StopReadingTimer();
    WriteAndTell();
    if (record_)
        StartReadingTimer();
}

void BookReader::SaveChangedState() {
    // The bytes hold neither the percent read nor the reading time, so a change in those alone
    // causes no save.
    if (NoSaveFlag || !record_ || libraryShutDown || StateBytes() == savedState_)
        return;
    // A stopwatch that stands (the library window is shown) stays standing.
    if (stopwatch_ != 0)
        SaveBookState();
    else
        WriteAndTell();
}

void BookReader::WriteAndTell() {
    QivLibraryFile* record = record_;
    SaveFailure failure;
    bool saved = false;
    bool kept = true;
    {
        // The scope covers Reattach as well, which may close the container once more; it ends
        // before DropBook and the hooks run.
        ScopedFlag during(saving_, true);
        saved = WriteSave(record);
        if (!saved) {
            // Given up: nothing more reaches the file, which keeps its last whole state.
            if (!record->unavailable)
                record->SetUnavailable(true);
            // The size comes in two halves: a high half of 1 and a low half of 0 make 4294967296.
            // The cast has to come before the shift, as a 32-bit value cannot be shifted by 32.
            const uint64_t size = uint64_t(record->fileSize[1]) << 32 | record->fileSize[0];
            failure = SaveFailure{record->path, WriteFailureCause(record->path, true, size)};
            kept = Reattach(record);
        }
    }
    if (!kept)
        DropBook();
    if (saved) {
        failureTold_ = false;
        // Set on success alone. After a failure the older bytes remain, so the next
        // SaveChangedState still sees the difference and tries again, while failureTold_ keeps the
        // user from being told each time.
        savedState_ = StateBytes();
    } else if (!failureTold_) {
        failureTold_ = true;
        if (hooks_.saveFailed)
            hooks_.saveFailed(hooks_.data, failure);
    }
}

bool BookReader::RunEntrySave(const std::function<bool(QivLibraryFile&)>& save) {
    if (!record_)
        return false;
    QivLibraryFile* record = record_;
    bool saved = false;
    bool kept = true;
    {
        ScopedFlag during(saving_, true);
        try {
            // A save that returns true but leaves the record unavailable counts as failed.
            saved = save(*record) && !record->unavailable;
        } catch (...) {
            saved = false;
        }
        if (!saved) {
            // Abandoned before the book is opened again from its file. saveFailed is not called on
            // this path; the result is all the caller gets.
            record->AbandonSave();
            kept = Reattach(record);
        }
    }
    if (!kept)
        DropBook();
    return saved;
}

// The save itself; false when it failed (the record may be unavailable then).
bool BookReader::WriteSave(QivLibraryFile* record) {
    bool saved = false;
    try {
        record->BeginSave(true);
        // The steps report failure through unavailable as well as by throwing, so the flag is
        // tested again before each stage. WriteState comes before StoreRecord because it sets the
        // percent, direction and last-read date that belong to the record.
        if (!record->unavailable) {
            QivOptionsLoading loading(options_);
            WriteState();
            record->StoreRecord();
            if (!record->unavailable && record->container)
                record->container->ContainerFlush();
        }
        if (!record->unavailable) {
            record->CommitSave();
            saved = !record->unavailable;
        }
    } catch (...) {
        saved = false;
    }
    // The bookmarks live in the list alone while the book is open.
    delete engine_.options.FindChild(kBookOptBookmarks);
    return saved;
}

// Opens the book again after a save that was given up; the engine keeps its layout, settings,
// bookmarks and patches, which the next save writes. False when the book cannot be read again:
// its file is gone or damaged, or another book stands at its path.
bool BookReader::Reattach(QivLibraryFile* record) {
    record->SetUnavailable(false);
    record->OpenContainer();
    if (record->container && record->bookSecurity)
        record->AddCloseNotify(&ContainerClosed, this);
    if (record->container && record->textSecurity) {
        try {
            OpenStreams(record->container, record->textSecurity);
            // The kept layout and bookmarks are positions in the old text, so they are used on
            // only if the size is the same: with 500000 before and 499998 now the book is given
            // up.
            if (uint64_t(engine_.textStream->Size()) == textSize_)
                return true;
        } catch (...) {
        }
    }
    // Both callers still have saving_ set here, so the close notice does not drop the book; they
    // do it themselves on false.
    ReleaseStreams();
    record->CloseContainer();
    return false;
}

void BookReader::WriteState() {
    QivOpt& stored = engine_.options;
    // Fills the options tree that is written below, so it has to run first. Children it does not
    // set go back into the entry as they were read.
    record_->SetPercentRead(StoreReadingState(stored));
    record_->rightToLeft = options_.BiDiMode;
    record_->SetLastRead(CatalogueDateTextNow());
    const int level = libraryOptions ? libraryOptions->GetChildInt(kOptionsLevelOption, kDefaultOptionsLevel)
                                     : kDefaultOptionsLevel;
    QivContainer* container = record_->container;
    ContainerEntryHold entry(container,
                             container->CreateFile(level, u"Options", QivWideString(), record_->textSecurity));
    WriteOptToContainerFile(&stored, entry.Get(), 0);
    entry.Release();
}

// Used for the real save and for StateBytes, so the comparison covers just what a save sets.
// StateBytes passes an empty record: nothing here may count on children already being there.
int32_t BookReader::StoreReadingState(QivOpt& stored) {
    const int32_t percent = StoreViewState(stored);
    StorePerBookSettings(stored);
    PutBookmarks(engine_.bookmarks, stored);
    stored.FindOrAddChild(kPatchRecordId)->CopyFrom(engine_.patches);
    return percent;
}

// The values a save sets alone: the rest of the "Options" entry stays as the book was opened
// while it is open.
std::vector<uint8_t> BookReader::StateBytes() {
    if (!record_)
        return {};
    QivOpt stored;
    const QivOptionsLoading loading(options_);
    // Not free of side effects: StoreViewState forgets the kept percent when the text has moved.
    StoreReadingState(stored);
    return BinaryFormOf(stored);
}

void BookReader::GoToPercent(uint64_t position, int32_t percent) {
    if (!record_)
        return;
    // In a view 800 high the line of position is asked for at 200.
    engine_.GoToPosition(position, engine_.viewHeight / 4);
    // The top is measured after the move, since the line may not land exactly where it was asked
    // for. If the position is not laid out, no percent is kept.
    keptPercent_ = LineTopOf(position, keptTop_) ? percent : -1;
    keptPosition_ = position;
}

bool BookReader::LineTopOf(uint64_t position, int32_t& y) const {
    for (const QivRenderParagObject* paragraph = engine_.firstParag; paragraph; paragraph = paragraph->next) {
        // The end is exclusive: a paragraph from 100 to 200 holds 199, while 200 belongs to a
        // later one.
        if (position < paragraph->start || position >= paragraph->end || !paragraph->firstLine)
            continue;
        y = FindLineAt(paragraph, position)->y;
        return true;
    }
    return false;
}

int32_t BookReader::StoreViewState(QivOpt& stored) {
    int64_t position = int64_t(firstPosition_);
    int32_t offset = kDefaultViewOffset;
    int32_t percent = 0;
    if (engine_.firstScreenLine) {
        position = view_.navigation.GetTopPosition();
        offset = ViewOffsetOf(engine_.firstScreenLine->line->y, view_.view.TextAreaHeight());
        percent = PercentRead(position, int64_t(firstPosition_), int64_t(textSize_));
        // Stored only with a line on screen; in the other cases a save leaves the values already
        // in the entry.
        stored.SetChildInt(104, options_.PositionMode);
        stored.SetChildInt(98, options_.PageCount);
        stored.SetChildInt(103, options_.PageSize);
    } else if (engine_.firstParag) {
        const QivRenderLineObject* line = engine_.firstParag->lastLine;
        if (line && line->y < 0) {  // the end of the book passed
            // The last position of the text, as positions count from 0: a text of 5000 gives 4999,
            // and 0 is the floor for an empty one.
            position = textSize_ > 0 ? int64_t(textSize_) - 1 : 0;
            offset = kPastEndViewOffset;
            percent = 100;
        } else {
            offset = 0;
        }
    }
    stored.SetChildInt64(kBookOptPosition, position);
    stored.SetChildInt(kBookOptOffset, offset);
    // The library's percent holds while the reader has not moved the text since.
    int32_t top = 0;
    // With 37 kept and its line at 200, saves store 37 as long as the line stands at 200. Once it
    // is found at 180, or no longer laid out, the percent is dropped for good and that of the view
    // counts again.
    if (keptPercent_ >= 0 && (!LineTopOf(keptPosition_, top) || top != keptTop_))
        keptPercent_ = -1;
    return keptPercent_ >= 0 ? keptPercent_ : percent;
}

void BookReader::StorePerBookSettings(QivOpt& stored) {
    for (QivOptionId id : {QivOptionId::ScrollProportional, QivOptionId::BookProportional,
                           QivOptionId::ScrollTextFormat, QivOptionId::BookTextFormat, QivOptionId::BookMode,
                           QivOptionId::ScrollSpaces, QivOptionId::BookSpaces, QivOptionId::ScrollHyphen,
                           QivOptionId::BookHyphen, QivOptionId::BiDiMode})
        StoreOptionSetting(QivOptionFieldOf(id), options_, stored);
    if (!scrolled)
        return;
    // Only the speeds of the current kind are written; those of the other kind stay in the book's
    // entry as they were.
    StoreOptionSetting(QivOptionFieldOf(QivOptionId::ConstantSpeed), options_, stored);
    if (options_.ConstantSpeed)
        StoreOptionSetting(QivOptionFieldOf(QivOptionId::LinesPerSec), options_, stored);
    else
        for (QivOptionId id : {QivOptionId::CharsPerSec, QivOptionId::CharsPerSecImage})
            StoreOptionSetting(QivOptionFieldOf(id), options_, stored);
}

void BookReader::ShowBookInfo() {
    if (hooks_.showBookInfo)
        hooks_.showBookInfo(hooks_.data);
}

void BookReader::StartReadingTimer() {
    // 0 means standing. Starting a running stopwatch keeps its first start, so no time is lost.
    if (stopwatch_ == 0)
        stopwatch_ = clock();
}

void BookReader::StopReadingTimer() {
    if (stopwatch_ == 0)
        return;
    const double elapsed = clock() - stopwatch_;
    // The clock counts days: 0.0005 days are 43.2 seconds and add 43, rounded to the nearest. A
    // system clock set back meanwhile gives a negative time, which is left out.
    if (elapsed > 0 && record_)
        record_->AddReadingTime(int32_t(std::floor(elapsed * kSecondsPerDay + 0.5)));
    stopwatch_ = 0;
}

// ---- the bookmark command ----------------------------------------------------------------------

namespace {

constexpr size_t kBookmarkTextInParagraph = 16384;  // units, while the next line goes on
constexpr size_t kBookmarkTextAcross = 1024;        // units, when the next line starts a paragraph

bool BeginsParagraph(const QivRenderWordObject* word) {
    const QivRenderLineObject* line = word->owner;
    return word == line->firstWord && line == line->owner->firstLine;
}

// The first laid-out line at or after line that has words, counting the empty lines passed.
QivRenderLineObject* LineWithWords(QivRenderLineObject* line, int& emptyPassed) {
    // Counted anew on each call, as AddBookmarkHere passes the same variable for every change of
    // line.
    emptyPassed = 0;
    while (line && !line->firstWord) {
        ++emptyPassed;
        line = NextLineInText(line);
    }
    return line;
}

// The top line on screen: the first line wholly in view; without one (a line taller than the
// view), the first laid-out line that reaches into it. The engine keeps lines laid out above the
// view as well (a whole section, when it lays out by sections): those are not on screen.
QivRenderLineObject* TopLineOnScreen(const QivRenderParag& engine) {
    if (engine.firstScreenLine)
        return engine.firstScreenLine->line;
    // With a page height of 600 a line from -50 to 700 qualifies; one from -40 to 0 does not, as
    // its bottom has to lie below the view's top edge.
    for (QivRenderParagObject* p = engine.firstParag; p; p = p->next)
        for (QivRenderLineObject* line = p->firstLine; line; line = line->next)
            if (line->Bottom() > 0 && line->y < engine.PageHeight())
                return line;
    return nullptr;
}

std::u16string TrimBlanks(const std::u16string& text) {
    // Takes off every unit up to the space, line breaks included; blanks inside stay. A text of
    // blanks alone becomes empty, and AddBookmarkHere then adds nothing.
    size_t from = 0, to = text.size();
    while (from < to && text[from] <= u' ')
        ++from;
    while (to > from && text[to - 1] <= u' ')
        --to;
    return text.substr(from, to - from);
}

}  // namespace

void BookReader::AddBookmarkHere() {
    const int64_t top = view_.navigation.GetTopPosition();
    const bool selected = engine_.rangeFirst && engine_.rangeLast;
    // At the very beginning of the book a bookmark needs a selection.
    if (top == 0 && !selected)
        return;
    const QivRenderWordObject* word = nullptr;
    int emptyPassed = 0;
    if (selected) {
        word = engine_.rangeFirst;
    } else if (QivRenderLineObject* line = LineWithWords(TopLineOnScreen(engine_), emptyPassed)) {
        word = line->firstWord;
    }
    if (!word)
        return;
    const uint64_t lineStart = word->owner->start;
    // The start of the line that holds the first word, not of the word. A start whose top bit is
    // set would be negative as int64_t, so the position of the view's top is used instead.
    const int64_t position = int32_t(lineStart >> 32) >= 0 ? int64_t(lineStart) : top;
    const bool book = options_.BookMode != 0;
    const bool proportional = (book ? options_.BookProportional : options_.ScrollProportional) != 0;
    const bool original = (book ? options_.BookTextFormat : options_.ScrollTextFormat) != 0;
    std::u16string text(word->text.View());
    // A selection of one word skips the loop. Otherwise it runs to the last selected word or,
    // without a selection, to a length limit; both end early where the laid-out text ends.
    while (!(selected && word == engine_.rangeLast)) {
        const QivRenderWordObject* next = word->next;
        if (!next) {
            QivRenderLineObject* line = LineWithWords(NextLineInText(word->owner), emptyPassed);
            if (!line)
                break;
            const bool sameParagraph = line->owner == word->owner->owner;
            // The limits are tested only between lines, so a line is never cut. At 1100 units the
            // text stops before a new paragraph but goes on within the same one; a selection has
            // no limit.
            if (!selected && ((sameParagraph && text.size() > kBookmarkTextInParagraph) ||
                              (!sameParagraph && text.size() > kBookmarkTextAcross)))
                break;
            // One break for each empty line passed; a new paragraph adds its own below, so one
            // empty line before a paragraph makes two breaks.
            for (int k = 0; k < emptyPassed; ++k)
                text += u"\r\n";
            next = line->firstWord;
        }
        const QivRenderWordObject* before = word;
        word = next;
        if (BeginsParagraph(word))
            text += u"\r\n";
        text += WordSeparator(text, before, word, proportional, original);
        text += word->text.View();
    }
    const std::u16string note = TrimBlanks(text);
    if (note.empty())
        return;
    engine_.bookmarks.AddFoundDuplicate(position, QivWideString(note));
    if (view_.view.NavigationBarWidth() > 0)
        view_.view.Repaint();
}
