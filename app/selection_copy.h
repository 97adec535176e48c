#pragma once
// The selection as text for the clipboard ("Copy", "Append"): the selected words from the first
// to the last, CR LF before every paragraph after the first and for every empty line on the way;
// between words one space in a proportional font, and in a fixed-width font one space
// ("Reformat") or the spaces that stood there in the book ("Original"); the pieces of one word
// join without one.

#include <optional>
#include <string>

class ClipboardMonitor;
class QClipboard;
class QivOptions;
class QivRenderParag;
class QivRenderWordObject;

// What goes between a word taken from the layout and the one before it, text being what was
// taken so far: nothing between the pieces of one word or right after a line end; else one space
// in a proportional font, and in a fixed-width font one space ("Reformat") or the spaces that
// stood there in the book ("Original").
std::u16string WordSeparator(const std::u16string& text, const QivRenderWordObject* before,
                             const QivRenderWordObject* word, bool proportional, bool original);

// The text of the engine's word range; empty without one. original: the fixed-width font keeps
// the book's spaces.
std::u16string SelectionText(const QivRenderParag& engine, bool proportional, bool original);

// The text put before the selection by "Append", made to end with an empty line: CR LF after a
// text that ends with CR LF, CR LF CR LF after any other.
std::u16string AppendPrefix(std::u16string prefix);

// Puts the prefix (made to end with an empty line) and the selection's text on the clipboard,
// the monitor ignoring the change meanwhile, and drops the selection. Nothing without a
// selection. Settings of the current view (book or scroll): the font width and text format.
// True when the clipboard was written (the caller repaints the view).
bool CopySelectionToClipboard(QivRenderParag& engine, const QivOptions& options, ClipboardMonitor& monitor,
                              QClipboard& clipboard, const std::optional<std::u16string>& prefix);
