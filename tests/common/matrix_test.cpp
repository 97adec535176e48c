/*
 * Checks how vectors and matrices allocate, grow and give up their storage, and how a matrix
 * behaves when its rows belong to a bitmap. A matrix has rows only once both dimensions are
 * nonzero, whichever is set first. Counts may shrink while capacities stay, so the growth tests
 * look at elements that were outside the count when the storage was enlarged. The bitmap test
 * compares row pointers with scan lines, because there the matrix must neither copy nor replace
 * them.
 */
#include "common/pictures/matrix.h"

#include "platform/gfx/bitmap.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(QivVector, AllocatesOnlyForPositiveCounts) {
    QivVector v(kQivFloat, 5);
    EXPECT_EQ(v.capacity, 5);
    EXPECT_EQ(v.count, 5);
    ASSERT_NE(v.data, nullptr);
    v.Floats()[4] = 1.5f;
    QivVector empty(kQivByte, 0);
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.capacity, 0);
    // The type is checked before use: 9 is one past the last of the types 0 to 8 whose widths are
    // tested below.
    EXPECT_THROW(QivVector(9, 1), std::invalid_argument);
}

TEST(QivMatrix, ElementWidths) {
    const int expected[9] = {10, 4, 32, 4, 4, 4, 3, 2, 1};
    for (int t = 0; t < 9; ++t)
        EXPECT_EQ(QivElementWidth(uint8_t(t)), expected[t]) << t;
}

TEST(QivMatrix, SizedOwnsRowsAndZeroes) {
    QivMatrix m(kQivPixel24, 3, 5);
    EXPECT_TRUE(m.ownsRows);
    EXPECT_EQ(m.rowCount, 3);
    EXPECT_EQ(m.columnCount, 5);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 15; ++j)
            m.Row(i)[j] = uint8_t(i + j + 1);
    // Five pixels of 3 bytes make 15 bytes a row, and each was set nonzero above, so a row cleared
    // by element count alone would fail.
    m.Zero();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 15; ++j)
            EXPECT_EQ(m.Row(i)[j], 0);

    QivMatrix empty;
    EXPECT_EQ(empty.type, kQivExtended);
    EXPECT_EQ(empty.rows, nullptr);
    QivMatrix flat(kQivByte, 0, 7);
    EXPECT_EQ(flat.rows, nullptr);
    EXPECT_EQ(flat.columnCount, 0);
}

TEST(QivMatrix, GrowingColumnsKeepsElements) {
    QivMatrix m(kQivFloat, 2, 2);
    m.FloatRow(0)[0] = 1;
    m.FloatRow(0)[1] = 2;
    m.FloatRow(1)[1] = 4;
    m.SetColumns(1);  // shrinking only moves the count
    EXPECT_EQ(m.columnCount, 1);
    EXPECT_EQ(m.columnCapacity, 2);
    // Growing has to copy by the old capacity of 2, not by the count of 1, or the value 2 in
    // column 1 would be lost.
    m.SetColumns(6);
    EXPECT_EQ(m.columnCapacity, 6);
    EXPECT_EQ(m.FloatRow(0)[1], 2);
    EXPECT_EQ(m.FloatRow(1)[1], 4);
    m.FloatRow(1)[5] = 9;  // the grown rows are writable to the end
    m.SetColumns(0);
    EXPECT_EQ(m.rows, nullptr);
    EXPECT_EQ(m.rowCount, 0);
}

TEST(QivMatrix, RowsAndColumnsSetBeforeEitherExists) {
    QivMatrix m;
    m.SetRows(3);  // no columns yet: only the count
    EXPECT_EQ(m.rowCount, 3);
    EXPECT_EQ(m.rows, nullptr);
    m.SetColumns(4);  // now both exist: the rows are made
    ASSERT_NE(m.rows, nullptr);
    EXPECT_EQ(m.rowCapacity, 3);
    m.Row(2)[3] = 1;
    m.SetRows(2);
    EXPECT_EQ(m.rowCount, 2);
    EXPECT_EQ(m.rowCapacity, 3);
    // Row 2 is outside the count of 2 at this point, yet its contents must survive the move to
    // five rows.
    m.SetRows(5);
    EXPECT_EQ(m.rowCapacity, 5);
    EXPECT_EQ(m.Row(2)[3], 1);
    m.Row(4)[3] = 2;

    QivMatrix later;
    later.SetColumns(4);
    later.Allocate(kQivByte);  // no rows counted: Init stops at the empty side
    EXPECT_EQ(later.rows, nullptr);
    EXPECT_EQ(later.type, kQivByte);
}

TEST(QivMatrix, OverBitmapSharesScanLinesAndNeverAllocatesRows) {
    platform::Bitmap b(6, 4);
    QivMatrix m(&b);
    EXPECT_FALSE(m.ownsRows);
    EXPECT_EQ(m.type, kQivPixel24);
    EXPECT_EQ(m.columnCount, 6);
    EXPECT_EQ(m.rowCount, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m.Row(i), b.ScanLine(i));
    // Byte 17 is the last of a row of six 3-byte pixels.
    m.Row(3)[17] = 42;
    EXPECT_EQ(b.ScanLine(3)[17], 42);
    m.SetRows(6);
    EXPECT_EQ(m.Row(4), nullptr);
    EXPECT_EQ(m.Row(5), nullptr);
    EXPECT_EQ(m.Row(3), b.ScanLine(3));
    m.SetColumns(10);  // unowned rows are never reallocated
    EXPECT_EQ(m.Row(0), b.ScanLine(0));

    platform::Bitmap palette(6, 4, platform::PixelFormat::Bits8);
    QivMatrix refused(&palette);
    EXPECT_EQ(refused.rows, nullptr);
    EXPECT_EQ(refused.rowCount, 0);
}

}  // namespace
