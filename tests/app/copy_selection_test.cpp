// Copy and Append on a book imported through the real import pipeline and opened in the main
// window, read back from the X clipboard by xclip byte for byte: the separators of each font and
// text format, the pieces of a divided word, an empty line, the text before an appended
// selection; the selection is gone after. The read-back runs in a copy of this program under
// Xvfb (the offscreen platform has no clipboard another program can read).

#include "app/selection_copy.h"
#include "tests/support/child_process.h"
#include "imported_book_window.h"

#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using apptest::ImportedBookInMainWindow;

// What another program reads from the clipboard. This process owns it, so it answers xclip's
// request while xclip runs.
std::string ReadByXclip() {
    QProcess xclip;
    xclip.start(QStringLiteral("/usr/bin/xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    QElapsedTimer clock;
    clock.start();
    while (xclip.state() != QProcess::NotRunning && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return xclip.readAllStandardOutput().toStdString();
}

// Another program's text on the clipboard: xclip stays its owner until someone else takes it.
void ClipboardByXclip(const std::string& text) {
    QProcess xclip;
    xclip.start(QStringLiteral("/usr/bin/xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
    xclip.write(text.data(), qint64(text.size()));
    xclip.closeWriteChannel();
    xclip.waitForFinished(20000);
    QElapsedTimer clock;
    clock.start();
    while (QGuiApplication::clipboard()->text().toStdString() != text && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Sees the X server's notice of a property change on one window.
class PropertyNotifyFilter : public QAbstractNativeEventFilter {
public:
    explicit PropertyNotifyFilter(uint32_t window) : window_(window) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        // An X event: its type in the first byte (the top bit marks a sent one), a property
        // notice's window in bytes 4 to 7.
        constexpr uint8_t kPropertyNotify = 28;
        const auto* bytes = static_cast<const uint8_t*>(message);
        uint32_t window = 0;
        if (type == "xcb_generic_event_t" && (bytes[0] & 0x7f) == kPropertyNotify) {
            std::memcpy(&window, bytes + 4, sizeof window);
            if (window == window_) seen = true;
        }
        return false;  // Qt handles it as always, taking the server's time from it
    }

    bool seen = false;

private:
    uint32_t window_;
};

// Qt stamps its claim to the clipboard with the X server time of the last event it handled, and
// the server refuses a claim stamped earlier than the current owner's. A user's click or key
// brings a fresh time; a test calling the menu command brings none, so after another program took
// the clipboard the window handles a property change of its own, whose notice carries the
// server's time.
void TakeFreshServerTime(QWidget& window) {
    PropertyNotifyFilter filter(uint32_t(window.winId()));
    QCoreApplication::instance()->installNativeEventFilter(&filter);
    window.setWindowTitle(window.windowTitle() == QStringLiteral("a") ? QStringLiteral("b") : QStringLiteral("a"));
    QElapsedTimer clock;
    clock.start();
    while (!filter.seen && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::instance()->removeNativeEventFilter(&filter);
}

class CopyAndAppendOnX : public ImportedBookInMainWindow {
protected:
    // The nth laid-out word (from 0) whose text without blanks is text.
    QivRenderWordObject* Word(const std::u16string& text, int nth = 0) {
        for (QivRenderParagObject* p = engine().firstParag; p; p = p->next)
            for (QivRenderLineObject* l = p->firstLine; l; l = l->next)
                for (QivRenderWordObject* w = l->firstWord; w; w = w->next) {
                    std::u16string t = w->text.ToWideString();
                    t.erase(0, t.find_first_not_of(u' '));
                    if (t == text && nth-- == 0)
                        return w;
                }
        return nullptr;
    }
};

// copy-cases.txt: "Two  words   apart here.", an empty line, "Second paragraph of prose.", a word
// longer than a line, then " ends it.".
TEST_F(CopyAndAppendOnX, DISABLED_TheClipboardHoldsTheSelectionAsAnotherProgramReadsIt) {
    ASSERT_NO_FATAL_FAILURE(OpenPath(std::string(QIV_TEST_DATA) + "/copy-cases.txt"));
    const std::string pneumo = "Pneumonoultramicroscopicsilicovolcanoconiosis";
    const std::string longWord = pneumo + pneumo + pneumo;
    struct Case {
        const char* what;
        int proportional;
        int original;
        const char16_t* first;
        const char16_t* last;
        const char* clipboard;  // before Append; null: Copy
        std::string expected;
    };
    // The text format "Reformat" lays the book out by sections (the lines of a text book join);
    // "Original" by paragraphs.
    const Case cases[] = {
        {"proportional: one space", 1, 1, u"words", u"here.", nullptr, "words apart here."},
        {"fixed width, Reformat: one space", 0, 0, u"words", u"here.", nullptr, "words apart here."},
        {"fixed width, Original: the book's spaces", 0, 1, u"T", u"here.", nullptr, "Two  words   apart here."},
        {"an empty line and a paragraph", 1, 1, u"here.", u"paragraph", nullptr, "here.\r\n\r\nSecond paragraph"},
        {"the pieces of a word cut across lines", 1, 1, u"of", u"ends", nullptr, "of prose.\r\n" + longWord + " ends"},
        {"after abc an empty line", 0, 0, u"words", u"apart", "abc", "abc\r\n\r\nwords apart"},
        {"after abc CR LF one more", 0, 0, u"words", u"apart", "abc\r\n", "abc\r\n\r\nwords apart"},
        {"after an empty line nothing more", 0, 0, u"words", u"apart", "abc\r\n\r\n", "abc\r\n\r\nwords apart"},
        {"Russian before: UTF-8 out", 0, 0, u"words", u"apart", "абв", "абв\r\n\r\nwords apart"},
    };
    main().clipboard().ignore = false;  // as after the first showing
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main().options.SetScrollProportional(uint8_t(c.proportional));
        main().options.SetScrollTextFormat(uint8_t(c.original));
        main().options.SetScrollSpaces(uint8_t(!c.original));
        engine().rangeFirst = Word(c.first);
        engine().rangeLast = Word(c.last);
        ASSERT_NE(engine().rangeFirst, nullptr);
        ASSERT_NE(engine().rangeLast, nullptr);
        if (c.clipboard) {
            ClipboardByXclip(c.clipboard);
            TakeFreshServerTime(main());
        }
        main().keys().MenuItemClick(c.clipboard ? kTagAppend : kTagCopy);
        EXPECT_EQ(ReadByXclip(), c.expected);
        EXPECT_EQ(engine().rangeFirst, nullptr);
        EXPECT_EQ(engine().rangeLast, nullptr);
    }
    main().keys().MenuItemClick(kTagCopy);
    EXPECT_EQ(ReadByXclip(), "абв\r\n\r\nwords apart") << "no selection: the clipboard stays";
    EXPECT_FALSE(main().clipboard().ignore) << "the monitor listens again";
}

TEST(CopyAndAppend, TheClipboardHoldsTheSelectionAsAnotherProgramReadsIt) {
    for (const char* tool : {"/usr/bin/xvfb-run", "/usr/bin/xclip"})
        if (!std::filesystem::exists(tool))
            GTEST_SKIP() << tool << " is needed";
    std::vector<std::string> arguments = testsupport::VirtualScreenArguments();
    arguments.insert(arguments.end(), {std::filesystem::read_symlink("/proc/self/exe").string(),
                                       "--gtest_filter=CopyAndAppendOnX.DISABLED_*", "--gtest_also_run_disabled_tests"});
    testsupport::ChildProcess child("/usr/bin/xvfb-run", arguments, {"", {{"QT_QPA_PLATFORM", "xcb"}}});
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.Wait(180000), 0) << child.Output() << child.Errors();
}

}  // namespace
