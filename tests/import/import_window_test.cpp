// The import window's run over fake importers: counter and bars, passed-over, missing and
// inserted jobs, cancelling, errors and the summary, the language dictionaries, the file label.

#include "import/import_window.h"
#include "import_window_fixture.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "platform/language.h"
#include "tests/support/qt_environment.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTextDocument>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using importwindowtest::Utf8;
using importwindowtest::WindowFixture;
using platform::ModalResult;

const auto* const kQt = testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment);

// Files that exist, named a.txt, b.txt, ... in a temporary folder.
struct Files {
    std::string Make(const std::string& name) {
        const std::string path = dir.Path().string() + "/" + name;
        testsupport::WriteAll(path, std::string("text"));
        return path;
    }
    testsupport::TempDir dir;
};

int BarAt(const TAA_Import& window, int done, int total) {
    return int(std::floor(window.PaintBoxProgress->width() * double(done) / total + 0.5));
}

TEST(ImportQueue, AppendGoesLastInsertGoesBehindTheFirst) {
    QivImportFileQueue queue;
    const auto names = [&queue] {
        std::string out;
        for (QivImportFileQueueItem* job = queue.first; job; job = job->next)
            out += Utf8(job->path.View());
        return out;
    };
    queue.InsertAfterCurrent()->path = QivWideString(u"a");  // an empty queue: the only job
    queue.Append()->path = QivWideString(u"b");
    queue.Append()->path = QivWideString(u"c");
    queue.InsertAfterCurrent()->path = QivWideString(u"y");
    queue.InsertAfterCurrent()->path = QivWideString(u"x");
    EXPECT_EQ(names(), "axybc");
    EXPECT_EQ(queue.count, 5);
    EXPECT_EQ(Utf8(queue.last->path.View()), "c");
    EXPECT_EQ(queue.first->next->kind, kImportJobUnset);
    queue.Remove(queue.last);
    queue.Remove(queue.first);
    EXPECT_EQ(names(), "xyb");
    queue.Clear();
    EXPECT_EQ(queue.count, 0);
    EXPECT_EQ(queue.first, nullptr);
    EXPECT_EQ(queue.last, nullptr);
}

// Jobs moved from another queue go behind the last, in their order, owned by the queue they
// joined; the queue they left is empty. Into an empty queue, and from an empty one.
TEST(ImportQueue, TakeAllMovesTheOtherQueuesJobsToTheEnd) {
    const auto names = [](const QivImportFileQueue& queue) {
        std::string out;
        for (QivImportFileQueueItem* job = queue.first; job; job = job->next) {
            out += Utf8(job->path.View());
            EXPECT_EQ(job->owner, &queue);
            EXPECT_EQ(job->next ? job->next->previous : queue.last, job);
        }
        return out;
    };
    struct Case {
        std::vector<const char16_t*> into, from;
        std::string joined;
    };
    const Case cases[] = {
        {{u"a", u"b"}, {u"x", u"y"}, "abxy"},
        {{}, {u"x", u"y"}, "xy"},
        {{u"a"}, {}, "a"},
    };
    for (const Case& c : cases) {
        QivImportFileQueue into, from;
        for (const char16_t* name : c.into) into.Append()->path = QivWideString(name);
        for (const char16_t* name : c.from) from.Append()->path = QivWideString(name);
        into.TakeAll(from);
        EXPECT_EQ(names(into), c.joined);
        EXPECT_EQ(into.count, int32_t(c.joined.size()));
        EXPECT_EQ(from.count, 0);
        EXPECT_EQ(from.first, nullptr);
        EXPECT_EQ(from.last, nullptr);
        into.Append()->path = QivWideString(u"z");
        EXPECT_EQ(names(into), c.joined + "z") << "appended behind the moved jobs";
    }
}

