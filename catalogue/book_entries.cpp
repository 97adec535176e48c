// What the library reads from a book file's container: the catalogue record in "PubInfo", the
// first paragraphs of the text as plain text, and, for a book file without a record, a record
// made from its "Options" and text and stored into it.
//
// Book files come from anywhere: lengths in "IndexRaw" are bounded by "Text", and a last-read
// date in "Options" that names no time of the years 1 to 9999 is left out.

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "book/text_atom.h"
#include "common/containers/container.h"
#include "common/containers/container_entry_hold.h"
#include "common/containers/option_container.h"
#include "common/text/text_utils.h"
#include "catalogue/catalogue_record_ids.h"
#include "catalogue/library_file.h"
#include "platform/date_time.h"

namespace {

using namespace catalogue_record;

// IDs of the book's own settings ("Options") read here.
enum : uint32_t {
    kOptionReadPosition = 1,
    kOptionSourceNames = 8,
    kOptionAuthors = 48,
    kOptionTitle = 49,
    kOptionSourceSize = 50,
    kOptionLastRead = 51,
    kOptionCompression = 281,
};

// A record built for a book reads this much of its text for its preview paragraphs.
constexpr int32_t kRecordPreviewParagraphs = 256;
constexpr int32_t kRecordPreviewLength = 300;
constexpr char16_t kNoBreakSpace = 0x00A0;

const QivWideString kNoGroup;

// Rounds half up: position 1 in a text of 200 gives 1 percent, in a text of 201 it gives 0. A text
// size of 0 or less counts as 1 to keep the division defined, and the clamp keeps the cast in
// range: position 50,000,000 with size 0 comes to 5,000,000,000 and becomes INT32_MAX.
int32_t PercentOf(int32_t position, int64_t textSize) {
    const double percent = std::floor(double(position) * 100 / double(textSize > 0 ? textSize : 1) + 0.5);
    return int32_t(std::clamp(percent, double(INT32_MIN), double(INT32_MAX)));
}

// The catalogue fields a book's own settings give.
void TakeSettings(const QivOpt& settings, int64_t textSize, QivOpt& record) {
    const std::pair<uint32_t, uint32_t> texts[] = {
        {kOptionAuthors, kIdAuthors}, {kOptionTitle, kIdTitle}, {kOptionSourceNames, kIdSourceNames}};
    for (const auto& [option, id] : texts) {
        const QivWideString text = settings.GetChildText(option, QivWideString());
        if (!text.IsEmpty()) record.SetChildText(id, text);
    }
    const std::string sourceSize = settings.GetChildTextAnsi(kOptionSourceSize, std::string());
    if (!sourceSize.empty()) record.SetChildTextAnsi(kIdSourceSize, sourceSize);
    SYSTEMTIME lastRead;
    const double days = settings.GetChildDouble(kOptionLastRead, 0);
    // A missing date reads as 0 and is left out. lastRead has no value until the conversion
    // succeeds, so the test must stay ahead of its use.
    if (days != 0 && platform::DateTimeToSystemTime(days, lastRead))
        record.SetChildTextAnsi(kIdLastAccess, CatalogueDateText(lastRead));
    const int32_t percent = PercentOf(settings.GetChildInt(kOptionReadPosition, 0), textSize);
    if (percent != 0) record.SetChildInt(kIdPercentRead, percent);
    record.SetChildInt(kIdCompression, settings.GetChildInt(kOptionCompression, 1));
}

}  // namespace

// Returns null and leaves the book as it is when a requirement is not met or the entry does not
// exist; an exception while reading also marks the book unavailable, so later calls return at
// once.
std::unique_ptr<QivOpt> QivLibraryFile::ReadRecordEntry(const QivWideString& group, const QivWideString& name) {
    if (unavailable || !container || !bookSecurity || CollectionKind() == QivLibraryCollection::kMountedIndex)
        return nullptr;
    try {
        if (!container->FileExists(name, group)) return nullptr;
        auto record = std::make_unique<QivOpt>();
        ContainerEntryHold entry(container, container->OpenFile(bookSecurity, name, group));
        ReadOptFromContainerFile(record.get(), entry.Get(), 0);
        entry.Release();
        container->ContainerFlush();
        PutFileInfo(*record);
        return record;
    } catch (...) {
        SetUnavailable(true);
        return nullptr;
    }
}

