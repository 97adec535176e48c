#include "app/instance.h"
#include "app/main_form.h"
#include "app/program_state.h"
#include "app/upper_windows.h"
#include "catalogue/catalogue.h"
#include "common/base/little_endian.h"
#include "program/program_entry.h"
#include "program/program_startup.h"
#include "tests/support/qt_environment.h"
#include "tests/support/child_process.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTimer>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <utility>
#include <thread>

namespace {

const auto* environment = testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment);

namespace fs = std::filesystem;
using testsupport::ChildProcess;
using testsupport::TempDir;

QivWideString W(const std::string& utf8) {
    return QivWideString(std::u16string_view(QString::fromStdString(utf8).toStdU16String()));
}

// A private runtime folder for the instance names' holders, for this process and its children.
class InstanceTest : public testing::Test {
protected:
    InstanceTest() {
        fs::create_directories(dir / "run");
        chmod((dir / "run").c_str(), 0700);
        fs::create_directories(dir / "tmp");
        fs::create_directories(dir / "work");
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        savedRuntime_ = old ? old : "";
        setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    }
    ~InstanceTest() override {
        if (savedRuntime_.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
    }

    ChildProcess::Options ProgramOptions() const {
        ChildProcess::Options options;
        options.workingFolder = dir / "work";
        options.environment = {{"XDG_RUNTIME_DIR", dir / "run"}, {"TMPDIR", dir / "tmp"},
                               {"HOME", dir / "home"},           {"XDG_DATA_HOME", dir / "data"},
                               {"QT_QPA_PLATFORM", "offscreen"}, {"LANG", "C.UTF-8"}};
        return options;
    }
    std::string BooksSwitch() const { return "/BOOKS_PATH=" + dir / "books"; }

    // A running copy, once its instance map is usable.
    std::unique_ptr<ChildProcess> StartRunningCopy(std::vector<std::string> more = {}) {
        more.push_back(BooksSwitch());
        auto copy = std::make_unique<ChildProcess>(QIV_RUNNING_COPY, more, ProgramOptions());
        std::string line;
        EXPECT_TRUE(copy->ReadLine(line, 30000) && line == "ready") << line << copy->Errors();
        return copy;
    }

    // A second start of the program itself; its exit code.
    int SecondStart(const std::vector<std::string>& arguments, std::string* errors = nullptr) {
        ChildProcess start(QIV_PROGRAM, arguments, ProgramOptions());
        const int code = start.Wait(60000);
        if (errors)
            *errors = start.Errors();
        return code;
    }

    TempDir dir;

private:
    std::string savedRuntime_;
};

TEST_F(InstanceTest, FlagTellsMadeNowFromLivedAlready) {
    InstanceFlag first, second;
    EXPECT_EQ(first.Create(), InstanceFlag::kMadeNow);
    EXPECT_EQ(second.Create(), InstanceFlag::kLivedAlready);
    first.Close();
    second.Close();
    InstanceFlag again;
    EXPECT_EQ(again.Create(), InstanceFlag::kMadeNow) << "the flag goes with its holder";
}

// An environment variable set (or unset, for null) until the object goes.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        old_ = old ? old : "";
        Set(value);
    }
    ~ScopedEnvironment() { Set(had_ ? old_.c_str() : nullptr); }
    void Set(const char* value) {
        if (value)
            setenv(name_.c_str(), value, 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

// The flag belongs to one display and one home: a start on another display (the screen number
// aside) or with another home finds none, with or without a runtime folder of the user's.
TEST_F(InstanceTest, FlagBelongsToOneDisplayAndOneHome) {
    fs::create_directories(dir / "home-a");
    fs::create_directories(dir / "home-b");
    const std::string homeA = dir / "home-a", homeB = dir / "home-b";
    struct Case {
        const char* name;
        const char* display;
        const char* wayland;
        const std::string& home;
        InstanceFlag::Result result;
    };
    const Case cases[] = {
        {"the same session", ":7", nullptr, homeA, InstanceFlag::kLivedAlready},
        {"another screen of the display", ":7.1", nullptr, homeA, InstanceFlag::kLivedAlready},
        {"the local display by its socket", "unix:7", nullptr, homeA, InstanceFlag::kLivedAlready},
        {"another display", ":8", nullptr, homeA, InstanceFlag::kMadeNow},
        {"another home", ":7", nullptr, homeB, InstanceFlag::kMadeNow},
        {"a Wayland display beside it", ":7", "wayland-1", homeA, InstanceFlag::kMadeNow},
        {"no display", nullptr, nullptr, homeA, InstanceFlag::kMadeNow},
    };
    for (const bool runtime : {true, false}) {
        ScopedEnvironment runtimeFolder("XDG_RUNTIME_DIR", runtime ? (dir / "run").c_str() : nullptr);
        ScopedEnvironment display("DISPLAY", ":7");
        ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
        ScopedEnvironment home("HOME", homeA.c_str());
        InstanceFlag running;
        ASSERT_EQ(running.Create(), InstanceFlag::kMadeNow);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (runtime ? "" : ", no runtime folder"));
            display.Set(c.display);
            wayland.Set(c.wayland);
            home.Set(c.home.c_str());
            InstanceFlag start;
            EXPECT_EQ(start.Create(), c.result);
        }
        running.Close();
    }
}