TEST(ImportRun, CounterAndBarForEachJob) {
    WindowFixture f;
    Files files;
    std::string counterAtStart;
    f.window.languageLoader = [](void* data, TAA_Import& window, const QivWideString& path) {
        // While the languages load, the window names the user's first file, not a language file.
        *static_cast<std::string*>(data) = window.LabelPercent->text().toStdString() + " " +
                                          window.TntLabelFileName->text().toStdString();
        static importwindowtest::CountingLoader counter;
        return importwindowtest::CountingLoader::Load(&counter, window, path);
    };
    f.window.languageLoaderData = &counterAtStart;
    const int n = 3;
    for (int i = 0; i < n; ++i)
        f.window.QueueFile(importwindowtest::Wide(files.Make(std::string(1, char('a' + i)) + ".txt")));

    EXPECT_EQ(f.Run(), ModalResult::Ok);
    EXPECT_EQ(counterAtStart, "0/3 " + files.dir.Path().string() + "/a.txt");
    ASSERT_EQ(f.dispatch.seen.size(), size_t(n));
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.dispatch.seen[size_t(i)].counter, std::to_string(i + 1) + "/3");
        EXPECT_EQ(f.dispatch.seen[size_t(i)].overall, BarAt(f.window, i, n));
        // A file job's origin is its path when the producer left it empty.
        EXPECT_EQ(f.dispatch.seen[size_t(i)].origin, f.dispatch.seen[size_t(i)].path);
    }
    EXPECT_GT(f.dispatch.seen[1].overall, 0);
    EXPECT_EQ(f.window.queue.count, 0);
    EXPECT_TRUE(f.host.summaries.empty());
    EXPECT_EQ(Utf8(f.window.LogText()), "");
    EXPECT_FALSE(f.host.armed);
}

TEST(ImportRun, JobsInsertedBehindTheJobInHandComeNext) {
    WindowFixture f;
    Files files;
    const std::string nested = files.Make("inner.zip.txt");
    f.window.QueueFile(importwindowtest::Wide(files.Make("a.txt")));
    f.window.QueueFile(importwindowtest::Wide(files.Make("b.txt")));
    // The first job queues a file and, behind it, the deletion of that file.
    f.dispatch.onFile = [&](TAA_Import& window, size_t call) {
        if (call != 1)
            return;
        QivImportFileQueueItem* remove = window.queue.InsertAfterCurrent();
        remove->path = importwindowtest::Wide(nested);
        remove->kind = kImportJobDelete;
        QivImportFileQueueItem* file = window.queue.InsertAfterCurrent();
        file->path = importwindowtest::Wide(nested);
        file->kind = kImportJobFile;
    };

    EXPECT_EQ(f.Run(), ModalResult::Ok);
    EXPECT_EQ(f.SeenPaths(), (std::vector<std::string>{files.dir.Path().string() + "/a.txt", nested, files.dir.Path().string() + "/b.txt"}));
    std::vector<std::string> counters;
    for (const auto& s : f.dispatch.seen)
        counters.push_back(s.counter);
    EXPECT_EQ(counters, (std::vector<std::string>{"1/2", "2/4", "4/4"}));
    EXPECT_EQ(f.dispatch.seen[1].overall, BarAt(f.window, 1, 4));
    EXPECT_EQ(f.dispatch.seen[2].overall, BarAt(f.window, 3, 4));
    EXPECT_FALSE(std::filesystem::exists(nested));  // the kind 4 job ran
}

TEST(ImportRun, UnsetJobsAreCountedAndLeftUnknownKindsDropped) {
    WindowFixture f;
    Files files;
    f.QueueJob(kImportJobUnset, files.dir.Path().string() + "/unset.txt");
    f.QueueJob(7, files.dir.Path().string() + "/unknown-kind.txt");
    f.window.QueueFile(importwindowtest::Wide(files.Make("a.txt")));

    EXPECT_EQ(f.Run(), ModalResult::Ok);
    ASSERT_EQ(f.dispatch.seen.size(), 1u);
    EXPECT_EQ(f.dispatch.seen[0].counter, "3/3");
    EXPECT_EQ(f.dispatch.seen[0].overall, BarAt(f.window, 2, 3));
    ASSERT_EQ(f.window.queue.count, 1);
    EXPECT_EQ(f.window.queue.first->kind, kImportJobUnset);
    EXPECT_EQ(Utf8(f.window.LogText()), "");
    EXPECT_TRUE(f.host.summaries.empty());
}

