// The markup engine's decoding, tokenizer with the tag handlers and line building on a 20 MB
// XHTML of real prose and a 20 MB FictionBook, beside xmllint --stream (libxml2-utils) on the
// same bytes; and the shapes of hostile input that a plain reading makes quadratic, each at 1
// and 8 MiB (the rate at 8 MiB should stay within a small factor of the rate at 1 MiB).
//
// The prose (recipe): the paragraphs of Debian's licence texts (tests/support/licence_prose.h),
// repeated in one <body> until the document holds 20 MB.
//
// The FictionBook (recipe): tests/markup/data/fb2/tika-test.fb2 with the sections of its
// first body (from its first <section> to the last </section> before </body>) repeated in
// place until the document holds 20 MB.
//
// Counters of the prose row: MB/s of ours (and of its stages: decoding, tokenizer with the list
// and style passes, line building) and of xmllint, and "ratio", xmllint's time divided by ours
// (above 1 ours is faster). The hostile rows report bytes/s; their last argument is the
// input's size in MiB. The two heading rows run the pipeline and the heading decision, with the
// build's language files and 50,000 more heading keywords for English.
//
//   build/release/bench/bench_markup_parse_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "markup/import_engine.h"
#include "platform/native_path.h"
#include "tests/markup/import_test_util.h"
#include "tests/support/licence_prose.h"
#include "tests/support/test_files.h"

