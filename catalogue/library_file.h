#pragma once
// The catalogue's book file object: its catalogue fields, its keys in the name indexes, its
// preview paragraphs, and the counted access to its container.
//
// Every user of a book's entries calls OpenContainer, then AddCloseNotify, uses the entries
// and calls CloseContainer exactly once for every OpenContainer, whatever happened in between.
// The container opens on the first demand and closes when the last opener lets go; the close
// notifications run then, before the container is deleted. No operation here passes a failure
// on: a book file that cannot be used is marked unavailable and the securities stay null.
//
// Everything here belongs to the user-interface thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "book/book_object.h"
#include "common/records/property_record.h"
#include "common/text/wide_string.h"
#include "catalogue/catalogue.h"

class QivContainer;
class QivContainerSecurity;
class QivLibraryFile;
struct QivLibraryTextItem;

// Called with the book when its container closes, before the container is deleted.
using QivLibraryFileCallback = void (*)(void* context, QivLibraryFile* book);

struct QivLibraryFileNotify {
    QivLibraryFileNotify* next = nullptr;
    QivLibraryFileNotify* previous = nullptr;
    QivLibraryFile* book = nullptr;
    QivLibraryFileCallback callback = nullptr;
    void* context = nullptr;
};

class QivLibraryFile {
public:
    // The record version written into a book file's own record.
    static constexpr int32_t kRecordVersion = 910;
    // A line of a catalogue text longer than this (with its CR LF) drops the whole text.
    static constexpr int kMaxRecordLine = 8192;
    // Preview paragraphs a record carries: children 0 to 16.
    static constexpr uint32_t kMaxRecordPreviews = 17;
    // Preview paragraphs made from a book's text: at most 16, and no more once their stored
    // texts take 2048 bytes (the one that reaches a limit is kept).
    static constexpr uint32_t kMaxPreviewItems = 16;
    static constexpr uint64_t kMaxPreviewBytes = 2048;

    // Links a new book file at the end of the library's book list and reads the record when one
    // is given. The library must outlive the book.
    QivLibraryFile(QivLibrary* library, const QivOpt* record, QivLibraryCollection* collection,
                   std::string sizeText, QivWideString path);
    // Closes the container whatever the count (which runs and deletes the notifications), takes
    // the book out of the cache, the preview tree, the indexes and the displayed list, and
    // unlinks it.
    ~QivLibraryFile();
    QivLibraryFile(const QivLibraryFile&) = delete;
    QivLibraryFile& operator=(const QivLibraryFile&) = delete;

    // ---- container access ----
    // Adds one opener; opens the container when it is not open yet. Success shows as a
    // non-null book security.
    void OpenContainer();
    // Registers a close notification when a callback is given, and makes the text entries
    // readable. Success shows as a non-null text security.
    void AddCloseNotify(QivLibraryFileCallback callback, void* context);
    // Removes one opener; the last one runs the notifications, newest first, and deletes the
    // container.
    void CloseContainer();
    // Opens the book file for reading, checks its signature and opens the container on it; the
    // book security, or null (the book is then unavailable when the container failed). A book
    // the user may read but not write opens all the same.
    QivContainerSecurity* OpenContainerFile();
    // The first step of a save that writes into the book file itself: moves the open container
    // onto a handle that may write, opened by path on the same file. True when the container can
    // write afterwards (also when it already could); false, and the container left on its
    // reading handle, when nothing is open, the file cannot be opened for writing, or its path
    // names another file by now.
    bool ReopenForWriting();
    // Takes the book out of service (closing an open container for every opener at once,
    // without writing anything more into the file, and taking it out of the indexes) or puts
    // it back (into the indexes).
    void SetUnavailable(bool unavailable);

    // ---- the catalogue record ----
    // Loads the record's fields (nothing for an unavailable book), re-enters the book's keys,
    // applies the suspicious rules and takes the record's preview paragraphs.
    void ReadRecord(const QivOpt& record);
    // Stores the fields into record (nothing for an unavailable book); stamp adds the record
    // version, previews the preview paragraphs.
    void WriteRecord(QivOpt& record, bool stamp, bool previews);
    // The text of child id, or empty when it is absent or a line of it is over-long.
    static QivWideString ReadRecordText(const QivOpt& record, uint32_t id);
    // The text after the last " | " of the source names; empty without one.
    QivWideString GetLastSourceName() const;
    QivWideString GetCollectionName() const;
    // The kind of the book's collection; a book of no collection counts as the own library's.
    int32_t CollectionKind() const { return collection ? collection->kind : QivLibraryCollection::kOwnLibrary; }

