#pragma once
// Find in the open book: the phrase is looked for word by word, each find word anywhere inside
// one text run (without regard to case), from the top of the view to the book's end, then from
// the book's start back to where the search began. A hit lays the book out with the first
// matched word at the top and selects the matched words; no hit returns the view to where the
// search began. "Find Next" goes on from just after the first word of the last hit; after a
// search without a hit it only returns to the start until "Find" is used again.
//
// Positions are 64-bit. A position inside an edited paragraph (a patch position) is ordered as
// its paragraph's start wherever it is compared with ordinary positions.

#include "book/find_text.h"
#include "common/text/wide_string.h"

#include <cstdint>
#include <functional>

class QivRenderParag;
class RunCursor;
class QivRenderWordObject;
class ViewNavigation;
class TAA_Find;

namespace platform {
class Form;
}

// True when the find word does not occur in the text word (compared without case).
bool FindWordMissing(const QivWideString& findWord, const QivWideString& textWord);

// The indexes of the find state's positions in QivFindText::Positions.
enum FindPosition { kFindSearch = 0, kFindStart = 1, kFindProgressStart = 2, kFindEnd = 3, kFindFirst = 4 };
// The find state's search states.
enum FindState : int32_t { kFindForward = 0, kFindWrapped = 1, kFindDone = 2 };

class MainFind {
public:
    // window owns the progress window's caption ("FindText") and centres it; repaintPanel
    // repaints the tool bar's information panel when the tool bar shows.
    MainFind(platform::Form& window, QivRenderParag& engine, ViewNavigation& navigation,
             std::function<void()> repaintPanel);

    // "Find": asks for the text, then searches from the top of the view.
    void FindWithDialog(TAA_Find& dialog);
    // Starts a new search for phrase at the top of the view; nothing without screen lines or
    // with the top outside the book.
    void StartFind(const QivWideString& phrase);
    // "Find Next"; nothing before the first "Find" of the open book.
    void FindInBook();
    // The open book was closed: the state is forgotten.
    void Forget();

    QivFindText find;
    // Set once "Find" was confirmed for the open book.
    bool started = false;

private:
    // The next text run that is not all blanks, read from position (moved after it) up to limit;
    // valid until the next read.
    const QivWideString& ReadWord(RunCursor& runs, uint64_t& position, int64_t limit);
    void ShowHit(uint64_t hit, uint64_t after);
    void ShowNoHit(uint64_t hit);
    // Positions of one edited paragraph order among themselves, others by their ordinal.
    bool AtOrBelow(uint64_t position, uint64_t limit);
    // The laid-out word at the hit, in the paragraph that holds it.
    QivRenderWordObject* WordAt(uint64_t hit);
    // The selection's end moves on over the following words up to the position after the match.
    void ExtendSelection(QivRenderWordObject* word, uint64_t after);
    // The position as ordinary positions order it: a patch position is its paragraph's start.
    int64_t Ordinal(uint64_t position);

    platform::Form& window_;
    QivRenderParag& engine_;
    ViewNavigation& navigation_;
    std::function<void()> repaintPanel_;
};