// A file job names a file, a folder or nothing: a folder's files (those of the import's
// extensions, its own before its sub-folders') come next, in the place of the folder; a path
// that names nothing, or a folder without such files, is an error line.
TEST(ImportRun, FoldersGiveTheirFilesAndMissingPathsTheirLine) {
    WindowFixture f;
    Files files;
    const std::string root = files.dir.Path().string();
    std::filesystem::create_directories(root + "/shelf/deeper");
    std::filesystem::create_directories(root + "/bare");
    files.Make("shelf/deeper/c.fb2");
    files.Make("shelf/b.TXT");
    files.Make("shelf/notes.xyz");  // not an extension the import reads
    files.Make("bare/readme");
    f.window.QueueFile(importwindowtest::Wide(root + "/shelf"));
    f.window.QueueFile(importwindowtest::Wide(root + "/gone.txt"));
    f.window.QueueFile(importwindowtest::Wide(root + "/bare"));
    f.window.QueueFile(importwindowtest::Wide(files.Make("last.txt")));

    EXPECT_EQ(f.Run(), ModalResult::Cancel);  // closed by its button after the summary
    EXPECT_EQ(f.SeenPaths(), (std::vector<std::string>{root + "/shelf/b.TXT", root + "/shelf/deeper/c.fb2",
                                                        root + "/last.txt"}));
    std::vector<std::string> counters;
    for (const auto& s : f.dispatch.seen)
        counters.push_back(s.counter);
    EXPECT_EQ(counters, (std::vector<std::string>{"2/6", "3/6", "6/6"}));
    EXPECT_EQ(Utf8(f.window.LogText()), "ERROR: File not found - " + root + "/gone.txt\n" +
                                            "ERROR: No file to import in the folder - " + root + "/bare");
    EXPECT_EQ(f.host.summaries.size(), 1u);
}

TEST(ImportRun, CancelDuringAJobEndsTheRunWithoutSummary) {
    struct Case {
        const char* what;
        void (*cancel)(WindowFixture& f);
    };
    const Case cases[] = {
        {"Esc", [](WindowFixture& f) { f.host.pressed = true; }},
        {"Cancel button", [](WindowFixture& f) { f.window.Button1->click(); }},
        {"close box", [](WindowFixture& f) { f.window.close(); }},
    };
    // The job in hand may be the last one: the run ends cancelled all the same.
    for (const Case& c : cases)
        for (const int jobs : {3, 1}) {
            SCOPED_TRACE(std::string(c.what) + ", jobs: " + std::to_string(jobs));
            WindowFixture f;
            Files files;
            for (const char* name : {"a.txt", "b.txt", "c.txt"})
                if (f.window.queue.count < jobs)
                    f.window.QueueFile(importwindowtest::Wide(files.Make(name)));
            f.dispatch.onFile = [&](TAA_Import& window, size_t) {
                window.docConverter.wordStarted = true;
                window.openDocConverter.officeStarted = true;
                c.cancel(f);
                window.AddLogLine(u"job finished", false);
            };

            EXPECT_EQ(f.Run(), ModalResult::Cancel);
            EXPECT_EQ(f.dispatch.seen.size(), 1u);
            EXPECT_EQ(Utf8(f.window.LogText()), "job finished");  // the job in hand completed
            EXPECT_EQ(f.window.queue.count, 0);
            EXPECT_TRUE(f.host.summaries.empty());
            EXPECT_FALSE(f.window.docConverter.wordStarted);
            EXPECT_FALSE(f.window.openDocConverter.officeStarted);
            EXPECT_FALSE(f.host.armed);
            EXPECT_FALSE(f.host.pressed);
        }
}

TEST(ImportRun, AnErrorLeavesTheWindowOpenAfterOneSummary) {
    WindowFixture f;
    Files files;
    const std::string a = files.Make("a.txt");
    f.window.QueueFile(importwindowtest::Wide(a));
    f.window.QueueFile(importwindowtest::Wide(files.Make("b.txt")));
    f.dispatch.onFile = [](TAA_Import& window, size_t) {
        window.LogError("ErrFile3", QivWideString(u"x"));
    };

    EXPECT_EQ(f.Run(), ModalResult::Cancel);  // the user's button closed it
    EXPECT_TRUE(f.openAfterErrors);
    EXPECT_EQ(f.dispatch.seen.size(), 2u);
    EXPECT_EQ(f.host.summaries, std::vector<std::u16string>{kImportErrorsSummary});
    EXPECT_EQ(Utf8(f.window.LogText()), "ERROR: File read error - x\nERROR: File read error - x");
}

