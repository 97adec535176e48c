#include "import/new_book_writer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "book/text_atom.h"
#include "common/containers/container_entry_hold.h"
#include "common/files/file_system.h"
#include "common/containers/option_container.h"
#include "common/files/path_names.h"
#include "common/records/property_record.h"
#include "common/text/text_utils.h"
#include "common/text/wide_text.h"
#include "import/book_pictures.h"
#include "import/new_book_record.h"
#include "markup/import_engine.h"
#include "catalogue/catalogue_record_ids.h"
#include "catalogue/new_book_file.h"
#include "platform/files.h"
#include "platform/native_path.h"

namespace {

// A fault of the writer's own (an index that does not advance, a picture count that does not
// match): the run ends with the line of its key.
struct BookWriteFault {
    const char* key;
};

// IDs of the per-book settings the writer sets.
enum : uint32_t {
    kOptFixed = 2,
    kOptReadingPosition = 25,
    kOptScrollTextFormat = 263,
    kOptScrollFontWidth = 264,
    kOptScrollSpaces = 285,
    kOptBookSpaces = 286,
    kOptRightToLeft = 292,
    kOptBookTextFormat = 1287,
    kOptBookFontWidth = 1288,
    kOptChapters = 2306,
    kOptSharedValues = 2309,
};

constexpr int32_t kOptFixedValue = 16384;
constexpr int64_t kItemsBetweenPolls = 1 << 16;  // a text in pieces
constexpr int64_t kOriginalPiece = int64_t(1) << 20;
constexpr size_t kMaxFileNameBytes = 255;
constexpr size_t kNameSuffixReserve = 24;  // " -  " and up to 20 digits
// Numbered names probed one by one before the folder is listed.
constexpr uint64_t kProbedNumbers = 4;

// The style state of the text stream: what the markers ask for and what was last written.
struct Styles {
    enum { kBold, kItalic, kUnderline, kStrikeOut, kStanza, kLink, kCount };
    bool desired[kCount] = {};
    bool current[kCount] = {};
    uint32_t linkTarget = 0;
};

class TextEmitter {
public:
    TextEmitter(QivImport& engine, QivContainerOpenedFile* text, QivOpt& chapters, BookPictureNumbers& pictures,
                PreviewParagraphs& previews)
        : engine_(engine), writer_{0, text}, chapters_(chapters), pictures_(pictures), previews_(previews) {}

    void Run(FileProgressBar& progress, const TextPieces& pieces);
    int64_t Letters() const { return letters_; }
    const std::vector<int64_t>& Blocks() const { return blocks_; }
    const std::vector<int64_t>& Paragraphs() const { return paragraphs_; }

private:
    void Emit(QivImportItem* item);
    void Text(std::u16string_view text);
    void BlockStart(QivImportLine* line);
    void Marker(const QivImportItem* item);
    void LinkStart(const QivWideString& target);
    void Block(int32_t type, uint32_t number);
    void BringStylesUp();
    int64_t Position() const { return int64_t(writer_.position); }

