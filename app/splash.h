#pragma once
// TAA_Splash: the borderless window shown while the program creates its windows: the splash
// picture with the full version text written on it.

#include "options/splash_picture.h"
#include "platform/forms/form.h"
#include "platform/gfx/bitmap.h"


class TAA_Splash : public platform::Form {
public:
    explicit TAA_Splash(QWidget* parent = nullptr);

    // The picture with the version text, as the paint box shows it.
    const platform::Bitmap& Bitmap() const { return bitmap_; }

    QWidget* PaintBox1;

private:
    void FormCreate();
    void PaintBox1Paint(QPainter& painter);
    friend class SplashPaintBox;

    platform::Bitmap bitmap_;
};
