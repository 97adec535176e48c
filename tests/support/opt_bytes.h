#pragma once
// The binary form of a property record tree, collected in memory.

#include <cstdint>
#include <vector>

#include "common/records/property_record.h"

namespace testsupport {

// A byte sink that appends to the std::vector<uint8_t> it is given.
inline void AppendToBytes(void* userData, const void* bytes, uint32_t count) {
    auto* out = static_cast<std::vector<uint8_t>*>(userData);
    const auto* p = static_cast<const uint8_t*>(bytes);
    out->insert(out->end(), p, p + count);
}

inline std::vector<uint8_t> OptBytes(QivOpt& opt) {
    std::vector<uint8_t> out;
    opt.WriteBinary(&AppendToBytes, &out);
    return out;
}

}  // namespace testsupport