    // ---- editing the bibliographic fields (nothing while the book is unavailable) ----
    // Each setter cleans its text as the library window and the import hand it over, takes the
    // book out of the indexes the field feeds and back in, and stamps the change; a value equal
    // to the current one changes nothing.
    void SetAuthors(const QivWideString& text);
    void SetTitle(const QivWideString& text);
    void SetSeries(const QivWideString& text);
    void SetCategory(const QivWideString& text);
    // The reading time left at the library's reading speed, "h:mm"; empty when the letters are
    // unknown or the speed is not above 0.
    std::string GetRemainingTime() const;

    // ---- reading state (nothing while the book is unavailable) ----
    // Language and comments stamp the change (also when the text is the same); the others only
    // mark the book changed. Values are stored as given.
    void SetLanguage(const QivWideString& text);
    void SetComments(const QivWideString& text);
    void SetPercentRead(int32_t value);
    void SetCompression(int32_t value);
    void SetLastRead(const std::string& text);    // [53]
    void SetLastAccess(const std::string& text);  // [52]
    void SetReadTime(const std::string& text);
    // Last modified = now; marks the book changed.
    void StampChange();
    // Adds seconds (when at least 1) to the reading time and marks the book changed.
    void AddReadingTime(int32_t seconds);
    // Every change of a stored field goes through here, so that a save knows whether the record
    // it stored is still the book's.
    void MarkChanged() {
        changed = 1;
        recordStored = 0;
        NoteRecordChange();
    }
    // What WriteRecord writes or the book file's name changed (also where the book file needs no
    // save for it): the book takes a new record revision.
    void NoteRecordChange() { recordRevision = NewRecordRevision(); }
    // A number never given before in the process, for a record revision.
    static uint64_t NewRecordRevision();
    // The revision given last: while it stays, no book of any library was made, changed its
    // record or went.
    static uint64_t LastRecordRevision();

    // ---- saving and moving (never throw: a failure leaves the book unavailable) ----
    // A save is BeginSave, the caller's entry writes, StoreRecord when the record is to be
    // written, CommitSave. LibraryOptions value 1 = 0 asks for a safe save: the writes go into
    // a ".ib~" copy that replaces the book file in one rename at the commit; otherwise they go
    // into the book file itself, whose flushes are crash-safe. Either way a crash leaves the old
    // or the new book file whole. The changed mark is cleared by the commit of a save whose
    // record was stored, and stays set on any failure.
    void BeginSave(bool prepareEntries);
    void StoreRecord();
    void CommitSave();
    // Gives up the save begun: nothing more reaches the disk (the container goes without a
    // flush, so an in-place book keeps its last flushed state), a ".ib~" copy is deleted and
    // the book is left unavailable for its owner to open again.
    void AbandonSave();
    // Size, stamps and size text from the file at path; unchanged stamps when it is gone.
    void RefreshFileInfo();
    // Renames the book file (never over an existing file) and moves the open container along;
    // during a safe save only the path changes, and the commit puts the book there. A rename that
    // fails leaves the book available at its old path.
    void MoveTo(QivWideString newPath);

