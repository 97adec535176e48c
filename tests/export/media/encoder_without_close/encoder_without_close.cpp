// An encoder library that publishes three of the four entry points: loading it must fail.
#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) uint32_t beInitStream(const uint8_t*, uint32_t*, uint32_t*, uintptr_t*) { return 1; }
__attribute__((visibility("default"))) uint32_t beEncodeChunk(uintptr_t, uint32_t, const int16_t*, uint8_t*, uint32_t*) { return 1; }
__attribute__((visibility("default"))) uint32_t beDeinitStream(uintptr_t, uint8_t*, uint32_t*) { return 1; }
}
