#pragma once
// The settings of one audio export job: the settings dialog writes them, the job window holds
// them, the export engine and the output files read them.

#include "common/text/wide_string.h"

#include <cstdint>

struct AudioExportSettings {
    int32_t ParallelJobs = 1;     // speech workers ("Write to File Speed")
    int32_t OutputMp3 = 0;        // 0 WAV, 1 MP3
    int32_t SpeechInterface = 0;  // 1 Speech API 4, 2 Speech API 5, 0 no usable voice
    int32_t SplitMode = 0;        // 0 no split, 1 paragraph split, 2 hard split
    int32_t SplitSeconds = 0;     // split length in seconds
    int32_t Mp3Bitrate = 0;       // kbit/s
    int32_t Mp3ChannelMode = 0;   // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    int32_t AudioFormatCode = 0;  // format code of the part files (WaveFormatOfType)
    QivWideString VoiceName;
    QivWideString ExportFolder;
    uint8_t UseDictionaries = 0;
    uint8_t Sapi5Async = 0;
};

// The part files' format code of a choice: 16-bit PCM at the frequency of that position of the
// dialog's table (8000 Hz at 0 to 48000 Hz at 8), two channels for channel modes 0 to 2, one for
// mono (3) or none chosen (-1). Without a frequency (-1): 44100 Hz, stereo unless mono is chosen.
int32_t AudioFormatCodeFor(int frequencyIndex, int channelMode);
