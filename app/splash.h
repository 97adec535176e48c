#pragma once
// TAA_Splash: the borderless window shown while the program creates its windows: the splash
// picture with the full version text written on it.

#include "platform/forms/form.h"
#include "platform/gfx/bitmap.h"

// Where the picture leaves room for the version text (top left of its text cell).
inline constexpr int kSplashTextLeft = 177;
inline constexpr int kSplashTextTop = 57;
inline constexpr int kSplashWidth = 264;
inline constexpr int kSplashHeight = 136;
// Where the picture leaves room for the line under its rule (top left of its text cell), and
// that line's texts; the options panel's About picture writes the same line from its table.
inline constexpr int kSplashTaglineLeft = 12;
inline constexpr int kSplashTaglineTop = 100;
inline constexpr platform::TextRow kSplashTaglineRow = {"SplashTagline", u"E-book reader and library",
                                                        u"Чтение электронных книг и библиотека"};

class TAA_Splash : public platform::Form {
public:
    explicit TAA_Splash(QWidget* parent = nullptr);

    // The splash picture as the program ships it (264 x 136, 24 bits per pixel); an empty
    // grey picture of that size when it cannot be read.
    static void LoadSplashPicture(platform::Bitmap& bitmap);
    // Writes the version text and the tagline onto the splash picture.
    static void WritePictureTexts(platform::Bitmap& bitmap, const std::u16string& tagline);

    // The picture with the version text, as the paint box shows it.
    const platform::Bitmap& Bitmap() const { return bitmap_; }

    QWidget* PaintBox1;

private:
    void FormCreate();
    void PaintBox1Paint(QPainter& painter);
    friend class SplashPaintBox;

    platform::Bitmap bitmap_;
};
