#pragma once
// Pictures of the open book on picture lines: decoded from the book's "Images" entry into a
// 24-bit bitmap of the size the layout gave the line, the first time the line is drawn, and
// kept with the line (in its first drawing cache) until the engine drops the line.

#include "common/pictures/matrix.h"
#include "platform/gfx/bitmap.h"

#include <memory>

class QivRenderParag;
class QivRenderLineObject;

// Picture kinds of the "Images" entry.
enum PictureKind : uint8_t { kPictureJpeg = 1, kPicturePng = 2, kPictureGif = 3, kPictureBmp = 10 };

// Stored pictures larger than this are not read.
inline constexpr int64_t kMaxStoredPictureBytes = int64_t(64) << 20;

struct LinePicture {
    platform::Bitmap bitmap;             // 24-bit, the layout size; 0 x 0 when it failed
    std::unique_ptr<QivMatrix> matrix;   // over the bitmap's scan lines
};

// The line's picture, or null while none was made.
LinePicture* PictureOf(const QivRenderLineObject* line);
// Picture number pictureIndex of the engine's book at width x height: a picture that cannot be
// read, decoded or allocated at that size is empty (0 x 0). Throws nothing but a failed
// allocation of the (small) result itself.
std::unique_ptr<LinePicture> MakePicture(QivRenderParag& engine, int pictureIndex, int width, int height,
                                         bool highQuality);
// Makes the line's picture when it has none and its layout size is above 0 in both sides: a
// picture that cannot be read, decoded or allocated at that size stays empty (0 x 0).
void MakeLinePicture(QivRenderParag& engine, QivRenderLineObject* line, int pictureIndex, bool highQuality);
// The engine's release of a line's drawing cache.
void ReleaseLinePicture(void* userData, void* cache);

// Makes the target 24-bit and, for a picture number of 0 or more, fills it with that picture of
// the engine's book scaled to width x height. A kind it does not know, a PNG or GIF that fails
// to decode leave the target empty; reading and allocation failures throw.
void DecodeImageStream(QivRenderParag& engine, platform::Bitmap& target, int pictureIndex, int width, int height,
                       bool highQuality);
// Makes the target 24-bit, width x height, and scales the whole source into it: resampled with
// high quality when asked and possible, else stretched.
void ScalePictureInto(platform::Bitmap& source, platform::Bitmap& target, int width, int height, bool highQuality);
