#pragma once
// What the catalogue tests share: books made from a few record fields, and the contents of a
// name index as rows that compare and print.

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/records/property_record.h"
#include "catalogue/library_file.h"
#include "tests/support/wide_text.h"

namespace catalogue {

// Record IDs the tests fill most.
enum : uint32_t { kSources = 32, kAuthors = 33, kTitle = 34, kCategories = 35, kSeries = 39, kSourceSize = 48 };

using Fields = std::vector<std::pair<uint32_t, std::u16string>>;

// A record with the given text fields: IDs 48 to 55 as 8-bit texts, the others as UTF-16.
inline void FillRecord(QivOpt& record, const Fields& fields) {
    for (const auto& [id, text] : fields) {
        if (id >= 48 && id <= 55)
            record.SetChildTextAnsi(id, QivWideString(text).ToAnsiString());
        else
            record.SetChildTextWide(id, text);
    }
}

// A new book of the collection (the library owns it) read from a record with these fields.
inline QivLibraryFile* NewBook(QivLibrary& library, QivLibraryCollection* collection, const Fields& fields,
                               const char16_t* path = u"") {
    QivOpt record;
    FillRecord(record, fields);
    return new QivLibraryFile(&library, &record, collection, "", QivWideString(path));
}

struct Row {
    std::u16string name;
    int32_t value;
    int32_t count;
    int32_t marked;
    bool operator==(const Row&) const = default;
};

inline void PrintTo(const Row& row, std::ostream* os) {
    PrintTo(QivWideString(row.name), os);
    *os << " value " << row.value << " count " << row.count << " marked " << row.marked;
}

// The entries of an index in index order.
inline std::vector<Row> Rows(QivLibraryIndex& index) {
    std::vector<Row> rows;
    for (QivLibraryIndexItem* e = index.First(); e; e = index.Next(e))
        rows.push_back({std::u16string(e->name.View()), e->value, e->count, e->markedCount});
    return rows;
}

// The six indexes of a library, in a fixed order, with their names for messages.
inline std::vector<std::pair<const char*, QivLibraryIndex*>> SixIndexes(QivLibrary& library) {
    return {{"category", &library.categoryIndex},
            {"author tree", &library.authorTreeIndex},
            {"author name", &library.authorNameIndex},
            {"surname", &library.surnameIndex},
            {"marked author tail", &library.markedAuthorTailIndex},
            {"author tail", &library.authorTailIndex}};
}

}  // namespace catalogue
