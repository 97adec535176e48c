#pragma once
// The text columns of a book skin, in the skin's design units and rescaled to the window.

#include <cstdint>

class QivSkinColumn;

// One column. Constructing it appends it to its owner, which deletes it; deleting it on its
// own unlinks it.
class QivSkinColumnObject {
public:
    QivSkinColumnObject(QivSkinColumn* owner, int32_t left, int32_t height, int32_t top);
    ~QivSkinColumnObject();
    QivSkinColumnObject(const QivSkinColumnObject&) = delete;
    QivSkinColumnObject& operator=(const QivSkinColumnObject&) = delete;

    // The scaled values for a window of the given size, without storing them.
    int32_t ScaledWidth(int32_t windowWidth) const;
    int32_t ScaledLeft(int32_t windowWidth) const;
    int32_t ScaledTop(int32_t windowHeight) const;
    int32_t ScaledHeight(int32_t windowHeight) const;

    int32_t Left;
    int32_t Top;
    int32_t Height;
    QivSkinColumnObject* Next = nullptr;
    QivSkinColumnObject* Prev = nullptr;
    QivSkinColumn* Owner;
    int32_t ScaledLeftValue;
    int32_t ScaledTopValue;
    int32_t ScaledHeightValue;
};

class QivSkinColumn {
public:
    QivSkinColumn() = default;
    ~QivSkinColumn() { Clear(); }
    QivSkinColumn(const QivSkinColumn&) = delete;
    QivSkinColumn& operator=(const QivSkinColumn&) = delete;

    void Clear();
    // Becomes a copy of other: sizes, both column widths and every column with its six values.
    void Assign(const QivSkinColumn& other);
    // Scales the column width and every column from the design size to the window size.
    void Rescale(int32_t windowWidth, int32_t windowHeight);

    QivSkinColumnObject* First = nullptr;
    QivSkinColumnObject* Last = nullptr;
    int32_t DesignWidth = 0;
    int32_t DesignHeight = 0;
    int32_t ColumnWidth = 0;        // design units
    int32_t ScaledColumnWidth = 0;  // window pixels
};

// Rounds value (add 0.5, floor) and holds it within low..65535; a value that is not a number
// gives low. Widths and heights use low 1, left and top low 0.
int32_t QivSkinScaleHeld(double value, int32_t low);
