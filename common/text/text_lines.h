#pragma once
// QivTextW: a list of UTF-16 text lines with a line count. A line links itself at the end of
// its owner's list when made and unlinks itself when deleted; the list deletes its lines.

#include "common/text/wide_string.h"

class QivTextW;

class QivTextLineW {
public:
    // Appends the new line to owner's list (a null owner: a line of no list). Lines that
    // belong to a list are made with new; the list deletes them.
    QivTextLineW(QivTextW* owner, const QivWideString& text);
    ~QivTextLineW();
    QivTextLineW(const QivTextLineW&) = delete;
    QivTextLineW& operator=(const QivTextLineW&) = delete;

    QivTextW* owner = nullptr;
    QivTextLineW* next = nullptr;
    QivTextLineW* previous = nullptr;
    QivWideString text;
};

class QivTextW {
public:
    QivTextW() = default;
    ~QivTextW() { Clear(); }
    QivTextW(const QivTextW&) = delete;
    QivTextW& operator=(const QivTextW&) = delete;

    // Deletes every line, last line first; the count becomes 0.
    void Clear();

    int count = 0;
    QivTextLineW* first = nullptr;
    QivTextLineW* last = nullptr;
};
