/*
 * Measures how fast a QivTextAtomRead steps through generated text, once straight from a memory
 * buffer and once through a file inside a container on disk. SampleText writes the atoms and the
 * paragraph index together; both benchmarks give that index to the reader and take its last
 * position as the end of the walk. A fixed seed yields the same bytes for the same paragraph
 * count, so the two speeds can be compared. Building the text and the container stays outside the
 * timed loops.
 */
#include "book/parag_info.h"
#include "book/text_atom.h"
#include "common/base/chunk_stream.h"
#include "common/containers/container.h"
#include "common/files/file_system.h"
#include "common/files/format_constants.h"
#include "platform/native_path.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// A book-like text: paragraphs of words and spaces with now and then a style code or picture.
struct SampleText {
    std::vector<uint8_t> bytes;
    // Byte offsets of paragraph boundaries: 0 first, then the stream size after each paragraph, so
    // the last one equals bytes.size().
    QivParagInfo index;

    explicit SampleText(int paragraphs) {
        QivStream s;
        QivTextAtomWritePatch w{&s};
        std::mt19937 rng(3);
        index.Add(0);
        for (int p = 0; p < paragraphs; p++) {
            const int words = 20 + int(rng() % 80);
            for (int k = 0; k < words; k++) {
                // One letter repeated 2 to 10 times.
                const std::u16string word(size_t(2 + rng() % 9), char16_t(u'a' + rng() % 26));
                w.Write(kAtomText, 0, int32_t(word.size()), word.data());
                w.Write(kAtomSpaces, 0, 1, nullptr);
                if (rng() % 50 == 0) w.Write(kAtomStyle, int32_t(rng() % 8), 0, nullptr);
            }
            if (rng() % 20 == 0) {
                const uint8_t picture = uint8_t(rng());
                w.Write(kAtomBlock, kBlockPicture, 1, &picture);
            }
            w.Write(kAtomBreak, 0, 0, nullptr);
            // Taken after the break is written, so the break belongs to the paragraph it ends.
            index.Add(uint64_t(s.Size()));
        }
        bytes.resize(size_t(s.Size()));
        s.ReadAt(bytes.data(), 0, s.Size());
    }
};

// Start rewinds the reader on each call, which lets one reader serve all iterations.
int64_t WalkAll(QivTextAtomRead& r, uint64_t end) {
    r.Start(0, end);
    int64_t atoms = 0;
    while (r.Next(true) != kAtomEnd) atoms++;
    return atoms;
}

// Walking a text held in memory, paragraph by paragraph.
void BM_WalkTextInMemory(benchmark::State& state) {
    SampleText text(int(state.range(0)));
    QivTextAtomRead r;
    r.memoryText = text.bytes.data();
    r.memoryTextSize = text.bytes.size();
    r.paragraphs = &text.index;
    for (auto _ : state) benchmark::DoNotOptimize(WalkAll(r, text.index.last->position));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.bytes.size()));
}
BENCHMARK(BM_WalkTextInMemory)->Arg(1000)->Arg(10000);

// Walking the same text through an opened container entry (compressed, level 1).
void BM_WalkTextInEntry(benchmark::State& state) {
    SampleText text(int(state.range(0)));
    std::string folder = (std::filesystem::temp_directory_path() / "qiv-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so folder holds the real name from here on.
    if (!mkdtemp(folder.data())) std::abort();
    {
        // The container lives in this inner scope so that it is destroyed before remove_all
        // deletes its folder.
        const QivWideString path(platform::FromNativePath(folder + "/text.ctr"));
        QivContainer c;
        c.Create(int64_t(16) << 20, CreateNewFile(path), nullptr, 1, 0, 8, kBookContainerCheckSeed, path);
        QivContainerOpenedFile* f = c.CreateFile(1, u"Text", QivWideString(), nullptr);
        f->Write(text.bytes.data(), int64_t(text.bytes.size()), 0);
        // The writing handle is given back before the entry is opened again by name for reading.
        c.ReleaseOpenedFile(f);
        f = c.OpenFile(nullptr, u"Text", QivWideString());
        QivTextAtomRead r;
        r.stream = f;
        r.paragraphs = &text.index;
        for (auto _ : state) benchmark::DoNotOptimize(WalkAll(r, text.index.last->position));
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.bytes.size()));
        c.ReleaseOpenedFile(f);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WalkTextInEntry)->Arg(1000)->Arg(10000);

}  // namespace
