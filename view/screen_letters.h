#pragma once
// The letters on the screen, the measure of reading at variable speed: the text's letters with
// the pictures counted by their visible area, and the letter metrics the count and the step
// period use (set when the display settings are applied).

#include <array>
#include <cstdint>

class QivOptions;
class QivRenderParag;

class ScreenLetters {
public:
    // Builds the image-speed table.
    ScreenLetters(const QivRenderParag& engine, const QivOptions& options);

    // Letters on the screen, pictures counted by their visible area; covered (may be null) gets
    // the height those lines cover.
    int32_t CountScreenLetters(int32_t* covered) const;
    // Width of "A" on the engine's canvas, at least 1.
    int32_t LetterWidth() const;
    // The fallback count: half the letters of "A" that fit the text area's width, at least 1.
    int64_t LettersAcrossHalf() const;

    double lettersPerPixel = 1.0;
    int32_t letterHeight = 1;
    // How much a picture's area counts against letters, by the image speed setting 0 .. 100.
    std::array<double, 101> imageSpeedTable{};

private:
    const QivRenderParag& engine_;
    const QivOptions& options_;
};
