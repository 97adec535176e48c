#pragma once
// The "Images" entry of a book file: a table of picture descriptions (width, height, kind, byte
// size, name) followed by the pictures' bytes, in picture-number order. The book writer numbers
// the pictures in the order the text first refers to them, then writes the table once.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "common/text/wide_string.h"
#include "import/import_progress.h"
#include "import/picture_check.h"

class QivContainerOpenedFile;
struct QivImportImage;

// One picture as the "Images" entry stores it.
struct PictureRecord {
    int32_t width = 0;   // stored in 16 bits
    int32_t height = 0;  // stored in 16 bits
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    std::u16string_view name;  // names of 65535 units or more keep their first 65534
};

// The entry's head: the count, the position of the data area, then per picture width, height,
// kind, byte size, name length and the name in UTF-16LE. The data area follows it at once.
std::vector<uint8_t> PictureTableHead(std::span<const PictureRecord> pictures);
// Writes the whole entry from position 0: the head, then every picture's bytes in order without
// gaps; written(i) runs after picture i. Returns the position of each picture's bytes. Raises
// what the entry's writes raise.
std::vector<uint64_t> WritePictureEntry(QivContainerOpenedFile* entry, std::span<const PictureRecord> pictures,
                                        const std::function<void(size_t)>& written);

// Numbers the pictures of one book.
class BookPictureNumbers {
public:
    explicit BookPictureNumbers(const PictureLimits& limits) : limits_(limits) {}
    // The picture's number, or -1 when it has none: a picture that is neither numbered nor
    // refused is given a kind from its name when it has none, checked, and numbered when it
    // passes; one with no bytes, or too costly to check, is refused for good (number -2). Any
    // other failed check leaves it unnumbered, so a later reference checks it again.
    int32_t Number(QivImportImage& image);
    int32_t Count() const { return next_; }
    // The pictures refused as too costly to check, in the order they were met.
    const std::vector<TooCostlyPicture>& TooCostly() const { return tooCostly_; }

private:
    PictureLimits limits_;
    int32_t next_ = 0;
    std::vector<TooCostlyPicture> tooCostly_;
};

// Writes the table of the numbered pictures from first (the engine's list) on; false when the
// list does not hold exactly count numbered pictures (nothing useful was then written). The
// progress bar moves, and is polled (which may throw to stop the book), after each picture.
bool WritePictureTable(QivContainerOpenedFile* entry, QivImportImage* first, int32_t count, FileProgressBar& progress);
