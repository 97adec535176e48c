/*
 * Rebuilds a long double by laying mantissa and sign word out as the x87 unit stores them.
 */
#include "common/base/extended_real.h"

#include <cstring>
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= 10,
              "QivExtended converts to the x87 80-bit extended type");

long double QivExtendedToLongDouble(QivExtended value) {
    // Zeroed so that padding past byte 10 is defined.
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &value.mantissa, 8);
    std::memcpy(bytes + 8, &value.signExponent, 2);
    long double result;
    std::memcpy(&result, bytes, sizeof result);
    return result;
}
