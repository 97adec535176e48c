// The book editors' work. TagLanguage: a book of 1 MB of text atoms turned into tagged text and
// back, paragraph by paragraph, in MB of atoms per second; beside it Python's re tokenising the
// same tagged text (tags, blank runs, words, line ends) with "python3/engine", the ratio of
// Python's time to the engine's reading of the text into atoms (the half that tokenises).
// SavePictures: a book holding 50 pictures of 2 MB each saved by the pictures editor, through a
// ".ib~" copy (0) or in place (1), beside cp copying the book file; "peak MB" is the process's
// largest resident size, which holds every picture while it saves.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "beside_peer.h"
#include "book/parag_info.h"
#include "book/render_parag.h"
#include "book/text_atom.h"
#include "common/base/chunk_stream.h"
#include "editing/book_edit_host.h"
#include "editing/images_edit_form.h"
#include "editing/tag_language.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "platform/native_path.h"
#include "platform/forms/qt_ui_thread.h"
#include "tests/support/book_files.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Paragraphs of words with spaces, styles, links and pictures, each ending with a break, until
// they hold 1 MB of atoms.
std::vector<Bytes> BookParagraphs() {
    std::mt19937 random(1);
    const std::u16string words[] = {u"reader", u"книга", u"a<b", u"text", u"paragraph", u"x>y", u"слово", u"edit"};
    std::vector<Bytes> paragraphs;
    size_t total = 0;
    while (total < (size_t(1) << 20)) {
        QivStream stream(4096);
        QivTextAtomWritePatch w{&stream};
        for (int i = 0, n = 40 + int(random() % 160); i < n; i++) {
            // The first run starts with the paragraph's tab, as the tag language writes it.
            const std::u16string word = (i == 0 ? u"\t" : u"") + words[random() % 8];
            if (random() % 20 == 0) w.Write(kAtomStyle, int32_t(random() % 11), 0, nullptr);
            if (random() % 50 == 0) {
                const uint8_t number[2] = {uint8_t(random()), 1};
                w.Write(kAtomBlock, int32_t(random() % 2), 2, number);
            }
            w.Write(kAtomText, 0, int32_t(word.size()), word.data());
            w.Write(kAtomSpaces, 0, 1, nullptr);
        }
        w.Write(kAtomBreak, 0, 0, nullptr);
        Bytes bytes(size_t(stream.Size()));
        stream.ReadAt(bytes.data(), 0, stream.Size());
        total += bytes.size();
        paragraphs.push_back(std::move(bytes));
    }
    return paragraphs;
}

TaggedParagraph Load(const Bytes& bytes) {
    QivTextAtomRead reader;
    reader.memoryText = bytes.data();
    reader.memoryTextSize = bytes.size();
    reader.Start(0, bytes.size());
    return AtomsToTaggedText(reader, kPositionUnset, kPositionUnset);
}

// Python's re over the file's text: the seconds its tokenising took, read from its output.
double PythonTokenising(const std::string& file) {
    const std::string command =
        "/usr/bin/python3 -c \"import re,sys,time\nt=open(sys.argv[1],encoding='utf-8').read()\n"
        "s=time.process_time()\nn=len(re.findall(r'<[^>=]*[>=]?|[ ]+|[^ <\\r\\n]+|\\r?\\n',t))\n"
        "print(time.process_time()-s)\" " + testsupport::Quote(file);
    return PeerReportedSeconds(command);
}

void TagLanguage(benchmark::State& state) {
    const std::vector<Bytes> paragraphs = BookParagraphs();
    size_t bytes = 0;
    std::u16string all;
    for (const Bytes& p : paragraphs) {
        bytes += p.size();
        all += Load(p).text;
    }
    const testsupport::TempDir dir;
    testsupport::WriteAll(dir / "tagged.txt", QString::fromStdU16String(all).toStdString());
    double reading = 0;
    for (auto _ : state) {
        for (const Bytes& p : paragraphs) {
            const TaggedParagraph tagged = Load(p);
            const auto start = std::chrono::steady_clock::now();
            const ParagraphAtoms atoms = TaggedTextToAtoms(tagged.text, tagged.paragraphStart);
            reading += Seconds(start);
            if (atoms.bytes.size() != p.size()) state.SkipWithError("not the same atoms");
        }
    }
    const double python = PythonTokenising(dir / "tagged.txt");
    const double n = double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["text to atoms ms"] = reading * 1000 / n;
    state.counters["python3 re ms"] = python * 1000;
    state.counters["python3/engine"] = python / (reading / n);
}

