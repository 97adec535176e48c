#pragma once
// The measured word and character list of one paragraph while it is laid out.
// Word width rule, kept by every change: the sum over its characters of
// max(1, character width + letter spacing).

#include <cstdint>

class QivReformatText;
class QivReformatTextWord;

class QivReformatTextChar {
public:
    // Appends a character to word and adds its share to the word's count and width.
    QivReformatTextChar(QivReformatTextWord* owner, char16_t code, int32_t width);
    // The same, inserted before `before` (appended when null).
    QivReformatTextChar(QivReformatTextWord* owner, char16_t code, int32_t width, QivReformatTextChar* before);
    // Unlinks the character and takes its share off the word's count and width.
    ~QivReformatTextChar();
    QivReformatTextChar(const QivReformatTextChar&) = delete;
    QivReformatTextChar& operator=(const QivReformatTextChar&) = delete;

    char16_t Code;
    int32_t Width;
    QivReformatTextWord* Owner;
    QivReformatTextChar* Next = nullptr;
    QivReformatTextChar* Prev = nullptr;
    int64_t Position = -1;  // the reading position before the character's atom was read
    uint8_t Style = 0;      // style bits in force
};

class QivReformatTextWord {
public:
    enum Kind : int32_t { kText = 0, kSpaces = 1, kBreak = 2 };

    // Appended to the list, or inserted before `before` when it is not null.
    explicit QivReformatTextWord(QivReformatText* owner, QivReformatTextWord* before = nullptr);
    ~QivReformatTextWord();
    QivReformatTextWord(const QivReformatTextWord&) = delete;
    QivReformatTextWord& operator=(const QivReformatTextWord&) = delete;

    // Removes the characters from the last one backwards.
    void Clear();
    // What one character adds to the word's width.
    int32_t CharShare(int32_t charWidth) const;

    int32_t LetterSpacing = 0;
    int32_t CharCount = 0;  // for a spaces word, the number of spaces
    int32_t Width = 0;      // supersampled pixels
    int32_t WordKind = kText;
    QivReformatText* Owner;
    QivReformatTextWord* Next = nullptr;
    QivReformatTextWord* Prev = nullptr;
    QivReformatTextChar* FirstChar = nullptr;
    QivReformatTextChar* LastChar = nullptr;
    int64_t StartPosition = -1;  // the first atom's start
    int64_t EndPosition = -1;    // the reading position after the last atom
    int32_t LinkNumber = -1;
    int32_t PictureNumber = -1;
    uint8_t Style = 255;
};

class QivReformatText {
public:
    QivReformatText() = default;
    ~QivReformatText() { Clear(); }
    QivReformatText(const QivReformatText&) = delete;
    QivReformatText& operator=(const QivReformatText&) = delete;

    // Removes every word from the last one backwards.
    void Clear();

    QivReformatTextWord* FirstWord = nullptr;
    QivReformatTextWord* LastWord = nullptr;
    int32_t MinCharWidth = 0;
};
