// A sound file chosen for the alarm: the whole file. Whatever it holds, a sound that is read has
// one or two channels, a rate that plays and only whole frames.

#include "fuzz/fuzz_support.h"
#include "platform/speech/sound_player.h"

#include <string>
#include <string_view>

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::PcmSound sound;
    std::string error;
    if (!platform::ParsePcmSound(std::string_view(reinterpret_cast<const char*>(data), size), sound, error)) {
        Check(!error.empty(), "a refusal says why");
        return 0;
    }
    Check(sound.channels == 1 || sound.channels == 2, "mono or stereo");
    Check(sound.bits == 8 || sound.bits == 16, "8 or 16 bits");
    Check(sound.sampleRate > 0 && sound.sampleRate <= 384000, "a rate that plays");
    Check(!sound.samples.empty() && sound.samples.size() % size_t(sound.channels) == 0, "whole frames");
    Check(sound.samples.size() * size_t(sound.bits / 8) <= size, "no more samples than the file holds");
    return 0;
}
