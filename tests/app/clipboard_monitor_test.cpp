#include "app/clipboard_monitor.h"

#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMimeData>

#include <string>
#include <vector>

namespace {

// Writes down what the monitor asks of the program.
class RecordingHost : public ClipboardMonitorHost {
public:
    int32_t setting = 0;
    bool jobRuns = false;
    std::vector<std::string> calls;

    int32_t MonitorSetting() const override { return setting; }
    void SetMonitorSetting(int32_t value) override {
        setting = value;
        calls.push_back("set " + std::to_string(value));
    }
    void StopScrolling(bool asAtMinimise) override { calls.push_back(asAtMinimise ? "stop as at minimise" : "stop"); }
    void SaveBookState() override { calls.push_back("save"); }
    void FollowLibraryButton() override { calls.push_back("library"); }
    void ImportFromClipboard() override { calls.push_back("import"); }
    bool ImportMustWait() const override { return jobRuns; }
    void KeepClipboard() override { calls.push_back("keep"); }
    void ImportKeptClipboard() override { calls.push_back("import kept"); }
    void OpenLastImportedBook() override { calls.push_back("open"); }
    void HideMainWindow() override { calls.push_back("hide"); }
    void MinimizeMainWindow() override { calls.push_back("minimise"); }
    void ShowMainWindow() override { calls.push_back("show"); }
    void BringToFront() override { calls.push_back("front"); }
    void Tell(const char* key) override { calls.push_back(std::string("tell ") + key); }
};

using Calls = std::vector<std::string>;

void PutText(const QString& text, bool secret = false) {
    auto* data = new QMimeData;
    data->setText(text);
    if (secret)
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    QGuiApplication::clipboard()->setMimeData(data);
}

// A change of the clipboard by the monitor's mode: nothing, an import, an import that opens the
// new book and brings the window back.
TEST(ClipboardMonitor, AChangeImportsByTheMode) {
    struct Case {
        int32_t setting;
        Calls calls;
    };
    const Case cases[] = {
        {0, {}},
        {2 << 8, {}},  // switched off by the tray, 2 remembered
        {1, {"stop", "save", "library", "import"}},
        {2, {"stop", "save", "library", "import", "open", "show", "front"}},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        host.setting = c.setting;
        ClipboardMonitor monitor(host, QGuiApplication::clipboard(), u"Reader");
        monitor.ignore = false;
        PutText(QStringLiteral("A new text"));
        EXPECT_EQ(host.calls, c.calls) << c.setting;
    }
}

// A change while a long job of the library runs is kept, and imported by the mode once the job
// has ended: nothing before, and once.
TEST(ClipboardMonitor, AChangeDuringAJobIsImportedOnceTheJobHasEnded) {
    struct Case {
        int32_t setting;
        Calls calls;
    };
    const Case cases[] = {
        {0, {}},
        {1, {"keep", "|", "stop", "save", "library", "import kept"}},
        {2, {"keep", "|", "stop", "save", "library", "import kept", "open", "show", "front"}},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        host.setting = c.setting;
        host.jobRuns = true;
        ClipboardMonitor monitor(host, QGuiApplication::clipboard(), u"Reader");
        monitor.ignore = false;
        PutText(QStringLiteral("Copied during the job"));
        monitor.ImportKept();
        if (c.setting != 0)
            host.calls.push_back("|");  // the job ends
        host.jobRuns = false;
        monitor.ImportKept();
        monitor.ImportKept();
        EXPECT_EQ(host.calls, c.calls) << c.setting;
    }
}

// Nothing is imported while the program writes the clipboard itself, nor a password manager's
// secret.
TEST(ClipboardMonitor, OwnWritesAndSecretsAreNotImported) {
    RecordingHost host;
    host.setting = 1;
    ClipboardMonitor monitor(host, QGuiApplication::clipboard(), u"Reader");
    PutText(QStringLiteral("before the first showing"));
    monitor.ignore = false;
    PutText(QStringLiteral("secret"), true);
    EXPECT_EQ(host.calls, Calls{});
    EXPECT_FALSE(ClipboardMonitor::ImportableData(nullptr, false));
    QMimeData plain;
    plain.setText(QStringLiteral("text"));
    EXPECT_TRUE(ClipboardMonitor::ImportableData(&plain, false));
    EXPECT_FALSE(ClipboardMonitor::ImportableData(&plain, true)) << "the program's own data";
}

// The tray's right button switches the monitor off with the mode remembered, and on again.
TEST(ClipboardMonitor, TheTraySwitchRemembersTheMode) {
    struct Case {
        int32_t before, after;
    };
    const Case cases[] = {{2, 2 << 8}, {2 << 8, 2}, {1, 1 << 8}, {1 << 8, 1}, {0, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(ClipboardMonitor::SwitchedSetting(c.before), c.after) << c.before;

    RecordingHost host;
    host.setting = 2;
    ClipboardMonitor monitor(host, nullptr, u"Reader");
    monitor.OnTrayIconActivated(QSystemTrayIcon::Context);
    monitor.OnTrayIconActivated(QSystemTrayIcon::Context);
    EXPECT_EQ(host.calls, (Calls{"set 512", "tell ClipMonDisable", "set 2", "tell ClipMonEnable"}));
}

// Without a tray to hide in, the window is minimised; the icon's left and middle buttons bring a
// hidden window back, its double click does nothing.
TEST(ClipboardMonitor, TheTray) {
    RecordingHost host;
    ClipboardMonitor monitor(host, nullptr, u"Reader");
    monitor.MinimizeApplicationtoTray1Click();
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        EXPECT_EQ(host.calls, (Calls{"stop as at minimise", "minimise"}));
        EXPECT_FALSE(monitor.InTray());
    } else {
        EXPECT_EQ(host.calls, (Calls{"stop as at minimise", "hide"}));
        EXPECT_TRUE(monitor.InTray());
    }
    for (const auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::DoubleClick}) {
        host.calls.clear();
        monitor.OnTrayIconActivated(reason);
        EXPECT_EQ(host.calls, reason == QSystemTrayIcon::DoubleClick ? Calls{} : Calls{"show"}) << int(reason);
        EXPECT_FALSE(monitor.InTray());
    }
}

// The icon's buttons as a panel sends them over the session bus (its StatusNotifierWatcher a mock
// on a private bus, under Xvfb): left and middle bring the window back, right switches the
// monitor; with no panel the window is minimised, never hidden out of reach.
TEST(ClipboardMonitor, ThePanelsButtonsReachTheTray) {
    for (const char* panel : {"watcher", "none"}) {
        SCOPED_TRACE(panel);
        std::vector<std::string> arguments = testsupport::VirtualScreenArguments();
        arguments.insert(arguments.end(), {"/usr/bin/python3", QIV_TRAY_CHECK, QIV_TRAY_WINDOW,
                                           QIV_SOURCE_DIR "/tests/app/status_notifier_watcher_mock.py", panel});
        testsupport::ChildProcess check("/usr/bin/xvfb-run", arguments);
        ASSERT_TRUE(check.Started());
        EXPECT_EQ(check.Wait(120000), 0) << check.Errors();
    }
}

}  // namespace