namespace {

const std::string& Prose() {
    static const std::string text = [] {
        const std::string paragraphs = testsupport::LicenceProse();
        std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                          "<head><title>Licences</title></head><body>\n";
        while (out.size() < (20u << 20))
            out += paragraphs;
        return out + "</body></html>\n";
    }();
    return text;
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The seconds of each stage: decoding, tokenizer (with lists and styles), line building.
struct StageTimes {
    double decode = 0;
    double tokenize = 0;
    double lines = 0;
    double Total() const { return decode + tokenize + lines; }
};

// What the pipeline does with a document of markup.
StageTimes Import(QivImport& engine, const std::string& bytes) {
    StageTimes times;
    engine.Reset();
    auto start = std::chrono::steady_clock::now();
    engine.AppendBytes(bytes.data(), int(bytes.size()));
    engine.AppendChunk(kChunkMarker, kItemDocumentEnd, 0, QivWideString());
    engine.DecodeChunks(engine.spellCheck.FindCodepage(-3), 0);
    times.decode = Seconds(start);
    start = std::chrono::steady_clock::now();
    engine.ParseMarkup();
    engine.ApplyListNumbering();
    times.tokenize = Seconds(start);
    start = std::chrono::steady_clock::now();
    engine.BuildLines(16384);
    times.lines = Seconds(start);
    return times;
}

const std::string& FictionBook() {
    static const std::string text = [] {
        const std::string book = testsupport::ReadText(QIV_SOURCE_DIR "/tests/markup/data/fb2/tika-test.fb2");
        const size_t body = book.find("</body>");
        const size_t first = book.find("<section");
        const size_t last = book.rfind("</section>", body) + std::string("</section>").size();
        const std::string sections = book.substr(first, last - first);
        std::string out = book.substr(0, last);
        while (out.size() < (20u << 20))
            out += sections;
        return out + book.substr(last);
    }();
    return text;
}

void BesideXmllint(benchmark::State& state, const std::string& prose, const char* name) {
    testsupport::TempDir dir;
    const std::string file = (dir.Path() / name).string();
    testsupport::WriteAll(file, prose);
    const std::string command = "xmllint --stream --noout " + testsupport::Quote(file) + " >/dev/null 2>&1";
    QivImport engine;
    StageTimes ours;
    double theirs = 0;
    for (auto _ : state) {
        const StageTimes times = Import(engine, prose);
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("xmllint failed (libxml2-utils from scripts/install-deps)");
        theirs += Seconds(start);
        ours.decode += times.decode;
        ours.tokenize += times.tokenize;
        ours.lines += times.lines;
        state.SetIterationTime(times.Total());
    }
    const double mb = double(prose.size()) / 1e6 * double(state.iterations());
    state.counters["ours_MB/s"] = benchmark::Counter(mb / ours.Total());
    state.counters["decode_MB/s"] = benchmark::Counter(mb / ours.decode);
    state.counters["tokenize_MB/s"] = benchmark::Counter(mb / ours.tokenize);
    state.counters["lines_MB/s"] = benchmark::Counter(mb / ours.lines);
    state.counters["xmllint_MB/s"] = benchmark::Counter(mb / theirs);
    state.counters["ratio"] = benchmark::Counter(theirs / ours.Total());
}
void BM_ProseBesideXmllint(benchmark::State& state) {
    BesideXmllint(state, Prose(), "prose.xhtml");
}
BENCHMARK(BM_ProseBesideXmllint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FictionBookBesideXmllint(benchmark::State& state) {
    BesideXmllint(state, FictionBook(), "book.fb2");
}
BENCHMARK(BM_FictionBookBesideXmllint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The input of a hostile shape: the piece repeated to the size, then the tail.
std::string Repeated(const std::string& head, const std::string& piece, const std::string& tail, int64_t size) {
    std::string out = head;
    while (int64_t(out.size()) < size)
        out += piece;
    return out + tail;
}

// A piece whose text carries a running number, repeated to the size.
std::string Numbered(const std::string& before, const std::string& after, const std::string& tail, int64_t size) {
    std::string out;
    for (int n = 0; int64_t(out.size()) < size; ++n)
        out += before + std::to_string(n) + after;
    return out + tail;
}

enum Shape {
    kAnchorsBeforeAWord,
    kWordOfCommas,
    kLineOfAnchors,
    kTagsWithoutEnd,
    kClassRules,
    kDeclarations,
    kAuthors,          // a FictionBook title-info of authors
    kPackageItems,     // an OPF manifest whose items fall back along a chain, each in the spine
    kPackageCreators,  // an OPF of creators
    kNumberLines,      // paragraphs, every third one "Chapter N"; then the headings
    kLoneLines,        // paragraphs of a few words against a large keyword list; then the headings
};

// The keywords the English language file gains for the lone lines: made-up words in the
// heading groups 0 to 5, each written in letters only (a digit would make it a number).
constexpr int kExtraKeywords = 50000;

std::string Letters(int n) {
    std::string out;
    do {
        out += char('a' + n % 26);
        n /= 26;
    } while (n > 0);
    return out;
}

// The language files of the build, English with its heading list grown by kExtraKeywords;
// false without an English file.
bool LoadLargeKeywordList(QivImport& engine) {
    importtest::LoadLanguageFiles(engine.spellCheck);
    QivSpellCheckDict* english = engine.spellCheck.FindDictionary(u"English");
    if (!english)
        return false;
    std::u16string text;
    for (const QivSpellCheckDictKeyword* k = english->firstKeyword; k; k = k->next) {
        text += platform::FromNativePath(std::to_string(k->number) + "=");
        text += k->word.View();
        text += u'\n';
    }
    for (int k = 0; k < kExtraKeywords; ++k)
        text += platform::FromNativePath(std::to_string(k % 6) + "=Key" + Letters(k) + "\n");
    english->SetKeywords(QivWideString(std::u16string_view(text)));
    return true;
}

// Paragraphs of a few words (lone lines), each one's third word one of the extra keywords (the
// first eight words of a lone line are looked up).
std::string LoneLines(int64_t size) {
    std::string out;
    for (int n = 0; int64_t(out.size()) < size; ++n)
        out += "<p>Lone words key" + Letters(n % kExtraKeywords) + " of a line</p>\n";
    return out;
}

// The package's spine entries, each resolved through its fallbacks.
void ImportPackage(QivImport& engine, const std::string& bytes) {
    engine.Reset();
    engine.AppendBytes(bytes.data(), int(bytes.size()));
    engine.DecodeXmlChunks(engine.spellCheck.FindCodepage(-3));
    engine.ParsePackageXml();
    for (QivImportOEB* node = engine.firstNode; node; node = node->next)
        if (node->kind == kNodeEntry && node->value == kEntrySpineItem)
            benchmark::DoNotOptimize(engine.ResolveOebFallback(node));
}

void BM_Hostile(benchmark::State& state) {
    const auto shape = Shape(state.range(0));
    const int64_t size = state.range(1) << 20;
    std::string input;
    switch (shape) {
    case kAnchorsBeforeAWord: input = Numbered("<a id=a", "></a>", "word", size); break;
    case kWordOfCommas: input = Repeated("", "a,", "a", size); break;
    case kLineOfAnchors: input = Numbered("w<a id=a", "></a>", "w", size); break;
    case kTagsWithoutEnd: input = Repeated("", "<x ", "", size); break;
    case kClassRules: input = Numbered(".c", "{font-weight:bold}\n", "", size); break;
    case kDeclarations: input = Repeated(".x{", "a;", "font-weight:bold}", size); break;
    case kAuthors:
        input = "<description><title-info>" +
                Numbered("<author><first-name>A", "</first-name><last-name>B</last-name></author>",
                         "</title-info></description>", size);
        break;
    case kPackageItems:
        // Item n falls back to item n+1 within each ten, the tenth to an XHTML item (the others
        // of an unknown type); the spine names the first of each ten, so each walk follows ten.
        input = "<package><manifest>";
        for (int n = 0; int64_t(input.size()) < size / 2; ++n)
            input += "<item id=\"i" + std::to_string(n) + "\" media-type=\"x/y\" href=\"h\" fallback=\"" +
                     ((n + 1) % 10 ? "i" + std::to_string(n + 1) : std::string("last")) + "\"/>";
        input += "<item id=\"last\" media-type=\"application/xhtml+xml\" href=\"h\"/></manifest><spine>" +
                 Numbered("<itemref idref=\"i", "0\"/>", "</spine></package>", size / 2);
        break;
    case kPackageCreators:
        input = "<package><metadata>" + Numbered("<dc:creator>C", "</dc:creator>", "</metadata></package>", size);
        break;
    case kNumberLines:
        input = Numbered("<p>Chapter ", "</p>\n<p>A line of prose between chapters.</p>\n<p>Another line of prose.</p>\n",
                         "", size);
        break;
    case kLoneLines:
        input = LoneLines(size);
        break;
    }
    QivImport engine;
    if ((shape == kLoneLines || shape == kNumberLines) && !LoadLargeKeywordList(engine))
        state.SkipWithError("no English language file in " QIV_LANGUAGE_DIR);
    for (auto _ : state) {
        if (shape == kNumberLines || shape == kLoneLines) {
            Import(engine, input);
            engine.MarkHeadings(u"English");
        } else if (shape == kClassRules || shape == kDeclarations)
            engine.ParseStyleSheet(reinterpret_cast<const unsigned char*>(input.data()), int(input.size()));
        else if (shape == kPackageItems || shape == kPackageCreators)
            ImportPackage(engine, input);
        else
            Import(engine, input);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}
BENCHMARK(BM_Hostile)
    ->ArgNames({"shape", "MiB"})
    ->ArgsProduct({{kAnchorsBeforeAWord, kWordOfCommas, kLineOfAnchors, kTagsWithoutEnd, kClassRules, kDeclarations,
                    kAuthors, kPackageItems, kPackageCreators, kNumberLines, kLoneLines},
                   {1, 8}})
    ->MinTime(2.0)  // several runs at 8 MiB too, not one run on memory the process never touched
    ->Unit(benchmark::kMillisecond);

}  // namespace
