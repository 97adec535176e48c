#include "app/help_page.h"

#include "platform/forms/form.h"
#include "tests/support/test_files.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

using testsupport::TempDir;

std::u16string reported;
int reports = 0;
void RecordFailure(const std::u16string& text) {
    reported = text;
    ++reports;
}

// A PATH with only a folder of our own, put back when the test ends.
class OwnPath {
public:
    explicit OwnPath(const std::string& folder) : old_(qgetenv("PATH")) { qputenv("PATH", folder.c_str()); }
    ~OwnPath() { qputenv("PATH", old_); }

private:
    QByteArray old_;
};

void WriteScript(const std::filesystem::path& path, const std::string& body) {
    testsupport::WriteAll(path, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
}

// Help opens the page through the xdg-open on PATH; every way it cannot is told in words of the
// interface language.
TEST(HelpPage, OpensThePageOrSaysWhyNot) {
    struct Case {
        const char* name;
        int language;
        bool page;             // the page is in the shared data folder
        const char* xdgOpen;   // the script's body; null: no xdg-open on PATH
        const char* told;      // a part of the failure text; null: none
    };
    const char* const kOpens = "echo \"$@\" > \"$OPENED\"";
    // A script whose interpreter does not exist: found, but it cannot run.
    const char* const kCannotRun = "#!/nonexistent/sh";
    const Case cases[] = {
        {"the page opens", platform::kEnglish, true, kOpens, nullptr},
        {"xdg-open fails", platform::kEnglish, true, "exit 3", "ended with code 3."},
        {"no xdg-open", platform::kEnglish, true, nullptr, "the program xdg-open was not found."},
        {"xdg-open cannot run", platform::kEnglish, true, kCannotRun, "xdg-open did not start."},
        {"no page", platform::kEnglish, false, kOpens, "does not exist."},
        {"no xdg-open, in Russian", platform::kRussian, true, nullptr, "программа xdg-open не найдена."},
        {"xdg-open cannot run, in Russian", platform::kRussian, true, kCannotRun, "xdg-open не запустился."},
        {"xdg-open fails, in Russian", platform::kRussian, true, "exit 3", "завершился с кодом 3."},
    };
    SetHelpFailureHandler(&RecordFailure);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SetFormsLanguage(c.language);
        TempDir dir;
        std::filesystem::create_directories(dir / "share");
        std::filesystem::create_directories(dir / "bin");
        const std::string page = dir / "share/Lumivex.html";
        if (c.page)
            testsupport::WriteAll(page, "<html></html>");
        if (c.xdgOpen == kCannotRun) {
            testsupport::WriteAll(dir / "bin/xdg-open", std::string(kCannotRun) + "\n");
            chmod((dir / "bin/xdg-open").c_str(), 0755);
        } else if (c.xdgOpen) {
            WriteScript(dir / "bin/xdg-open", "OPENED='" + (dir / "opened") + "'\n" + c.xdgOpen);
        }
        OwnPath path(dir / "bin");
        reported.clear();
        reports = 0;
        QObject owner;
        OpenHelpPage(&owner, QivWideString::FromAnsiString(dir / "share"));
        QElapsedTimer clock;
        clock.start();
        while (owner.children().size() > 0 && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (c.told) {
            EXPECT_EQ(reports, 1);
            // The text ends with the reason: no words of the system's in another language after it.
            EXPECT_TRUE(QString::fromStdU16String(reported).toStdString().ends_with(c.told))
                << QString::fromStdU16String(reported).toStdString();
            EXPECT_FALSE(std::filesystem::exists(dir / "opened"));
        } else {
            EXPECT_EQ(reports, 0) << QString::fromStdU16String(reported).toStdString();
            EXPECT_EQ(testsupport::ReadText(dir / "opened"),
                      QUrl::fromLocalFile(QString::fromStdString(page)).toString().toStdString() + "\n");
        }
    }
    platform::SetFormsLanguage(platform::kEnglish);
    SetHelpFailureHandler(nullptr);
}

// A viewer still open when its owner goes (the reader ends) stays open, tells nothing, and is
// reaped once it ends.
TEST(HelpPage, ViewerOutlivesItsOwner) {
    TempDir dir;
    std::filesystem::create_directories(dir / "share");
    std::filesystem::create_directories(dir / "bin");
    testsupport::WriteAll(dir / "share/Lumivex.html", "<html></html>");
    const std::string pidFile = dir / "pid";
    WriteScript(dir / "bin/xdg-open", "echo $$ > '" + pidFile + ".new'\n/bin/mv '" + pidFile + ".new' '" + pidFile +
                                          "'\nexec /bin/sleep 60");
    OwnPath path(dir / "bin");
    SetHelpFailureHandler(&RecordFailure);
    reports = 0;
    pid_t viewer = 0;
    {
        QObject owner;
        OpenHelpPage(&owner, QivWideString::FromAnsiString(dir / "share"));
        ASSERT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(pidFile); }));
        viewer = pid_t(std::stoi(testsupport::ReadText(pidFile)));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(kill(viewer, 0), 0);
    EXPECT_EQ(reports, 0);
    ASSERT_EQ(kill(viewer, SIGKILL), 0);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !std::filesystem::exists("/proc/" + std::to_string(viewer)); }));
    SetHelpFailureHandler(nullptr);
}

}  // namespace
