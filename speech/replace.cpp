/*
 * Holds the text to speak as a linked list of characters and runs the dictionaries in use over it.
 * Creating or deleting a QivReplaceSymb is what edits the text, since its constructor and
 * destructor do the linking. SetDictionaryOrder has to come before ApplyDictionaries, which skips
 * dictionaries without a number; NextSegment then collects neighbours of equal position.
 * ReplaceRuleTrie answers with places in the sorted index, so it is valid only for the index it
 * was built from.
 */
#include "speech/replace.h"

#include "common/text/char_tables.h"
#include "common/base/linked_list.h"

#include <algorithm>
#include <bit>
#include <string>

// ---- characters -------------------------------------------------------------------------------

QivReplaceSymb::QivReplaceSymb(QivReplace* owner_, char16_t unit_, int64_t position_, QivReplaceSymb* before)
    : owner(owner_), unit(unit_), position(position_) {
    LinkAfter(owner->firstSymb, owner->lastSymb, this, before != nullptr ? before->previous : owner->lastSymb);
}

QivReplaceSymb::~QivReplaceSymb() {
    Unlink(owner->firstSymb, owner->lastSymb, this);
}

// ---- the trie over a list's rules -------------------------------------------------------------

char16_t ReplaceRuleTrie::Fold(char16_t unit) const {
    // Build and FirstMatch must both fold through here, or the edge keys would not meet.
    return folded_ ? UpperMap[unit] : unit;
}

void ReplaceRuleTrie::Clear() {
    if (nodes_.empty())
        return;
    nodes_ = {};
    edges_ = {};
}

int32_t ReplaceRuleTrie::Child(int32_t node, char16_t unit) const {
    const uint64_t key = EdgeKey(node, unit);
    const size_t mask = edges_.size() - 1;
    // Linear probing ends at the key or at a free slot, so the table must never be full.
    for (size_t slot = Slot(key);; slot = (slot + 1) & mask) {
        if (edges_[slot].key == key)
            return edges_[slot].child;
        if (edges_[slot].key == kNoEdge)
            return -1;
    }
}

void ReplaceRuleTrie::Build(const QivSort& index, bool folded) {
    Clear();
    folded_ = folded;
    size_t units = 0;
    for (int i = 0; i < index.Count(); ++i)
        units += size_t(static_cast<const QivReplaceListItem*>(index.entries[size_t(i)])->MatchLength());
    // The units of all rules are an upper bound for the edges, as shared beginnings share edges.
    // With 5 units, bit_width(11) is 4: 16 slots and a shift of 60, which keeps the top 4 bits of
    // the hash.
    slotShift_ = 64 - std::bit_width(2 * units + 1);  // at least twice the edges, so probes stay short
    edges_.assign(size_t(1) << (64 - slotShift_), Edge{});
    const size_t mask = edges_.size() - 1;
    nodes_.emplace_back();
    for (int i = 0; i < index.Count(); ++i) {
        const auto* rule = static_cast<const QivReplaceListItem*>(index.entries[size_t(i)]);
        int32_t node = 0;
        for (int k = 0; k < rule->MatchLength(); ++k) {
            const uint64_t key = EdgeKey(node, Fold(rule->text[k]));
            size_t slot = Slot(key);
            while (edges_[slot].key != key && edges_[slot].key != kNoEdge)
                slot = (slot + 1) & mask;
            if (edges_[slot].key == kNoEdge) {
                // The child's number is the node count before the node is appended, so the edge is
                // stored first.
                edges_[slot] = {key, int32_t(nodes_.size())};
                nodes_.emplace_back();
            }
            node = edges_[slot].child;
        }
        if (node == 0)
            continue;  // a lone final "*" finds no text
        int32_t& slot = rule->IsPrefix() ? nodes_[size_t(node)].prefixRule : nodes_[size_t(node)].wordRule;
        // Places rise with i, so the first rule to end here has the lowest place and later
        // duplicates are ignored.
        if (slot < 0)
            slot = i;
    }
}

