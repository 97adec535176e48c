#pragma once
// Interleaved 16-bit PCM from one rate and channel count to another, through libsoxr (rates)
// and a plain mix (channels: a mono signal is copied to both sides, stereo is averaged).

#include <cstdint>
#include <string>
#include <vector>

struct soxr;

namespace platform {

class PcmConverter {
public:
    PcmConverter() = default;
    ~PcmConverter();
    PcmConverter(const PcmConverter&) = delete;
    PcmConverter& operator=(const PcmConverter&) = delete;

    // Starts a conversion; false with the reason in Error when the resampler cannot be made.
    bool Start(int fromRate, int fromChannels, int toRate, int toChannels);
    // Converts frames of input; the output frames replace what out held. Null input with 0
    // frames drains what the resampler still holds at the end of the input.
    bool Convert(const int16_t* input, size_t frames, std::vector<int16_t>& out);
    const std::string& Error() const { return error_; }

private:
    void Release();

    int fromRate_ = 0;
    int toRate_ = 0;
    int fromChannels_ = 1;
    int toChannels_ = 1;
    soxr* resampler_ = nullptr;
    std::vector<int16_t> mixed_;
    std::string error_;
};

}  // namespace platform
