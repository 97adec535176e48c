#pragma once
// RIFF/WAVE files of uncompressed PCM: the headers of the part files the speech workers write are
// read and checked, their samples delivered as 16-bit values (8-bit widened), and the export's
// own 16-bit files get the canonical 44-byte header. Every size read from a file is checked
// against the file before it is used.

#include "platform/files.h"

#include <cstdint>

class QivWav {
public:
    QivWav() = default;
    // Closes a stored handle.
    ~QivWav();
    QivWav(const QivWav&) = delete;
    QivWav& operator=(const QivWav&) = delete;

    // The file the operations work on: opened by the user, closed by the user or at destruction.
    platform::FileHandle handle = platform::kInvalidHandle;
    void Close();

    // All below return true on success. A refused file leaves the fields partly filled.
    // Checks the file and fills the data offset, rate, frame size, frame count and the flags.
    bool ReadHeader();
    // Reads count frames from first as 16-bit samples, interleaved when stereo. The buffer holds
    // count x channels values. Frames past the data chunk are refused.
    bool ReadSamples(int16_t* buffer, uint64_t first, uint32_t count);
    // Reserves the header of a file whose length is not known yet: 44 zero bytes at offset 0.
    bool WriteHeaderPlaceholder();
    // Writes the 16-bit header for that many frames at offset 0.
    bool WriteHeader(uint32_t frames, uint32_t rate, bool stereo);

    uint64_t DataOffset() const { return dataOffset_; }
    uint32_t SampleRate() const { return sampleRate_; }
    uint32_t FrameSize() const { return frameSize_; }
    uint32_t FrameCount() const { return frameCount_; }
    bool Stereo() const { return stereo_; }
    bool SixteenBit() const { return sixteenBit_; }
    int Channels() const { return stereo_ ? 2 : 1; }

private:
    bool ReadFormat(uint32_t length);
    bool ReadExactly(uint64_t offset, void* bytes, int64_t n);

    uint64_t dataOffset_ = 0;
    uint32_t sampleRate_ = 0;
    uint32_t frameSize_ = 0;
    uint32_t frameCount_ = 0;
    bool stereo_ = false;
    bool sixteenBit_ = false;
};
