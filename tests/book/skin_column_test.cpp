#include "book/skin_column.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Col {
    int32_t left, top, height;
    bool operator==(const Col&) const = default;
};

// A two-column skin designed at 400 x 600.
void MakeSkin(QivSkinColumn& s)
{
    s.DesignWidth = 400;
    s.DesignHeight = 600;
    s.ColumnWidth = 180;
    s.ScaledColumnWidth = 180;
    new QivSkinColumnObject(&s, 10, 500, 20);
    new QivSkinColumnObject(&s, 210, 480, 40);
}

std::vector<Col> Scaled(const QivSkinColumn& s)
{
    std::vector<Col> out;
    for (const QivSkinColumnObject* c = s.First; c; c = c->Next)
        out.push_back({c->ScaledLeftValue, c->ScaledTopValue, c->ScaledHeightValue});
    return out;
}

TEST(SkinColumns, NewColumnStartsWithItsDesignValues) {
    QivSkinColumn s;
    MakeSkin(s);
    EXPECT_EQ(Scaled(s), (std::vector<Col>{{10, 20, 500}, {210, 40, 480}}));
    EXPECT_EQ(s.Last->Prev, s.First);
}

TEST(SkinColumns, RescaleToWindowSizes) {
    const struct {
        int32_t w, h;
        int32_t width;
        std::vector<Col> cols;
    } cases[] = {
        {400, 600, 180, {{10, 20, 500}, {210, 40, 480}}},
        {800, 1200, 360, {{20, 40, 1000}, {420, 80, 960}}},  // twice the design size
        {200, 300, 90, {{5, 10, 250}, {105, 20, 240}}},
        {1, 1, 1, {{0, 0, 1}, {1, 0, 1}}},                   // 210/400 = 0.525 rounds to 1
        {0, 0, 1, {{0, 0, 1}, {0, 0, 1}}},
        {4000000, 6000000, 65535, {{65535, 65535, 65535}, {65535, 65535, 65535}}},
    };
    for (const auto& c : cases) {
        QivSkinColumn s;
        MakeSkin(s);
        s.Rescale(c.w, c.h);
        EXPECT_EQ(s.ScaledColumnWidth, c.width) << c.w << "x" << c.h;
        EXPECT_EQ(Scaled(s), c.cols) << c.w << "x" << c.h;
        // The per-call forms agree and store nothing.
        const QivSkinColumnObject* col = s.First;
        EXPECT_EQ(col->ScaledWidth(c.w), c.width);
        EXPECT_EQ(col->ScaledLeft(c.w), c.cols[0].left);
        EXPECT_EQ(col->ScaledTop(c.h), c.cols[0].top);
        EXPECT_EQ(col->ScaledHeight(c.h), c.cols[0].height);
    }
    QivSkinColumn s;
    MakeSkin(s);
    EXPECT_EQ(s.First->ScaledHeight(1), 1);
    EXPECT_EQ(s.First->ScaledHeightValue, 500);
}

TEST(SkinColumns, ScaledValuesAreRoundedAndHeld) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        int32_t low, expected;
    } cases[] = {
        {0.49, 0, 0}, {0.5, 0, 1}, {1.49, 1, 1}, {-3, 0, 0}, {-3, 1, 1}, {0, 1, 1},
        {65534.6, 1, 65535}, {1e12, 1, 65535}, {inf, 0, 65535}, {-inf, 1, 1}, {nan, 0, 0},
        {nan, 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QivSkinScaleHeld(c.value, c.low), c.expected) << c.value << " low " << c.low;
}

TEST(SkinColumns, AssignCopiesSizesAndEveryColumnInOrder) {
    QivSkinColumn a;
    MakeSkin(a);
    a.Rescale(200, 300);
    QivSkinColumn b;
    new QivSkinColumnObject(&b, 1, 2, 3);
    b.Assign(a);
    EXPECT_EQ(b.DesignWidth, 400);
    EXPECT_EQ(b.DesignHeight, 600);
    EXPECT_EQ(b.ColumnWidth, 180);
    EXPECT_EQ(b.ScaledColumnWidth, 90);
    EXPECT_EQ(Scaled(b), Scaled(a));
    ASSERT_NE(b.First, nullptr);
    EXPECT_EQ(b.First->Left, 10);
    EXPECT_EQ(b.Last->Top, 40);
    EXPECT_EQ(b.Last->Owner, &b);
    b.Assign(b);
    EXPECT_EQ(Scaled(b), Scaled(a));
}

TEST(SkinColumns, DeletingAColumnUnlinksIt) {
    QivSkinColumn s;
    MakeSkin(s);
    new QivSkinColumnObject(&s, 300, 100, 0);
    delete s.First->Next;
    EXPECT_EQ(s.First->Next, s.Last);
    EXPECT_EQ(s.Last->Prev, s.First);
    EXPECT_EQ(s.Last->Left, 300);
    s.Clear();
    EXPECT_EQ(s.First, nullptr);
    EXPECT_EQ(s.Last, nullptr);
}

}  // namespace
