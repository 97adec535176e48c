/*
 * Keeps a bitmap's size, format and palette in step with the QImage that holds its pixels. Size
 * changes go through Reallocate, which builds a filled image and copies the surviving pixels into
 * it; format changes convert pixel by pixel, or through Qt when the target is 8-bit. The canvas
 * paints on the same QImage, so direct access to the pixels and changes to the image or its
 * palette first end the canvas's painting, which starts again at its next drawing call.
 */
#include "platform/gfx/bitmap.h"

#include "platform/gfx/canvas.h"

#include <QImage>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace platform {

namespace {

QImage::Format QtFormat(PixelFormat f) {
    switch (f) {
    case PixelFormat::Bits8: return QImage::Format_Indexed8;
    case PixelFormat::Bits24: return QImage::Format_BGR888;
    case PixelFormat::Bits32: return QImage::Format_ARGB32;  // bytes blue, green, red, alpha
    }
    return QImage::Format_BGR888;
}

int PixelBytes(PixelFormat f) {
    switch (f) {
    case PixelFormat::Bits8: return 1;
    case PixelFormat::Bits24: return 3;
    case PixelFormat::Bits32: return 4;
    }
    return 3;
}

QRgb ToQRgb(Color c) { return qRgb(RedOf(c), GreenOf(c), BlueOf(c)); }
Color FromQRgb(QRgb c) { return RgbColor(qRed(c), qGreen(c), qBlue(c)); }

std::vector<Color> GreyRamp() {
    std::vector<Color> table(256);
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = RgbColor(i, i, i);
    return table;
}

QList<QRgb> ToQtTable(const std::vector<Color>& entries) {
    QList<QRgb> table;
    for (Color c : entries)
        table.push_back(ToQRgb(c));
    return table;
}

// Compares squared distances over red, green and blue. Among equally near entries the lowest index
// wins, and an empty table gives 0.
int NearestIndex(const QList<QRgb>& table, Color c) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < int(table.size()); ++i) {
        long dr = qRed(table[i]) - RedOf(c), dg = qGreen(table[i]) - GreenOf(c),
             db = qBlue(table[i]) - BlueOf(c);
        long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void FillImage(QImage& image, PixelFormat format, Color c) {
    if (format == PixelFormat::Bits8) {
        image.fill(uint(NearestIndex(image.colorTable(), c)));
        return;
    }
    // Bytes in memory order; a 24-bit image copies only the first three, a 32-bit one also takes
    // the opaque alpha.
    const uint8_t pixel[4] = {uint8_t(BlueOf(c)), uint8_t(GreenOf(c)), uint8_t(RedOf(c)), 0xFF};
    const int bpp = PixelBytes(format);
    for (int y = 0; y < image.height(); ++y) {
        uint8_t* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            std::memcpy(row + x * bpp, pixel, size_t(bpp));
    }
}

}  // namespace

Bitmap::Bitmap() : image_(std::make_unique<QImage>()) {}

Bitmap::Bitmap(int width, int height, PixelFormat format) : Bitmap() {
    format_ = format;
    SetSize(width, height);
}

Bitmap::~Bitmap() {
    EndPainting();
}

int Bitmap::BytesPerPixel() const {
    return PixelBytes(format_);
}

int Bitmap::BytesPerLine() const {
    // Rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes, but the next row starts 16
    // bytes on.
    return image_->isNull() ? 0 : int(image_->bytesPerLine());
}

void Bitmap::EndPainting() const {
    if (canvas_)
        canvas_->Release();
}

void Bitmap::Reallocate(int width, int height, PixelFormat format) {
    EndPainting();
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    format_ = format;
    // An 8-bit image needs colours for its indexes; a palette set earlier, even while the bitmap
    // was empty, is kept.
    if (format == PixelFormat::Bits8 && palette_.empty())
        palette_ = GreyRamp();
    if (width_ == 0 || height_ == 0) {
        *image_ = QImage();
        return;
    }
    QImage fresh(width_, height_, QtFormat(format));
    if (fresh.isNull())
        throw std::bad_alloc();
    if (format == PixelFormat::Bits8)
        fresh.setColorTable(ToQtTable(palette_));
    // Without a canvas there is no brush to ask, so new area comes out white.
    FillImage(fresh, format, canvas_ ? canvas_->GetBrush().color : kWhite);
    if (!image_->isNull() && image_->format() == fresh.format()) {
        const int rows = std::min(image_->height(), height_);
        // Only the shared top left corner is copied. Going from 10 x 10 to 6 x 20 at 24 bits
        // copies 10 rows of 18 bytes, and the lower 10 rows keep the fill.
        const size_t bytes = size_t(std::min(image_->width(), width_)) * size_t(PixelBytes(format));
        for (int y = 0; y < rows; ++y)
            std::memcpy(fresh.scanLine(y), image_->constScanLine(y), bytes);
    }
    *image_ = std::move(fresh);
}