    QivImport& engine_;
    TextAtomWriter writer_;
    QivOpt& chapters_;
    BookPictureNumbers& pictures_;
    PreviewParagraphs& previews_;
    Styles styles_;
    int32_t runs_ = 0;  // text runs since the last block start
    int64_t letters_ = 0;
    bool previousBlockHeading_ = false;  // the last block start was a heading's
    std::vector<int64_t> blocks_{0};
    std::vector<int64_t> paragraphs_{0};
};

void TextEmitter::Run(FileProgressBar& progress, const TextPieces& pieces) {
    if (pieces.next == nullptr) {
        previews_.Take(engine_.firstItem);
        int64_t count = 0;
        for (QivImportItem* item = engine_.firstItem; item != nullptr; item = item->next) count++;
        int64_t index = 0;
        for (QivImportItem* item = engine_.firstItem; item != nullptr; item = item->next) {
            engine_.budget.Step();
            progress.Show(index++, count);
            Emit(item);
        }
    } else {
        do {
            previews_.Take(engine_.firstItem);
            int64_t count = 0;
            for (QivImportItem* item = engine_.firstItem; item != nullptr; item = item->next) {
                if (++count % kItemsBetweenPolls == 0 && pieces.poll != nullptr) pieces.poll(pieces.userData);
                Emit(item);
            }
        } while (pieces.next(pieces.userData));
    }
    const int64_t end = Position();
    if (paragraphs_.back() < end) paragraphs_.push_back(end);
    if (blocks_.back() < end) blocks_.push_back(end);
    progress.Hide();
}

void TextEmitter::Emit(QivImportItem* item) {
    switch (item->kind) {
    case kItemText:
        if (!item->text.IsEmpty()) Text(item->text.View());
        break;
    case kItemBlanks:
        if (item->value > 0) writer_.Write(kAtomSpaces, 0, int32_t(item->value), nullptr);
        break;
    case kItemLineEnd:
    case kItemDocumentEnd:
        for (bool& flag : styles_.current) flag = false;
        writer_.Write(kAtomBreak, 0, 0, nullptr);
        paragraphs_.push_back(Position());
        break;
    case kItemLineStart:
        if (item->line != nullptr) BlockStart(item->line);
        break;
    case kItemMarker:
        Marker(item);
        break;
    case kItemPicture:
        if (item->image != nullptr) {
            const int32_t number = pictures_.Number(*item->image);
            if (number >= 0) Block(kBlockPicture, uint32_t(number));
        }
        break;
    default:
        break;
    }
}

void TextEmitter::BringStylesUp() {
    static const int32_t kOn[] = {kStyleBoldOn, kStyleItalicOn, kStyleUnderlineOn, kStyleStrikeOn, kStyleStanza};
    static const int32_t kOff[] = {kStyleBoldOff, kStyleItalicOff, kStyleUnderlineOff, kStyleStrikeOff, -1};
    for (int k = 0; k < Styles::kLink; k++) {
        if (styles_.desired[k] == styles_.current[k]) continue;
        styles_.current[k] = styles_.desired[k];
        const int32_t code = styles_.desired[k] ? kOn[k] : kOff[k];
        if (code >= 0) writer_.Write(kAtomStyle, code, 0, nullptr);  // the stanza style has no end code
    }
    if (styles_.desired[Styles::kLink] != styles_.current[Styles::kLink]) {
        styles_.current[Styles::kLink] = styles_.desired[Styles::kLink];
        if (styles_.desired[Styles::kLink])
            Block(kBlockLink, styles_.linkTarget);
        else
            writer_.Write(kAtomStyle, kStyleLinkEnd, 0, nullptr);
    }
}

void TextEmitter::Text(std::u16string_view text) {
    BringStylesUp();
    letters_ += int(text.size());
    if (runs_ == 0) {
        const char16_t tab = u'\t';
        writer_.Write(kAtomText, 0, 1, &tab);
    }
    writer_.Write(kAtomText, 0, int(text.size()), text.data());
    runs_++;
}

void TextEmitter::BlockStart(QivImportLine* line) {
    if (line->paragraphStart) {
        if (previousBlockHeading_)
            chapters_.SetChildInt(uint32_t(blocks_.size() - 1), runs_);
        if (blocks_.back() < Position()) {
            blocks_.push_back(Position());
            runs_ = 0;
        }
        previousBlockHeading_ = line->heading != 0;
    }
    styles_.desired[Styles::kStanza] = line->verse != 0;
}

void TextEmitter::Marker(const QivImportItem* item) {
    bool* desired = styles_.desired;
    switch (item->Code()) {
    case 1: desired[Styles::kBold] = true; break;
    case 2: desired[Styles::kBold] = false; break;
    case 3: desired[Styles::kItalic] = true; break;
    case 4: desired[Styles::kItalic] = false; break;
    case 5: desired[Styles::kUnderline] = true; break;
    case 6: desired[Styles::kUnderline] = false; break;
    case 7: desired[Styles::kStrikeOut] = true; break;
    case 8: desired[Styles::kStrikeOut] = false; break;
    case 17: desired[Styles::kStanza] = true; break;
    case 18: desired[Styles::kStanza] = false; break;
    case 19: LinkStart(item->text.ToString()); break;
    case 20: desired[Styles::kLink] = false; break;
    default: break;
    }
}

// The link's target is the block that holds the item its name points at.
void TextEmitter::LinkStart(const QivWideString& target) {
    QivImportUrl* url = engine_.FindUrl(target);
    if (url == nullptr) return;
    for (const QivImportItem* item = url->item; item != nullptr; item = item->previous) {
        if (item->kind == kItemDocumentEnd) return;
        if (item->kind != kItemLineStart) continue;
        if (item->line == nullptr) return;
        styles_.linkTarget = uint32_t(item->line->number);
        styles_.desired[Styles::kLink] = true;
        return;
    }
}

void TextEmitter::Block(int32_t type, uint32_t number) {
    uint8_t bytes[4];
    const int count = EncodeBlockNumber(number, bytes);
    writer_.Write(kAtomBlock, type, count, bytes);
}

// An index entry: the 32-bit length of every span between two positions.
void WriteDeltas(NewBookFile& file, const char16_t* name, int level, const std::vector<int64_t>& positions,
                 const char* faultKey) {
    std::vector<uint8_t> bytes;
    bytes.reserve(4 * positions.size());
    for (size_t k = 1; k < positions.size(); k++) {
        const int64_t delta = positions[k] - positions[k - 1];
        if (delta <= 0 || delta > int64_t(UINT32_MAX)) throw BookWriteFault{faultKey};
        for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(uint64_t(delta) >> (8 * i)));
    }
    ContainerEntryHold entry(&file.Container(), file.Entry(name, level));
    if (!bytes.empty()) entry.Get()->Write(bytes.data(), int64_t(bytes.size()), 0);
    entry.Release();
}

