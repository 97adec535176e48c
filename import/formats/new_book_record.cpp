#include "import/formats/new_book_record.h"

#include "common/file_times.h"
#include "common/property_record.h"
#include "common/text_utils.h"
#include "common/wide_text.h"
#include "import/markup/import_records.h"
#include "library/model/catalogue_record_ids.h"
#include "platform/date_time.h"
#include "platform/files.h"
#include "platform/native_path.h"

namespace {

using namespace catalogue_record;

constexpr int32_t kWriterVersion = 910;

struct SourceFacts {
    uint64_t size = 0;
    std::string date;
};

SourceFacts DescribeSource(const NewBookRecordInput& input) {
    SourceFacts facts{input.givenSize, {}};
    if (input.sourcePath.IsEmpty()) {
        SYSTEMTIME st{};
        if (input.givenDate != 0 && platform::DateTimeToSystemTime(input.givenDate, st))
            facts.date = CatalogueDateText(st);
        return facts;
    }
    platform::FolderEntryInfo info;
    if (!platform::DescribePath(platform::ToNativePath(input.sourcePath.View()), info)) return facts;
    facts.size = info.size;
    if (info.lastWriteTime != 0) {
        SYSTEMTIME st{};
        FileTimeToLocalSystemTime(st, uint32_t(info.lastWriteTime), uint32_t(info.lastWriteTime >> 32));
        if (st.year != 0) facts.date = CatalogueDateText(st);
    }
    return facts;
}

// The first paragraphs of the text: runs joined by one blank, look-alike Latin letters inside
// Cyrillic made Cyrillic, a paragraph cut after the run that reaches 256 units; empty paragraphs
// take no number, and a paragraph still open at the end is not stored.
void AddPreview(QivOpt& record, const QivImportItem* item, const QivUnicode_ConvertCyrilic& lookalikes) {
    QivOpt* previews = record.FindOrAddChild(kIdPreviews);
    std::u16string paragraph;
    uint32_t count = 0;
    for (; item != nullptr; item = item->next) {
        if (item->kind == kItemText && !item->text.IsEmpty()) {
            if (!paragraph.empty()) paragraph += u' ';
            paragraph += lookalikes.FixLatinLookalikes(item->text).View();
            if (paragraph.size() < size_t(kPreviewParagraphUnits)) continue;
            paragraph += u" ...";
            while (item->next != nullptr && item->next->kind != kItemLineEnd && item->next->kind != kItemDocumentEnd)
                item = item->next;
        } else if (item->kind == kItemLineEnd || item->kind == kItemDocumentEnd) {
            if (paragraph.empty()) continue;
            previews->SetChildTextWide(count++, paragraph);
            paragraph.clear();
            if (count >= uint32_t(kPreviewParagraphLimit)) break;
        }
    }
}

}  // namespace

void CopySharedValues(QivOpt& record, uint32_t id, const QivOpt* sharedValues) {
    if (sharedValues == nullptr) return;
    QivOpt* copy = record.FindOrAddChild(id);
    for (QivOpt* child = sharedValues->FirstChild(); child != nullptr; child = sharedValues->NextChild(child))
        copy->SetChildInt(child->Id(), child->GetInt());
}

void FillNewBookRecord(QivOpt& record, const NewBookRecordInput& input, const QivUnicode_ConvertCyrilic& lookalikes) {
    const SourceFacts source = DescribeSource(input);
    if (!input.originChain.IsEmpty()) record.SetChildText(kIdSourceNames, input.originChain);
    record.SetChildTextAnsi(kIdSourceSize, std::to_string(source.size));
    record.SetChildTextAnsi(kIdLetters, std::to_string(input.letters));
    record.SetChildTextAnsi(kIdSourceDate, source.date);
    record.SetChildTextAnsi(kIdDateAdded, input.importTime);
    record.SetChildTextAnsi(kIdLastAccess, input.importTime);
    record.SetChildInt(kIdCompression, input.compressionLevel);
    record.SetChildInt(kIdRecordVersion, kWriterVersion);
    record.SetChildBool(kIdRightToLeft, input.rightToLeft ? 1 : 0);
    record.SetChildInt(kIdSourceStored, input.sourceStored ? 1 : 0);
    if (input.letters < kPreviewLetterMinimum)
        record.SetChildBool(kIdSuspicious, 1);
    else
        AddPreview(record, input.firstItem, lookalikes);
    CopySharedValues(record, kIdSharedValues, input.sharedValues);
}