// In one job the log writes the first ten lines of a key and counts the rest; at the job's end
// one line for each such key says how many it left out, led by their level, naming the job and
// saying in brackets what they said. Keys are counted apart, a filed book's lines among that
// book's own alone (so fifteen books keep a line each), and the next job counts anew. A count
// of warnings is a warning: a run of those alone closes without the summary.
TEST(ImportRun, InAJobTheLogWritesTenLinesOfAKeyAndCountsTheRest) {
    WindowFixture f;
    Files files;
    const std::string a = files.Make("a.txt"), b = files.Make("b.txt");
    f.window.QueueFile(importwindowtest::Wide(a));
    f.window.QueueFile(importwindowtest::Wide(b));
    const auto numbered = [](const std::string& name, int n) { return importwindowtest::Wide(name + std::to_string(n)); };
    const std::u16string charset = f.window.GetText("WarnCharset1");
    const std::u16string empty = f.window.GetText("WarnEmpty1");
    f.dispatch.onFile = [&](TAA_Import& window, size_t job) {
        if (job == 2) {
            for (int n = 0; n < 12; ++n)
                window.LogError("ErrMember1", numbered("m", n));
            return;
        }
        for (int n = 0; n < 1000; ++n) {
            window.LogError("ErrMember1", numbered("m", n));
            if (n < 12)
                window.AddLogLine("WarnCharset1", charset + numbered("page", n).ToWideString(), false);
        }
        for (int n = 0; n < 15; ++n)
            window.AddLogLine("WarnEmpty1", empty + numbered("book", n).ToWideString(), false, numbered("book", n));
        for (int n = 0; n < 12; ++n)
            window.LogPictureTooCostly(QivWideString(u"pictures"), numbered("p", n), int64_t(64) << 20);
    };

    f.Run();
    std::vector<std::string> expected;
    for (int n = 0; n < 10; ++n) {
        expected.push_back("ERROR: Archive member damaged - m" + std::to_string(n));
        expected.push_back("WARNING: Text not in its declared charset, read in the detected code page - page" +
                           std::to_string(n));
    }
    for (int n = 0; n < 15; ++n)
        expected.push_back("WARNING: No text found, the book is empty - book" + std::to_string(n));
    for (int n = 0; n < 10; ++n)
        expected.push_back(
            "WARNING: A picture needs more than 64 MB of memory to check, left out of the book - pictures (p" +
            std::to_string(n) + ")");
    expected.push_back("ERROR: Further lines of this kind left out of the log: 990 - " + a + " (Archive member damaged)");
    expected.push_back("WARNING: Further lines of this kind left out of the log: 2 - " + a +
                       " (Text not in its declared charset, read in the detected code page)");
    expected.push_back(
        "WARNING: Further lines of this kind left out of the log: 2 - pictures (A picture needs more than \u2026 MB of "
        "memory to check, left out of the book)");
    for (int n = 0; n < 10; ++n)
        expected.push_back("ERROR: Archive member damaged - m" + std::to_string(n));
    expected.push_back("ERROR: Further lines of this kind left out of the log: 2 - " + b + " (Archive member damaged)");
    std::string log;
    for (const std::string& line : expected)
        log += (log.empty() ? "" : "\n") + line;
    EXPECT_EQ(Utf8(f.window.LogText()), log);
    EXPECT_EQ(f.host.summaries.size(), 1u);

    f.window.QueueFile(importwindowtest::Wide(files.Make("c.txt")));
    f.dispatch.onFile = [&](TAA_Import& window, size_t) {
        for (int n = 0; n < 11; ++n)
            window.AddLogLine("WarnCharset1", charset + numbered("page", n).ToWideString(), false);
    };
    EXPECT_EQ(f.Run(), ModalResult::Ok);
    EXPECT_EQ(f.host.summaries.size(), 1u);
}