// Copies the source into "Original" in pieces of 1 MiB; false (no entry) when it cannot be read
// or is empty.
bool WriteOriginal(NewBookFile& file, const QivWideString& path, int level, FileProgressBar& progress) {
    const platform::FileHandle handle = platform::OpenFileExisting(platform::ToNativePath(path.View()), false);
    if (handle == platform::kInvalidHandle) return false;
    struct Closer {
        platform::FileHandle handle;
        ~Closer() { platform::CloseFile(handle); }
    } closer{handle};
    const int64_t size = platform::SeekFile(handle, 0, 2);
    if (size <= 0 || platform::SeekFile(handle, 0, 0) != 0) return false;
    ContainerEntryHold entry(&file.Container(), file.Entry(u"Original", level));
    std::vector<uint8_t> piece(size_t(std::min(size, kOriginalPiece)));
    int64_t position = 0;
    while (position < size) {
        progress.Show(position, size);
        const int64_t got = platform::ReadFile(handle, piece.data(), int64_t(piece.size()));
        if (got <= 0) break;
        entry.Get()->Write(piece.data(), got, position);
        position += got;
        if (got < int64_t(piece.size())) break;
        // A source of hundreds of megabytes takes a while: Cancel is heard between its pieces.
        progress.Poll();
    }
    entry.Release();
    progress.Hide();
    return true;
}

void WriteRecordEntry(NewBookFile& file, QivOpt& record, QivContainerOpenedFile* opened) {
    ContainerEntryHold entry(&file.Container(), opened);
    WriteOptToContainerFile(&record, entry.Get(), 0);
    entry.Release();
}

void FillOptions(QivOpt& options, const QivImport& engine, const NewBookSettings& settings) {
    const int32_t original = 5 * engine.longLines > engine.shortLines ? 1 : 0;
    options.SetChildInt64(kOptReadingPosition, 0);
    options.SetChildInt(kOptFixed, kOptFixedValue);
    options.SetChildInt(kOptScrollTextFormat, original);
    options.SetChildInt(kOptBookTextFormat, original);
    options.SetChildBool(kOptScrollSpaces, 1);
    options.SetChildBool(kOptBookSpaces, 1);
    options.SetChildBool(kOptScrollFontWidth, 1);
    options.SetChildBool(kOptBookFontWidth, 1);
    options.SetChildBool(kOptRightToLeft, engine.languageFlag != 0 ? 1 : 0);
    CopySharedValues(options, kOptSharedValues, settings.sharedValues);
}

// The given text stays when its keep bit is set and it is not empty; otherwise the engine's,
// when that is not empty.
QivWideString Chosen(const QivWideString& given, const QivWideString& found, bool keep) {
    if (keep) return given.IsEmpty() ? found : given;
    return found.IsEmpty() ? given : found;
}

// The title the document gave, else the title of its first document.
QivWideString FoundTitle(const QivImport& engine) {
    return engine.bookTitle.IsEmpty() ? engine.documentTitle : engine.bookTitle;
}

