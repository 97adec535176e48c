// A part file of the audio export: the whole file, through the header check and the sample
// reader. A header that is read describes frames inside the file; every frame it promises reads
// into a buffer of exactly its size.

#include "export/media/wav_file.h"
#include "fuzz/fuzz_support.h"

#include <string>
#include <string_view>
#include <vector>

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path =
        ScratchFolder::Write("part.wav", std::string_view(reinterpret_cast<const char*>(data), size));
    QivWav wav;
    wav.handle = platform::OpenFileExisting(path, false);
    Check(wav.handle != platform::kInvalidHandle, "the scratch file opens");
    if (!wav.ReadHeader())
        return 0;
    Check(wav.FrameSize() == uint32_t(wav.Channels() * (wav.SixteenBit() ? 2 : 1)), "whole frames");
    Check(wav.DataOffset() + uint64_t(wav.FrameCount()) * wav.FrameSize() <= size, "the data lies inside the file");
    constexpr uint32_t kChunk = 4096;
    std::vector<int16_t> buffer;
    for (uint64_t first = 0; first < wav.FrameCount(); first += kChunk) {
        const uint32_t n = uint32_t(std::min<uint64_t>(kChunk, wav.FrameCount() - first));
        buffer.assign(size_t(n) * size_t(wav.Channels()), 0);
        Check(wav.ReadSamples(buffer.data(), first, n), "every promised frame reads");
    }
    buffer.assign(size_t(wav.Channels()), 0);
    Check(!wav.ReadSamples(buffer.data(), wav.FrameCount(), 1), "no frame past the data reads");
    return 0;
}
