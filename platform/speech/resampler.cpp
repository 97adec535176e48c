/*
 * Converts 16-bit PCM in two stages: channels are mixed into mixed_, then soxr changes the rate
 * when the rates differ. Start must succeed before Convert is called, and fixes the format for the
 * calls that follow. The resampler carries its filter state from one Convert to the next, so one
 * converter serves one stream, ended by a draining call with null input.
 */
#include "platform/speech/resampler.h"

#include <soxr.h>

namespace platform {

PcmConverter::~PcmConverter() { Release(); }

void PcmConverter::Release() {
    if (resampler_ != nullptr)
        soxr_delete(resampler_);
    resampler_ = nullptr;
}

// Can be called again for a new stream: the old resampler and its held samples go first.
bool PcmConverter::Start(int fromRate, int fromChannels, int toRate, int toChannels) {
    Release();
    error_.clear();
    fromRate_ = fromRate;
    toRate_ = toRate;
    fromChannels_ = fromChannels;
    toChannels_ = toChannels;
    if (fromRate <= 0 || toRate <= 0 || fromChannels < 1 || fromChannels > 2 || toChannels < 1 || toChannels > 2) {
        error_ = "unsupported conversion";
        return false;
    }
    // resampler_ stays null here, which Convert reads as "channels only".
    if (fromRate == toRate)
        return true;
    soxr_error_t e = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    // Created for the target's channel count, since Convert mixes before it resamples.
    resampler_ = soxr_create(fromRate, toRate, unsigned(toChannels), &e, &io, &quality, nullptr);
    if (resampler_ == nullptr || e != nullptr) {
        error_ = std::string("cannot resample: ") + (e != nullptr ? e : "no resampler");
        Release();
        return false;
    }
    return true;
}

bool PcmConverter::Convert(const int16_t* input, size_t frames, std::vector<int16_t>& out) {
    // An empty block in mid-stream must not reach soxr: data() of an empty vector may be null, and
    // null input means the end of the stream there.
    if (input != nullptr && frames == 0) {
        out.clear();
        return true;
    }
    // Channels first, so the resampler works on the target's channel count.
    mixed_.resize(frames * size_t(toChannels_));
    for (size_t i = 0; i < frames; ++i) {
        if (fromChannels_ == toChannels_) {
            for (int c = 0; c < toChannels_; ++c)
                mixed_[i * size_t(toChannels_) + size_t(c)] = input[i * size_t(fromChannels_) + size_t(c)];
        } else if (toChannels_ == 2) {
            mixed_[2 * i] = mixed_[2 * i + 1] = input[i];
        } else {
            // Summed as int, so two loud samples cannot overflow 16 bits: 30000 and 20000 give
            // 25000.
            mixed_[i] = int16_t((int(input[2 * i]) + int(input[2 * i + 1])) / 2);
        }
    }
    if (resampler_ == nullptr) {
        out.swap(mixed_);
        return true;
    }
    out.clear();
    // Room for the expected output plus 1024 frames: 441 frames from 44100 to 48000 Hz give 480 +
    // 1024. The loop below copes when soxr makes more.
    std::vector<int16_t> piece(size_t(double(frames) * toRate_ / fromRate_ + 1024) * size_t(toChannels_));
    const int16_t* from = input != nullptr ? mixed_.data() : nullptr;
    size_t left = frames;
    for (;;) {
        size_t used = 0;
        size_t made = 0;
        const size_t room = piece.size() / size_t(toChannels_);
        soxr_error_t e = soxr_process(resampler_, from, left, from != nullptr ? &used : nullptr, piece.data(), room, &made);
        if (e != nullptr) {
            error_ = std::string("resampling failed: ") + e;
            return false;
        }
        out.insert(out.end(), piece.begin(), piece.begin() + std::ptrdiff_t(made * size_t(toChannels_)));
        if (from != nullptr) {
            from += used * size_t(toChannels_);
            left -= used;
        }
        // A full piece may mean that more output waits, so the loop goes on. Otherwise input is
        // finished once it is used up, and a drain once a call makes nothing.
        if (made < room && (from == nullptr ? made == 0 : left == 0))
            return true;
    }
}

}  // namespace platform
