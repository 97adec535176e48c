#include "library/window/status_bar.h"

#include <charconv>

#include "common/text/text_conversions.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"

int64_t BookSizeOf(const QivLibraryFile& book) {
    const std::string& text = book.sizeText;
    int64_t size = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    // The size text of a book whose file was not found is "-1": it weighs nothing.
    return error == std::errc() && end == text.data() + text.size() && size > 0 ? size : 0;
}

std::u16string SizePanelText(const std::u16string& caption, int64_t bytes) {
    // Unsigned so that a size near the 64-bit limit does not overflow while rounding up.
    const uint64_t kilobytes = (uint64_t(bytes) + 1023) / 1024;
    return caption + DecimalText(bytes) + u"  (" + DecimalText(int64_t(kilobytes)) + u"KB)";
}

std::array<std::u16string, 6> StatusPanelTexts(const QivLibrary& library, bool marked,
                                               const std::function<std::u16string(const std::string&)>& caption) {
    int64_t selectedCount = 0, selectedSize = 0;
    const auto countSelected = [&](const QivLibraryFile& book) {
        if (!book.selected) return;
        selectedCount++;
        if (!book.unavailable) selectedSize += BookSizeOf(book);
    };
    const std::vector<QivLibraryFile*>& view = library.viewIndex;
    if (view.size() == size_t(library.viewCount)) {
        // The view order's array names the books ahead of the walk: their records are fetched
        // early, where the list's links would wait for each book in turn.
        constexpr size_t kAhead = 16;
        for (size_t i = 0; i < view.size(); i++) {
            if (i + kAhead < view.size()) __builtin_prefetch(&view[i + kAhead]->selected);
            countSelected(*view[i]);
        }
    } else {
        for (const QivLibraryFile* book = library.firstDisplayed; book; book = book->nextDisplayed) countSelected(*book);
    }
    std::array<std::u16string, 6> texts;
    texts[0] = caption("Status_1") + DecimalText(library.bookCount);
    texts[1] = caption("Status_6") + DecimalText(library.viewCount);
    texts[2] = caption("Status_2") + DecimalText(selectedCount);
    texts[3] = SizePanelText(caption("Status_3"), selectedSize);
    if (!marked) return texts;
    int64_t markedCount = 0, markedSize = 0;
    for (const QivLibraryFile* book = library.firstBook; book; book = book->next) {
        if (!book->persistentSelection || book->unavailable) continue;
        markedCount++;
        markedSize += BookSizeOf(*book);
    }
    texts[4] = caption("Status_4") + DecimalText(markedCount);
    texts[5] = SizePanelText(caption("Status_5"), markedSize);
    return texts;
}
