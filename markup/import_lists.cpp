// Between the tokenizer and the line building: bullets and numbers for list items, the styles
// around class styles repaired, every style pair made to hug its text, and anchors moved to the
// text they name.

#include <cstdint>
#include <string>
#include <vector>

#include "common/base/linked_list.h"
#include "markup/import_engine.h"

namespace {

bool IsStyleMarker(const QivImportItem* item) {
    return item->kind == kItemMarker && item->Code() >= kMarkerBoldOn && item->Code() <= kMarkerStrikeOutOff;
}

// Text, blanks and tabs: what a style pair covers.
bool IsPairContent(const QivImportItem* item) {
    return item->kind == kItemText || item->kind == kItemBlanks || item->kind == kItemTab;
}

bool IsMarker(const QivImportItem* item, uint8_t code) {
    return item->kind == kItemMarker && item->Code() == code;
}

}  // namespace

void QivImport::ApplyListNumbering() {
    // Each step acts only on the items it is about: a document without them (a plain text) is
    // walked once here instead of by every step.
    uint64_t markers = 0;  // bit n: a marker of code n is there
    bool styleStates = false;
    bool anchors = false;
    for (const QivImportItem* item = DocumentStart(); item; item = item->next) {
        budget.Step();
        if (item->kind == kItemMarker && item->Code() < 64)
            markers |= uint64_t(1) << item->Code();
        else if (item->kind == kItemStyleStart || item->kind == kItemStyleEnd)
            styleStates = true;
        else if (item->kind == kItemAnchor)
            anchors = true;
    }
    const auto has = [markers](uint8_t code) { return (markers >> code & 1) != 0; };
    if (has(kMarkerBulletListStart) || has(kMarkerBulletListEnd) || has(kMarkerNumberedListStart) ||
        has(kMarkerNumberedListEnd) || has(kMarkerListItem))
        NumberLists(DocumentStart());
    if (styleStates)
        RepairStyles(DocumentStart());
    static constexpr uint8_t kPairs[][2] = {
        {kMarkerBoldOn, kMarkerBoldOff},
        {kMarkerItalicOn, kMarkerItalicOff},
        {kMarkerUnderlineOn, kMarkerUnderlineOff},
        {kMarkerStrikeOutOn, kMarkerStrikeOutOff},
        {kMarkerHeadingStart, kMarkerHeadingEnd},
        {kMarkerSectionTitleStart, kMarkerSectionTitleEnd},
        {kMarkerHeadingStart, kMarkerHeadingEnd},
        {kMarkerStanzaStart, kMarkerStanzaEnd},
    };
    // A pair acts from its on marker; the repair of styles may have added markers of any pair.
    for (const auto& pair : kPairs)
        if (styleStates || has(pair[0]))
            TightenPairs(DocumentStart(), pair[0], pair[1]);
    if (anchors)
        PlaceAnchors(DocumentStart());
}

// The list markers become a bullet or the next number before each list item, and go.
void QivImport::NumberLists(QivImportItem* start) {
    const auto clear = [this]() {
        while (QivImportNumber* number = lastNumber) {
            Unlink(firstNumber, lastNumber, number);
            delete number;
        }
    };
    const auto push = [this](int32_t counter) {
        auto* number = new QivImportNumber;
        number->owner = this;
        number->counter = counter;
        LinkLast(firstNumber, lastNumber, number);
    };
    clear();
    for (QivImportItem* item = start; item;) {
        budget.Step();
        QivImportItem* next = item->next;
        const uint8_t code = item->kind == kItemMarker ? item->Code() : 0;
        if (code < kMarkerBulletListStart || code > kMarkerListItem) {
            item = next;
            continue;
        }
        QivImportNumber* innermost = lastNumber;
        if (code == kMarkerBulletListStart || code == kMarkerNumberedListStart) {
            push(code == kMarkerBulletListStart ? -1 : 0);
        } else if (innermost && ((code == kMarkerBulletListEnd && innermost->counter == -1) ||
                                 (code == kMarkerNumberedListEnd && innermost->counter >= 0))) {
            Unlink(firstNumber, lastNumber, innermost);
            delete innermost;
        } else if (innermost && code == kMarkerListItem) {
            std::u16string label = u"\u2022 ";
            if (innermost->counter >= 0) {
                ++innermost->counter;
                const std::string digits = std::to_string(innermost->counter) + ". ";
                label.assign(digits.begin(), digits.end());
            }
            InsertItemBefore(item, kItemText)->text = MakeText(label);
        }
        DeleteItem(item);
        item = next;
    }
    clear();
}

// A class style that switched a style which was in force before it: the style comes back after
// the class's end.
void QivImport::RepairStyles(QivImportItem* start) {
    int32_t bits = 0;
    for (QivImportItem* item = start; item;) {
        budget.Step();
        QivImportItem* next = item->next;
        if (IsStyleMarker(item)) {
            const int32_t bit = 1 << ((item->Code() - kMarkerBoldOn) / 2);
            bits = (item->Code() - kMarkerBoldOn) % 2 == 0 ? (bits | bit) : (bits & ~bit);
        } else if (item->kind == kItemDocumentEnd) {
            bits = 0;
        } else if (item->kind == kItemStyleStart && item->state) {
            item->state->savedBits = bits;
        } else if (item->kind == kItemStyleEnd) {
            if (const QivImportStyleState* state = item->state) {
                const int32_t differing = (bits ^ state->savedBits) & state->styleBits;
                if (differing) {
                    InsertStyleMarkers(item, differing, state->savedBits);
                    next = item->next;  // the restoring markers are walked too
                }
            }
            DeleteItem(item);
        }
        item = next;
    }
}

// Each on marker of the pair moves to its first content item and its off marker to after its
// last; a pair around no text goes, an on marker inside a pair goes, and a pair left open is
// closed at the end of the list.
void QivImport::TightenPairs(QivImportItem* start, uint8_t on, uint8_t off) {
    QivImportItem* item = start;
    while (item) {
        budget.Step();
        if (!IsMarker(item, on)) {
            item = item->next;
            continue;
        }
        QivImportItem* first = nullptr;
        QivImportItem* last = nullptr;
        QivImportItem* end = item->next;
        while (end && !IsMarker(end, off)) {
            budget.Step();
            QivImportItem* next = end->next;
            if (IsPairContent(end)) {
                first = first ? first : end;
                last = end;
            } else if (IsMarker(end, on)) {
                DeleteItem(end);
            }
            end = next;
        }
        if (!end)
            end = InsertMarkerBefore(nullptr, off);
        QivImportItem* after = end->next;
        if (!first) {
            DeleteItem(item);
            DeleteItem(end);
        } else {
            MoveItemBefore(item, first);
            if (last->next != end)
                MoveItemBefore(end, last->next);
        }
        item = after;
    }
}

// Each anchor moves to directly before the text, blank or picture that follows it in its
// document; anchors waiting for the same item keep their order. One pass, however many wait.
void QivImport::PlaceAnchors(QivImportItem* start) {
    std::vector<QivImportItem*> waiting;
    for (QivImportItem* item = start; item;) {
        budget.Step();
        QivImportItem* next = item->next;
        if (item->kind == kItemAnchor) {
            waiting.push_back(item);
        } else if (item->kind == kItemDocumentEnd) {
            waiting.clear();
        } else if (item->kind == kItemText || item->kind == kItemBlanks || item->kind == kItemPicture) {
            for (QivImportItem* anchor : waiting)
                MoveItemBefore(anchor, item);
            waiting.clear();
        }
        item = next;
    }
}
