#pragma once
// The canonical 44-byte RIFF/WAVE header of PCM data: "RIFF", its length, "WAVE", a 16-byte
// "fmt " chunk and the "data" chunk's header. Every wave file the program writes starts with it.

#include <cstdint>

namespace platform {

constexpr int kRiffHeaderBytes = 44;

// Fills header with the header of dataBytes bytes of PCM at that rate, channel count and sample
// width. The RIFF length counts a pad byte after odd data (RIFF chunks are word-aligned); the
// caller writes that byte. Lengths past 32 bits are the caller's to refuse.
void PutRiffHeader(uint8_t (&header)[kRiffHeaderBytes], uint32_t sampleRate, int channels, int bits,
                   uint32_t dataBytes);

}  // namespace platform
