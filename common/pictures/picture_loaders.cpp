#include "common/pictures/picture_loaders.h"

#include "common/base/little_endian.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

using platform::Bitmap;
using platform::PixelFormat;

namespace {

// libpng allocates a chunk's claimed length before it reads the chunk, and its chunk limit only
// warns: a 40-byte file claiming a 1.6 GB text chunk would get its 1.6 GB. No allocation of a
// decoder within the picture limits comes near 8 MB (rows are at most 32767 x 8 bytes; the
// pixel data is read in pieces), so the allocator refuses more, and libpng skips the chunk or
// fails. Ancillary chunks (text, profiles): libpng's default count and size limits.
constexpr png_alloc_size_t kMaxPngAllocation = 8000000;
constexpr png_uint_32 kMaxPngAncillaryChunks = 1000;

bool WithinLimits(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

// ---- PNG ---------------------------------------------------------------------------------------

// libpng reaches the source through its user memory pointer. A read past the end of the data is
// an error: a truncated picture fails instead of decoding made-up bytes.
void PngReadFromMemory(png_structp png, png_bytep out, size_t count) {
    Qiv_PNG* source = static_cast<Qiv_PNG*>(png_get_mem_ptr(png));
    const size_t left = size_t(source->size - source->position);
    if (count > left)
        png_error(png, "read past the end of the data");
    if (count > 0)
        std::memcpy(out, source->data + source->position, count);
    source->position += int32_t(count);
}

// libpng's own handlers print on standard error before they jump; a picture that does not decode
// is the caller's to report, so the error only jumps and warnings are dropped.
[[noreturn]] void PngErrorJump(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void PngWarningIgnored(png_structp, png_const_charp) {}

png_voidp PngAlloc(png_structp, png_alloc_size_t size) {
    return size <= kMaxPngAllocation ? std::malloc(size) : nullptr;
}

void PngFree(png_structp, png_voidp p) {
    std::free(p);
}

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() {
        if (png != nullptr)
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
};

// Everything between setjmp and the end runs under libpng's error jump; no object with a
// destructor is created in this frame after the setjmp, so the jump skips none. With oneRow the
// bitmap is one row high and every row of the picture is decoded into it.
bool DecodePng(PngReader& reader, Bitmap* bitmap, bool oneRow) {
    png_structp png = reader.png;
    png_infop info = reader.info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_set_chunk_malloc_max(png, kMaxPngAllocation);
    png_set_chunk_cache_max(png, kMaxPngAncillaryChunks);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (!WithinLimits(width, height))
        return false;
    int passes = 1;
    if (interlace == PNG_INTERLACE_ADAM7)
        passes = png_set_interlace_handling(png);
    else if (interlace != PNG_INTERLACE_NONE)
        return false;

    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (depth == 16)
        png_set_strip_16(png);
    if (depth < 8)
        png_set_packing(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_read_update_info(png, info);
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);

    int bytesPerPixel = 0;
    PixelFormat format = PixelFormat::Bits24;
    if (colourType == PNG_COLOR_TYPE_RGB && depth == 8) {
        bytesPerPixel = 3;
    } else if (colourType == PNG_COLOR_TYPE_RGB_ALPHA && depth == 8) {
        bytesPerPixel = 4;
        format = PixelFormat::Bits32;
    }
    // A layout the bitmap cannot take in is a failure, not an empty picture.
    if (bytesPerPixel == 0 || png_get_rowbytes(png, info) != size_t(width) * size_t(bytesPerPixel))
        return false;

    bitmap->GetCanvas().SetBrushColor(platform::kBlack);
    bitmap->SetPixelFormat(format);
    bitmap->SetSize(int(width), oneRow ? 1 : int(height));
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 row = 0; row < height; ++row)
            png_read_row(png, bitmap->ScanLine(oneRow ? 0 : int(row)), nullptr);
    if (bytesPerPixel == 4)
        bitmap->SetPixelFormat(PixelFormat::Bits24);
    png_read_end(png, nullptr);
    return true;
}

// ---- GIF ---------------------------------------------------------------------------------------

int GifReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
    Qiv_GIF* source = static_cast<Qiv_GIF*>(gif->UserData);
    const int n = std::clamp(source->size - source->position, 0, std::max(count, 0));
    if (n > 0)
        std::memcpy(out, source->data + source->position, size_t(n));
    source->position += n;
    return n;
}

struct GifReader {
    GifFileType* gif = nullptr;
    ~GifReader() {
        if (gif != nullptr) {
            int error = 0;
            DGifCloseFile(gif, &error);
        }
    }
};

void SetGifPalette(Qiv_GIF& source, const ColorMapObject* map, Bitmap* bitmap) {
    const int count = std::clamp(map->ColorCount, 0, 256);
    std::vector<platform::Color> entries;
    for (int i = 0; i < count; ++i) {
        const GifColorType& c = map->Colors[i];
        entries.push_back(platform::RgbColor(c.Red, c.Green, c.Blue));
    }
    if (source.paletteBuffer != nullptr && source.paletteBufferSize >= 4 + 4 * count) {
        uint8_t* p = source.paletteBuffer;
        PutLE16(p, 0x300);  // the version
        PutLE16(p + 2, uint16_t(count));
        for (int i = 0; i < count; ++i) {
            p[4 + 4 * i] = map->Colors[i].Red;
            p[5 + 4 * i] = map->Colors[i].Green;
            p[6 + 4 * i] = map->Colors[i].Blue;
            p[7 + 4 * i] = 0;
        }
    }
    bitmap->SetPalette(entries);
}

// With oneRow the bitmap is one row of the screen and every row of the image is decoded into it.
bool ReadGifImage(Qiv_GIF& source, GifFileType* gif, Bitmap* bitmap, bool oneRow) {
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        return false;
    const GifImageDesc& d = gif->Image;
    if (d.Left < 0 || d.Top < 0 || d.Width < 0 || d.Height < 0 || d.Left + d.Width > gif->SWidth ||
        d.Top + d.Height > gif->SHeight)
        return false;
    const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
    if (map == nullptr)
        return false;
    SetGifPalette(source, map, bitmap);
    if (d.Width == 0 || d.Height == 0)
        return true;
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = d.Interlace ? kStart[pass] : 0;
        const int step = d.Interlace ? kStep[pass] : 1;
        for (int row = start; row < d.Height; row += step)
            if (DGifGetLine(gif, bitmap->ScanLine(oneRow ? 0 : d.Top + row) + d.Left, d.Width) == GIF_ERROR)
                return false;
    }
    return true;
}

