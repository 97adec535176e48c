/*
 * Writes mono 16-bit samples to a wave file, converting rate, width and channel count on the way.
 * Open reserves room for the header; each stream then runs Begin, Write and End, and several
 * streams may follow one another in the same file. Samples pass through the resampler if the rates
 * differ, then through Put into a pending buffer that Flush writes out. Close fills in the header.
 * The first error is kept and stops further writing until the next Open. Public calls take the
 * mutex, and the private helpers rely on it being held.
 */
#include "platform/speech/wave_writer.h"

#include "platform/speech/riff_header.h"
#include "platform/speech/speech_error.h"

#include <soxr.h>

#include <cstring>

namespace platform {

namespace {

constexpr size_t kHeaderBytes = kRiffHeaderBytes;
constexpr size_t kFlushBytes = 64 * 1024;

}  // namespace

// Types from 4 run in groups of four per rate: 8-bit mono, 8-bit stereo, 16-bit mono, 16-bit
// stereo. Type 22 gives k = 18, so kRates[4] = 22050, 16 bits, mono. For a refused type the format
// is left untouched.
bool WaveFormatOfType(int formatType, WaveFormat& format) {
    static const int kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    if (formatType == -1) {
        format = WaveFormat{};
        return true;
    }
    if (formatType < 4 || formatType > 39)
        return false;
    const int k = formatType - 4;
    format.sampleRate = kRates[k / 4];
    format.bits = (k & 2) != 0 ? 16 : 8;
    format.channels = (k & 1) != 0 ? 2 : 1;
    return true;
}

WaveWriter::WaveWriter(const WaveFormat& format, uint64_t maxData) : format_(format), maxData_(maxData) {}

// Only Close writes the header; without it, pending data is dropped and the file stays incomplete.
WaveWriter::~WaveWriter() {
    ReleaseResampler();
    if (file_ != kInvalidHandle)
        CloseFile(file_);
}

void WaveWriter::Open(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (file_ != kInvalidHandle)
        throw SpeechError("a wave file is open already: " + path_);
    file_ = CreateFileTruncating(path);
    if (file_ == kInvalidHandle)
        throw SpeechError("cannot create the wave file " + path + ": " + std::strerror(errno));
    path_ = path;
    error_.clear();
    dataBytes_ = 0;
    // The header's place: zeros until the file is complete.
    pending_.assign(kHeaderBytes, 0);
}

bool WaveWriter::IsOpen() const {
    std::lock_guard lock(mutex_);
    return file_ != kInvalidHandle;
}

void WaveWriter::Close() {
    std::lock_guard lock(mutex_);
    if (file_ == kInvalidHandle)
        throw SpeechError("no wave file is open");
    // RIFF data is padded to an even length, but the pad is not counted: 101 data bytes are
    // followed by one zero and the header still gets 101.
    if (dataBytes_ & 1)
        pending_.push_back(0);
    bool ok = Flush();
    if (ok) {
        uint8_t header[kRiffHeaderBytes];
        PutRiffHeader(header, uint32_t(format_.sampleRate), format_.channels, format_.bits, uint32_t(dataBytes_));
        ok = SeekFile(file_, 0, 0) == 0 && WriteFile(file_, header, kRiffHeaderBytes) == kRiffHeaderBytes;
        if (!ok)
            Fail(std::string("writing the header failed: ") + std::strerror(errno));
    }
    // The file is closed and the handle reset before any throw, so the writer can be opened again
    // after a failure.
    CloseFile(file_);
    file_ = kInvalidHandle;
    ReleaseResampler();
    if (!ok)
        throw SpeechError("the wave file " + path_ + " is incomplete: " + error_);
}

bool WaveWriter::Begin(int sampleRate) {
    std::lock_guard lock(mutex_);
    if (file_ == kInvalidHandle)
        return Fail("no wave file is open");
    // A resampler made for the same input rate is reused; End has cleared it for the next stream.
    if (sampleRate != format_.sampleRate && (resampler_ == nullptr || sampleRate != inputRate_)) {
        ReleaseResampler();
        soxr_error_t e = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        resampler_ = soxr_create(sampleRate, format_.sampleRate, 1, &e, &io, &quality, nullptr);
        if (resampler_ == nullptr || e != nullptr)
            return Fail(std::string("cannot resample: ") + (e != nullptr ? e : "no resampler"));
    }
    inputRate_ = sampleRate;
    return error_.empty();
}

int64_t WaveWriter::Write(const int16_t* samples, int64_t n) {
    std::lock_guard lock(mutex_);
    if (!error_.empty() || file_ == kInvalidHandle)
        return -1;
    const bool ok = inputRate_ != format_.sampleRate ? Resample(samples, size_t(n)) : Put(samples, size_t(n));
    // Counts input samples, not what reached the file after resampling.
    return ok ? n : -1;
}

bool WaveWriter::End() {
    std::lock_guard lock(mutex_);
    // The rate is checked too, because a resampler from an earlier stream may remain while this
    // one needs none.
    if (resampler_ != nullptr && error_.empty() && inputRate_ != format_.sampleRate) {
        Resample(nullptr, 0);
        soxr_clear(resampler_);
    }
    return Flush() && error_.empty();
}

std::string WaveWriter::Error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

// Converts mono 16-bit samples at the file's rate into its format.
bool WaveWriter::Put(const int16_t* samples, size_t n) {
    const size_t bytes = n * size_t(format_.channels * format_.bits / 8);
    // The possible pad byte counts towards the limit, and the test comes before anything is added,
    // so a refused block leaves no part behind.
    if (dataBytes_ + bytes + ((dataBytes_ + bytes) & 1) > maxData_)
        return Fail("the wave file would pass its 4 GiB limit");
    pending_.reserve(pending_.size() + bytes);
    for (size_t i = 0; i < n; ++i) {
        for (int c = 0; c < format_.channels; ++c) {
            if (format_.bits == 8) {
                // Eight-bit samples are unsigned around 128: -32768 becomes 0, 0 becomes 128 and
                // 32767 becomes 255.
                pending_.push_back(uint8_t((samples[i] >> 8) + 128));
            } else {
                // Low byte first, whatever the machine's byte order; the outer loop repeats the
                // sample for each channel.
                pending_.push_back(uint8_t(samples[i]));
                pending_.push_back(uint8_t(uint16_t(samples[i]) >> 8));
            }
        }
    }
    dataBytes_ += bytes;
    return pending_.size() < kFlushBytes || Flush();
}

bool WaveWriter::Flush() {
    if (!error_.empty())
        return false;
    if (pending_.empty())
        return true;
    if (WriteFile(file_, pending_.data(), int64_t(pending_.size())) != int64_t(pending_.size()))
        return Fail(std::string("writing failed: ") + std::strerror(errno));
    pending_.clear();
    return true;
}

// Null samples: the input has ended; what the resampler holds comes out.
bool WaveWriter::Resample(const int16_t* samples, size_t n) {
    const double ratio = double(format_.sampleRate) / inputRate_;
    // Room for the expected output and some extra: 1000 samples from 22050 to 44100 get 2000 +
    // 1024.
    resampled_.resize(size_t(double(n) * ratio) + 1024);
    for (;;) {
        size_t used = 0;
        size_t made = 0;
        soxr_error_t e = soxr_process(resampler_, samples, n, samples != nullptr ? &used : nullptr, resampled_.data(),
                                      resampled_.size(), &made);
        if (e != nullptr)
            return Fail(std::string("resampling failed: ") + e);
        if (made > 0 && !Put(resampled_.data(), made))
            return false;
        if (samples != nullptr) {
            samples += used;
            n -= used;
        }
        // A full buffer may mean more output is waiting, so the loop goes on even with the input
        // used up. When draining, it ends only once nothing more comes out.
        if (made < resampled_.size() && (samples == nullptr ? made == 0 : n == 0))
            return true;
    }
}

// Keeps the first reason, since later failures are often its consequence; returns false so that
// callers can return the call itself.
bool WaveWriter::Fail(const std::string& why) {
    if (error_.empty())
        error_ = why;
    return false;
}

void WaveWriter::ReleaseResampler() {
    if (resampler_ != nullptr)
        soxr_delete(resampler_);
    resampler_ = nullptr;
}

}  // namespace platform
