#pragma once
// The program's picture with its version and tagline, as the splash window and the options
// panel's About page show it.

#include "platform/forms/form.h"
#include "platform/gfx/bitmap.h"

#include <string>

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

// The splash picture as the program ships it (264 x 136, 24 bits per pixel); an empty grey
// picture of that size when it cannot be read.
void LoadSplashPicture(platform::Bitmap& bitmap);
// Writes the version text and the tagline onto the splash picture.
void WriteSplashPictureTexts(platform::Bitmap& bitmap, const std::u16string& tagline);
