#include "app/clipboard_monitor.h"

#include "platform/forms/form.h"

#include <QIcon>
#include <QMimeData>

#include <utility>

namespace {

// The mark password managers put on the secrets they copy.
const QString kSecretMark = QStringLiteral("x-kde-passwordManagerHint");

}  // namespace

void SetClipboardMonitorTexts(platform::FormTexts& texts) {
    texts.Set(platform::kEnglish, "ClipMonDisable", u"Clipboard monitoring disabled");
    texts.Set(platform::kRussian, "ClipMonDisable", u"Слежение за буфером обмена выключено");
    texts.Set(platform::kEnglish, "ClipMonEnable", u"Clipboard monitoring enabled");
    texts.Set(platform::kRussian, "ClipMonEnable", u"Слежение за буфером обмена включено");
}

ClipboardMonitor::ClipboardMonitor(ClipboardMonitorHost& host, QClipboard* clipboard, std::u16string trayTip)
    : host_(host), clipboard_(clipboard), trayTip_(std::move(trayTip)) {
    if (clipboard_)
        changed_ = QObject::connect(clipboard_, &QClipboard::dataChanged, [this] { OnClipboardChanged(); });
}

ClipboardMonitor::~ClipboardMonitor() {
    QObject::disconnect(changed_);
}

bool ClipboardMonitor::ImportableData(const QMimeData* data, bool ownData) {
    return data != nullptr && !ownData && !data->hasFormat(kSecretMark);
}

int32_t ClipboardMonitor::SwitchedSetting(int32_t setting) {
    const int32_t mode = setting & 0xFF;
    if (mode != 0)
        return mode << 8;
    const int32_t remembered = setting >> 8;
    return remembered != 0 ? remembered : 2;
}

void ClipboardMonitor::OnClipboardChanged() {
    if (ignore || !clipboard_)
        return;
    if (!ImportableData(clipboard_->mimeData(), clipboard_->ownsClipboard()))
        return;
    const int32_t mode = host_.MonitorSetting() & 0xFF;
    if (mode == 0)
        return;
    if (host_.ImportMustWait()) {
        host_.KeepClipboard();
        keptMode_ = mode;
        return;
    }
    Import(mode, false);
}

void ClipboardMonitor::ImportKept() {
    if (keptMode_ == 0 || host_.ImportMustWait())
        return;
    Import(std::exchange(keptMode_, 0), true);
}

void ClipboardMonitor::Import(int32_t mode, bool kept) {
    host_.StopScrolling(false);
    host_.SaveBookState();
    host_.FollowLibraryButton();
    if (kept)
        host_.ImportKeptClipboard();
    else
        host_.ImportFromClipboard();
    if (mode != 2)
        return;
    host_.OpenLastImportedBook();
    if (inTray_)
        RestoreFromTray();
    else
        host_.ShowMainWindow();
    host_.BringToFront();
}

void ClipboardMonitor::MinimizeApplicationtoTray1Click() {
    host_.StopScrolling(true);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Nowhere to hide to: hidden, the window could not be brought back.
        host_.MinimizeMainWindow();
        return;
    }
    if (!tray_) {
        tray_ = std::make_unique<QSystemTrayIcon>(QIcon(QStringLiteral(":/pictures/tray.png")));
        tray_->setToolTip(QString::fromStdU16String(trayTip_));
        QObject::connect(tray_.get(), &QSystemTrayIcon::activated,
                         [this](QSystemTrayIcon::ActivationReason reason) { OnTrayIconActivated(reason); });
    }
    tray_->show();
    host_.HideMainWindow();
    inTray_ = true;
}

void ClipboardMonitor::RestoreFromTray() {
    inTray_ = false;
    if (tray_)
        tray_->hide();
    host_.ShowMainWindow();
}

void ClipboardMonitor::OnTrayIconActivated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::MiddleClick:
        RestoreFromTray();
        break;
    case QSystemTrayIcon::Context: {
        const int32_t setting = SwitchedSetting(host_.MonitorSetting());
        host_.SetMonitorSetting(setting);
        host_.Tell((setting & 0xFF) == 0 ? "ClipMonDisable" : "ClipMonEnable");
        break;
    }
    default:
        break;
    }
}