    // ---- file names from templates ----
    // Field letters: %A tree authors, %T title, %C categories, %L language, %F full series,
    // %S series path, %N last series level, %O source name; *X"text" keeps the text only when
    // field X is not empty; '\' starts a sub-folder. The result is a relative name without
    // extension, its folders separated by "/", never empty: no segment is empty or only dots,
    // none holds a separator taken from a field, and each fits a file name of 255 bytes.
    QivWideString ExpandTemplate(const QivWideString& pattern, int32_t limit, bool blanksToUnderscore,
                                 bool transliterate) const;
    // The value cut to limit units: shortened with "..." from a limit of 12 on; a surrogate
    // pair is never split.
    static QivWideString ShortenField(int32_t limit, const QivWideString& value);
    // folder + the expanded name + extension, with -01 ... -09, -10 ... before the extension
    // while the name is taken by anything but the book's own file.
    QivWideString MakeUniquePath(const QivWideString& folder, const QivWideString& extension, bool blanksToUnderscore,
                                 bool transliterate, int32_t limit, const QivWideString& pattern) const;
    // MakeUniquePath at the field limits of the length table, from the first that may fit
    // maximum down, until the file name fits maximum + 4 units and the whole path 250.
    QivWideString MakeFileName(const QivWideString& folder, const QivWideString& extension, bool blanksToUnderscore,
                               bool transliterate, int32_t maximum, const QivWideString& pattern) const;
    // The expanded name, with -0, -1, ... when some entry of the folder begins with it.
    QivWideString MakeUniqueExportName(const QivWideString& folder, const QivWideString& pattern,
                                       bool blanksToUnderscore, bool transliterate, int32_t limit) const;
    // Renames a book of the own library by the library's book-file template (MoveTo), from the
    // books folder; no folder is made. True when the book stands at its template name (or is no
    // book of the own library); false when it keeps its old name, with wanted (when given) set
    // to the path it could not take.
    bool RenameByTemplate(QivWideString* wanted = nullptr);
    void RenameIfChanged();
    // The source name %O stands for: after the first " | ", or the name part without one.
    QivWideString GetSourceName() const;

    // ---- book entries (the caller holds the container open) ----
    // The record stored in an entry, with IDs 0 to 5 from the book file; null when there is
    // none (a failure makes the book unavailable).
    std::unique_ptr<QivOpt> ReadRecordEntry(const QivWideString& group, const QivWideString& name);
    // The first paragraphs as plain text, children 0, 1, ...; null without the securities.
    // Raises the container's failures (a missing entry, a damaged block).
    std::unique_ptr<QivOpt> ReadPreview(int32_t paragraphCount, int32_t characterLimit);
    // The text runs of [start, end) of "Text", joined by blanks, up to a paragraph break; cut with
    // " ..." once it reaches the limit.
    QivWideString ReadParagraphText(QivContainerOpenedFile* text, int32_t characterLimit, uint64_t start,
                                    uint64_t end);
    // Creates or replaces the record entry with record and flushes the container; raises the
    // container's failures.
    void WriteRecordEntry(QivOpt& record);
    // A record made from the book's "Options" and text and stored into its "PubInfo" (a save);
    // null when it cannot be had.
    std::unique_ptr<QivOpt> BuildRecordFromBook();

    // ---- derived fields ----
    // Display, tree, surname and key authors and the all-marked byte, from the stored authors
    // and the library's name format.
    void DeriveAuthorForms();
    // Series path, last level, series number and number flag, from the full series.
    void SplitSeries();

    // ---- name indexes ----
    void AddNameEntries();
    void RemoveNameEntries();
    void AddCategoryEntries();
    void RemoveCategoryEntries();
    // The author-tree (category) entry shown for the book: the deepest entry with a tree node,
    // or, given a node, the next one above the entry that has it; null when none.
    QivLibraryIndexItem* FindAuthorSeriesEntry(void* node);
    QivLibraryIndexItem* FindCategoryEntry(void* node);
    // Exact lookups (without regard to case) in the five name indexes.
    QivLibraryIndexItem* FindAuthorTreeEntry(const QivWideString& name);
    QivLibraryIndexItem* FindAuthorNameEntry(const QivWideString& name);
    QivLibraryIndexItem* FindSurnameEntry(const QivWideString& name);
    QivLibraryIndexItem* FindJointTailEntry(const QivWideString& name);
    QivLibraryIndexItem* FindAuthorTailEntry(const QivWideString& name);

