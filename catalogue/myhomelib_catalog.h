#pragma once
// MyHomeLib catalogues: an ".inpx" file is a ZIP archive of UTF-8 ".inp" members, one book per
// line, its fields separated by U+0004. The books of member N.inp lie in the archive N.zip of the
// library folder. Reading a catalogue makes one book entry per usable line in a collection of
// kind 3; the entries have no book file of their own, their source names point at the archive
// and the member that hold the book.
//
// Everything read from a catalogue is outside input: a damaged archive, an oversized member, bad
// UTF-8 or hostile names never crash the reader nor name a path outside the library folder.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "common/records/property_record.h"
#include "common/text/wide_string.h"

class QivHTML_Check_LangCode;
class QivLibraryCollection;

// The authors field of a catalogue line ("Surname,Given,Middle:" entries) as the catalogue's
// authors text: one line per author, each surname word marked with "&", lines joined by CR LF.
QivWideString SplitInpList(std::u16string_view authors);

// One catalogue line's book record. archive is the book archive's full path. False (record left
// empty) when the line names no file or no extension.
bool InpLineRecord(std::u16string_view line, std::u16string_view archive, QivHTML_Check_LangCode& languages,
                   QivOpt& record);

// The book archive of an ".inp" member's name: the stem N of "N.inp" (extension compared without
// case). Empty for another extension and for a stem that holds a separator or is "." or "..".
std::u16string InpMemberStem(std::u16string_view memberName);

// A catalogue makes no more books, and decodes no more ".inp" text, than its size can hold: a
// real one takes some 80 bytes a book and packs its text 3 to 5 times, while a line repeated a
// million times packs to a few hundred kilobytes.
inline constexpr int64_t kCatalogueBytesPerBook = 8;
inline constexpr int64_t kMostCatalogueExpansion = 32;

struct MyHomeLibReadResult {
    int32_t books = 0;
    // The catalogue could not be read to its end (a damaged archive or member, a read error, or
    // more books or text than its size can hold, tooLarge); failure says what failed. The books
    // made before stay in the collection.
    bool failed = false;
    bool tooLarge = false;
    QivWideString failure;
    // ".inp" members passed over because their bytes are another member's, and members passed
    // over for want of a name (by their place, "#2"); the rest was read. damaged names the first
    // few of them (those first, then these), damagedCount counts them all.
    std::vector<QivWideString> damaged;
    int64_t damagedCount = 0;
};

struct MyHomeLibReadSteps {
    std::function<void(int32_t members)> begin;  // the number of ".inp" members, before the second pass
    std::function<void(int32_t done)> step;      // after each ".inp" member
};

// Reads the catalogue collection.sourceFile into the collection, whose folder is the library
// folder. A catalogue that cannot be opened gives 0 books and no failure.
MyHomeLibReadResult ReadMyHomeLibCatalog(QivLibraryCollection& collection, const MyHomeLibReadSteps& steps);
