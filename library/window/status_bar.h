#pragma once
// The library window's status bar panels, worked out from the catalogue without a screen.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QivLibrary;
class QivLibraryFile;

// A book's size: its size text (its file's size) read as a decimal number, 0 when the text is
// not one or is negative. The status bar sums it, and a long job over books weighs each book by
// it for the time left.
int64_t BookSizeOf(const QivLibraryFile& book);

// "<text> <bytes>  (<kilobytes rounded up>KB)".
std::u16string SizePanelText(const std::u16string& caption, int64_t bytes);

// The texts of panels 0 to 5: the books of the catalogue, the listed, the selected listed books
// and their size (corrupted ones counted, not sized), the marked books that are not corrupted
// and their size. Panels 4 and 5 are empty unless marked is set. caption gives a key's text.
std::array<std::u16string, 6> StatusPanelTexts(const QivLibrary& library, bool marked,
                                               const std::function<std::u16string(const std::string&)>& caption);
