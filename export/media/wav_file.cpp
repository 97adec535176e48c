/*
 * Reads, checks and writes PCM WAV files through the one open handle. ReadHeader has to succeed
 * before ReadSamples, because it sets the data offset, frame size and frame count that bound each
 * read. A file being written goes the other way: WriteHeaderPlaceholder keeps room at the front,
 * the samples follow, and WriteHeader fills in the real header once the frame count is known.
 * WriteHeader also sets the same fields, so the file just written can be read back.
 */
#include "export/media/wav_file.h"

#include "common/base/little_endian.h"
#include "platform/speech/riff_header.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsExportRate(uint32_t rate) {
    static const uint32_t kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    return std::find(std::begin(kRates), std::end(kRates), rate) != std::end(kRates);
}

}  // namespace

QivWav::~QivWav() { Close(); }

void QivWav::Close() {
    if (handle != platform::kInvalidHandle)
        platform::CloseFile(handle);
    handle = platform::kInvalidHandle;
}

// Seeks first, so callers need not know the file position; a short read counts as failure.
// ReadHeader relies on the position it leaves behind.
bool QivWav::ReadExactly(uint64_t offset, void* bytes, int64_t n) {
    return platform::SeekFile(handle, int64_t(offset), 0) == int64_t(offset) &&
           platform::ReadFile(handle, bytes, n) == n;
}

// Reads on from the current position, which is right behind the chunk's 8-byte header.
bool QivWav::ReadFormat(uint32_t length) {
    uint8_t f[16];
    if (length < 16 || platform::ReadFile(handle, f, 16) != 16)
        return false;
    const uint16_t tag = GetLE16(f);
    const uint16_t channels = GetLE16(f + 2);
    const uint32_t rate = GetLE32(f + 4);
    const uint16_t align = GetLE16(f + 12);
    const uint16_t bits = GetLE16(f + 14);
    // The frame size must match the other fields: 16-bit stereo needs 2 * 16 / 8 = 4. A format
    // that passes therefore has a non-zero frame size to divide by.
    if (tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || !IsExportRate(rate) ||
        align != channels * bits / 8)
        return false;
    sampleRate_ = rate;
    frameSize_ = align;
    stereo_ = channels == 2;
    sixteenBit_ = bits == 16;
    return true;
}

bool QivWav::ReadHeader() {
    const int64_t size = platform::SeekFile(handle, 0, 2);
    if (size < platform::kRiffHeaderBytes || size >= (int64_t(1) << 32))
        return false;
    uint8_t riff[12];
    if (!ReadExactly(0, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return false;
    // In 64 bits: a RIFF length near 4 GiB must not wrap round.
    const uint64_t riffEnd = uint64_t(GetLE32(riff + 4)) + 8;
    // The RIFF length leaves out its own first 8 bytes: a 44-byte file stores 36. Bytes behind the
    // stated end are refused.
    if (riffEnd < uint64_t(size))
        return false;
    bool haveFormat = false;
    bool haveData = false;
    uint64_t dataBytes = 0;
    uint64_t offset = 12;
    while (offset < riffEnd && !(haveFormat && haveData)) {
        uint8_t chunk[8];
        if (offset + 8 > uint64_t(size) || !ReadExactly(offset, chunk, 8))
            return false;
        const uint32_t length = GetLE32(chunk + 4);
        if (offset + 8 + length > uint64_t(size))
            return false;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (haveFormat || !ReadFormat(length))
                return false;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
            dataOffset_ = offset + 8;
            dataBytes = length;
            haveData = true;
        }
        // Chunks are word-aligned: an odd length is followed by a pad byte.
        offset += 8 + uint64_t(length) + (length & 1);
    }
    if (!haveFormat || !haveData)
        return false;
    // A "data" chunk before "fmt " is counted here, once the frame size is known.
    frameCount_ = uint32_t(dataBytes / frameSize_);
    return true;
}

bool QivWav::ReadSamples(int16_t* buffer, uint64_t first, uint32_t count) {
    // Subtracting avoids overflow: with 100 frames and first 90, a count of 11 exceeds the
    // remaining 10. A frame size of 0 means no header has been read or written yet.
    if (frameSize_ == 0 || first > frameCount_ || count > frameCount_ - first)
        return false;
    const uint64_t position = dataOffset_ + first * frameSize_;
    const int64_t byteCount = int64_t(frameSize_) * count;
    if (sixteenBit_) {
        if (!ReadExactly(position, buffer, byteCount))
            return false;
        // The file is little-endian; so is every host this builds for, but say it once.
        auto* bytes = reinterpret_cast<uint8_t*>(buffer);
        for (int64_t i = 0; i < byteCount / 2; ++i)
            buffer[i] = int16_t(GetLE16(bytes + 2 * i));
        return true;
    }
    // 8-bit: read into the second half of the buffer and widen in place from the front; each
    // 16-bit value lands on bytes that have been read already.
    auto* bytes = reinterpret_cast<uint8_t*>(buffer);
    if (!ReadExactly(position, bytes + byteCount, byteCount))
        return false;
    // Unsigned bytes become signed: 0 gives -32768, 128 gives 0 and 255 gives 32512.
    for (int64_t i = 0; i < byteCount; ++i)
        buffer[i] = int16_t(int(bytes[byteCount + i]) * 256 - 32768);
    return true;
}

bool QivWav::WriteHeaderPlaceholder() {
    const uint8_t zeros[platform::kRiffHeaderBytes] = {};
    return platform::SeekFile(handle, 0, 0) == 0 &&
           platform::WriteFile(handle, zeros, platform::kRiffHeaderBytes) == platform::kRiffHeaderBytes;
}

bool QivWav::WriteHeader(uint32_t frames, uint32_t rate, bool stereo) {
    const int channels = stereo ? 2 : 1;
    const uint64_t dataBytes = uint64_t(frames) * uint64_t(channels) * 2;
    // The RIFF length field holds the data size plus 36 and has 32 bits.
    if (dataBytes + 36 > 0xFFFFFFFFull)
        return false;
    uint8_t header[platform::kRiffHeaderBytes];
    platform::PutRiffHeader(header, rate, channels, 16, uint32_t(dataBytes));
    if (platform::SeekFile(handle, 0, 0) != 0 ||
        platform::WriteFile(handle, header, platform::kRiffHeaderBytes) != platform::kRiffHeaderBytes)
        return false;
    // Set only after the write succeeded, so a failed one keeps the earlier values.
    sampleRate_ = rate;
    frameSize_ = uint32_t(channels * 2);
    frameCount_ = frames;
    stereo_ = stereo;
    sixteenBit_ = true;
    dataOffset_ = platform::kRiffHeaderBytes;
    return true;
}
