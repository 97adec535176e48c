#pragma once
// The book list of "Global.cfg" (every book of the own library with its catalogue record) in
// binary form, kept from one save to the next. Encoding the records of 100,000 books takes half a
// second and more; a save after a click or a book opened finds a few of them changed at most.
// Each book's entry is kept under the record revision it was encoded at
// (QivLibraryFile::recordRevision) and encoded anew only once the book has another; while no
// revision is given at all, the list laid last is the list.

#include "common/records/property_record.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class QivLibrary;
class QivLibraryFile;
class QivProgress;

class BookListCache {
public:
    using Clock = std::chrono::steady_clock;
    // The progress window's maximum for Take's steps.
    static constexpr int kProgressSteps = 256;

    // The book list as the binary form of record 2311 (its ID is the reader's): for each book of
    // the own library at place i of the library's list of all books, child i, valued with the book
    // file's name, holding the book's catalogue record (with its preview paragraphs when previews).
    // The books without an entry for their revision are encoded until deadline passes, at least a
    // few a call: null when some are left then (a later call goes on). progress, when given, steps
    // to floor((i + 1) x 256 / number of books) at the book at place i. Throws what encoding a
    // record throws.
    std::shared_ptr<const QivOptBlock> Take(QivLibrary& library, bool previews, Clock::time_point deadline,
                                            QivProgress* progress);
    // Drops every entry.
    void Clear();

private:
    // A book's entry, less its head: the value (the name), the children and the close.
    struct Entry {
        size_t offset = 0;
        uint32_t size = 0;
        uint32_t nameLength = 0;
        bool fresh = false;  // in fresh_, else in list_
    };
    // An entry's place in the list being laid.
    struct Piece {
        Entry* entry;
        uint64_t revision;
        uint32_t id;
    };
    const uint8_t* BytesOf(const Entry& entry) const;
    // The book's entry when it has one, looked for at place at of the list laid last first (most
    // books keep their places), which moves past it.
    Entry* Find(const QivLibraryFile& book, size_t& at);
    Entry& Encode(QivLibraryFile& book, bool previews);
    std::shared_ptr<const QivOptBlock> Lay(std::vector<Piece> pieces, size_t size);

    std::shared_ptr<const QivOptBlock> list_;  // the book list laid last
    const QivLibrary* listLibrary_ = nullptr;
    uint64_t listRevision_ = 0;                // QivLibraryFile::LastRecordRevision() then
    std::vector<uint8_t> fresh_;               // the entries encoded since
    std::unordered_map<uint64_t, Entry> entries_;  // by record revision
    std::vector<Piece> order_;                     // list_'s pieces
    bool previews_ = false;
};