void Bitmap::SetSize(int width, int height) {
    // Compared after clamping, since width_ and height_ never hold negative values.
    if (std::max(width, 0) == width_ && std::max(height, 0) == height_)
        return;
    Reallocate(width, height, format_);
}

void Bitmap::SetPixelFormat(PixelFormat format) {
    if (format == format_)
        return;
    EndPainting();
    if (image_->isNull()) {
        format_ = format;
        if (format == PixelFormat::Bits8 && palette_.empty())
            palette_ = GreyRamp();
        return;
    }
    if (format == PixelFormat::Bits8) {
        // Takes the closest colours instead of scattering dots to imitate them. The new indexes
        // refer to the table Qt made, so palette_ is replaced by that table below.
        QImage converted = image_->convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
        if (converted.isNull())
            throw std::bad_alloc();
        *image_ = std::move(converted);
        palette_.clear();
        for (QRgb c : image_->colorTable())
            palette_.push_back(FromQRgb(c));
        format_ = format;
        return;
    }
    QImage converted(width_, height_, QtFormat(format));
    if (converted.isNull())
        throw std::bad_alloc();
    const int fromBytes = PixelBytes(format_), toBytes = PixelBytes(format);
    for (int y = 0; y < height_; ++y) {
        const uint8_t* src = image_->constScanLine(y);
        uint8_t* dst = converted.scanLine(y);
        for (int x = 0; x < width_; ++x, dst += toBytes) {
            if (format_ == PixelFormat::Bits8) {
                const uint8_t index = src[x];
                // A palette may hold fewer than 256 entries: with 16 of them, a pixel of index 200
                // becomes black.
                const Color c = index < palette_.size() ? palette_[index] : kBlack;
                dst[0] = uint8_t(BlueOf(c));
                dst[1] = uint8_t(GreenOf(c));
                dst[2] = uint8_t(RedOf(c));
            } else {
                // Both formats begin with blue, green and red, so three bytes suffice either way.
                std::memcpy(dst, src + x * fromBytes, 3);
            }
            if (toBytes == 4)
                dst[3] = 0xFF;
        }
    }
    *image_ = std::move(converted);
    format_ = format;
}

uint8_t* Bitmap::ScanLine(int row) {
    if (row < 0 || row >= height_ || image_->isNull())
        throw std::out_of_range("Bitmap::ScanLine: row out of range");
    // The returned pointer holds only until SetSize or SetPixelFormat replaces the pixels.
    EndPainting();
    return image_->scanLine(row);
}

const uint8_t* Bitmap::ScanLine(int row) const {
    if (row < 0 || row >= height_ || image_->isNull())
        throw std::out_of_range("Bitmap::ScanLine: row out of range");
    EndPainting();
    return image_->constScanLine(row);
}

std::vector<Color> Bitmap::Palette() const {
    return format_ == PixelFormat::Bits8 ? palette_ : std::vector<Color>();
}

void Bitmap::SetPalette(const std::vector<Color>& entries) {
    if (format_ != PixelFormat::Bits8)
        return;
    EndPainting();
    // Entries past the 256th are dropped, as an 8-bit index cannot reach them.
    palette_.assign(entries.begin(), entries.begin() + std::min<size_t>(entries.size(), 256));
    if (!image_->isNull())
        image_->setColorTable(ToQtTable(palette_));
}

Canvas& Bitmap::GetCanvas() {
    // The canvas keeps this QImage's address. Resizing and converting assign into the same object
    // rather than making another, so the canvas stays valid. On an 8-bit bitmap it cannot draw,
    // yet its brush still sets the fill for new area.
    if (!canvas_)
        canvas_ = std::make_unique<Canvas>(image_.get());
    return *canvas_;
}

QImage& Bitmap::Image() {
    // Qt allows one active painter on an image, so the canvas's must end before the caller can
    // begin another.
    EndPainting();
    return *image_;
}

const QImage& Bitmap::Image() const {
    EndPainting();
    return *image_;
}

}  // namespace platform
