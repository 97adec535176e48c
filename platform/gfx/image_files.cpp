/*
 * Turns blocks of blue-green-red rows into BMP or JPEG bytes in memory and writes finished bytes
 * to disk. Bitmaps enter through RowsOf, whose null top pointer marks a picture that cannot be
 * encoded. Both savers encode first and open the file only after that succeeds, so a refused
 * picture leaves an existing file untouched. A fatal libjpeg error during compression jumps back
 * into CompressRows, which returns false to EncodeJpeg for cleanup and the error text.
 */
#include "platform/gfx/image_files.h"

#include "platform/files.h"
#include "platform/gfx/bitmap.h"

#include <jpeglib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

// Lowest byte first whatever the machine's byte order: 54 is stored as 36 00 00 00 in hexadecimal.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// libjpeg ends a fatal error in a jump back into the encoding frame instead of exit(); the
// message is kept for the caller.
struct JpegErrors {
    // Must stay the first member: JpegErrorExit casts libjpeg's pointer to the manager back to the
    // whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Only plain data lives in this frame, so the jump back skips no destructor.
bool CompressRows(jpeg_compress_struct& jpeg, JpegErrors& errors, const BgrRows& rows, int quality,
                  unsigned char** buffer, unsigned long* size) {
    // The jump target is valid only while this frame is active, so the calls that may jump here
    // stay inside this function.
    if (setjmp(errors.jump))
        return false;
    jpeg_mem_dest(&jpeg, buffer, size);
    jpeg.image_width = JDIMENSION(rows.width);
    jpeg.image_height = JDIMENSION(rows.height);
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_EXT_BGR;
    // Reads in_color_space to choose the defaults, so it must follow the input fields and precede
    // the quality, which it would otherwise reset.
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, std::clamp(quality, 0, 100), TRUE);
    jpeg_start_compress(&jpeg, TRUE);
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the row.
    while (jpeg.next_scanline < jpeg.image_height) {
        // The signed offset lets a negative stride walk upwards in memory. The cast only satisfies
        // libjpeg's non-const row type.
        JSAMPROW row = const_cast<JSAMPROW>(rows.top + std::ptrdiff_t(jpeg.next_scanline) * rows.stride);
        jpeg_write_scanlines(&jpeg, &row, 1);
    }
    jpeg_finish_compress(&jpeg);
    return true;
}

}  // namespace

// The result borrows the bitmap's memory, so it holds only while the bitmap lives and is not
// reallocated.
BgrRows RowsOf(const Bitmap& bitmap) {
    BgrRows rows;
    if (bitmap.Format() != PixelFormat::Bits24 || bitmap.Width() <= 0 || bitmap.Height() <= 0)
        return rows;
    rows.top = bitmap.ScanLine(0);
    rows.stride = bitmap.BytesPerLine();
    rows.width = bitmap.Width();
    rows.height = bitmap.Height();
    return rows;
}

bool EncodeBmp24(const Bitmap& bitmap, std::vector<uint8_t>& file, std::string& error) {
    const BgrRows rows = RowsOf(bitmap);
    if (rows.top == nullptr) {
        error = "the picture is empty or not 24 bits per pixel";
        return false;
    }
    // Rounds up to a multiple of 4: a width of 5 takes 15 bytes and is padded to 16, while a width
    // of 4 stays at 12.
    const size_t rowBytes = (size_t(rows.width) * 3 + 3) / 4 * 4;
    const size_t pixelBytes = rowBytes * size_t(rows.height);
    constexpr size_t kHeaders = 14 + 40;
    // Zero filling also sets the header fields not written below and the padding at the end of
    // each row.
    file.assign(kHeaders + pixelBytes, 0);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, uint32_t(file.size()));
    Put32(file, 10, uint32_t(kHeaders));
    Put32(file, 14, 40);
    Put32(file, 18, uint32_t(rows.width));
    Put32(file, 22, uint32_t(rows.height));  // positive: rows stored bottom-up
    Put16(file, 26, 1);
    Put16(file, 28, 24);
    Put32(file, 34, uint32_t(pixelBytes));
    Put32(file, 38, 2835);  // 72 dots per inch
    Put32(file, 42, 2835);
    // The top row goes last: of 3 rows, y = 0 lands in slot 2. Only the pixel bytes are copied, as
    // the source stride may differ from rowBytes.
    for (int y = 0; y < rows.height; ++y)
        std::memcpy(file.data() + kHeaders + size_t(rows.height - 1 - y) * rowBytes,
                    rows.top + std::ptrdiff_t(y) * rows.stride, size_t(rows.width) * 3);
    return true;
}

bool SaveBmp24(const Bitmap& bitmap, const std::string& path, std::string& error) {
    std::vector<uint8_t> file;
    return EncodeBmp24(bitmap, file, error) && WriteWholeFile(path, file, error);
}

bool EncodeJpeg(const BgrRows& rows, int quality, std::vector<uint8_t>& out, std::string& error) {
    if (rows.top == nullptr || rows.width <= 0 || rows.height <= 0 || rows.width > JPEG_MAX_DIMENSION ||
        rows.height > JPEG_MAX_DIMENSION) {
        error = "the picture is empty or too large for JPEG";
        return false;
    }
    jpeg_compress_struct jpeg;
    JpegErrors errors;
    errors.message[0] = 0;
    // Fills in the whole manager, so the custom error_exit must be set after it, and both must
    // precede jpeg_create_compress.
    jpeg.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegErrorExit;
    jpeg_create_compress(&jpeg);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool encoded = CompressRows(jpeg, errors, rows, quality, &buffer, &size);
    // Runs after success and failure alike. It does not free the memory destination's buffer,
    // which remains the caller's to copy and free.
    jpeg_destroy_compress(&jpeg);
    if (encoded)
        out.assign(buffer, buffer + size);
    std::free(buffer);
    if (!encoded)
        error = std::string("JPEG encoding failed: ") + errors.message;
    return encoded;
}

bool SaveJpeg(const Bitmap& bitmap, int quality, const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!EncodeJpeg(RowsOf(bitmap), quality, bytes, error))
        return false;
    return WriteWholeFile(path, bytes, error);
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    const FileHandle handle = CreateFileTruncating(path);
    if (handle == kInvalidHandle) {
        error = "cannot create \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    // Cleared so that a short write which sets no errno gets the text about a partial write, not a
    // stale reason.
    errno = 0;
    const int64_t written = WriteFile(handle, bytes.data(), int64_t(bytes.size()));
    // Saved before CloseFile, which may change errno.
    const int writeErrno = errno;
    CloseFile(handle);
    if (written != int64_t(bytes.size())) {
        error = "cannot write \"" + path + "\": " +
                (writeErrno != 0 ? std::strerror(writeErrno) : "the disk took only part of it");
        return false;
    }
    return true;
}

}  // namespace platform
