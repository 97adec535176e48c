#include "app/help_page.h"

#include "common/files/path_names.h"
#include "platform/forms/form.h"
#include "platform/native_path.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

namespace {

HelpFailureFn failureHandler = nullptr;

const platform::FormTexts& HelpTexts() {
    static const platform::FormTexts texts = [] {
        using platform::kEnglish;
        using platform::kRussian;
        platform::FormTexts t;
        t.Set(kEnglish, "Caption", u"Error");
        t.Set(kRussian, "Caption", u"Ошибка");
        t.Set(kEnglish, "Missing", u"The help page %1 does not exist.");
        t.Set(kRussian, "Missing", u"Страница справки %1 не найдена.");
        t.Set(kEnglish, "NotStarted", u"The help page %1 could not be opened: xdg-open did not start (%2).");
        t.Set(kRussian, "NotStarted", u"Не удалось открыть страницу справки %1: xdg-open не запустился (%2).");
        t.Set(kEnglish, "Failed", u"The help page %1 could not be opened: xdg-open ended with code %2.");
        t.Set(kRussian, "Failed", u"Не удалось открыть страницу справки %1: xdg-open завершился с кодом %2.");
        return t;
    }();
    return texts;
}

QString Text(const char* key) {
    return QString::fromStdU16String(HelpTexts().GetText(key));
}

void TellFailure(const QString& text, const std::function<void()>& afterFailure) {
    if (failureHandler) {
        failureHandler(text.toStdU16String());
    } else {
        QMessageBox box(QMessageBox::Information, Text("Caption"), text, QMessageBox::Ok);
        box.exec();
    }
    if (afterFailure)
        afterFailure();
}

}  // namespace

void SetHelpFailureHandler(HelpFailureFn handler) {
    failureHandler = handler;
}

void OpenHelpPage(QObject* owner, const QivWideString& sharedDataFolder, std::function<void()> afterFailure) {
    const QString page = QString::fromStdString(
        platform::ToNativePath(AddTrailingBackslash(sharedDataFolder).View()) +
        platform::ToNativePath(std::u16string_view(kHelpPageName)));
    if (!QFileInfo(page).isFile()) {
        TellFailure(Text("Missing").arg(page), afterFailure);
        return;
    }
    auto* opener = new QProcess(owner);
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [opener, page, afterFailure](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         opener->deleteLater();
                         TellFailure(Text("NotStarted").arg(page, opener->errorString()), afterFailure);
                     });
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, page, afterFailure](int code, QProcess::ExitStatus status) {
                         opener->deleteLater();
                         if (status == QProcess::NormalExit && code == 0)
                             return;
                         TellFailure(Text("Failed").arg(page).arg(status == QProcess::NormalExit ? code : -1),
                                     afterFailure);
                     });
    opener->start(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(page).toString()});
}
