// The program with an import window that reports on standard output what it is given: "ready"
// once the start-up continuation has made the instance map usable, then "queued <path>" for
// every file queued and "import" for every modal import.

#include "app/main_form.h"
#include "program/program_entry.h"
#include "program/program_windows.h"

#include <QTimer>

#include <cstdio>

namespace {

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class ReportingImportWindow : public platform::Form, public ImportQueueWindow {
public:
    explicit ReportingImportWindow(ProgramForms& forms) {
        setObjectName(QStringLiteral("TAA_Import"));
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [&forms, poll] {
            if (forms.main != nullptr && forms.main->startupSteps->mapUsable) {
                Say("ready");
                poll->stop();
            }
        });
        poll->start(20);
    }
    void QueueFile(const QivWideString& path) override {
        Say("queued " + QString::fromStdU16String(std::u16string(path.View())).toStdString());
    }
    bool IsShowing() const override { return false; }
    void ImportModal() override { Say("import"); }
    QivLibraryFile* LastStoredBook() const override { return nullptr; }
    void InitDefaultSettings(QivOpt&) override {}
};

platform::Form* MakeReportingImport(ProgramForms& forms, const char*) {
    auto* window = new ReportingImportWindow(forms);
    forms.import = window;
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    FormTable table = ProgramFormTable();
    ReplaceFormMaker(table, "TAA_Import", &MakeReportingImport);
    return RunProgram(argc, argv, table);
}
