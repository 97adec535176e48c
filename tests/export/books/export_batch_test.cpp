// The export of library books: the batch, the formats that hand the text on, and the window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QButtonGroup>
#include <QAbstractButton>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/codepage_list.h"
#include "common/records/shared_lists.h"
#include "export/books/export_form.h"
#include "import/documents/import_converters.h"
#include "platform/codepage.h"
#include "catalogue/library_options.h"
#include "platform/automation/automation.h"
#include "tests/support/book_files.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WidePath;

namespace {

// What the e-book compiler was asked to do.
struct CompilerCalls {
    std::vector<std::string> methods;
    std::vector<std::u16string> properties;  // name, value, name, value, ...
    std::vector<std::pair<int32_t, int32_t>> pieces;  // offset, length
    std::u16string text;
};

// Holds a reference to the calls, so the record outlives the object, which is made through the
// registered function for the export. The argument checks lie in at() and std::get: a missing
// argument, or one of another type, throws.
class RecordingCompiler final : public platform::AutomationObject {
public:
    explicit RecordingCompiler(CompilerCalls& calls) : calls_(calls) {}
    void Invoke(std::string_view method, const std::vector<platform::AutomationValue>& args) override {
        calls_.methods.emplace_back(method);
        if (method == "SetProperty") {
            calls_.properties.push_back(std::get<std::u16string>(args.at(0)));
            calls_.properties.push_back(std::get<std::u16string>(args.at(1)));
        } else if (method == "SetText") {
            const int32_t offset = std::get<int32_t>(args.at(0));
            const std::u16string& piece = std::get<std::u16string>(args.at(1));
            calls_.pieces.emplace_back(offset, std::get<int32_t>(args.at(2)));
            // Grows the text to hold the piece and does not shrink it, so replace gets an offset
            // within the string. A piece of 4096 units at 4096 makes the text 8192 long; a gap
            // between pieces would stay as zero units and fail the comparison.
            calls_.text.resize(std::max(calls_.text.size(), size_t(offset) + piece.size()));
            calls_.text.replace(size_t(offset), piece.size(), piece);
        } else if (method != "RunWizard") {
            throw platform::AutomationError("no such method");
        }
    }

private:
    CompilerCalls& calls_;
};

std::unique_ptr<platform::AutomationObject> MakeRecorder(void* calls) {
    return std::make_unique<RecordingCompiler>(*static_cast<CompilerCalls*>(calls));
}

// Registers the recording compiler for the test's lifetime.
struct FakeCompiler {
    // Its address is registered, so a FakeCompiler has to stay where it was built until its
    // destructor runs.
    CompilerCalls calls;
    FakeCompiler() { platform::RegisterAutomationClass(kEBookCompilerClass, &MakeRecorder, &calls); }
    // Null takes the class away again. Without it later tests would find a compiler whose record
    // is gone, and the test of the default state would depend on the order of the tests.
    ~FakeCompiler() { platform::RegisterAutomationClass(kEBookCompilerClass, nullptr, nullptr); }
};

// The mark, then each unit with its low byte first: u'a' (0x0061) becomes 61 00.
std::string Utf16File(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

TEST(EBookCompiler, ReceivesTheTextInPiecesOf4096Units) {
    TempDir dir;
    std::u16string text;
    // The letters repeat after 26 units and 4096 % 26 is 14, so the three pieces start with a, o
    // and c, and a piece put at the wrong place changes the text.
    for (int i = 0; i < 10000; ++i) text += char16_t(u'a' + i % 26);
    testsupport::WriteAll(dir / "book.txt", Utf16File(text) + "!");  // an odd last byte is never sent
    FakeCompiler compiler;
    EXPECT_FALSE(ExportToEBookCompilerFailed(u"Title", u"Author", WidePath(dir / "book.txt")));
    // 10000 units split as 4096 + 4096 + 1808; offsets and lengths are in UTF-16 units, not bytes.
    const std::vector<std::pair<int32_t, int32_t>> pieces = {{0, 4096}, {4096, 4096}, {8192, 1808}};
    EXPECT_EQ(compiler.calls.pieces, pieces);
    EXPECT_EQ(compiler.calls.text, text);
    ASSERT_EQ(compiler.calls.properties.size(), 6u);
    EXPECT_EQ(compiler.calls.properties[0], u"AUTHOR");
    EXPECT_EQ(compiler.calls.properties[1], u"Author");
    EXPECT_EQ(compiler.calls.properties[3], u"Title");
    EXPECT_EQ(compiler.calls.properties[5].rfind(u"Book exported from Lumivexaranthos Professional (", 0), 0u);
    EXPECT_EQ(compiler.calls.methods.back(), "RunWizard");

    // Failures: a file of the mark alone, a missing file, no component.
    testsupport::WriteAll(dir / "empty.txt", std::string("\xFF\xFE"));
    // The recording compiler is still registered here, so these two failures come from the files.
    EXPECT_TRUE(ExportToEBookCompilerFailed(u"T", u"A", WidePath(dir / "empty.txt")));
    EXPECT_TRUE(ExportToEBookCompilerFailed(u"T", u"A", WidePath(dir / "none.txt")));
}

TEST(EBookCompiler, NoneIsRegisteredByDefault) {
    TempDir dir;
    // The file is a good one, so the missing class is what makes the export fail.
    testsupport::WriteAll(dir / "book.txt", Utf16File(u"text"));
    EXPECT_TRUE(ExportToEBookCompilerFailed(u"T", u"A", WidePath(dir / "book.txt")));
}

// A library with books made from paragraphs.
struct Shelf {
    // Members are destroyed in reverse order, so the added books go before the library and the
    // other parts of one that they were built on. Unique pointers keep a book at its address while
    // the vector grows, which the references returned by Add rely on. The exports go to out, apart
    // from one.dir, so Files does not list the library's own book files.
    bookfiles::OneBook one;
    std::vector<std::unique_ptr<QivLibraryFile>> more;
    TempDir out;

    Shelf() {
        one.book.SetTitle(u"Sample");
        one.book.SetAuthors(u"Ivanov Ivan\r\nPetrov Petr");
    }
    QivLibraryFile& Add(const std::string& name, const bookfiles::BookContent& content, const char16_t* title) {
        const std::string path = one.dir / name;
        bookfiles::WriteBookFile(path, content);
        more.push_back(std::make_unique<QivLibraryFile>(&one.library, nullptr, &one.own, "", WidePath(path)));
        more.back()->SetTitle(title);
        return *more.back();
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out.Path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

std::string ReadFile(const fs::path& path) {
    const testsupport::Bytes b = testsupport::ReadAll(path.string());
    return std::string(b.begin(), b.end());
}

// Format 2 needs LibreOffice and has a test of its own below. For format 3 the text file is what
// the compiler gets, and it stays in the folder with or without a compiler.
TEST(ExportBatch, EachFormatWritesItsFiles) {
    const struct {
        int32_t format;
        bool compiler;
        std::vector<std::string> files;
        bool failed;
    } cases[] = {
        {0, false, {"Ivanov Ivan;Petrov Petr - Sample.txt"}, false},
        {1, false, {"Ivanov Ivan;Petrov Petr - Sample.htm"}, false},
        {3, true, {"Ivanov Ivan;Petrov Petr - Sample.txt"}, false},
        {3, false, {"Ivanov Ivan;Petrov Petr - Sample.txt"}, true},  // the text file is kept
    };
    for (const auto& c : cases) {
        Shelf shelf;
        std::optional<FakeCompiler> compiler;
        if (c.compiler) compiler.emplace();
        ExportSettings settings;
        settings.FileFormat = c.format;
        BookExport e(settings);
        e.ExportFolder = WidePath(shelf.out.Path().string());
        const std::vector<ExportBookFailure> failures = ExportBooksBatch(e, {&shelf.one.book}, nullptr, nullptr);
        EXPECT_EQ(failures.size(), c.failed ? 1u : 0u) << "format " << c.format;
        if (c.failed && !failures.empty()) {
            EXPECT_EQ(failures[0].outcome, ExportOutcome::NoCompiler);
        }
        ASSERT_EQ(shelf.Files(), c.files) << "format " << c.format;
        const std::string file = ReadFile(shelf.out.Path() / c.files[0]);
        // The edited paragraph comes from its patch; UTF-16 for the compiler.
        const int32_t codePage = c.format == 3 ? -1 : 0;
        EXPECT_NE(file.find(BookExport::EncodeText(codePage, u"Alpha\r\nBETA Gamma\r\n")), std::string::npos)
            << "format " << c.format;
        EXPECT_NE(file.find(BookExport::EncodeText(codePage, u"AUTHOR: Ivanov Ivan; Petrov Petr\r\n")), std::string::npos);
        if (compiler) {
            EXPECT_EQ(compiler->calls.methods.back(), "RunWizard");
        }
    }
}

// A folder that does not exist yet is made, and only it, whatever letters its name has.
TEST(ExportBatch, AMissingFolderOfAnyLettersIsMadeAndNothingElse) {
    for (const char* folder : {"Books", "Книги на полке", "Книги/Толстой"}) {
        Shelf shelf;
        ExportSettings settings;
        BookExport e(settings);
        const fs::path target = shelf.out.Path() / folder;
        e.ExportFolder = WidePath(target.string());
        EXPECT_TRUE(ExportBooksBatch(e, {&shelf.one.book}, nullptr, nullptr).empty()) << folder;
        std::vector<std::string> made;
        for (const auto& entry : fs::recursive_directory_iterator(shelf.out.Path()))
            made.push_back(fs::relative(entry.path(), shelf.out.Path()).string());
        std::sort(made.begin(), made.end());
        std::vector<std::string> expected{(fs::path(folder) / "Ivanov Ivan;Petrov Petr - Sample.txt").string()};
        // Walks up from the folder until the path is empty: for "Книги/Толстой" it adds
        // "Книги/Толстой" and "Книги" to the path of the exported file. The exact comparison then
        // shows up a folder made under a garbled name.
        for (fs::path p = folder; !p.empty(); p = p.parent_path()) expected.push_back(p.string());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(made, expected) << folder;
    }
}

// A book that cannot be opened, or whose file is cut short, is reported; the others are written.
TEST(ExportBatch, GoesOnAfterAFailure) {
    Shelf shelf;
    // About 153,000 characters against a limit of 32768 bytes, so this book is cut while the short
    // sample book is not.
    std::vector<std::vector<std::u16string>> paragraphs(3000, {u"A paragraph long enough to fill the export file up."});
    QivLibraryFile& big = shelf.Add("big.ibk", bookfiles::TextBook(paragraphs), u"Big");
    QivLibraryFile& gone = shelf.Add("gone.ibk", bookfiles::SampleBook(), u"Gone");
    fs::remove(shelf.one.dir / "gone.ibk");
    ExportSettings settings;
    BookExport e(settings);
    e.ExportFolder = WidePath(shelf.out.Path().string());

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{32768, 32768};
        setrlimit(RLIMIT_FSIZE, &limit);
        int progressCalls = 0;
        // Counts its calls and returns true to let the batch go on. The counter comes through the
        // untyped pointer because a lambda with captures does not convert to a function pointer.
        auto progress = [](void* calls, int32_t, int32_t) { return ++*static_cast<int*>(calls) > 0; };
        const std::vector<ExportBookFailure> failures =
            ExportBooksBatch(e, {&big, &gone, &shelf.one.book}, progress, &progressCalls);
        // The failures come in the order of the books, and the three progress calls show that a
        // book that failed counts as well.
        const bool expected = failures.size() == 2 && failures[0].book == &big &&
                              failures[0].outcome == ExportOutcome::WriteFailed && failures[1].book == &gone &&
                              failures[1].outcome == ExportOutcome::NotOpened && progressCalls == 3;
        // Expectations that fail in the child would not reach the parent's results, so the verdict
        // goes out as the exit code.
        _exit(expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failures were not reported as they happened";
    // The parent can look at the folder itself, as the child wrote to the same disk. No "Big" file
    // is left, not even a part of one.
    EXPECT_EQ(shelf.Files(), std::vector<std::string>{"Ivanov Ivan;Petrov Petr - Sample.txt"});
}

// The default code page stays; the characters it lacks become its "?", and the book is named
// with the list's code page that keeps them.
TEST(ExportBatch, CharactersTheCodePageLacksAreNamedWithTheCodePageThatKeepsThem) {
    platform::CodePageInfo ansi{};
    ASSERT_TRUE(platform::GetCodePageInfo(1251, ansi));
    const std::u16string ansiName(ansi.name, ansi.name + std::strlen(ansi.name));
    // Two cases worked through: in the HTML one, é has a named entity and is not lost, while ő
    // becomes "?", so lost is 1. In "Ґанок" with 866, Ґ is lacking and the other letters are A0 AD
    // AE AA; 1251 has all five, so it is named ahead of UTF-8.
    const struct {
        const char* what;
        int32_t format;
        int32_t codePage;  // chosen in the list; 0 the default
        std::u16string text;
        int64_t lost;
        std::string written;  // in the file
        std::u16string keptBy;
    } cases[] = {
        {"text", 0, 0, u"Café", 1, "Caf?", u"(UTF-8)"},
        {"HTML: a named entity keeps its character", 1, 0, u"Café Erdős", 1, "Caf&eacute; Erd?s", u"(UTF-8)"},
        {"nothing lacking", 0, 0, u"Кофе №1", 0, "\xCA\xEE\xF4\xE5 \xB9" "1", u""},
        {"an 8-bit page of the list keeps them", 0, 866, u"Ґанок", 1, "?\xA0\xAD\xAE\xAA", ansiName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Shelf shelf;
        QivLibraryFile& book = shelf.Add("cafe.ibk", bookfiles::TextBook({{c.text}}), u"Cafe");
        QivCodepage list;
        BuildCodepageList(list, kNoStoredCodePage);
        ExportSettings settings;
        settings.FileFormat = c.format;
        BookExport e(settings);
        e.CodePages = &list;
        // The list's own selection is the default; the loop below replaces it by the index of the
        // entry whose code page the case asks for.
        e.CodePageIndex = list.selected;
        int32_t index = 0;
        for (const QivCodepageObject* entry = list.first; entry; entry = entry->next, ++index)
            if (entry->codePage == c.codePage) e.CodePageIndex = index;
        e.ExportFolder = WidePath(shelf.out.Path().string());
        const std::vector<ExportBookFailure> failures = ExportBooksBatch(e, {&book}, nullptr, nullptr);
        ASSERT_EQ(shelf.Files().size(), 1u);
        EXPECT_NE(ReadFile(shelf.out.Path() / shelf.Files()[0]).find(c.written), std::string::npos);
        if (c.lost == 0) {
            EXPECT_TRUE(failures.empty());
            continue;
        }
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].book, &book);
        EXPECT_EQ(failures[0].outcome, ExportOutcome::CharactersLost);
        EXPECT_EQ(failures[0].lostCharacters, c.lost);
        EXPECT_EQ(failures[0].keptBy, c.keptBy);
    }
}

TEST(ExportBatch, ProgressCanStopTheBatch) {
    Shelf shelf;
    QivLibraryFile& second = shelf.Add("second.ibk", bookfiles::SampleBook(), u"Second");
    ExportSettings settings;
    BookExport e(settings);
    e.ExportFolder = WidePath(shelf.out.Path().string());
    // With two books, done 0 gives true and done 1 gives false, so one file is written. The book
    // left out is not a failure, and the returned list stays empty.
    auto stop = [](void*, int32_t done, int32_t total) { return done < total - 1; };
    EXPECT_TRUE(ExportBooksBatch(e, {&shelf.one.book, &second}, stop, nullptr).empty());
    EXPECT_EQ(shelf.Files().size(), 1u);
}

// "MS Word" with LibreOffice: the document holds the text export's lines. (antiword reads no
// document of a few lines: the book has some hundred.)
TEST(ExportBatch, WordDocumentThroughTheOffice) {
    if (!OpenDocOfficeInstalled()) GTEST_SKIP() << "LibreOffice is not installed";
    Shelf shelf;
    std::vector<std::vector<std::u16string>> paragraphs;
    for (int i = 0; i < 300; ++i) paragraphs.push_back({u"Paragraph number " + std::u16string(1, char16_t(u'A' + i % 26))});
    QivLibraryFile& book = shelf.Add("word.ibk", bookfiles::TextBook(paragraphs), u"Word");
    ExportSettings settings;
    settings.FileFormat = 2;
    settings.ReformatText = 0;
    BookExport e(settings);
    e.ExportFolder = WidePath(shelf.out.Path().string());
    const std::vector<ExportBookFailure> failures = ExportBooksBatch(e, {&book}, nullptr, nullptr);
    ASSERT_TRUE(failures.empty()) << int(failures[0].outcome);
    // Taken before antiword's output is put into the same folder, which would add a second name.
    const std::vector<std::string> files = shelf.Files();
    ASSERT_EQ(files.size(), 1u);
    ASSERT_TRUE(files[0].ends_with(".doc")) << files[0];
    ASSERT_EQ(testsupport::Run("antiword " + testsupport::Quote(shelf.out / files[0]) + " > " +
                               testsupport::Quote(shelf.out / "text") + " 2>&1"),
              0)
        << ReadFile(shelf.out / "text");
    const std::string text = ReadFile(shelf.out / "text");
    size_t at = text.find("TITLE: Word");
    EXPECT_NE(at, std::string::npos) << text;
    // Each search starts at the last hit, and neighbouring lines end in different letters, so a
    // hit is a later line and the order is checked too. The loop stops at the first miss, which
    // keeps one lost line from giving hundreds of messages.
    for (int i = 0; i < 300 && at != std::string::npos; ++i) {
        at = text.find("Paragraph number " + std::string(1, char('A' + i % 26)), at);
        EXPECT_NE(at, std::string::npos) << "line " << i;
    }
}

// ---- the window ----

struct Window {
    // The form holds a pointer to list and, through its exporter, one to the shelf's book; both
    // are declared before it so that they are destroyed after it.
    QivCodepage list;
    Shelf shelf;
    std::unique_ptr<TAA_Export> form;
    std::u16string chosen;  // what the folder browser answers

    Window() {
        BuildCodepageList(list, kNoStoredCodePage);
        form = std::make_unique<TAA_Export>(&list);
        // Stands in for the folder dialog, which would wait for a user. It has no captures, so it
        // gets the Window through chooseFolderData, and reading chosen at the time of the call
        // lets a test change the answer between clicks.
        form->chooseFolder = [](void* self, QWidget*, const std::u16string&, const std::u16string&) {
            return static_cast<Window*>(self)->chosen;
        };
        // A Window must not be moved or copied after this, as the form keeps its address.
        form->chooseFolderData = this;
        form->exporter.Book = &shelf.one.book;
        form->show();
    }
};

TEST(ExportWindow, LineWidthOf15IsRefused) {
    Window w;
    ExportSettings& s = w.form->exporter.settings;
    const ExportSettings saved = s;
    // The rows build on each other, since a refused text leaves the last good width: 15 leaves the
    // starting 70, 16 is taken, x leaves 16, 200 is taken and 0 leaves 200. Another order would
    // need other numbers.
    const struct {
        const char* text;
        int32_t width;
    } cases[] = {{"15", 70}, {"16", 16}, {"x", 16}, {"200", 200}, {"0", 200}};
    for (const auto& c : cases) {
        w.form->EditLineWidth->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(s.LineWidth, c.width) << c.text;
    }
    w.form->EditIndent->setText(QStringLiteral("0"));
    EXPECT_EQ(s.FirstLineIndent, 0);
    w.form->EditIndent->setText(QStringLiteral("none"));
    EXPECT_EQ(s.FirstLineIndent, 0);
    EXPECT_NE(w.form->TntMemo1->toPlainText().indexOf(QStringLiteral("Alpha")), -1);
    s = saved;
}

TEST(ExportWindow, CodePageOnlyForTextAndHtml) {
    Window w;
    const ExportSettings saved = w.form->exporter.settings;
    for (int format = 0; format < 4; ++format) {
        w.form->RadioGroupDest->button(format)->click();
        EXPECT_EQ(w.form->exporter.settings.FileFormat, format);
        EXPECT_EQ(w.form->ComboBoxCodepage->isEnabled(), format < 2) << format;
        EXPECT_EQ(w.form->LabelCodepage->isEnabled(), format < 2) << format;
    }
    w.form->exporter.settings = saved;
}

// Export needs an existing folder: a cancelled browser keeps the window open.
TEST(ExportWindow, ExportNeedsAnExistingFolder) {
    Window w;
    w.form->TntEditPath->setText(QStringLiteral("/no/such/folder"));
    w.chosen.clear();
    w.form->ButtonExportClick();
    EXPECT_EQ(w.form->GetModalResult(), platform::ModalResult::None);
    // The second click differs from the first in the browser's answer alone, which now is a folder
    // that exists.
    w.chosen = std::u16string(WidePath(w.shelf.out.Path().string()).View());
    w.form->ButtonExportClick();
    EXPECT_EQ(w.form->GetModalResult(), platform::ModalResult::Ok);
    EXPECT_EQ(w.form->exporter.ExportFolder.View(), w.chosen);
    // The chosen folder is stored in the library's options as well, not just in the exporter.
    EXPECT_EQ(LibraryOptions(w.shelf.one.library.libraryOptions).ExportFolder().View(), w.chosen);
}

TEST(ExportWindow, FailureMessageNamesEachBook) {
    Window w;
    QivLibraryFile& other = w.shelf.Add("other.ibk", bookfiles::SampleBook(), u"Other");
    const std::u16string text =
        w.form->FailureMessage({{&w.shelf.one.book, ExportOutcome::WriteFailed}, {&other, ExportOutcome::NoCompiler}});
    EXPECT_EQ(text, u"These books were not exported:\nSample: the file could not be written\n"
                    u"Other: no e-book compiler is available; the text file is kept");
    EXPECT_EQ(w.form->FailureMessage({}), u"");
    // Books that were written with characters lost go under a heading of their own, after an empty
    // line, because their files exist. The count and the keptBy of the entry fill in the line.
    EXPECT_EQ(w.form->FailureMessage({{&w.shelf.one.book, ExportOutcome::WriteFailed},
                                      {&other, ExportOutcome::CharactersLost, 3, u"(UTF-8)"}}),
              u"These books were not exported:\nSample: the file could not be written\n\n"
              u"These books were exported, but their code page lacks some of their characters, which were "
              u"written as \"?\":\nOther: characters lost: 3; the code page (UTF-8) keeps them");
}

}  // namespace