// The count line in Russian: the level of the lines it counts, then its own words.
TEST(ImportRun, TheCountOfLinesLeftOutSpeaksTheInterfacesLanguage) {
    WindowFixture f;
    Files files;
    const std::string a = files.Make("a.txt");
    f.window.QueueFile(importwindowtest::Wide(a));
    f.dispatch.onFile = [](TAA_Import& window, size_t) {
        for (int n = 0; n < 11; ++n)
            window.LogError("ErrMember1", QivWideString(u"m"));
    };
    platform::SetFormsLanguage(platform::kRussian);
    f.Run();
    platform::SetFormsLanguage(platform::kEnglish);
    const std::string log = Utf8(f.window.LogText());
    EXPECT_EQ(log.substr(log.rfind('\n') + 1),
              "ОШИБКА: Других таких строк, не записанных в журнал: 1 - " + a + " (Файл в архиве повреждён)");
}

// A job that logs many lines of many keys: the memo takes them in a few pieces, each laid out
// once, not line by line (which is what kept the window from painting under a flood).
TEST(ImportRun, AFloodOfLinesReachesTheMemoInAFewPieces) {
    WindowFixture f;
    Files files;
    f.window.QueueFile(importwindowtest::Wide(files.Make("a.txt")));
    const std::u16string empty = f.window.GetText("WarnEmpty1");
    constexpr int kBooks = 20000;
    f.dispatch.onFile = [&](TAA_Import& window, size_t) {
        for (int n = 0; n < kBooks; ++n) {
            const QivWideString book = importwindowtest::Wide("book" + std::to_string(n));
            window.AddLogLine("WarnEmpty1", empty + book.ToWideString(), false, book);
        }
    };
    int pieces = 0;
    QObject::connect(f.window.TntMemoLog->document(), &QTextDocument::contentsChange, &f.window,
                     [&](int, int, int added) { pieces += added > 0; });

    f.Run();
    EXPECT_EQ(f.window.TntMemoLog->document()->blockCount(), kBooks);
    EXPECT_LT(pieces, kBooks / 100);
}

// The summary sends the user to the log: the window that holds it is the active one then, even
// when another window took the focus during the run, and its button, Cancel while the run goes
// on, reads Close. A new showing starts with Cancel again. The box speaks the interface language.
TEST(ImportRun, AtTheSummaryTheWindowIsInFrontAndItsButtonReadsClose) {
    struct Case {
        int language;
        const char* closing;
        const char* summary;
    };
    for (const Case& c : {Case{platform::kEnglish, "Close", "Errors occurred during import. Check log."},
                          Case{platform::kRussian, "Закрыть", "При импорте возникли ошибки. Смотрите журнал."}}) {
        SCOPED_TRACE(c.closing);
        platform::SetFormsLanguage(c.language);
        WindowFixture f;
        Files files;
        QWidget other;  // stands for the main window
        other.show();
        std::string during, atSummary;
        QWidget* activeAtSummary = nullptr;
        f.window.QueueFile(importwindowtest::Wide(files.Make("a.txt")));
        f.dispatch.onFile = [&](TAA_Import& window, size_t) {
            during = window.Button1->text().toStdString();
            other.activateWindow();
            QCoreApplication::processEvents();
            window.LogError("ErrFile3", QivWideString(u"x"));
        };
        f.host.onSummary = [&] {
            atSummary = f.window.Button1->text().toStdString();
            QCoreApplication::processEvents();
            activeAtSummary = QApplication::activeWindow();
            QTimer::singleShot(0, &f.window, [&] { f.window.Button1->click(); });
        };
        f.window.ShowModal();
        EXPECT_EQ(during, Utf8(f.window.GetText("Button1")));
        EXPECT_NE(during, c.closing);
        EXPECT_EQ(atSummary, c.closing);
        EXPECT_EQ(activeAtSummary, &f.window);
        ASSERT_EQ(f.host.summaries.size(), 1u);
        EXPECT_EQ(Utf8(f.host.summaries[0]), c.summary);

        f.host.onSummary = nullptr;
        f.dispatch.onFile = [&](TAA_Import& window, size_t) { during = window.Button1->text().toStdString(); };
        f.window.QueueFile(importwindowtest::Wide(files.Make("b.txt")));
        EXPECT_EQ(f.window.ShowModal(), ModalResult::Ok);
        EXPECT_EQ(during, Utf8(f.window.GetText("Button1")));
    }
    platform::SetFormsLanguage(platform::kEnglish);
}

