/*
 * Turns column geometry from design units into window pixels with one ratio per axis, then rounds
 * and clamps each result. A column object links itself into its owner's doubly linked list when
 * constructed and unlinks itself when destroyed, so the owner's code never touches the links.
 * Rescale stores the results; the const methods compute them on demand.
 */
#include "book/skin_column.h"

#include <cmath>

namespace {

constexpr int32_t kMaxScaled = 65535;

double Factor(int32_t window, int32_t design)
{
    // Dividing as double keeps a design size of 0 from trapping; QivSkinScaleHeld clamps the
    // infinity or NaN that comes out.
    return double(window) / double(design);
}

}  // namespace

int32_t QivSkinScaleHeld(double value, int32_t low)
{
    double r = std::floor(value + 0.5);
    if (!(r >= low))  // also catches NaN
        return low;
    // Clamping comes before the cast, since converting a double outside the int32_t range is
    // undefined.
    if (r > kMaxScaled)
        return kMaxScaled;
    return int32_t(r);
}

QivSkinColumnObject::QivSkinColumnObject(QivSkinColumn* owner, int32_t left, int32_t height,
                                         int32_t top)
    : Left(left), Top(top), Height(height), Owner(owner), ScaledLeftValue(left),
      ScaledTopValue(top), ScaledHeightValue(height)
{
    Prev = owner->Last;
    if (Prev)
        Prev->Next = this;
    else
        owner->First = this;
    owner->Last = this;
}

QivSkinColumnObject::~QivSkinColumnObject()
{
    (Prev ? Prev->Next : Owner->First) = Next;
    (Next ? Next->Prev : Owner->Last) = Prev;
}

int32_t QivSkinColumnObject::ScaledWidth(int32_t windowWidth) const
{
    return QivSkinScaleHeld(Owner->ColumnWidth * Factor(windowWidth, Owner->DesignWidth), 1);
}

int32_t QivSkinColumnObject::ScaledLeft(int32_t windowWidth) const
{
    return QivSkinScaleHeld(Left * Factor(windowWidth, Owner->DesignWidth), 0);
}

int32_t QivSkinColumnObject::ScaledTop(int32_t windowHeight) const
{
    return QivSkinScaleHeld(Top * Factor(windowHeight, Owner->DesignHeight), 0);
}

int32_t QivSkinColumnObject::ScaledHeight(int32_t windowHeight) const
{
    return QivSkinScaleHeld(Height * Factor(windowHeight, Owner->DesignHeight), 1);
}

void QivSkinColumn::Clear()
{
    while (Last)
        delete Last;
}

void QivSkinColumn::Assign(const QivSkinColumn& other)
{
    // Clear would otherwise delete the columns about to be copied.
    if (&other == this)
        return;
    Clear();
    DesignWidth = other.DesignWidth;
    DesignHeight = other.DesignHeight;
    ColumnWidth = other.ColumnWidth;
    ScaledColumnWidth = other.ScaledColumnWidth;
    for (const QivSkinColumnObject* c = other.First; c; c = c->Next) {
        auto* copy = new QivSkinColumnObject(this, c->Left, c->Height, c->Top);
        copy->ScaledLeftValue = c->ScaledLeftValue;
        copy->ScaledTopValue = c->ScaledTopValue;
        copy->ScaledHeightValue = c->ScaledHeightValue;
    }
}

void QivSkinColumn::Rescale(int32_t windowWidth, int32_t windowHeight)
{
    double fw = Factor(windowWidth, DesignWidth);
    double fh = Factor(windowHeight, DesignHeight);
    ScaledColumnWidth = QivSkinScaleHeld(ColumnWidth * fw, 1);
    // Scaling starts from the design values, so repeated resizing accumulates no rounding error.
    // With design width 800 and window width 1200, Left 101 gives 151.5 and is stored as 152.
    for (QivSkinColumnObject* c = First; c; c = c->Next) {
        c->ScaledLeftValue = QivSkinScaleHeld(c->Left * fw, 0);
        c->ScaledTopValue = QivSkinScaleHeld(c->Top * fh, 0);
        c->ScaledHeightValue = QivSkinScaleHeld(c->Height * fh, 1);
    }
}