TEST_F(InstanceTest, SecondStartWhoseFileIsNotTakenEndsWithAnError) {
    testsupport::WriteAll(dir / "work/book.txt", "text");
    // A copy that made its map but never takes from it.
    QivFileMemStream map;
    ASSERT_EQ(map.Create(QivWideString(InstanceName(kInstanceMapName)), kInstanceMapSlots), 0);
    testing::internal::CaptureStderr();
    const int code = HandOverToRunningCopy(
        {u"/IMPORT=" + W(dir / "work/book.txt").ToWideString(), u"/IMPORT=" + W(dir / "work").ToWideString(),
         u"/IMPORT=" + W(dir / "work/missing").ToWideString()},
        200);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, kFatalExitCode);
    // A folder and a missing file are handed over too: the running copy imports the one and
    // names the other in its log.
    for (const char* path : {"work/book.txt", "work", "work/missing"})
        EXPECT_NE(errors.find("did not take the file to import: " + dir / path + "\n"), std::string::npos) << errors;
    testing::internal::CaptureStderr();
    EXPECT_EQ(HandOverToRunningCopy({u"/IMPORT=", u"/MULTIX"}, 200), 0) << "nothing to hand over is no failure";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// ---- the main window's message hook, in this process -----------------------------------------

class RecordingImport : public ImportQueueWindow {
public:
    void QueueFile(const QivWideString& path) override { queued.push_back(std::u16string(path.View())); }
    bool IsShowing() const override { return showing; }
    // The window is on screen while duringImport runs (once: a second start meanwhile).
    void ImportModal() override {
        ++imports;
        if (!duringImport)
            return;
        showing = true;
        std::exchange(duringImport, nullptr)();
        showing = false;
    }
    QivLibraryFile* LastStoredBook() const override { return nullptr; }
    void InitDefaultSettings(QivOpt&) override {}
    std::vector<std::u16string> queued;
    bool showing = false;
    int imports = 0;
    std::function<void()> duringImport;
};

class MainWindowTest : public InstanceTest {
protected:
    MainWindowTest() {
        fs::create_directories(dir / "prog");
        startup.environment = {W(dir / "prog/lumivexaranthos"), W(dir / "data"), W("reader"), W(dir / "tmp")};
        forms.startup = &startup;
        forms.import = &import;
        ConnectProgramStartup(forms);
        FirstShowingPending = true;
    }
    ~MainWindowTest() override {
        FirstShowingPending = true;
        platform::SetActiveLanguage(platform::kEnglish);
    }

