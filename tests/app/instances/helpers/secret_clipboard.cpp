// Puts a text on the clipboard as a password manager does, marked "x-kde-passwordManagerHint" =
// "secret" beside its text/plain (xclip offers one target only), and stays the clipboard's owner
// until it is killed. Prints "owner" once it owns the clipboard.
// Usage: qiv_secret_clipboard <text>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: qiv_secret_clipboard <text>\n");
        return 2;
    }
    auto* data = new QMimeData;
    data->setText(QString::fromLocal8Bit(argv[1]));
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data, QClipboard::Clipboard);
    if (!clipboard->ownsClipboard()) {
        std::fprintf(stderr, "qiv_secret_clipboard: the clipboard could not be taken\n");
        return 1;
    }
    std::printf("owner\n");
    std::fflush(stdout);
    return app.exec();
}
