#include "common/pictures/colour.h"

#include <algorithm>
#include <vector>

#include "common/base/primitives.h"

TColor ContrastingTextColour(TColor colour) {
    platform::Color rgb = platform::ColorToRGB(colour);
    double luminance = 0.2122249 * platform::RedOf(rgb) + 0.71551272 * platform::GreenOf(rgb) +
                       0.07226238 * platform::BlueOf(rgb);
    return luminance >= 136.8418077 ? platform::kBlack : platform::kWhite;
}

bool FindUnusedColour(platform::Bitmap* bitmap, unsigned& colour, int left, int top, int right, int bottom) {
    if (!bitmap || bitmap->Format() != platform::PixelFormat::Bits24)
        return false;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, bitmap->Width());
    bottom = std::min(bottom, bitmap->Height());
    // One bit for each of the 2^24 colours: 2 MB.
    constexpr unsigned kBytes = 1u << 21;
    std::vector<unsigned char> used(kBytes, 0);
    for (int y = top; y < bottom; ++y) {
        const uint8_t* row = bitmap->ScanLine(y);
        for (int x = left; x < right; ++x) {
            const uint8_t* p = row + 3 * x;
            unsigned value = unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2];
            used[value >> 3] |= (unsigned char)(1u << (value & 7));
        }
    }
    unsigned full = CountLeadingBytes(used.data(), 0xFF, kBytes);
    if (full == kBytes)
        return false;
    unsigned bit = 0;
    while (used[full] & (1u << bit))
        ++bit;
    colour = full * 8 + bit;
    return true;
}