TEST(ImportRun, AFailingJobIsLoggedAndTheRunGoesOn) {
    WindowFixture f;
    Files files;
    f.QueueJob(kImportJobText, "clipboard text");
    f.QueueJob(kImportJobHtml, "clipboard page");
    f.window.QueueFile(importwindowtest::Wide(files.Make("a.txt")));
    f.dispatch.onText = [](TAA_Import& window, QivImportFileQueueItem& job) {
        window.engine.AppendWideText(u"half an input");
        if (job.kind == kImportJobText)
            throw std::runtime_error("importer failed");
    };

    f.Run();
    EXPECT_EQ(f.SeenPaths(), (std::vector<std::string>{"clipboard text", "clipboard page", files.dir.Path().string() + "/a.txt"}));
    // The line carries the failure's own words.
    EXPECT_EQ(Utf8(f.window.LogText()), "ERROR: Import failed - clipboard text (importer failed)");
    EXPECT_EQ(f.host.summaries.size(), 1u);
    // The failed job's input went with it; the HTML job's, which did not fail, is its importer's.
    ASSERT_NE(f.window.engine.firstChunk, nullptr);
    EXPECT_EQ(f.window.engine.firstChunk, f.window.engine.lastChunk);
    EXPECT_EQ(f.window.engine.firstChunk->used, int(std::u16string_view(u"half an input").size()));
}

TEST(ImportRun, ArchivesWithoutMembersAndFilesWithoutImporterAreErrorLines) {
    WindowFixture f;
    Files files;
    f.host.temporary = importwindowtest::Wide(files.dir.Path().string() + "/");
    const std::string archive = files.Make("books.Zip");
    f.window.QueueFile(importwindowtest::Wide(archive));
    f.window.dispatch = nullptr;
    const std::string text = files.Make("a.txt");
    f.window.QueueFile(importwindowtest::Wide(text));

    f.Run();
    EXPECT_EQ(Utf8(f.window.LogText()),
              "ERROR: Nothing imported from the archive - " + archive + "\nERROR: No importer for this file - " + text);
}

TEST(ImportRun, LanguageDictionariesFollowTheSettings) {
    WindowFixture f;
    Files files;
    const auto run = [&] {
        f.window.QueueFile(importwindowtest::Wide(files.Make("a.txt")));
        f.host.summaries.clear();
        f.Run();
    };
    const auto loaded = [&] {
        std::string names;
        for (const QivSpellCheckDict* d = f.window.engine.spellCheck.firstDict; d; d = d->next)
            names += Utf8(d->path.View()) + ";";
        return names;
    };

    f.host.EnableLanguages({"One.lng", "Two.lng"});
    run();
    EXPECT_EQ(loaded(), "/languages/One.lng;/languages/Two.lng;");
    EXPECT_EQ(f.loader.calls, 2);

    // Loaded ones are not loaded again; one no longer enabled goes; the path matches without case.
    f.host.EnableLanguages({"TWO.LNG"});
    run();
    EXPECT_EQ(loaded(), "/languages/Two.lng;");
    EXPECT_EQ(f.loader.calls, 2);
    EXPECT_TRUE(f.host.summaries.empty());

    // An entry that is not in use, or names no file, counts for nothing: no language is left.
    QivOpt* list = f.host.options.FindOrAddChild(20);
    list->Clear();
    list->AddChild()->SetChildTextWide(304, u"Two.lng");
    list->AddChild()->SetChildBool(305, 1);
    run();
    EXPECT_EQ(loaded(), "");
    EXPECT_EQ(Utf8(f.window.LogText()), "WARNING: There is not languages installed");
    EXPECT_EQ(f.host.summaries.size(), 1u);
    EXPECT_EQ(f.dispatch.seen.size(), 3u);  // the run imported all the same
}

