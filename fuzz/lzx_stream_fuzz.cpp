// LZX streams: the decoder either fails or fills exactly the output asked for, and never reads
// or writes past its buffers (the input is given without slack bytes). A stream starts on a
// window the earlier inputs of its size left, as a reader's next section does.

#include <vector>

#include "fuzz/fuzz_support.h"
#include "import/documents/qiv_lzx.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const int bits = QivLZX::kMinWindowBits + in.Byte() % 7;
    // Output of each call in 32768-byte frames (0 to 3), or a small count when the byte's top bit is set.
    const uint8_t shape = in.Byte();
    const int32_t perCall = (shape & 0x80) ? int32_t(shape & 0x7F) : int32_t(shape % 4) * int32_t(QivLZX::kFrameSize);
    const int calls = 1 + in.Byte() % 4;
    const std::string_view rest = in.Rest();
    // One decoder a window size, kept from input to input as the readers keep theirs from section
    // to section: the window is allocated and zeroed once, and stays exactly sized, so a write
    // past it still faults.
    static QivLZX decoders[QivLZX::kMaxWindowBits - QivLZX::kMinWindowBits + 1];
    QivLZX& lzx = decoders[bits - QivLZX::kMinWindowBits];
    if (lzx.LzxInitFailed(bits)) return 0;
    std::vector<uint8_t> input(rest.begin(), rest.end());  // exactly sized: reads past it fault
    std::vector<uint8_t> output(size_t(perCall) + 1, 0xA5);
    const size_t piece = input.size() / size_t(calls);
    for (int call = 0; call < calls; ++call) {
        const uint8_t* from = input.data() + piece * size_t(call);
        const size_t length = call + 1 == calls ? input.size() - piece * size_t(call) : piece;
        if (lzx.LzxDecompressFailed(from, uint32_t(length), output.data(), perCall)) break;
        Check(output[size_t(perCall)] == 0xA5, "the decoder writes no byte past its output");
    }
    return 0;
}
