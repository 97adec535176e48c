#pragma once
// The check every picture of an imported document passes before it goes into a book: its bytes
// must decode as a picture of its stated kind (or of another common kind, which then becomes its
// kind) and its size must lie within the limits. The bytes are never changed; the check only
// measures the width and height that the book's picture table stores.

#include <cstdint>

struct QivImportImage;

// The library's minimum picture sizes (settings 34 and 35).
struct PictureLimits {
    int minWidth = 64;
    int minHeight = 64;
};

// Results of one decoding attempt.
enum : int {
    kPictureAccepted = 0,
    kPictureNotDecodable = 1,
    kPictureRefusedBySize = 2,
};

// Pictures this wide or high are refused whatever decodes them.
inline constexpr int kPictureSideLimit = 65536;

// Decodes the picture under its current kind: 0 accepted (width and height set), 1 not
// decodable as that kind (or no bytes), 2 decodable but refused by its size. A Windows metafile
// passes with a sound WMF or EMF header and is not measured.
int DecodeImage(QivImportImage& image, const PictureLimits& limits);
// Decodes under the stated kind, then as JPEG, PNG and GIF; true when accepted (the kind that
// decoded is kept). A size refusal ends the check at once.
bool ValidateImage(QivImportImage& image, const PictureLimits& limits);

// True when the bytes begin with a Windows metafile header (placeable or plain WMF, or EMF)
// whose sizes lie within them.
bool HasSoundMetafileHeader(const uint8_t* bytes, int64_t count);
