// Pronunciation dictionaries (".dic"): the whole file. A file that loads gives rules whose texts
// hold no line-ending unit and no more than a line's units, and applying them to runs made of
// their own texts keeps every segment at the position of a run.

#include "fuzz/fuzz_support.h"
#include "platform/native_path.h"
#include "speech/replace.h"

#include <set>
#include <string>

using namespace fuzzsupport;

namespace {

// The limit holds for a rule's text and for its pronunciation separately, not for the two
// together.
constexpr int kLineUnits = 16384;

// Any unit below 0x20 fails, a tab as well as a line ending. An empty text passes, so CheckList
// tests a rule's text for emptiness itself and lets a pronunciation be empty.
bool IsLinePart(const QivWideString& text, int maxUnits) {
    if (text.Length() > maxUnits)
        return false;
    for (char16_t unit : text.View()) {
        if (unit < 0x20)
            return false;
    }
    return true;
}

void CheckList(const QivReplaceList& list, QivReplace& text, std::set<int64_t>& positions) {
    Check(list.HasIndex(), "a loaded list has its index");
    int count = 0;
    for (const QivReplaceListItem* rule = list.first; rule != nullptr; rule = rule->next, ++count) {
        Check(!rule->text.IsEmpty() && IsLinePart(rule->text, kLineUnits), "a rule's text is part of one line");
        Check(IsLinePart(rule->pronunciation, kLineUnits), "a pronunciation is part of one line");
        // The rule's number fills the upper 32 bits: rule 0 stands at 0, rule 1 at 4294967296. A
        // segment reported a few units into a run would therefore miss the set. Numbering restarts
        // with each list, so runs of different lists can share a position.
        const int64_t position = int64_t(count) << 32;
        text.AddText(rule->text.View(), position);
        positions.insert(position);
    }
    Check(count == list.count, "the count follows the list");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const std::string path = ScratchFolder::Write("rules.dic", in.Rest());
    QivReplace r;
    auto* d = new QivReplaceDict(&r);
    d->path = QivWideString(platform::FromNativePath(path));
    d->order = 0;
    r.ApplyDictionaries();
    // Two bytes FF FE alone already count as marked, so such a file must load without failure.
    const bool marked = size >= 2 && data[0] == 0xFF && data[1] == 0xFE;
    Check(d->loadPending == 0 && d->indexStale == 0, "a load is done once");
    Check(d->loadFailure == (marked ? QivDictLoadFailure::None : QivDictLoadFailure::NoByteOrderMark),
          "only a file without the byte-order mark is refused");
    std::set<int64_t> positions;
    for (const QivReplaceList* list : {&d->plain, &d->anywhere, &d->exact, &d->exactAnywhere})
        CheckList(*list, r, positions);
    // The first call ran before any text was added and served to load the rules; this one works on
    // the runs CheckList added since.
    r.ApplyDictionaries();
    QivReplaceSymb* c = r.firstSymb;
    // The marker position is the only way out of the loop, and it is tested before the lookup
    // because it is no run's position.
    for (;;) {
        QivWideString segment;
        int64_t position = 0;
        c = r.NextSegment(c, segment, position);
        if (position == kReplaceMarkerPosition)
            break;
        Check(positions.count(position) == 1, "a segment keeps the position of a run");
    }
    return 0;
}
