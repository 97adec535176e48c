#include "view/color_correction.h"

#include <gtest/gtest.h>

TEST(ColorCorrection, Placeholder) {
    ColorCorrectionTable t;
    EXPECT_EQ(t.table[7], 7);
}
