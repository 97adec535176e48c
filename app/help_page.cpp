#include "app/help_page.h"

#include "common/files/path_names.h"
#include "platform/native_path.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

namespace {

HelpFailureFn failureHandler = nullptr;

void TellFailure(const QString& text) {
    if (failureHandler) {
        failureHandler(text.toStdU16String());
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("Error"), text, QMessageBox::Ok);
    box.exec();
}

}  // namespace

void SetHelpFailureHandler(HelpFailureFn handler) {
    failureHandler = handler;
}

void OpenHelpPage(QObject* owner, const QivWideString& sharedDataFolder) {
    const QString page = QString::fromStdString(
        platform::ToNativePath(AddTrailingBackslash(sharedDataFolder).View()) +
        platform::ToNativePath(std::u16string_view(kHelpPageName)));
    if (!QFileInfo(page).isFile()) {
        TellFailure(QStringLiteral("The help page %1 does not exist.").arg(page));
        return;
    }
    auto* opener = new QProcess(owner);
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, page](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        opener->deleteLater();
        TellFailure(QStringLiteral("The help page %1 could not be opened: xdg-open did not start (%2).")
                        .arg(page, opener->errorString()));
    });
    QObject::connect(opener, &QProcess::finished, opener, [opener, page](int code, QProcess::ExitStatus status) {
        opener->deleteLater();
        if (status == QProcess::NormalExit && code == 0)
            return;
        TellFailure(QStringLiteral("The help page %1 could not be opened: xdg-open ended with code %2.")
                        .arg(page)
                        .arg(status == QProcess::NormalExit ? code : -1));
    });
    opener->start(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(page).toString()});
}
