#pragma once
// The catalogue record a new book file carries in "PubInfo": sizes, dates, letter count, flags,
// the first paragraphs for the library's preview and a copy of the program-wide shared value
// table. Authors, title and the other texts are left to the library, which files the book.

#include <cstdint>
#include <string>
#include <vector>

#include "common/base/types.h"
#include "common/text/wide_string.h"

class QivOpt;
class QivUnicode_ConvertCyrilic;
struct QivImportItem;

// What the record is made of.
struct NewBookRecordInput {
    QivWideString sourcePath;   // empty for a text item
    QivWideString originChain;  // the names of the book's sources
    TDateTime givenDate = 0;    // text items: when the text was handed over
    uint64_t givenSize = 0;     // text items: the text's size in bytes
    int64_t letters = 0;        // the letter count of the book text
    bool sourceStored = false;  // the source's bytes are in "Original"
    bool rightToLeft = false;
    int compressionLevel = 1;   // library setting 36
    std::string importTime;     // the moment of the import, as the catalogue writes dates
    const QivOpt* sharedValues = nullptr;   // the program-wide shared value table, or none
    std::vector<std::u16string> previews;   // PreviewParagraphs of the text
};

// Books with fewer letters carry the suspicious mark instead of a preview.
inline constexpr int64_t kPreviewLetterMinimum = 1024;
inline constexpr int kPreviewParagraphLimit = 300;
inline constexpr int kPreviewParagraphUnits = 256;

// The first paragraphs of the text for the library's preview: runs joined by one blank,
// look-alike Latin letters inside Cyrillic made Cyrillic, a paragraph cut after the run that
// reaches kPreviewParagraphUnits units (a run longer than that gives its first
// kPreviewParagraphUnits units); empty paragraphs are left out, and a paragraph still open at
// the end is not kept.
class PreviewParagraphs {
public:
    explicit PreviewParagraphs(const QivUnicode_ConvertCyrilic& lookalikes) : lookalikes_(lookalikes) {}
    // Takes the paragraphs of the items from first on; a text that comes in pieces gives each
    // piece in turn.
    void Take(const QivImportItem* first);

    std::vector<std::u16string> paragraphs;

private:
    const QivUnicode_ConvertCyrilic& lookalikes_;
    std::u16string open_;   // the paragraph being gathered
    bool cut_ = false;      // it reached its length: the rest of its line is left out
};
// Fills the empty record with the fields of a new book.
void FillNewBookRecord(QivOpt& record, const NewBookRecordInput& input);
// Copies the shared value table into the record's child id: one child per entry, same ID, same
// integer value. Nothing when there is no table.
void CopySharedValues(QivOpt& record, uint32_t id, const QivOpt* sharedValues);