// The lowest index place wins, not the longest match: with "cat*" at place 0 and "category" at
// place 1, the text "category" meets both and gives 0.
int ReplaceRuleTrie::FirstMatch(const QivReplaceSymb* c) const {
    // Child cannot probe an empty edge table, so an unbuilt trie has to stop here.
    if (nodes_.empty())
        return -1;
    int first = -1;
    const auto take = [&first](int32_t rule) {
        if (rule >= 0 && (first < 0 || rule < first))
            first = rule;
    };
    int32_t node = 0;
    while (c != nullptr) {
        node = Child(node, Fold(c->unit));
        if (node < 0)
            break;
        c = c->next;
        const Node& here = nodes_[size_t(node)];
        take(here.prefixRule);
        // The walk has already moved on, so c is the character after the matched text; a word rule
        // needs a non-alphanumeric there or the end.
        if (c == nullptr || !IsLetterOrDigit(c->unit))
            take(here.wordRule);
    }
    return first;
}

// ---- the text to speak ------------------------------------------------------------------------

void QivReplace::Clear() {
    ClearText();
    ClearDictionaries();
}

void QivReplace::ClearText() {
    // The destructor unlinks the character and so moves firstSymb on, which ends the loop.
    while (firstSymb != nullptr)
        delete firstSymb;
}

void QivReplace::ClearDictionaries() {
    while (firstDict != nullptr)
        delete firstDict;
}

void QivReplace::AddText(std::u16string_view text, int64_t position) {
    if (firstSymb != nullptr)
        new QivReplaceSymb(this, u' ', kReplaceMarkerPosition, nullptr);
    for (char16_t unit : text)
        new QivReplaceSymb(this, unit, position, nullptr);
}

QivReplaceSymb* QivReplace::NextSegment(QivReplaceSymb* c, QivWideString& text, int64_t& position) const {
    text = QivWideString();
    position = kReplaceMarkerPosition;
    // Several markers can stand in a row, because adding an empty run leaves only its marker.
    while (c != nullptr && c->IsMarker())
        c = c->next;
    if (c == nullptr)
        return nullptr;
    position = c->position;
    std::u16string units;
    for (; c != nullptr && c->position == position; c = c->next)
        units += c->unit;
    text = QivWideString(units);
    return c;
}

void QivReplace::SetDictionaryOrder(std::u16string_view orderText) {
    for (QivReplaceDict* d = firstDict; d != nullptr; d = d->next)
        d->order = -1;
    int32_t n = 0;
    size_t i = 0;
    while (i < orderText.size()) {
        while (i < orderText.size() && orderText[i] < 0x20)
            ++i;
        const size_t start = i;
        while (i < orderText.size() && orderText[i] >= 0x20)
            ++i;
        const std::u16string_view line = orderText.substr(start, i - start);
        if (line.empty())
            continue;
        for (QivReplaceDict* d = firstDict; d != nullptr; d = d->next) {
            // A dictionary keeps its first number: the lines B, A, B give B 0 and A 1.
            // Dictionaries sharing a name each get their own number from one line.
            if (d->order == -1 && d->name.View() == line)
                d->order = n++;
        }
    }
}

std::vector<QivReplaceDict*> QivReplace::DictionariesInUse() const {
    std::vector<QivReplaceDict*> inUse;
    for (QivReplaceDict* d = firstDict; d != nullptr; d = d->next) {
        if (d->order >= 0)
            inUse.push_back(d);
    }
    std::stable_sort(inUse.begin(), inUse.end(), [](const QivReplaceDict* a, const QivReplaceDict* b) { return a->order < b->order; });
    return inUse;
}

QivWideString QivReplace::GetDictionaryOrder() const {
    std::u16string text;
    for (const QivReplaceDict* d : DictionariesInUse()) {
        text += d->name.View();
        text += u"\r\n";
    }
    return QivWideString(text);
}

void QivReplace::ApplyDictionaries() {
    for (QivReplaceDict* d : DictionariesInUse()) {
        // ParseLine sets this flag too, so rules added after the load are indexed before Apply
        // searches them.
        if (d->indexStale != 0)
            d->LoadFile();
        d->Apply();
    }
}
