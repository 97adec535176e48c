#pragma once
// The calling forms of the MP3 encoder library "lame_enc.dll" (a shared library of ours over
// libmp3lame, loaded by the export at run time) and the layout of its 328-byte configuration
// record. Both sides include this header; nothing else describes the interface.

#include <cstdint>

namespace mp3api {

constexpr uint32_t kConfigBytes = 328;

// Offsets of the configuration record (little-endian; every byte not named is 0).
constexpr int kConfigKind = 0;         // u32, 256: the encoder's extended configuration
constexpr int kStructVersion = 4;      // u32, 1
constexpr int kStructSize = 8;         // u32, 328
constexpr int kSampleRate = 12;        // u32, input rate in Hz
constexpr int kResampleRate = 16;      // u32, 0: the encoder decides
constexpr int kChannelMode = 20;       // i32, 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
constexpr int kBitRate = 24;           // u32, kbit/s
constexpr int kMaxBitRate = 28;        // u32
constexpr int kPreset = 32;            // i32, 12: constant bit rate
constexpr int kMpegVersion = 36;       // u32, 1 for 32 to 48 kHz, 0 below
constexpr int kOriginal = 60;          // u32, original bit of the frame header
constexpr int kWriteVbrHeader = 64;    // u32
constexpr int kEnableVbr = 68;         // u32
constexpr int kVbrMethod = 80;         // byte, 255: none
constexpr int kNoBitReservoir = 81;    // u32, 1: frames do not borrow bits from each other

constexpr uint32_t kExtendedConfig = 256;
constexpr int kChannelModeMono = 3;

using Stream = uintptr_t;

// Each returns 0 on success. Counts of samples count 16-bit values (both channels together).
// Streams are not independent across threads: beInitStream (libmp3lame's set-up) rewrites tables
// of the process that beEncodeChunk and beDeinitStream of every stream read. A caller with
// streams on several threads runs beInitStream and beCloseStream while no other call is under
// way; the encoding calls of different streams may run at the same time.
using InitStreamFn = uint32_t (*)(const uint8_t* config, uint32_t* chunkValues, uint32_t* outputBytes,
                                  Stream* stream);
using EncodeChunkFn = uint32_t (*)(Stream stream, uint32_t values, const int16_t* samples, uint8_t* output,
                                   uint32_t* outputBytes);
using DeinitStreamFn = uint32_t (*)(Stream stream, uint8_t* output, uint32_t* outputBytes);
using CloseStreamFn = uint32_t (*)(Stream stream);

}  // namespace mp3api
