// The catalogue record of a book: its fields by numeric ID, read into a book file and written
// back. Records also come from other people's index files, so every record gives a book: texts
// stay as they are, a text with an over-long line is dropped, a source size that is no 64-bit
// number counts as -1.

#include <algorithm>
#include <array>
#include <string_view>

#include "common/files/path_names.h"
#include "common/text/text_utils.h"
#include "common/text/wide_text.h"
#include "catalogue/catalogue_record_ids.h"
#include "catalogue/library_file.h"

namespace {

using namespace catalogue_record;

// A book without authors and title whose source is smaller than this looks like no book.
constexpr int64_t kSmallestBookSource = 2048;

// Extensions of sources that are no books (upper case, with the dot).
constexpr std::array<std::u16string_view, 19> kNoBookExtensions = {
    u".EXE", u".COM", u".OVL", u".BIN", u".DLL", u".JPG", u".JPEG", u".GIF", u".BMP", u".TIF",
    u".TIFF", u".ZIP", u".RAR", u".ARJ", u".LZH", u".HA", u".NFO", u".DIZ", u".BBS"};

// GetSourceName cuts the source names at the first of these, GetLastSourceName at the last.
constexpr std::u16string_view kSourceSeparator = u" | ";
constexpr std::u16string_view kRecordLineEnd = u"\r\n";

// Records from elsewhere may hold any non-zero value for a flag, which becomes 1 here.
uint8_t Flag(uint8_t stored) { return stored != 0 ? 1 : 0; }

// The wide and the 8-bit text fields with their IDs, in reading order.
struct WideField {
    uint32_t id;
    // A pointer to member lets ReadRecord and WriteRecord loop over the same table, so a field
    // added as one row is both read and written.
    QivWideString QivLibraryFile::*field;
};
struct AnsiField {
    uint32_t id;
    std::string QivLibraryFile::*field;
};

constexpr WideField kWideFields[] = {
    {kIdSourceNames, &QivLibraryFile::sourceNames}, {kIdAuthors, &QivLibraryFile::authors},
    {kIdTitle, &QivLibraryFile::title},             {kIdCategories, &QivLibraryFile::categories},
    {kIdLanguage, &QivLibraryFile::language},       {kIdComments, &QivLibraryFile::comments},
    {kIdCreatedBy, &QivLibraryFile::createdBy},     {kIdFullSeries, &QivLibraryFile::fullSeries},
};

// These values stay text even where they hold numbers; ApplySuspiciousRules parses the source size
// when it needs it.
constexpr AnsiField kAnsiFields[] = {
    {kIdSourceSize, &QivLibraryFile::sourceSize},     {kIdLetters, &QivLibraryFile::letters},
    {kIdSourceDate, &QivLibraryFile::sourceDate},     {kIdDateAdded, &QivLibraryFile::dateAdded},
    {kIdLastAccess, &QivLibraryFile::lastAccess},     {kIdLastRead, &QivLibraryFile::lastRead},
    {kIdLastModified, &QivLibraryFile::lastModified}, {kIdReadingTime, &QivLibraryFile::readingTime},
};

// The ID itself is the index, which works because the six IDs run from 0 to 5; ID 3 gives
// creationStamp[1]. There is no range check, so callers must stay within kIdFileSizeLow to
// kIdLastWriteHigh.
uint32_t* SizeAndStampWord(QivLibraryFile& book, uint32_t id) {
    uint32_t* words[] = {&book.fileSize[0],      &book.fileSize[1],      &book.creationStamp[0],
                         &book.creationStamp[1], &book.lastWriteStamp[0], &book.lastWriteStamp[1]};
    return words[id];
}

}  // namespace

QivWideString QivLibraryFile::ReadRecordText(const QivOpt& record, uint32_t id) {
    QivWideString text = record.GetChildText(id, QivWideString());
    // A view into text, so text must stay unchanged while the loop runs.
    const std::u16string_view units = text.View();
    for (size_t lineStart = 0;;) {
        const size_t lineBreak = units.find(kRecordLineEnd, lineStart);
        // The line break counts as part of its line: "ab\r\ncd" is measured as 4 units and then 2.
        const size_t lineEnd = lineBreak == units.npos ? units.size() : lineBreak + kRecordLineEnd.size();
        // One over-long line drops the whole text, not just that line. A line of exactly
        // kMaxRecordLine units passes.
        if (lineEnd - lineStart > size_t(kMaxRecordLine)) return QivWideString();
        if (lineBreak == units.npos) return text;
        lineStart = lineEnd;
    }
}

// "a.zip | b.zip | c.txt" gives "c.txt". Without a separator the result is empty, not the whole
// text.
QivWideString QivLibraryFile::GetLastSourceName() const {
    const size_t last = sourceNames.View().rfind(kSourceSeparator);
    if (last == std::u16string_view::npos) return QivWideString();
    return QivWideString(sourceNames.View().substr(last + kSourceSeparator.size()));
}

// "a.zip | b.zip | c.txt" gives "b.zip | c.txt": everything after the first separator, further
// separators included.
QivWideString QivLibraryFile::GetSourceName() const {
    const size_t first = sourceNames.View().find(kSourceSeparator);
    if (first == std::u16string_view::npos) return ExtractName(sourceNames);
    return QivWideString(sourceNames.View().substr(first + kSourceSeparator.size()));
}

