#pragma once
// The values of the picture export's settings dialog and which of them can be used: numbers
// read from the edits (-1 when a text is not a number that fits 32 bits), checked as the
// dialog colours its edits and enables "Start Export".

#include <cstdint>
#include <string_view>

// The number of an edit or a stored 8-bit text: optional blanks, an optional sign and decimal
// digits; -1 for anything else, an empty text or a value outside 32 bits.
int32_t ReadDialogNumber(std::u16string_view text);
int32_t ReadDialogNumber(std::string_view text);

struct PictureDialogValues {
    int32_t BlankBefore = 100;
    int32_t BlankAfter = 50;
    int32_t JpegQuality = 90;
    int32_t MaxFiles = 200;
    int32_t ImageWidth = 720;
    int32_t ImageHeight = 568;
    int32_t MarginLeft = 20;
    int32_t MarginTop = 20;
    int32_t MarginRight = 20;
    int32_t MarginBottom = 20;
    int32_t FrameRate = 25;
    int32_t TimeScale = 1;
};

// Which values can be used; an invalid one colours its edit red.
struct PictureDialogValidity {
    bool blankBefore = true;
    bool blankAfter = true;
    bool quality = true;
    bool maxFiles = true;
    bool width = true;
    bool height = true;
    bool left = true;
    bool top = true;
    bool right = true;
    bool bottom = true;
    bool rate = true;  // frame rate and time scale of the compressor dialog

    bool All() const {
        return blankBefore && blankAfter && quality && maxFiles && width && height && left && top && right &&
               bottom && rate;
    }
};

// The width at least 160 and the height 120, the text area as large after the margins, and a
// picture the bitmap layer can make (at most 32767 a side and 64 Mi pixels).
PictureDialogValidity CheckPictureDialogValues(const PictureDialogValues& v);