    // Shows the window and runs events until the start-up continuation has made the map usable.
    // The frame loop then runs inside the start-up message: the test ends it there and handles
    // the events itself from then on.
    static void ShowAndStart(TAA_Main& main) {
        QTimer stop;
        // The start-up ends with the clock timer started.
        const auto started = [&main] { return main.startupSteps->mapUsable && main.TimerTime->isActive(); };
        QObject::connect(&stop, &QTimer::timeout, [&main, started] {
            if (started())
                main.view->frameLoop().EndFrameLoop();
        });
        stop.start(5);
        main.show();
        for (int i = 0; i < 200 && !started(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // Sends a payload as a second start would, while this thread runs the window's events.
    bool Send(const std::vector<uint8_t>& payload) {
        bool taken = false;
        std::atomic<bool> done{false};
        std::thread sender([&] {
            QivFileMemStream map;
            if (map.Open(QivWideString(InstanceName(kInstanceMapName))) == 0)
                taken = map.Send(payload.data(), int(payload.size()), 10000);
            done = true;
        });
        while (!done)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        sender.join();
        return taken;
    }
    static std::vector<uint8_t> Utf16(const std::string& utf8) {
        const std::u16string text = QString::fromStdString(utf8).toStdU16String();
        std::vector<uint8_t> bytes;
        AppendLE16Units(bytes, text);
        return bytes;
    }

    StartupContext startup;
    ProgramForms forms;
    RecordingImport import;
};

TEST_F(MainWindowTest, FirstShowingAppliesTheLanguageAndFinishesTheStart) {
    TAA_Main main(forms);
    ShowAndStart(main);
    EXPECT_EQ(platform::ActiveLanguage(), platform::kRussian);
    EXPECT_TRUE(main.startupSteps->mapUsable);
    EXPECT_FALSE(FirstShowingPending);
    EXPECT_TRUE(main.TimerTime->isActive());
    EXPECT_EQ(main.TimerTime->interval(), 200);
}

// The frame loop runs inside the start-up message; closing the window is what ends it.
TEST_F(MainWindowTest, ClosingTheWindowEndsTheFrameLoop) {
    TAA_Main main(forms);
    bool stuck = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (main.startupSteps->mapUsable && main.view->frameLoop().running) {
            main.close();
            // A close that did not end the loop would hang the test: end it here instead.
            QTimer::singleShot(2000, &main, [&] {
                stuck = main.view->frameLoop().running;
                main.view->frameLoop().EndFrameLoop();
            });
            closer.stop();
        }
    });
    closer.start(5);
    main.show();
    for (int i = 0; i < 200 && !main.startupSteps->mapUsable; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(main.startupSteps->mapUsable);
    EXPECT_FALSE(stuck);
    EXPECT_FALSE(main.view->frameLoop().running);
    EXPECT_FALSE(main.isVisible());
}

TEST_F(MainWindowTest, HookQueuesHandedOverFilesOnePerMessage) {
    testsupport::WriteAll(dir / "work/Книга.fb2", "a book");
    testsupport::WriteAll(dir / "work/b.txt", "b");
    TAA_Main main(forms);
    ShowAndStart(main);
    ASSERT_TRUE(Send(Utf16(dir / "work/Книга.fb2")));
    // A folder and a missing file go to the import, which takes the one's files and names the other.
    EXPECT_TRUE(Send(Utf16(dir / "work")));
    EXPECT_TRUE(Send(Utf16(dir / "work/missing.txt")));
    std::vector<uint8_t> odd = Utf16(dir / "work/b.txt");
    odd.push_back('x');
    EXPECT_TRUE(Send(odd)) << "odd size";
    EXPECT_TRUE(Send({0, 0, 0, 0})) << "zero units";
    std::vector<uint8_t> withZero = Utf16(dir / "work/b.txt");
    withZero.insert(withZero.end(), {0, 0, 'x', 0});
    EXPECT_TRUE(Send(withZero)) << "cut at the first zero unit";
    const std::vector<std::u16string> expected = {
        W(dir / "work/Книга.fb2").ToWideString(), W(dir / "work").ToWideString(),
        W(dir / "work/missing.txt").ToWideString(), W(dir / "work/b.txt").ToWideString(),
        W(dir / "work/b.txt").ToWideString()};
    EXPECT_EQ(import.queued, expected);
    EXPECT_EQ(import.imports, 5);
    EXPECT_TRUE(main.startupSteps->mapUsable) << "set again after every message";
}

// A file handed over while an import window is on screen (a run under way, or one that is over
// and shows its log) is taken at once, so that the second start does not withdraw it, and
// imported once the window has gone; so is one handed over during a hand-over's own import.
TEST_F(MainWindowTest, HandOverWhileAnImportWindowIsShownWaitsForItToGo) {
    const std::u16string a = W(dir / "work/a.txt").ToWideString(), b = W(dir / "work/b.txt").ToWideString();
    testsupport::WriteAll(dir / "work/a.txt", "a");
    testsupport::WriteAll(dir / "work/b.txt", "b");
    TAA_Main main(forms);
    ShowAndStart(main);
    // The hook takes the waiting files between the loop's timer events (200 ms apart).
    const auto importsReach = [&](int count, std::chrono::milliseconds wait = std::chrono::seconds(5)) {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (import.imports < count && std::chrono::steady_clock::now() < end) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return import.imports == count;
    };

    import.showing = true;
    ASSERT_TRUE(Send(Utf16(dir / "work/a.txt"))) << "not taken while the import window is on screen";
    EXPECT_TRUE(import.queued.empty()) << "a run that is over would never import it";
    EXPECT_FALSE(importsReach(1, std::chrono::seconds(1))) << "no import while the window is on screen";
    import.showing = false;
    ASSERT_TRUE(importsReach(1));
    EXPECT_EQ(import.queued, std::vector<std::u16string>{a});

    bool secondTaken = false;
    import.duringImport = [&] { secondTaken = Send(Utf16(dir / "work/b.txt")); };
    ASSERT_TRUE(Send(Utf16(dir / "work/a.txt")));
    EXPECT_TRUE(secondTaken) << "not taken during the import of the first";
    ASSERT_TRUE(importsReach(3));
    EXPECT_EQ(import.queued, (std::vector<std::u16string>{a, a, b})) << "each imported once, in the order given";
    EXPECT_TRUE(main.startupSteps->mapUsable);
}

// The library window as the hand-over sees it: a long job runs or not.
class JobLibraryWindow : public LibraryWindowHost {
public:
    bool LongJobRunning() const override { return jobRunning; }
    bool ShutdownMarked() const override { return false; }
    void PrepareShutdown() override {}
    LibraryWindowValues Values() const override { return {}; }
    void ApplyValues(const LibraryWindowValues&) override {}
    QivLibrary& Library() override { return library; }
    void SaveExpanded(QivOpt&) override {}
    void RestoreExpanded(const QivOpt&) override {}
    void BeginTreeUpdate(LibraryTree) override {}
    void EndTreeUpdate(LibraryTree) override {}
    void RefreshCurrentTreeNode() override {}
    void ShowWindow() override {}
    void HideWindow() override {}
    void ImportFromClipboard() override {}
    void OpenLastImportedBook() override {}
    bool jobRunning = false;
    QivLibrary library;
};

// A file handed over while a long job of the library window runs is taken at once (the second
// start ends content) and joins the import's queue; the import, which would open its book in
// place of the one being read, runs once the job has ended.
TEST_F(MainWindowTest, AFileHandedOverDuringALibraryJobIsImportedWhenTheJobEnds) {
    testsupport::WriteAll(dir / "work/a.txt", "a");
    testsupport::WriteAll(dir / "work/b.txt", "b");
    JobLibraryWindow library;
    TAA_Main main(forms);
    ShowAndStart(main);
    forms.library = &library;
    library.jobRunning = true;
    ASSERT_TRUE(Send(Utf16(dir / "work/a.txt")));
    ASSERT_TRUE(Send(Utf16(dir / "work/b.txt")));
    const std::vector<std::u16string> expected = {W(dir / "work/a.txt").ToWideString(),
                                                  W(dir / "work/b.txt").ToWideString()};
    EXPECT_TRUE(import.queued.empty()) << "taken, and held until the job ends";
    // The events for ms milliseconds (the clock timer ticks meanwhile), or until imports ran.
    const auto runEvents = [&](int ms, int imports) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (import.imports < imports && std::chrono::steady_clock::now() < end)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    runEvents(500, 1);
    EXPECT_EQ(import.imports, 0) << "an import ran beside the job";

    library.jobRunning = false;
    runEvents(5000, 1);
    EXPECT_EQ(import.imports, 1) << "the import runs after the job";
    EXPECT_EQ(import.queued, expected);
    runEvents(500, 2);
    EXPECT_EQ(import.imports, 1) << "one import takes the queue";
    EXPECT_TRUE(main.startupSteps->mapUsable);
    forms.library = nullptr;
}

TEST_F(MainWindowTest, EscapeIsTakenOnlyWhileArmed) {
    TAA_Main main(forms);
    ShowAndStart(main);
    QWidget probe;
    struct Counter : QObject {
        int keys = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            keys += e->type() == QEvent::KeyPress;
            return false;
        }
    } counter;
    probe.installEventFilter(&counter);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&probe, &escape);
    EXPECT_EQ(counter.keys, 1);
    EXPECT_FALSE(main.escapePressed);
    main.escapeArmed = true;
    QApplication::sendEvent(&probe, &escape);
    EXPECT_EQ(counter.keys, 1) << "no window receives it";
    EXPECT_TRUE(main.escapePressed);

