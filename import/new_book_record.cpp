#include "import/new_book_record.h"

#include "common/files/file_times.h"
#include "common/records/property_record.h"
#include "common/text/text_utils.h"
#include "common/text/wide_text.h"
#include "markup/import_records.h"
#include "catalogue/catalogue_record_ids.h"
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

// A run as a preview takes it: whole, unless it is longer than a preview paragraph (a word no
// preview shows whole, and which the catalogue would hold for every book): then its first
// kPreviewParagraphUnits units, without half a surrogate pair at the end.
std::u16string_view PreviewRun(std::u16string_view run) {
    if (run.size() <= size_t(kPreviewParagraphUnits)) return run;
    size_t keep = size_t(kPreviewParagraphUnits);
    if (run[keep - 1] >= 0xD800 && run[keep - 1] <= 0xDBFF) keep--;
    return run.substr(0, keep);
}

}  // namespace

void PreviewParagraphs::Take(const QivImportItem* item) {
    for (; item != nullptr && paragraphs.size() < size_t(kPreviewParagraphLimit); item = item->next) {
        if (item->kind == kItemLineEnd || item->kind == kItemDocumentEnd) {
            cut_ = false;
            if (open_.empty()) continue;
            paragraphs.push_back(std::move(open_));
            open_.clear();
        } else if (item->kind == kItemText && !item->text.IsEmpty() && !cut_) {
            if (!open_.empty()) open_ += u' ';
            const std::u16string_view run = PreviewRun(item->text.View());
            open_ += lookalikes_.FixLatinLookalikes(QivWideString(run)).View();
            if (open_.size() < size_t(kPreviewParagraphUnits) && run.size() == size_t(item->text.Length())) continue;
            open_ += u" ...";
            cut_ = true;
        }
    }
}

void CopySharedValues(QivOpt& record, uint32_t id, const QivOpt* sharedValues) {
    if (sharedValues == nullptr) return;
    QivOpt* copy = record.FindOrAddChild(id);
    for (QivOpt* child = sharedValues->FirstChild(); child != nullptr; child = sharedValues->NextChild(child))
        copy->SetChildInt(child->Id(), child->GetInt());
}

void FillNewBookRecord(QivOpt& record, const NewBookRecordInput& input) {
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
    else {
        QivOpt* previews = record.FindOrAddChild(kIdPreviews);
        for (size_t i = 0; i < input.previews.size(); i++) previews->SetChildTextWide(uint32_t(i), input.previews[i]);
    }
    CopySharedValues(record, kIdSharedValues, input.sharedValues);
}
