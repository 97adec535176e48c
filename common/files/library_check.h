#pragma once
// The check value of a library file the program loads: its 32-byte keyed digest under the
// encoder library's seed.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kLibraryDigestBytes = 32;

std::vector<uint8_t> LibraryFileDigest(const uint8_t* bytes, size_t count);
