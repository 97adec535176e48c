#pragma once
// Typed one- and two-dimensional arrays. A matrix either owns its rows or lies over rows it
// does not own (a bitmap's scan lines), keeping only the array of row pointers.

#include <cstddef>
#include <cstdint>

namespace platform {
class Bitmap;
}

// Element type codes; the width of each comes from QivElementWidth.
enum : uint8_t {
    kQivExtended = 0,  // 80-bit extended real, 10 bytes; the type of a matrix created empty
    kQivFloat = 1,     // 32-bit float
    kQivPixel24 = 6,   // blue, green, red
    kQivByte = 8,
};

// Bytes per element of a type code 0 .. 8; throws std::invalid_argument for other codes.
int QivElementWidth(uint8_t type);

struct QivVector {
    uint8_t type = kQivExtended;
    int32_t capacity = 0;
    int32_t count = 0;
    uint8_t* data = nullptr;  // capacity x width bytes, not initialised

    QivVector(uint8_t type, int count);
    ~QivVector();
    QivVector(const QivVector&) = delete;
    QivVector& operator=(const QivVector&) = delete;

    float* Floats() { return reinterpret_cast<float*>(data); }
};

class QivMatrix {
public:
    uint8_t type = kQivExtended;
    int32_t columnCapacity = 0;
    int32_t columnCount = 0;
    int32_t rowCapacity = 0;
    int32_t rowCount = 0;
    bool ownsRows = true;
    uint8_t** rows = nullptr;  // rowCapacity pointers, each to columnCapacity elements when owned

    // Empty, of type 0, owning its rows.
    QivMatrix();
    // Owning rows x columns elements of the type, not initialised.
    QivMatrix(uint8_t type, int rowCount, int columnCount);
    // Type 6 over the scan lines of a 24-bit bitmap (row 0 the top line); the bitmap must outlive
    // the matrix and keep its size. A bitmap of another format gives an empty matrix.
    explicit QivMatrix(platform::Bitmap* bitmap);
    ~QivMatrix();
    QivMatrix(const QivMatrix&) = delete;
    QivMatrix& operator=(const QivMatrix&) = delete;

    // Starts over with the given flag, type and size; allocates rows only when owning and only
    // when both sides are at least 1 (unowned row pointers start null).
    void Init(bool owns, uint8_t type, int columns, int rows);
    // Gives a matrix that has no rows yet the type and allocates its current size.
    void Allocate(uint8_t type);
    void SetColumns(int n);
    void SetRows(int n);
    // Every element of the row count by column count area becomes 0.
    void Zero();

    uint8_t* Row(int i) const { return rows[i]; }
    float* FloatRow(int i) const { return reinterpret_cast<float*>(rows[i]); }

private:
    void FreeAll();
    // rowCapacity row pointers, each with a new row when owning, null otherwise.
    void AllocateRows();
    void NewBlock(int keptRows, size_t keptBytes);

    uint8_t* block_ = nullptr;  // the owned rows, one after another: one allocation per matrix
};
