// The tray of the clipboard monitor on its own, for the tray's test on a private session bus:
// it goes to the tray at once and again a moment after each time it is brought back, and says
// on standard output what it asks of the program ("tray" once its icon is up).

#include "app/clipboard_monitor.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <string>

namespace {

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class PrintingHost : public ClipboardMonitorHost {
public:
    ClipboardMonitor* monitor = nullptr;
    int32_t setting = 2;

    int32_t MonitorSetting() const override { return setting; }
    void SetMonitorSetting(int32_t value) override {
        setting = value;
        Say("set " + std::to_string(value));
    }
    void StopScrolling(bool) override {}
    void SaveBookState() override {}
    void FollowLibraryButton() override {}
    void ImportFromClipboard() override {}
    bool ImportMustWait() const override { return false; }
    void KeepClipboard() override {}
    void ImportKeptClipboard() override {}
    void OpenLastImportedBook() override {}
    void HideMainWindow() override { Say("tray"); }
    void MinimizeMainWindow() override { Say("minimise"); }
    void ShowMainWindow() override {
        Say("show");
        QTimer::singleShot(300, [this] { monitor->MinimizeApplicationtoTray1Click(); });
    }
    void BringToFront() override {}
    void Tell(const char* key) override { Say(std::string("tell ") + key); }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    PrintingHost host;
    ClipboardMonitor monitor(host, nullptr, u"Reader");
    host.monitor = &monitor;
    QTimer::singleShot(0, [&] { monitor.MinimizeApplicationtoTray1Click(); });
    return QApplication::exec();
}
