// The MP3 encoder library of the export, over libmp3lame: constant bit rate, no VBR tag frame,
// the MPEG header's "original" flag set, no bit reservoir. A stream is one lame_global_flags
// record.

#include "platform/mp3/mp3_encoder_api.h"

#include <lame/lame.h>

#include <cstring>

namespace {

// Assembles the value byte by byte, lowest first, so neither the host's byte order nor the field's
// alignment matters (kNoBitReservoir sits at offset 81). The bytes 0x80 0xBB 0 0 give 48000.
uint32_t Get32(const uint8_t* config, int offset) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(config[offset + i]) << (8 * i);
    return v;
}

MPEG_mode ModeOf(int32_t mode) {
    switch (mode) {
    case 0: return STEREO;
    case 1: return JOINT_STEREO;
    case 2: return DUAL_CHANNEL;
    default: return MONO;
    }
}

// The stream handle is the record's address itself, so a handle of 0 becomes the null that the
// calls below refuse.
lame_global_flags* FlagsOf(mp3api::Stream stream) { return reinterpret_cast<lame_global_flags*>(stream); }

// Room lame asks for: 1.25 x samples per channel + 7200 bytes.
uint32_t OutputRoom(uint32_t valuesPerChannel) { return valuesPerChannel + valuesPerChannel / 4 + 7200; }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) uint32_t beInitStream(const uint8_t* config, uint32_t* chunkValues,
                                                             uint32_t* outputBytes, mp3api::Stream* stream) {
    if (config == nullptr || chunkValues == nullptr || outputBytes == nullptr || stream == nullptr ||
        Get32(config, mp3api::kConfigKind) != mp3api::kExtendedConfig ||
        Get32(config, mp3api::kStructSize) != mp3api::kConfigBytes)
        return 1;
    // Modes outside 0 .. 3 must stop here: ModeOf would turn them into mono while channels would
    // be counted as 2.
    const int32_t mode = int32_t(Get32(config, mp3api::kChannelMode));
    if (mode < 0 || mode > 3)
        return 1;
    lame_global_flags* flags = lame_init();
    if (flags == nullptr)
        return 1;
    const int channels = mode == mp3api::kChannelModeMono ? 1 : 2;
    lame_set_num_channels(flags, channels);
    lame_set_in_samplerate(flags, int(Get32(config, mp3api::kSampleRate)));
    // 0 leaves the output rate for lame to choose in lame_init_params.
    if (const uint32_t out = Get32(config, mp3api::kResampleRate); out != 0)
        lame_set_out_samplerate(flags, int(out));
    lame_set_mode(flags, ModeOf(mode));
    lame_set_VBR(flags, vbr_off);
    lame_set_brate(flags, int(Get32(config, mp3api::kBitRate)));
    lame_set_original(flags, Get32(config, mp3api::kOriginal) != 0 ? 1 : 0);
    lame_set_bWriteVbrTag(flags, 0);
    lame_set_disable_reservoir(flags, Get32(config, mp3api::kNoBitReservoir) != 0 ? 1 : 0);
    // The settings above have to be made before this call, and the frame size read below depends
    // on it. On failure the record is freed here, because the caller gets no handle to close.
    if (lame_init_params(flags) < 0) {
        lame_close(flags);
        return 1;
    }
    // Stereo with a frame of 1152 samples per channel gives 2304 values a chunk and room for 1152
    // + 288 + 7200 = 8640 bytes.
    const uint32_t frame = uint32_t(lame_get_framesize(flags));
    *chunkValues = frame * uint32_t(channels);
    *outputBytes = OutputRoom(frame);
    *stream = reinterpret_cast<mp3api::Stream>(flags);
    return 0;
}

__attribute__((visibility("default"))) uint32_t beEncodeChunk(mp3api::Stream stream, uint32_t values,
                                                              const int16_t* samples, uint8_t* output,
                                                              uint32_t* outputBytes) {
    lame_global_flags* flags = FlagsOf(stream);
    if (flags == nullptr || outputBytes == nullptr)
        return 1;
    const int channels = lame_get_num_channels(flags);
    // The count covers both channels, so 2304 stereo values are 1152 frames.
    const int frames = int(values / uint32_t(channels));
    // The same figure beInitStream reported, not a size passed in by the caller: output must hold
    // at least that many bytes.
    const int room = int(OutputRoom(uint32_t(lame_get_framesize(flags))));
    // The input values are const; lame's interfaces take them as such.
    const int made = channels == 2
                         ? lame_encode_buffer_interleaved(flags, const_cast<short*>(samples), frames, output, room)
                         : lame_encode_buffer(flags, samples, samples, frames, output, room);
    // 0 bytes made is a success: lame may keep input back until a later call.
    if (made < 0)
        return 1;
    *outputBytes = uint32_t(made);
    return 0;
}

// Writes out what lame still holds, so it comes after the last beEncodeChunk and needs the same
// output room. The record stays allocated until beCloseStream, also when the flush fails.
__attribute__((visibility("default"))) uint32_t beDeinitStream(mp3api::Stream stream, uint8_t* output,
                                                               uint32_t* outputBytes) {
    lame_global_flags* flags = FlagsOf(stream);
    if (flags == nullptr || outputBytes == nullptr)
        return 1;
    const int made = lame_encode_flush(flags, output, int(OutputRoom(uint32_t(lame_get_framesize(flags)))));
    if (made < 0)
        return 1;
    *outputBytes = uint32_t(made);
    return 0;
}

// Frees the record; the handle must not be used in any call afterwards.
__attribute__((visibility("default"))) uint32_t beCloseStream(mp3api::Stream stream) {
    lame_global_flags* flags = FlagsOf(stream);
    if (flags == nullptr)
        return 1;
    lame_close(flags);
    return 0;
}

}  // extern "C"
