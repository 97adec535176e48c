#include "common/pictures/matrix.h"

#include "platform/gfx/bitmap.h"

#include <cstring>
#include <stdexcept>

int QivElementWidth(uint8_t type) {
    static constexpr int kWidths[9] = {10, 4, 32, 4, 4, 4, 3, 2, 1};
    if (type > 8)
        throw std::invalid_argument("QivElementWidth: unknown element type");
    return kWidths[type];
}

QivVector::QivVector(uint8_t t, int n) : type(t) {
    if (n >= 1) {
        data = new uint8_t[size_t(n) * size_t(QivElementWidth(t))];
        capacity = count = n;
    }
}

QivVector::~QivVector() {
    delete[] data;
    data = nullptr;
    capacity = count = 0;
}

QivMatrix::QivMatrix() = default;

QivMatrix::QivMatrix(uint8_t t, int rowCount, int columnCount) {
    Init(true, t, columnCount, rowCount);
}

QivMatrix::QivMatrix(platform::Bitmap* bitmap) {
    if (bitmap == nullptr || bitmap->Format() != platform::PixelFormat::Bits24) {
        Init(false, kQivPixel24, 0, 0);
        return;
    }
    Init(false, kQivPixel24, bitmap->Width(), bitmap->Height());
    for (int i = 0; i < rowCount; ++i)
        rows[i] = bitmap->ScanLine(i);
}

QivMatrix::~QivMatrix() {
    FreeAll();
}

void QivMatrix::FreeAll() {
    delete[] block_;
    block_ = nullptr;
    delete[] rows;
    rows = nullptr;
    columnCapacity = columnCount = rowCapacity = rowCount = 0;
}

void QivMatrix::Init(bool owns, uint8_t t, int columns, int rowsWanted) {
    QivElementWidth(t);  // rejects unknown types before anything changes
    FreeAll();
    ownsRows = owns;
    type = t;
    if (columns < 1 || rowsWanted < 1)
        return;
    columnCapacity = columnCount = columns;
    rowCapacity = rowCount = rowsWanted;
    AllocateRows();
}

void QivMatrix::AllocateRows() {
    rows = new uint8_t*[size_t(rowCapacity)]();
    if (ownsRows)
        NewBlock(0, 0);
}

// The owned rows move into one new block of rowCapacity x columnCapacity elements, keeping
// the first keptBytes bytes of the first keptRows rows.
void QivMatrix::NewBlock(int keptRows, size_t keptBytes) {
    const size_t rowBytes = size_t(columnCapacity) * size_t(QivElementWidth(type));
    uint8_t* block = new uint8_t[size_t(rowCapacity) * rowBytes];
    for (int i = 0; i < rowCapacity; ++i) {
        uint8_t* row = block + size_t(i) * rowBytes;
        if (i < keptRows)
            std::memcpy(row, rows[i], keptBytes);
        rows[i] = row;
    }
    delete[] block_;
    block_ = block;
}

void QivMatrix::Allocate(uint8_t t) {
    if (rows == nullptr)
        Init(ownsRows, t, columnCount, rowCount);
}

void QivMatrix::SetColumns(int n) {
    if (n <= 0) {
        FreeAll();
        return;
    }
    if (rowCount == 0) {
        columnCount = columnCapacity = n;
        return;
    }
    if (n <= columnCapacity) {
        columnCount = n;
        return;
    }
    const size_t oldBytes = size_t(columnCapacity) * size_t(QivElementWidth(type));
    columnCapacity = n;
    columnCount = n;
    if (rows == nullptr) {
        rowCapacity = rowCount;
        AllocateRows();
        return;
    }
    if (ownsRows)
        NewBlock(rowCapacity, oldBytes);
}

void QivMatrix::SetRows(int n) {
    if (n <= 0) {
        FreeAll();
        return;
    }
    if (columnCount == 0) {
        rowCount = rowCapacity = n;
        return;
    }
    if (n <= rowCapacity && rows != nullptr) {
        rowCount = n;
        return;
    }
    uint8_t** grown = new uint8_t*[size_t(n)]();
    const int kept = rows != nullptr ? rowCapacity : 0;
    if (kept > 0)
        std::memcpy(grown, rows, size_t(kept) * sizeof(uint8_t*));
    delete[] rows;
    rows = grown;
    rowCapacity = rowCount = n;
    if (ownsRows)
        NewBlock(kept, size_t(columnCapacity) * size_t(QivElementWidth(type)));
}

void QivMatrix::Zero() {
    if (rows == nullptr)
        return;
    const size_t bytes = size_t(columnCount) * size_t(QivElementWidth(type));
    for (int i = 0; i < rowCount; ++i)
        if (rows[i] != nullptr)
            std::memset(rows[i], 0, bytes);
}