    // ---- preview paragraphs ----
    // Deletes the preview paragraphs (taking them out of the preview tree when indexed).
    void ClearPreviewItems();
    // Enters the paragraphs into the preview tree or takes them out; stores the flag.
    void SetPreviewIndexed(bool flag);
    // Makes the paragraphs from the record's children, or sets the suspicious mark when they
    // look like body text of a book without authors and title.
    void LoadPreviewItems(const QivOpt& record);
    // Puts the book's first paragraphs into the library cache (or makes its entry the newest)
    // and makes preview paragraphs when it has none. True when no preview could be had.
    bool LoadPreview();
    // For a book without authors and title, not suspicious and without paragraphs: makes its
    // paragraphs anew from the cached preview.
    void BuildPreviewItems();
    int32_t PreviewCount() const { return int32_t(previewItems.size()); }

    // ---- author and title detection (nothing for an unavailable or suspicious book, nor one
    // outside the own library; each change goes through SetAuthors and SetTitle, puts surnames
    // first and renames the book file) ----
    // A known author A found in the first paragraphs at the paragraph that is (or begins with)
    // K: with a title, A becomes the first author line; without one, the title is the rest of
    // that paragraph or the neighbour paragraph that scores higher, and A is set with it.
    void ApplyAuthorName(QivWideString author, QivWideString key);
    // Splits text at its first ". " into an author and a title (both trimmed) and sets both when
    // the author is not empty and the title has at least 3 characters: 0; else 1, nothing set.
    int SetFromAuthorTitleText(const QivWideString& text);
    // Fills authors and title from the first paragraphs by the known author
    // names, letter-spaced names, a name in capitals, and other books that start alike. Shows
    // the progress window over owner while it runs; it has no cancel.
    void DetectAuthorTitle(platform::Form* owner, const std::u16string& caption);
    // The author name index's name that text begins with (of the two around text's place in the
    // index), or empty; empty too for a book that has authors or a title.
    QivWideString FindLeadingAuthor(const QivWideString& text);
    // How many leading units of text match the author name index around its place in it.
    int32_t AuthorPrefixLength(const QivWideString& text);
    // The author name that a text with a blank between all its letters spells, or empty.
    QivWideString FindSpacedAuthor(const QivWideString& text);
    // Gives the book the author of the one preview paragraph that reads as a given name and a
    // surname in capitals (or, else, as two capitalised words) and spreads it; true when found.
    bool DetectByCapitals();
    // Where both books start with the same name line followed by different titles, that line
    // becomes the author and the paragraph after it the title of each.
    void MatchBooksByPreview(QivLibraryFile& other);
    // True when text cannot be a person's name line (digits, one word, a lone letter, ...).
    static bool IsNotNameLine(const QivWideString& text);
    // At least 3 units after trimming, no unit five times in a row, a third of it letters.
    static bool LooksLikeTitle(const QivWideString& text);
    // a (of this book) and b (of the other) are the same name line, each followed by a title,
    // the two titles different.
    static bool IsAuthorTitlePair(const QivLibraryTextItem& a, const QivLibraryTextItem& b);

    // ---- surname marks ----
    // Marks the surnames of the unmarked author lines by the surname index and the joint-author
    // tail index; sets the authors and renames the book file when anything changed.
    void PutSurnamesFirst();
    // Copies this book's marked author lines onto the equal unmarked lines (same place) of other.
    void CopySurnameMarks(QivLibraryFile& other);
    // Gives this book's author to the books whose preview begins with it, and spreads this
    // book's surname marks to the books that name its authors unmarked.
    void PropagateAuthorName();

