#include "platform/speech/riff_header.h"

#include <cstring>

namespace platform {

namespace {

// The platform layer sits below the foundation library's byte helpers, so it keeps its own.
void PutLe(uint8_t* p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

void PutRiffHeader(uint8_t (&h)[kRiffHeaderBytes], uint32_t sampleRate, int channels, int bits,
                   uint32_t dataBytes) {
    const uint32_t blockAlign = uint32_t(channels * bits / 8);
    const uint32_t pad = dataBytes & 1;
    std::memcpy(&h[0], "RIFF", 4);
    PutLe(&h[4], 36 + dataBytes + pad, 4);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    PutLe(&h[16], 16, 4);
    PutLe(&h[20], 1, 2);  // PCM
    PutLe(&h[22], uint32_t(channels), 2);
    PutLe(&h[24], sampleRate, 4);
    PutLe(&h[28], sampleRate * blockAlign, 4);
    PutLe(&h[32], blockAlign, 2);
    PutLe(&h[34], uint32_t(bits), 2);
    std::memcpy(&h[36], "data", 4);
    PutLe(&h[40], dataBytes, 4);
}

}  // namespace platform