// Writes every entry into the new file.
void WriteEntries(NewBookFile& file, QivImport& engine, const NewBookJob& job, const NewBookSettings& settings,
                  FileProgressBar& progress, const TextPieces& pieces, NewBookResult& result) {
    const int level = settings.compressionLevel;
    QivUnicode_ConvertCyrilic ownLookalikes;
    PreviewParagraphs previews(settings.lookalikes != nullptr ? *settings.lookalikes : ownLookalikes);
    QivOpt options;
    QivOpt* chapters = options.SetChildInt(kOptChapters, 0);
    BookPictureNumbers pictures(settings.pictureLimits);
    ContainerEntryHold textEntry(&file.Container(), file.Entry(u"Text", level));
    TextEmitter text(engine, textEntry.Get(), *chapters, pictures, previews);
    text.Run(progress, pieces);
    textEntry.Release();
    WriteDeltas(file, u"Index", level, text.Blocks(), "ErrSys2");
    WriteDeltas(file, u"IndexRaw", level, text.Paragraphs(), "ErrSys3");
    if (pictures.Count() > 0) {
        ContainerEntryHold entry(&file.Container(), file.Entry(u"Images", level));
        if (!WritePictureTable(entry.Get(), engine.images.first, pictures.Count(), progress))
            throw BookWriteFault{"ErrSys4"};
        entry.Release();
    }
    result.noText = text.Letters() == 0 && pictures.Count() == 0;
    result.picturesTooCostly = pictures.TooCostly();
    const bool stored = !job.sourceCopyPath.IsEmpty() && WriteOriginal(file, job.sourceCopyPath, level, progress);
    FillOptions(options, engine, settings);
    WriteRecordEntry(file, options, file.Entry(u"Options", level));

    NewBookRecordInput input{job.sourcePath, job.originChain, job.date, job.size, text.Letters(), stored,
                             engine.languageFlag != 0, level, CatalogueDateTextNow(), settings.sharedValues,
                             std::move(previews.paragraphs)};
    QivOpt record;
    FillNewBookRecord(record, input);
    WriteRecordEntry(file, record, file.BookEntry(catalogue_record::kRecordEntry, catalogue_record::kRecordLevel));
}

// Closes the book file and gives it its name; false when that failed. Once it has its name the
// book is settled: nothing more is refused, so that nothing stops it from being filed.
bool CommitBook(NewBookFile& file, QivImport& engine) {
    // A refusal that a step passed over (a cache given up) is still the book's: nothing refused
    // is filed, and its own line is written.
    engine.budget.RethrowRefusal();
    if (!file.Commit()) return false;
    engine.budget.Settle();
    return true;
}

// Removes a committed book file unless it was filed: a book file is in the books folder only
// while the library knows it.
class UnfiledBookFile {
public:
    explicit UnfiledBookFile(const QivWideString& path) : path_(path) {}
    ~UnfiledBookFile() {
        if (!filed_) EraseFile(path_);
    }
    UnfiledBookFile(const UnfiledBookFile&) = delete;
    UnfiledBookFile& operator=(const UnfiledBookFile&) = delete;
    void Filed() { filed_ = true; }

private:
    const QivWideString& path_;
    bool filed_ = false;
};

// name + " -  " + the number ("01" to "09", then "10", "11", ...) + extension.
std::u16string NumberedName(const std::u16string& name, uint64_t n, const QivWideString& extension) {
    std::string digits = std::to_string(n);
    if (n < 10) digits.insert(digits.begin(), '0');
    std::u16string numbered = name;
    numbered.append(u" -  ").append(digits.begin(), digits.end()).append(extension.View());
    return numbered;
}

// The number a listed entry carries when it is a numbered name of name and extension exactly as
// NumberedName writes it; 0 for any other entry.
uint64_t NumberOfEntry(std::string_view entry, std::string_view head, std::string_view tail) {
    if (entry.size() < head.size() + tail.size() + 2 || !entry.starts_with(head) || !entry.ends_with(tail)) return 0;
    const std::string_view digits = entry.substr(head.size(), entry.size() - head.size() - tail.size());
    if (digits.size() > 19 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    if (digits[0] == '0' && (digits.size() != 2 || digits[1] == '0')) return 0;  // "00", "007"
    return std::stoull(std::string(digits));
}

// listed[n] is true when the folder lists the numbered name n. Among m numbered names one of the
// numbers 1 to m + 1 is free, so no larger number needs a place.
std::vector<bool> NumbersInUse(const std::string& folder, const std::u16string& name, const QivWideString& extension) {
    const std::string head = platform::ToNativePath(name + u" -  ");
    const std::string tail = platform::ToNativePath(extension.View());
    std::vector<uint64_t> numbers;
    platform::FolderReader reader;
    if (reader.Open(folder))
        for (std::string entry; reader.Next(entry);)
            if (const uint64_t n = NumberOfEntry(entry, head, tail)) numbers.push_back(n);
    std::vector<bool> listed(numbers.size() + 2, false);
    for (uint64_t n : numbers)
        if (n < listed.size()) listed[n] = true;
    return listed;
}

}  // namespace

