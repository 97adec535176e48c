#include "export/media/audio_settings.h"

int32_t AudioFormatCodeFor(int frequencyIndex, int channelMode) {
    const bool twoChannels = channelMode >= 0 && channelMode <= 2;
    // Without a frequency the files are 44100 Hz, mono only when mono is chosen: raising the
    // stereo code 35 by one would name 48000 Hz 8-bit mono.
    if (frequencyIndex < 0 || frequencyIndex > 8)
        return channelMode == 3 ? 34 : 35;
    return 6 + 4 * frequencyIndex + (twoChannels ? 1 : 0);
}
