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

void TellFailure(const QString& text) {
    if (failureHandler) {
        failureHandler(text.toStdU16String());
        return;
    }
    QMessageBox box(QMessageBox::Information, Text("Caption"), text, QMessageBox::Ok);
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
        TellFailure(Text("Missing").arg(page));
        return;
    }
    auto* opener = new QProcess(owner);
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, page](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        opener->deleteLater();
        TellFailure(Text("NotStarted").arg(page, opener->errorString()));
    });
    QObject::connect(opener, &QProcess::finished, opener, [opener, page](int code, QProcess::ExitStatus status) {
        opener->deleteLater();
        if (status == QProcess::NormalExit && code == 0)
            return;
        TellFailure(Text("Failed").arg(page).arg(status == QProcess::NormalExit ? code : -1));
    });
    opener->start(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(page).toString()});
}