    // A dialog that the job opens answers Escape itself, with its Cancel.
    main.escapePressed = false;
    platform::Form dialog;
    QTimer::singleShot(0, &dialog, [&] {
        QApplication::sendEvent(&dialog, &escape);
        if (dialog.GetModalResult() == platform::ModalResult::None)
            dialog.SetModalResult(platform::ModalResult::Ignore);
    });
    EXPECT_EQ(dialog.ShowModal(), platform::ModalResult::Cancel);
    EXPECT_FALSE(main.escapePressed);
    main.escapeArmed = false;
}

// ---- two real processes ---------------------------------------------------------------------

TEST_F(InstanceTest, RelativeImportReachesTheRunningCopyAsAFullPath) {
    testsupport::WriteAll(dir / "work/book.txt", "text");
    auto copy = StartRunningCopy();
    EXPECT_EQ(SecondStart({"/IMPORT=book.txt"}), 0);
    std::string line;
    ASSERT_TRUE(copy->ReadLine(line, 10000));
    EXPECT_EQ(line, "queued " + dir / "work/book.txt");
}

TEST_F(InstanceTest, EveryImportPathArrivesInOrderAsAFullPath) {
    testsupport::WriteAll(dir / "work/a.txt", "a");
    testsupport::WriteAll(dir / "work/b.txt", "b");
    auto copy = StartRunningCopy();
    EXPECT_EQ(SecondStart({"/IMPORT=a.txt", "/import=" + dir / "work", "/Import=missing.txt", "/IMPORT=", "/IMPORT=b.txt"}),
              0);
    std::vector<std::string> lines;
    std::string line;
    while (lines.size() < 8 && copy->ReadLine(line, 5000))
        lines.push_back(line);
    const std::vector<std::string> expected = {"queued " + dir / "work/a.txt",       "import",
                                               "queued " + dir / "work",             "import",
                                               "queued " + dir / "work/missing.txt", "import",
                                               "queued " + dir / "work/b.txt",       "import"};
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(copy->ReadLine(line, 500)) << line;
}