// "IndexRaw" holds a 32-bit length for each paragraph, and a paragraph starts where the one before
// it ended: lengths 10 and 20 in a text of 25 give the ranges 0 to 10 and 10 to 25. Exceptions
// from the container are not caught here; BuildRecordFromBook handles them.
std::unique_ptr<QivOpt> QivLibraryFile::ReadPreview(int32_t paragraphCount, int32_t characterLimit) {
    if (!container || !bookSecurity || !textSecurity) return nullptr;
    ContainerEntryHold text(container, container->OpenFile(textSecurity, u"Text", kNoGroup));
    ContainerEntryHold lengths(container, container->OpenFile(textSecurity, u"IndexRaw", kNoGroup));
    const uint64_t textSize = uint64_t(std::max<int64_t>(text.Get()->Size(), 0));
    const int64_t count = std::min<int64_t>(paragraphCount, lengths.Get()->Size() / 4);
    auto preview = std::make_unique<QivOpt>();
    uint64_t start = 0;
    for (int64_t i = 0; i < count; ++i) {
        // Paragraph lengths of a damaged file never lead past the text.
        const uint64_t end = std::min(start + lengths.Get()->ReadDword(4 * i), textSize);
        QivWideString paragraph = ReadParagraphText(text.Get(), characterLimit, start, end);
        for (int k = 0; k < paragraph.Length(); ++k)
            if (paragraph[k] == kNoBreakSpace) paragraph[k] = u' ';
        preview->SetChildText(uint32_t(i), paragraph);
        start = end;
    }
    return preview;
}

// Joins the text runs up to the first break with one space between them and skips other atoms. The
// limit is tested after a whole run: with a limit of 300, fixed runs of 200 and 150 units give 351
// units and then the " ..." mark.
QivWideString QivLibraryFile::ReadParagraphText(QivContainerOpenedFile* text, int32_t characterLimit, uint64_t start,
                                                uint64_t end) {
    QivTextAtomRead reader;
    reader.stream = text;
    reader.Start(start, end);
    std::u16string paragraph;
    for (int32_t kind; (kind = reader.Next(false)) != kAtomEnd && kind != kAtomBreak;) {
        if (kind != kAtomText) continue;
        std::u16string_view run = reader.text.View();
        if (!run.empty() && run.front() == u'\t') run.remove_prefix(1);
        const QivWideString fixed = library->lookalikes.FixLatinLookalikes(QivWideString(run));
        if (!paragraph.empty()) paragraph += u' ';
        paragraph += fixed.View();
        // Without the max, a negative limit would turn into a huge size_t and never cut the
        // paragraph; with it, a limit of 0 or less stops after the first run.
        if (paragraph.size() >= size_t(std::max(characterLimit, 0))) {
            paragraph += u" ...";
            break;
        }
    }
    return QivWideString(paragraph);
}

void QivLibraryFile::WriteRecordEntry(QivOpt& record) {
    ContainerEntryHold entry(container, container->CreateFile(kRecordLevel, kRecordEntry, kNoGroup, bookSecurity));
    WriteOptToContainerFile(&record, entry.Get(), 0);
    entry.Release();
    container->ContainerFlush();
}

std::unique_ptr<QivOpt> QivLibraryFile::BuildRecordFromBook() {
    if (unavailable || !container || !bookSecurity || !textSecurity ||
        CollectionKind() != QivLibraryCollection::kOwnLibrary)
        return nullptr;
    BeginSave(true);
    // Tested a second time so that nothing is read or written for a book that BeginSave left
    // unavailable.
    if (unavailable) return nullptr;
    auto record = std::make_unique<QivOpt>();
    try {
        QivOpt settings;
        {
            ContainerEntryHold options(container, container->OpenFile(textSecurity, u"Options", kNoGroup));
            ReadOptFromContainerFile(&settings, options.Get(), 0);
        }
        TakeSettings(settings, container->GetFileSize(u"Text", kNoGroup), *record);
        // The previews stand in for a missing name: either authors or title is enough to leave
        // them out.
        if (!record->FindChild(kIdAuthors) && !record->FindChild(kIdTitle)) {
            if (std::unique_ptr<QivOpt> preview = ReadPreview(kRecordPreviewParagraphs, kRecordPreviewLength))
                CopyLeadingParagraphs(*preview, *record->FindOrAddChild(kIdPreviews));
        }
        WriteRecordEntry(*record);
        CommitSave();
    } catch (...) {
        SetUnavailable(true);
    }
    if (unavailable) return nullptr;
    // Done after the save, since writing changes the file whose size and times are taken here. The
    // entry was stored without this step, and ReadRecordEntry repeats it on each read.
    PutFileInfo(*record);
    return record;
}

// Size, creation time and last write time take two children each, as 32-bit patterns in signed
// integers. The folder scan uses the same numbering for a listed book: size in 0 and 1, write time
// in 4 and 5.
void QivLibraryFile::PutFileInfo(QivOpt& record) {
    ReadFileInfo();
    const uint32_t words[] = {fileSize[0],      fileSize[1],      creationStamp[0],
                              creationStamp[1], lastWriteStamp[0], lastWriteStamp[1]};
    for (uint32_t id = 0; id < 6; ++id) record.SetChildInt(id, int32_t(words[id]));
}
