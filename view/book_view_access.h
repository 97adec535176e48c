#pragma once

#include <cstdint>

// What the open book and the settings need of the reading view, each interface implemented by
// the view's component that owns it; tests fake them.

// The reading view's text area and repaint (the reading view implements it).
class BookViewAccess {
public:
    // The view height in scroll mode, the sum of the skin's text column heights in book mode.
    virtual int32_t TextAreaHeight() = 0;
    virtual void Repaint() = 0;
    // The navigation bar's width on the reading surface (0 when it is not shown).
    virtual int32_t NavigationBarWidth() = 0;

protected:
    ~BookViewAccess() = default;
};

// The text position of the top screen line (the navigation implements it).
class BookTopPosition {
public:
    virtual int64_t GetTopPosition() const = 0;

protected:
    ~BookTopPosition() = default;
};

// Drops the pending scroll remainder, as every jump does (the text movement implements it).
class BookScrollRemainder {
public:
    virtual void ClearScrollRemainder() = 0;

protected:
    ~BookScrollRemainder() = default;
};

// The reading view's components that the open book reaches.
struct BookViewComponents {
    BookViewAccess& view;
    BookTopPosition& navigation;
    BookScrollRemainder& movement;
};