// The editor's host over a book record and an engine of its own.
class BenchHost final : public BookEditHost {
public:
    BenchHost(QivRenderParag& engine, QivLibraryFile& book, const QivOpt& options)
        : engine_(engine), book_(book), options_(options) {}
    QivRenderParag& Engine() override { return engine_; }
    QivLibraryFile* Book() override { return &book_; }
    const QivOpt& LibraryOptions() override { return options_; }
    void Relayout() override {}
    bool RunEntrySave(const std::function<bool(QivLibraryFile&)>& save) override {
        const bool saved = save(book_);
        if (!saved) book_.AbandonSave();
        return saved;
    }
    bool HighQualityPictures() override { return false; }
    QStringList ChooseFiles(QWidget*, const std::u16string&, const std::u16string&) override { return {}; }
    void ShowError(QWidget*, const std::u16string&) override { failed = true; }
    bool failed = false;

private:
    QivRenderParag& engine_;
    QivLibraryFile& book_;
    const QivOpt& options_;
};

// The widgets' application on the offscreen platform, made once.
void MakeApplication() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* app = new QApplication(argc, argv);
    static auto* ui = new platform::QtUiThread;
    (void)app;
    (void)ui;
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

void SavePictures(benchmark::State& state) {
    MakeApplication();
    const testsupport::TempDir dir;
    const std::string path = dir / "book.ibk";
    bookfiles::WriteBookFile(path, bookfiles::TextBook({{u"Pictures"}}));
    QivLibrary library;
    library.libraryOptions.SetChildInt(1, int32_t(state.range(0)));
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"Library"};
    QivLibraryFile book{&library, nullptr, &own, "", QivWideString(platform::FromNativePath(path))};
    book.OpenContainer();
    book.AddCloseNotify(nullptr, nullptr);
    if (!book.container) {
        state.SkipWithError("the book does not open");
        return;
    }
    QivRenderParag engine;
    engine.container = book.container;
    engine.security = book.textSecurity;
    std::mt19937 random(2);
    for (int i = 0; i < 50; i++) {
        auto* picture = new QivImageListObject(&engine.pictures);
        picture->picture.Allocate(2 << 20);
        for (int64_t k = 0; k < picture->picture.Size(); k += 4) {
            const uint32_t r = uint32_t(random());
            std::memcpy(picture->picture.Data() + k, &r, 4);
        }
        picture->width = picture->height = 640;
        picture->kind = 1;
        picture->name = QivWideString(u"picture.jpg");
    }
    engine.pictures.BuildIndex();
    BenchHost host(engine, book, library.libraryOptions);
    TAA_ImagesEdit editor(host);
    double saving = 0, copying = 0;
    const std::string cp = "cp " + testsupport::Quote(path) + " " + testsupport::Quote(dir / "copy.ibk");
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!editor.SaveImages() || host.failed) state.SkipWithError("not saved");
        saving += Seconds(start);
        start = std::chrono::steady_clock::now();
        if (testsupport::Run(cp) != 0) state.SkipWithError("cp failed");
        copying += Seconds(start);
    }
    const double n = double(state.iterations());
    state.counters["save ms"] = saving * 1000 / n;
    state.counters["cp ms"] = copying * 1000 / n;
    state.counters["save/cp"] = saving / copying;
    state.counters["peak MB"] = PeakMegabytes();
    if (engine.pictureStream) book.container->ReleaseOpenedFile(engine.pictureStream);
    engine.pictureStream = nullptr;
    engine.container = nullptr;
    book.CloseContainer();
}

}  // namespace

BENCHMARK(TagLanguage)->Unit(benchmark::kMillisecond);
BENCHMARK(SavePictures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
