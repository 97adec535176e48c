// Markup as documents bring it, through the tokenizer, the list and style passes and the line
// building. Input: a selector byte (bit 0: preformatted; bit 1: the text up to the first zero
// byte is a style sheet), then the markup as UTF-8. Besides not crashing, the item list must stay
// well formed: linked both ways, the document end kept, each line record and its item pointing
// at each other, nothing left open. The reading runs under a book's budget, as in the import, and
// each input is read a second time with one allocation of it refused, as the import's ceiling
// refuses one (fuzz/refusal_support.h): the refusal reaches the caller, and the engine's reset
// after it leaves nothing behind.

#include "fuzz/fuzz_support.h"
#include "fuzz/import_engine_once.h"
#include "fuzz/refusal_support.h"
#include "markup/import_engine.h"

using namespace fuzzsupport;

namespace {

void CheckWellFormed(const QivImport& engine) {
    int ends = 0;
    int lineItems = 0;
    const QivImportItem* previous = nullptr;
    for (const QivImportItem* item = engine.firstItem; item; item = item->next) {
        Check(item->previous == previous, "items are linked both ways");
        previous = item;
        ends += item->kind == kItemDocumentEnd;
        if (item->kind == kItemLineStart) {
            ++lineItems;
            Check(item->line && item->line->startItem == item, "a line-start item and its record point at each other");
        }
    }
    Check(engine.lastItem == previous, "the last item ends the list");
    Check(ends == 1, "the document end is kept");
    int lines = 0;
    for (const QivImportLine* line = engine.firstLine; line; line = line->next, ++lines)
        Check(line->startItem && line->startItem->line == line, "a line record and its item point at each other");
    Check(lines == lineItems, "every line record has its item");
    Check(!engine.firstMark && !engine.firstElement, "nothing stays open after the document end");
}

// Reads the markup once; with a refusal made, the reading ends refused.
void ReadOnce(const uint8_t* data, size_t size, const PlannedRefusal* refusal) {
    QivImport& engine = *gEngine;  // every read resets it
    Input in(data, size);
    const uint8_t selector = in.Byte();
    engine.Reset();
    const bool refused = ReadAsABook(engine.budget, size, refusal, [&] {
        engine.preformatted = (selector & 1) != 0;
        if (selector & 2) {
            std::string_view rest = in.Rest();
            const size_t end = std::min(rest.find('\0'), rest.size());
            engine.ParseStyleSheet(reinterpret_cast<const unsigned char*>(rest.data()), int(end));
            rest.remove_prefix(std::min(end + 1, rest.size()));
            engine.AppendBytes(rest.data(), int(rest.size()));
        } else {
            const std::string_view rest = in.Rest();
            engine.AppendBytes(rest.data(), int(rest.size()));
        }
        engine.AppendChunk(kChunkMarker, kItemDocumentEnd, 0, QivWideString());
        engine.DecodeChunks(engine.spellCheck.FindCodepage(-3), 0);
        engine.ParseMarkup();
        engine.ApplyListNumbering();
        engine.BuildLines(1000);
    });
    if (!refused)
        CheckWellFormed(engine);
    engine.Reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadTwice(data, size, [&](const PlannedRefusal* refusal) { ReadOnce(data, size, refusal); });
    return 0;
}