// The language files that the start-up prepares are read on threads of their own and loaded by
// the run, without a line while none fails; a later run reads none of them again (they are gone
// from the folder).
TEST(ImportRun, LanguageFilesPreparedAtStartAreLoadedOnce) {
    WindowFixture f;
    Files files;
    testsupport::TempDir languages;
    for (const char* name : {"English.lng", "Italian.lng"})
        std::filesystem::copy_file(std::string(QIV_LANGUAGE_DIR) + "/" + name, languages / name);
    f.host.languages = importwindowtest::Wide(languages.Path().string() + "/");
    f.host.EnableLanguages({"English.lng", "Italian.lng"});
    f.window.languageLoader = nullptr;
    f.window.PrepareLanguages();
    f.window.QueueFile(importwindowtest::Wide(files.Make("a.txt")));
    EXPECT_EQ(f.Run(), ModalResult::Ok);
    EXPECT_EQ(Utf8(f.window.LogText()), "");

    std::filesystem::remove_all(languages.Path());
    std::filesystem::create_directory(languages.Path());
    f.window.PrepareLanguages();
    f.window.QueueFile(importwindowtest::Wide(files.Make("b.txt")));
    EXPECT_EQ(f.Run(), ModalResult::Ok);
    EXPECT_EQ(Utf8(f.window.LogText()), "");
    const QivSpellCheck& detector = f.window.engine.spellCheck;
    ASSERT_NE(detector.firstDict, nullptr);
    EXPECT_EQ(Utf8(detector.firstDict->language.View()), "English");
    EXPECT_EQ(Utf8(detector.lastDict->language.View()), "Italian");
    EXPECT_EQ(f.dispatch.seen.size(), 2u);
}

// In Russian the log names a shipped language by its Russian name.
TEST(ImportRun, LoadedLanguagesAreNamedInTheInterfacesLanguage) {
    WindowFixture f;
    Files files;
    testsupport::TempDir languages;
    std::filesystem::copy_file(std::string(QIV_LANGUAGE_DIR) + "/English.lng", languages / "English.lng");
    f.host.languages = importwindowtest::Wide(languages.Path().string() + "/");
    f.host.EnableLanguages({"English.lng", "Missing.lng"});
    f.window.languageLoader = nullptr;
    platform::SetFormsLanguage(platform::kRussian);
    f.window.QueueFile(importwindowtest::Wide(files.Make("a.txt")));
    f.Run();
    platform::SetFormsLanguage(platform::kEnglish);
    // Loaded modules are listed when another failed.
    const std::string log = Utf8(f.window.LogText());
    EXPECT_EQ(log.substr(log.rfind('\n') + 1), "Загружен языковой модуль - Английский");
}

// Files that cannot be language files are said before any language is loaded, whatever their
// place in the list; then the languages loaded are listed, as a file failed. A file whose
// records are damaged is found only when it is read.
TEST(ImportRun, FailedLanguageFilesAreSaidFirstThenTheLoadedOnesListed) {
    WindowFixture f;
    Files files;
    testsupport::TempDir languages;
    std::filesystem::copy_file(std::string(QIV_LANGUAGE_DIR) + "/English.lng", languages / "English.lng");
    testsupport::Bytes damaged = testsupport::ReadAll(std::string(QIV_LANGUAGE_DIR) + "/Italian.lng");
    damaged[damaged.size() / 2] ^= 0x5A;
    testsupport::WriteAll(languages / "Damaged.lng", damaged);
    testsupport::WriteAll(languages / "Empty.lng", std::string());
    testsupport::WriteAll(languages / "Text.lng", std::string("not a language file"));
    const std::string folder = languages.Path().string() + "/";
    f.host.languages = importwindowtest::Wide(folder);
    f.host.EnableLanguages({"Damaged.lng", "English.lng", "Empty.lng", "Missing.lng", "Text.lng"});
    f.window.languageLoader = nullptr;
    f.window.QueueFile(importwindowtest::Wide(files.Make("a.txt")));
    EXPECT_EQ(f.Run(), ModalResult::Cancel);  // errors: the window waits over its log
    EXPECT_EQ(Utf8(f.window.LogText()), "File read error - " + folder + "Empty.lng\n"
                                        "File open error - " + folder + "Missing.lng\n"
                                        "Not language module - " + folder + "Text.lng\n"
                                        "Language module is corrupted - " + folder + "Damaged.lng\n"
                                        "Loaded language module - English");
    EXPECT_EQ(f.dispatch.seen.size(), 1u);
}

