/*
 * Runs xdg-open on the help page's file URL and reports whatever stops that. OpenHelpPage checks
 * in turn that the page is a file, that xdg-open can be found and that it starts; a failed check
 * ends the call with its own text. After a start it returns without waiting, and a notifier in the
 * event loop picks up the exit code later. Failures go through TellFailure, which shows the text
 * and then runs the caller's continuation; success runs neither.
 */
#include "app/help_page.h"

#include "common/files/path_names.h"
#include "platform/child_process.h"
#include "platform/forms/form.h"
#include "platform/forms/message_box.h"
#include "platform/native_path.h"

#include <sys/wait.h>

#include <QFileInfo>
#include <QSocketNotifier>
#include <QUrl>

#include <memory>

namespace {

HelpFailureFn failureHandler = nullptr;

// Built once, on the first call. OpenHelpPage fills %1 with the page's path and, in "Failed"
// alone, %2 with the exit code, so each translation must keep these markers.
const platform::FormTexts& HelpTexts() {
    static const platform::FormTexts texts = [] {
        using platform::kEnglish;
        using platform::kRussian;
        platform::FormTexts t;
        t.Set(kEnglish, "Missing", u"The help page %1 does not exist.");
        t.Set(kRussian, "Missing", u"Страница справки %1 не найдена.");
        t.Set(kEnglish, "NotFound", u"The help page %1 could not be opened: the program xdg-open was not found.");
        t.Set(kRussian, "NotFound", u"Не удалось открыть страницу справки %1: программа xdg-open не найдена.");
        t.Set(kEnglish, "NotStarted", u"The help page %1 could not be opened: xdg-open did not start.");
        t.Set(kRussian, "NotStarted", u"Не удалось открыть страницу справки %1: xdg-open не запустился.");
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
        platform::MessageDlg(text.toStdU16String(), platform::DialogType::Error, platform::kButtonOk);
    }
    // The continuation may be left out, and calling an empty std::function would throw.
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
    // A folder of the page's name is refused here too.
    if (!QFileInfo(page).isFile()) {
        TellFailure(Text("Missing").arg(page), afterFailure);
        return;
    }
    const std::string xdgOpen = platform::FindProgram("xdg-open");
    if (xdgOpen.empty()) {
        TellFailure(Text("NotFound").arg(page), afterFailure);
        return;
    }
    auto opener = std::make_shared<platform::ChildProcess>();
    // The viewer xdg-open hands the page to may stay open after the reader ends.
    platform::ChildOptions options;
    options.detached = true;
    if (!opener->Start({xdgOpen, QUrl::fromLocalFile(page).toString().toStdString()}, options)) {
        TellFailure(Text("NotStarted").arg(page), afterFailure);
        return;
    }
    // Only xdg-open's own end is watched: its code tells whether the page was handed over.
    auto* watch = new QSocketNotifier(qintptr(opener->ExitDescriptor()), QSocketNotifier::Read, owner);
    // The notifier is a child of owner and also the connection's context, so owner's end removes
    // both and the lambda can no longer run. The captured opener keeps the child process object
    // alive until then.
    QObject::connect(watch, &QSocketNotifier::activated, watch, [watch, opener, page, afterFailure] {
        // Switched off first, since a descriptor that stays readable would activate it again while
        // a message box processes events. Deletion is deferred because this code runs from the
        // notifier's own signal.
        watch->setEnabled(false);
        watch->deleteLater();
        const int status = opener->Finish();
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return;
        // An exit with code 3 is told as 3; an end by a signal has no exit code and is told as -1.
        TellFailure(Text("Failed").arg(page).arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1), afterFailure);
    });
}