    // ---- fields (record IDs in brackets) ----
    std::vector<std::unique_ptr<QivLibraryFullItem>> previewItems;  // slots may be null
    uint32_t fileSize[2] = {0, 0};        // [0, 1] low, high
    uint32_t creationStamp[2] = {0, 0};   // [2, 3]
    uint32_t lastWriteStamp[2] = {0, 0};  // [4, 5]
    int32_t recordVersion = 0;            // [6]
    int32_t seriesNumber = 0;
    int32_t sourceStored = 0;  // [40]
    QivWideString path;
    QivWideString saveCopyPath;  // the ".ib~" copy while a safe save is under way
    QivWideString saveBookPath;  // the book file that safe save copied
    QivWideString sourceNames;  // [32]
    QivWideString authors;      // [33]
    QivWideString displayAuthors;
    QivWideString treeAuthors;
    QivWideString surnames;
    QivWideString keyAuthors;
    QivWideString title;       // [34]
    QivWideString categories;  // [35]
    QivWideString language;    // [36]
    QivWideString comments;    // [37]
    QivWideString createdBy;   // [38]
    QivWideString fullSeries;  // [39]
    QivWideString seriesPath;
    QivWideString lastSeriesLevel;
    std::string sourceSize;  // [48]
    std::string letters;     // [49]
    std::string sizeText;
    std::string sourceDate;    // [50]
    std::string dateAdded;     // [51]
    std::string lastAccess;    // [52] stamped at import and copy-in
    std::string lastRead;      // [53] set when the book is opened
    std::string lastModified;  // [54]
    std::string readingTime;   // [55]
    QivLibraryCollection* collection;
    int32_t percentRead = 0;  // [64]
    int32_t compression = 0;  // [65]
    QivLibrary* library;
    QivLibraryFile* next = nullptr;
    QivLibraryFile* previous = nullptr;
    // Given anew at the book's making and at every change of what its catalogue record holds or
    // of its file's name: equal revisions mean an equal record, also across the books of a
    // library (the saves of the book list keep each book's record encoded until it changes).
    // Beside the list's links: a save walks them all.
    uint64_t recordRevision = NewRecordRevision();
    QivLibraryFile* nextDisplayed = nullptr;
    QivLibraryFile* previousDisplayed = nullptr;
    QivLibraryFileNotify* firstNotify = nullptr;
    QivLibraryFileNotify* lastNotify = nullptr;
    QivLibraryCacheFile* cacheEntry = nullptr;
    int32_t viewPosition = -1;
    int32_t openCount = 0;
    QivContainer* container = nullptr;              // owned while not null
    QivContainerSecurity* bookSecurity = nullptr;   // owned by the container
    QivContainerSecurity* textSecurity = nullptr;   // owned by the container
    uint8_t suspicious = 0;  // [80]
    uint8_t changed = 0;
    uint8_t deleteMark = 0;
    uint8_t searchHit = 0;
    uint8_t rightToLeft = 0;  // [66]
    uint8_t unavailable = 0;
    uint8_t displayed = 0;
    uint8_t selected = 0;
    uint8_t nameEntriesPresent = 0;
    uint8_t categoryEntriesPresent = 0;
    uint8_t safeSave = 0;      // the current save writes into the copy
    uint8_t recordStored = 0;  // the current save stored the record, and nothing changed since
    uint8_t numberFlag = 0;
    uint8_t allAuthorsMarked = 0;
    uint8_t previewIndexed = 0;  // [67]
    uint8_t jobMark = 0;
    int32_t duplicateGroup = 0;  // the duplicate detection's group of the book
    uint8_t persistentSelection = 0;

private:
    void RaiseBusy() {
        if (library) library->RaiseBusy();
    }
    void LowerBusy() {
        if (library) library->LowerBusy();
    }
    // Deletes the container, swallowing a failure to close it, and clears the three fields.
    void DropContainer();
    // Moves the open container onto a new handle on the file now at target, opened for
    // writing or for reading only, and closes the old handle. False (container untouched)
    // when target cannot be opened or names another file than the container's.
    bool SwitchToPath(const QivWideString& target, bool forWrite);
    // Deletes the preview paragraphs and makes one for every non-empty child of record.
    void MakePreviewItems(const QivOpt& record);
    // LoadPreview's reading: the preview into a new cache entry, and paragraphs made from it
    // when the book has none. Raises what the reading raises; false when there is no preview.
    bool CachePreview();
    // Record fields 0 to 5 and the size text from the file at path.
    bool ReadFileInfo();
    // The same, then into IDs 0 to 5 of record.
    void PutFileInfo(QivOpt& record);
    // CommitSave's safe half: the copy replaces the book file (or goes to the new path).
    bool PutCopyInPlace();
    // Sets or clears the suspicious mark of a book whose record was just read.
    void ApplySuspiciousRules();
};

// The non-empty children of from, numbered 0, 1, ... in to, as many as preview paragraphs take.
void CopyLeadingParagraphs(const QivOpt& from, QivOpt& to);

// The services through which the book engine opens a book's entries (QivBookObject).
extern const QivBookFileServices LibraryBookFileServices;