QivWideString FreeNumberedFileName(const QivWideString& folder, const QivWideString& base,
                                   const QivWideString& extension) {
    std::u16string name(base.View());
    // Cut at a character's end until the UTF-8 form leaves room for the longest suffix.
    const size_t reserve = kNameSuffixReserve + platform::ToNativePath(extension.View()).size();
    while (!name.empty() && platform::ToNativePath(name).size() + reserve > kMaxFileNameBytes) {
        name.pop_back();
        if (!name.empty() && name.back() >= 0xD800 && name.back() <= 0xDBFF) name.pop_back();
    }
    const std::u16string prefix = AddTrailingBackslashWide(std::u16string(folder.View()));
    const auto free = [&](const std::u16string& candidate) {
        return !platform::EntryExists(platform::ToNativePath(prefix + candidate));
    };
    // A name has few copies as a rule: they are probed one by one.
    for (uint64_t n = 0; n <= kProbedNumbers; n++) {
        const std::u16string candidate = n == 0 ? std::u16string(name).append(extension.View()) : NumberedName(name, n, extension);
        if (free(candidate)) return QivWideString(candidate);
    }
    // Many: one listing finds the numbers in use, instead of a probe for each. The choice is still
    // probed: the listing may spell names otherwise than the file system compares them, or be
    // refused.
    const std::vector<bool> listed = NumbersInUse(platform::ToNativePath(folder.View()), name, extension);
    for (uint64_t n = kProbedNumbers + 1;; n++) {
        if (n < listed.size() && listed[n]) continue;
        const std::u16string candidate = NumberedName(name, n, extension);
        if (free(candidate)) return QivWideString(candidate);
    }
}

NewBookResult ImportOneBook(QivImport& engine, const NewBookJob& job, const NewBookSettings& settings,
                            const ImportedBookStore& store, const ImportLog& log, FileProgressBar& progress,
                            const TextPieces& pieces) {
    NewBookResult result;
    const QivWideString& source = job.sourcePath.IsEmpty() ? job.originChain : job.sourcePath;
    const QivWideString path(AddTrailingBackslashWide(std::u16string(settings.booksFolder.View())) +
                             std::u16string(FreeBookFileName(settings.booksFolder, ExtractNameNoExt(source)).View()));
    std::unique_ptr<NewBookFile> file;
    try {
        file = std::make_unique<NewBookFile>(path, settings.cacheLimit, settings.compressionLevel);
    } catch (const std::bad_alloc&) {
        throw;  // the book's refusal, or the heap's, ends the book as its ceiling does
    } catch (const std::exception& e) {
        log.Error(kErrBookNotCreated, source, platform::FromNativePath(e.what()));
        return result;
    }
    // The flushes of a large book store thousands of clusters: the window answers between them.
    file->Container().SetStoreTick([](void* bar) { static_cast<FileProgressBar*>(bar)->Answer(); }, &progress);
    try {
        WriteEntries(*file, engine, job, settings, progress, pieces, result);
        if (!CommitBook(*file, engine)) {
            engine.budget.RethrowRefusal();  // a commit that a refusal made fail
            log.Error(kErrBookNotCreated, source);
            return result;
        }
    } catch (const BookWriteFault& fault) {
        progress.Hide();
        log.Error(fault.key, QivWideString());
        result.stopRun = true;
        return result;
    }
    // Settled: from the commit on nothing is refused. The catalogue and the library window file
    // the book; a book file the library does not take is removed.
    UnfiledBookFile unfiled(path);
    if (store.storeImportedBook != nullptr) {
        result.record = store.storeImportedBook(
            store.userData, false, engine.authorInHeader, path, Chosen(job.givenAuthor, engine.authors, job.keepFlags & 1),
            Chosen(job.givenTitle, FoundTitle(engine), job.keepFlags & 2), engine.annotation, engine.documentLanguage,
            job.givenSeries, true);
        if (result.record == nullptr) {
            log.Error(kErrBookNotFiled, path);
            return result;
        }
    }
    unfiled.Filed();
    result.path = path;
    return result;
}