bool SkipGifExtension(GifFileType* gif) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return false;
    while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return false;
    return true;
}

// The PNG through PngToBitmap's decoder; height is the picture's (the bitmap's too unless oneRow).
bool LoadPng(Qiv_PNG& source, const void* data, int size, Bitmap* bitmap, bool oneRow, int& height) {
    source.data = static_cast<const uint8_t*>(data);
    source.size = data != nullptr ? std::max(size, 0) : 0;
    source.position = 0;
    PngReader reader;
    reader.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump, PngWarningIgnored, &source,
                                          PngAlloc, PngFree);
    if (reader.png == nullptr)
        return false;
    reader.info = png_create_info_struct(reader.png);
    if (reader.info == nullptr)
        return false;
    png_set_read_fn(reader.png, nullptr, PngReadFromMemory);
    if (!DecodePng(reader, bitmap, oneRow))
        return false;
    height = int(png_get_image_height(reader.png, reader.info));
    return true;
}

// The GIF through GifToBitmap's decoder; height is the screen's (the bitmap's too unless oneRow).
bool LoadGif(Qiv_GIF& source, const void* data, int size, Bitmap* bitmap, bool oneRow, int& height) {
    source.data = static_cast<const uint8_t*>(data);
    source.size = data != nullptr ? std::max(size, 0) : 0;
    source.position = 0;
    GifReader reader;
    int error = 0;
    reader.gif = DGifOpen(&source, GifReadFromMemory, &error);
    if (reader.gif == nullptr)
        return false;
    GifFileType* gif = reader.gif;
    if (!WithinLimits(gif->SWidth, gif->SHeight))
        return false;
    height = gif->SHeight;
    bitmap->SetPixelFormat(PixelFormat::Bits8);
    bitmap->SetSize(gif->SWidth, oneRow ? 1 : gif->SHeight);
    for (int y = 0; y < bitmap->Height(); ++y)
        std::memset(bitmap->ScanLine(y), 0, size_t(bitmap->Width()));
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return false;
        switch (type) {
        case IMAGE_DESC_RECORD_TYPE:
            return ReadGifImage(source, gif, bitmap, oneRow);  // only the first image
        case EXTENSION_RECORD_TYPE:
            if (!SkipGifExtension(gif))
                return false;
            break;
        case TERMINATE_RECORD_TYPE:
            return false;  // no image: nothing was decoded
        default:
            break;
        }
    }
}

}  // namespace

bool PngToBitmap(Qiv_PNG& source, const void* data, int size, Bitmap* bitmap) {
    int height = 0;
    return LoadPng(source, data, size, bitmap, false, height);
}

bool PngDecodesWhole(Qiv_PNG& source, const void* data, int size, int& width, int& height) {
    Bitmap row;
    if (!LoadPng(source, data, size, &row, true, height))
        return false;
    width = row.Width();
    return true;
}

bool GifToBitmap(Qiv_GIF& source, const void* data, int size, Bitmap* bitmap) {
    int height = 0;
    return LoadGif(source, data, size, bitmap, false, height);
}

bool GifDecodesWhole(Qiv_GIF& source, const void* data, int size, int& width, int& height) {
    Bitmap row;
    if (!LoadGif(source, data, size, &row, true, height))
        return false;
    width = row.Width();
    return true;
}
