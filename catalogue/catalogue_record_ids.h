#pragma once
// The numeric IDs of a book's catalogue record: the record kept in a book file's "PubInfo" entry
// and under the book in book lists and library index files.

#include <cstdint>

namespace catalogue_record {

enum : uint32_t {
    kIdFileSizeLow = 0,
    kIdLastWriteHigh = 5,
    kIdRecordVersion = 6,
    kIdSourceNames = 32,
    kIdAuthors = 33,
    kIdTitle = 34,
    kIdCategories = 35,
    kIdLanguage = 36,
    kIdComments = 37,
    kIdCreatedBy = 38,  // who made the book file; kept when a record holds it, the import writes none
    kIdFullSeries = 39,
    kIdSourceStored = 40,
    kIdSourceSize = 48,
    kIdLetters = 49,
    kIdSourceDate = 50,
    kIdDateAdded = 51,
    kIdLastAccess = 52,
    kIdLastRead = 53,
    kIdLastModified = 54,
    kIdReadingTime = 55,
    kIdPercentRead = 64,
    kIdCompression = 65,
    kIdRightToLeft = 66,
    kIdPreviewIndexed = 67,
    kIdSuspicious = 80,
    kIdPreviews = 96,
    kIdSharedValues = 97,  // the program-wide shared value table, copied in by the import
};

// The container entry that holds the record in a book file, in the empty group, and the
// compression level it is written at.
constexpr const char16_t* kRecordEntry = u"PubInfo";
constexpr int kRecordLevel = 9;

}  // namespace catalogue_record