void QivLibraryFile::ReadRecord(const QivOpt& record) {
    if (unavailable) return;
    NoteRecordChange();
    // The category and name entries go while the old fields are still in place, and are added
    // again only after the new texts are read and split.
    RemoveCategoryEntries();
    RemoveNameEntries();
    for (uint32_t id = kIdFileSizeLow; id <= kIdLastWriteHigh; ++id)
        *SizeAndStampWord(*this, id) = uint32_t(record.GetChildInt(id, 0));
    // Every text field is overwritten, so an ID the record lacks empties the field instead of
    // leaving the old value.
    for (const WideField& f : kWideFields) {
        this->*f.field = ReadRecordText(record, f.id);
        if (f.id == kIdAuthors) DeriveAuthorForms();
    }
    // Needs the full series, which the loop above has just read, and must come before the name
    // entries are added.
    SplitSeries();
    for (const AnsiField& f : kAnsiFields) this->*f.field = record.GetChildTextAnsi(f.id, std::string());
    percentRead = record.GetChildInt(kIdPercentRead, 0);
    compression = record.GetChildInt(kIdCompression, 0);
    suspicious = Flag(record.GetChildBool(kIdSuspicious, 0));
    rightToLeft = Flag(record.GetChildBool(kIdRightToLeft, 0));
    sourceStored = record.GetChildInt(kIdSourceStored, 0);
    // Unlike the other flags, this one counts as set when the record lacks it.
    SetPreviewIndexed(record.GetChildBool(kIdPreviewIndexed, 1) != 0);
    recordVersion = record.GetChildInt(kIdRecordVersion, kRecordVersion);
    AddNameEntries();
    AddCategoryEntries();
    // Runs after the texts and the stored flag are read, because it decides from the authors,
    // title, source size and source names.
    ApplySuspiciousRules();
    if (const QivOpt* previews = record.FindChild(kIdPreviews)) LoadPreviewItems(*previews);
}

// Authors or a title clear the mark. A nameless book already marked stays so; one not yet marked
// is tested by source size first and then by extension.
void QivLibraryFile::ApplySuspiciousRules() {
    const bool named = !authors.IsEmpty() || !title.IsEmpty();
    if (named && suspicious) {
        suspicious = 0;
        MarkChanged();
    }
    if (named || suspicious) return;
    // A size of -1 means unknown and fails the range test below, so such a book is judged by its
    // extension. A size of 2047 marks the book at once, while 2048 goes on to the extension.
    int64_t size = -1;
    ParseDecimalInt64(sourceSize, size);
    if (size >= 0 && size < kSmallestBookSource) {
        suspicious = 1;
        MarkChanged();
        return;
    }
    const QivWideString extension = StrUpperCase(ExtractExt(GetLastSourceName()));
    for (std::u16string_view noBook : kNoBookExtensions)
        if (extension.View() == noBook) {
            suspicious = 1;
            NoteRecordChange();
        }
}

// Writing also changes the book: percentRead is clamped in place, and a book with authors or title
// loses its preview-indexed flag.
void QivLibraryFile::WriteRecord(QivOpt& record, bool stamp, bool previews) {
    if (unavailable) return;
    // The unsigned words are stored as signed integers and cast back on reading, so 0xFFFFFFFF is
    // kept as -1 and returns unchanged.
    for (uint32_t id = kIdFileSizeLow; id <= kIdLastWriteHigh; ++id)
        record.SetChildInt(id, int32_t(*SizeAndStampWord(*this, id)));
    // Empty texts are left out; ReadRecord turns a missing ID into an empty text.
    for (const WideField& f : kWideFields)
        if (!(this->*f.field).IsEmpty()) record.SetChildText(f.id, this->*f.field);
    for (const AnsiField& f : kAnsiFields)
        if (!(this->*f.field).empty()) record.SetChildTextAnsi(f.id, this->*f.field);
    percentRead = std::clamp(percentRead, 0, 100);
    record.SetChildInt(kIdPercentRead, percentRead);
    record.SetChildInt(kIdCompression, compression);
    record.SetChildBool(kIdSuspicious, suspicious);
    record.SetChildBool(kIdRightToLeft, rightToLeft);
    record.SetChildInt(kIdSourceStored, sourceStored);
    // Must come before the flag is stored and before the preview test below, which reads it too.
    if (!authors.IsEmpty() || !title.IsEmpty()) SetPreviewIndexed(false);
    record.SetChildBool(kIdPreviewIndexed, previewIndexed);
    if (stamp) record.SetChildInt(kIdRecordVersion, kRecordVersion);
    // Previews are written when the caller asks for them or when the book is preview-indexed.
    if (previewItems.empty() || !(previews || previewIndexed)) return;
    QivOpt* paragraphs = record.FindOrAddChild(kIdPreviews);
    uint32_t id = 0;
    for (const auto& item : previewItems) {
        if (id >= kMaxRecordPreviews) break;
        // The ID advances only for a written text, so the IDs have no gaps: "a", "", "b" are
        // stored under 0 and 1. The limit therefore counts written previews, not items looked at.
        if (item && !item->text.IsEmpty()) paragraphs->SetChildText(id++, item->text);
    }
}
