#pragma once

#include <cstdint>

// The reading view as the open book and the settings need it: its top position, text area and
// repaint (the reading view implements it; tests fake it).
class BookViewAccess {
public:
    // The text position of the top screen line.
    virtual int64_t GetTopPosition() = 0;
    // The view height in scroll mode, the sum of the skin's text column heights in book mode.
    virtual int32_t TextAreaHeight() = 0;
    // Drops the pending scroll remainder, as every jump does.
    virtual void ClearScrollRemainder() = 0;
    virtual void Repaint() = 0;
    // Refills the book-skin and scroll-skin lists.
    virtual void RefillSkinLists() = 0;
    // The navigation bar's width on the reading surface (0 when it is not shown).
    virtual int32_t NavigationBarWidth() = 0;

protected:
    ~BookViewAccess() = default;
};
