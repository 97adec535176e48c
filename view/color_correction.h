#pragma once
// Colour correction: one 256-entry table maps every 8-bit colour channel of skins, backgrounds
// and, on request, the text: brightness and contrast (-100 to 100) and gamma (0.25 to 4).

#include <cstdint>

struct ColorCorrectionTable {
    // The identity, so that a table never built (its first settings out of range) changes
    // nothing; the cache values make the first build run.
    ColorCorrectionTable();

    uint8_t table[256];
    int32_t brightness = 100;
    int32_t contrast = 100;
    double gamma = 0.0;
};

// Rebuilds the table for brightness b, contrast c and gamma g. Returns at once when the three
// equal the cached values; values out of range (a gamma that is not a number too) leave the
// table and the cache as they were.
void BuildColorCorrection(int32_t b, int32_t c, ColorCorrectionTable& table, double g);
