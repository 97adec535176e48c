#pragma once
// The check every picture of an imported document passes before it goes into a book: its bytes
// must decode as a picture of its stated kind (or of another common kind, which then becomes its
// kind) and its size must lie within the limits. The bytes are never changed; the check only
// measures the width and height that the book's picture table stores.
//
// The check holds what the decoders need and not the picture: PNG, GIF and single-scan JPEG
// pictures are decoded row by row into one row. A JPEG of several scans (progressive) needs its
// whole image's coefficients and a BMP is read whole; these may take up to checkMemory, and a
// picture that needs more is refused as too costly to check. During a book's import the check
// takes no more than the room its ceiling's last look left (the decoders' blocks come from
// malloc, which the ceiling's count does not see): a picture that room cannot take is too costly
// as well.

#include <cstdint>

#include "common/text/wide_string.h"

struct QivImportImage;

// The most memory the check of one picture may take.
inline constexpr int64_t kPictureCheckMemory = int64_t(64) << 20;

// The library's minimum picture sizes (settings 34 and 35), and the memory a check may take.
struct PictureLimits {
    int minWidth = 64;
    int minHeight = 64;
    int64_t checkMemory = kPictureCheckMemory;
};

// A picture left out of its book as too costly to check, and the memory its check could take.
struct TooCostlyPicture {
    QivWideString name;
    int64_t memory = 0;
};

// The memory a check may take on this thread now: the limits' figure, or less, the room the
// ceiling of the book being imported has left.
int64_t PictureCheckMemory(const PictureLimits& limits);

// Results of one decoding attempt.
enum : int {
    kPictureAccepted = 0,
    kPictureNotDecodable = 1,
    kPictureRefusedBySize = 2,
    kPictureTooCostly = 3,  // its decoding needs more than the check may take
};

// Pictures this wide or high are refused whatever decodes them.
inline constexpr int kPictureSideLimit = 65536;

// Decodes the picture under its current kind: 0 accepted (width and height set), 1 not
// decodable as that kind (or no bytes), 2 decodable but refused by its size, 3 refused as too
// costly to check. A Windows metafile passes with a sound WMF or EMF header and is not measured.
int DecodeImage(QivImportImage& image, const PictureLimits& limits);
// Decodes under the stated kind, then as JPEG, PNG and GIF: the result of the kind that decoded
// (kept), or 1 with the stated kind put back when none did. A refusal by size or cost ends the
// check at once.
int CheckImage(QivImportImage& image, const PictureLimits& limits);
// CheckImage's verdict: true when accepted.
inline bool ValidateImage(QivImportImage& image, const PictureLimits& limits) {
    return CheckImage(image, limits) == kPictureAccepted;
}

// True when the bytes begin with a Windows metafile header (placeable or plain WMF, or EMF)
// whose sizes lie within them.
bool HasSoundMetafileHeader(const uint8_t* bytes, int64_t count);