// The start-up fills the import's defaults through the window, with its Languages folder.
TEST(ImportWindow, InitDefaultSettingsListsTheLanguagesFolder) {
    WindowFixture f;
    testsupport::TempDir dir;
    testsupport::WriteAll(dir / "Russian.lng", std::string("x"));
    f.host.languages = importwindowtest::Wide(dir.Path().string() + "/");
    QivOpt record;
    f.window.InitDefaultSettings(record);
    EXPECT_EQ(record.GetChildInt(32, 0), 0x8000);
    const QivOpt* languages = record.FindChild(20);
    ASSERT_NE(languages, nullptr);
    ASSERT_NE(languages->FirstChild(), nullptr);
    EXPECT_EQ(languages->FirstChild()->GetChildTextWide(304, u""), u"Russian.lng");
}

TEST(ImportWindow, FitPathToWidthKeepsTheLongestTailThatFits) {
    platform::Bitmap bitmap(8, 8);
    platform::FixedMetrics metrics;
    metrics.charWidth = 8;
    metrics.widths = {{u'.', 2}};
    bitmap.GetCanvas().SetFixedMetrics(metrics);
    struct Case {
        const char* path;
        int width;
        const char* shown;
    };
    // "..." is 6 wide, every other unit 8.
    const Case cases[] = {
        {"/a/bc", 40, "/a/bc"},    // fits exactly
        {"/a/bc", 39, "...a/bc"},  // 38
        {"/a/bc", 30, ".../bc"},   // 30
        {"/a/bc", 14, "...c"},
        {"/a/bc", 13, "/a/bc"},    // not even the last unit fits: the whole path
        {"/abcdefghij/k", 46, "...hij/k"},  // 46, a longer path: the tail is found by halving
        {"/abcdefghij/k", 45, "...ij/k"},
        {"/abcdefghij/k", 200, "/abcdefghij/k"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        const QivWideString shown =
            TAA_Import::FitPathToWidth(importwindowtest::Wide(c.path), bitmap.GetCanvas(), c.width);
        EXPECT_EQ(Utf8(shown.View()), c.shown) << c.path << " in " << c.width;
    }
}

TEST(ImportWindow, ReadWholeFile) {
    WindowFixture f;
    testsupport::TempDir dir;
    const std::string text = dir.Path().string() + "/text.txt";
    testsupport::WriteAll(text, std::string("abc"));
    const std::string empty = dir.Path().string() + "/empty.txt";
    testsupport::WriteAll(empty, std::string());
    // Sparse: no disk space and no read, the size alone refuses it.
    const std::string huge = dir.Path().string() + "/huge.bin";
    std::filesystem::resize_file((testsupport::WriteAll(huge, std::string()), huge), uintmax_t(1) << 30);
    struct Case {
        std::string path;
        int result;
        const char* log;  // followed by the path
    };
    const Case cases[] = {
        {text, 0, ""},
        {dir.Path().string() + "/missing.txt", 1, "ERROR: File not found - "},
        {dir.Path().string(), 1, "ERROR: File not found - "},
        {empty, 1, "ERROR: File is empty - "},
        {huge, 1, "ERROR: File too large - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        f.window.TntMemoLog->clear();
        QivMem buffer;
        buffer.Assign("old", 3);
        EXPECT_EQ(f.window.ReadWholeFile(importwindowtest::Wide(c.path), buffer), c.result);
        EXPECT_EQ(Utf8(f.window.LogText()), *c.log ? c.log + c.path : "");
        if (c.result == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Data()), size_t(buffer.Size())), "abc");
        }
    }
}

}  // namespace