TEST_F(InstanceTest, MultiStartsASecondCopyMultixDoesNot) {
    auto copy = StartRunningCopy();
    EXPECT_EQ(SecondStart({"/MULTIX"}), 0) << "a second start without files ends at once";
    auto second = StartRunningCopy({"/multi"});
    EXPECT_EQ(second->Wait(0), ChildProcess::kRunning) << "it runs beside the first";
    EXPECT_EQ(copy->Wait(0), ChildProcess::kRunning);
}

TEST_F(InstanceTest, MainWindowIsListedUnderAVirtualScreen) {
    ChildProcess::Options options = ProgramOptions();
    options.environment["QT_QPA_PLATFORM"] = "xcb";
    std::vector<std::string> arguments = testsupport::VirtualScreenArguments();
    arguments.insert(arguments.end(), {"sh", QIV_SCREENSHOT_SCRIPT, QIV_PROGRAM, QIV_SCREENSHOT, BooksSwitch()});
    ChildProcess run("/usr/bin/xvfb-run", arguments, options);
    EXPECT_EQ(run.Wait(120000), 0) << run.Errors();
    EXPECT_NE(run.Output().find("\"Lumivexaranthos Professional 9.1.0 Rus\""), std::string::npos)
        << run.Output() << run.Errors();
    EXPECT_TRUE(fs::exists(QIV_SCREENSHOT)) << "kept for people to look at: " << QIV_SCREENSHOT;
}

// Keys typed as X key events reach the real window's key handler; Escape closes it through the
// close query, which saves the configuration.
TEST_F(InstanceTest, TypedKeysRunTheWindowsCommandsAndEscapeSaves) {
    if (!fs::exists("/usr/bin/xdotool") || !fs::exists("/usr/bin/xvfb-run"))
        GTEST_SKIP() << "xdotool and xvfb-run are needed";
    ChildProcess::Options options = ProgramOptions();
    options.environment["QT_QPA_PLATFORM"] = "xcb";
    // The program ends by itself here, so a leak report would decide its exit code.
    options.environment["LSAN_OPTIONS"] = "suppressions=" + std::string(QIV_SOURCE_DIR) + "/tests/app/instances/lsan.supp";
    std::vector<std::string> arguments = testsupport::VirtualScreenArguments();
    arguments.insert(arguments.end(), {"sh", QIV_KEYS_SCRIPT, QIV_PROGRAM, BooksSwitch()});
    ChildProcess run("/usr/bin/xvfb-run", arguments, options);
    EXPECT_EQ(run.Wait(120000), 0) << run.Output() << run.Errors();
    EXPECT_NE(run.Output().find("alive"), std::string::npos) << run.Output() << run.Errors();
    EXPECT_NE(run.Output().find("closed 0"), std::string::npos) << run.Output() << run.Errors();
    EXPECT_TRUE(fs::exists(dir / "books/Global.cfg")) << "Escape closed through the close query, which saved";
}

}  // namespace
