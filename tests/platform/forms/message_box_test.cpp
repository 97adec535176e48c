#include "platform/forms/message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

// The application object comes from the environment of form_test.cpp.

namespace {

// A form with a caption and one text of its own, as the program's forms keep them.
class TextForm : public platform::Form {
public:
    TextForm(const char16_t* english, const char16_t* russian) {
        Texts().Set(platform::kEnglish, "TextCaption", english);
        if (russian)
            Texts().Set(platform::kRussian, "TextCaption", russian);
        Texts().Set(platform::kEnglish, "Label1", u"Language");
        Texts().Set(platform::kRussian, "Label1", u"Язык");
    }
    void ApplyLanguage() override {
        Form::ApplyLanguage();
        label = GetText("Label1");
        ++applied;
    }
    std::u16string label;
    int applied = 0;
};

class LanguageTest : public testing::Test {
protected:
    ~LanguageTest() override { platform::SetActiveLanguage(platform::kEnglish); }
};

TEST_F(LanguageTest, DispatcherSwitchesEveryLiveFormWithEnglishFallback) {
    TextForm bookmarks(u"Bookmarks", u"Закладки");
    TextForm columns(u"Columns", nullptr);
    {
        TextForm gone(u"Gone", u"Ушла");
    }
    platform::SetFormsLanguage(platform::kRussian);
    EXPECT_EQ(platform::ActiveLanguage(), platform::kRussian);
    EXPECT_EQ(bookmarks.Caption(), u"Закладки");
    EXPECT_EQ(columns.Caption(), u"Columns") << "no Russian caption: the English one";
    EXPECT_EQ(bookmarks.label, u"Язык");
    EXPECT_EQ(bookmarks.applied, 1);
    platform::SetFormsLanguage(platform::kGerman);
    EXPECT_EQ(bookmarks.Caption(), u"Bookmarks") << "no German texts at all";
    EXPECT_EQ(columns.applied, 2);
}

// Presses the button with the text in the next message box, once it is shown.
void PressWhenShown(const QString& text) {
    QTimer::singleShot(0, [text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            PressWhenShown(text);
            return;
        }
        for (QAbstractButton* button : box->buttons())
            if (button->text() == text)
                button->click();
    });
}

TEST_F(LanguageTest, MessageBoxReturnsThePressedButton) {
    struct Case {
        int language;
        unsigned buttons;
        const char* press;
        platform::ModalResult result;
    };
    const Case cases[] = {
        {platform::kEnglish, platform::kButtonYes | platform::kButtonNo, "&No", platform::ModalResult::No},
        {platform::kEnglish, platform::kButtonYes | platform::kButtonNo, "&Yes", platform::ModalResult::Yes},
        {platform::kRussian, platform::kButtonYes | platform::kButtonNo, "&Да", platform::ModalResult::Yes},
        {platform::kRussian, platform::kButtonAbort, "&Прервать", platform::ModalResult::Abort},
        {platform::kGerman, platform::kButtonOk | platform::kButtonCancel, "Cancel", platform::ModalResult::Cancel},
        {platform::kEnglish, 0, "OK", platform::ModalResult::Ok},
    };
    for (const Case& c : cases) {
        platform::SetActiveLanguage(c.language);
        PressWhenShown(QString::fromUtf8(c.press));
        EXPECT_EQ(platform::MessageDlg(u"Are you sure?", platform::DialogType::Confirmation, c.buttons), c.result)
            << c.press;
    }
}

// Sends the key to the next message box's focused control, once it is shown.
void KeyWhenShown(int key) {
    QTimer::singleShot(0, [key] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            KeyWhenShown(key);
            return;
        }
        QWidget* to = box->focusWidget() ? box->focusWidget() : box;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(to, &press);
    });
}

TEST_F(LanguageTest, MessageBoxAnswersReturnWithItsDefaultAndEscapeWithItsCancellingButton) {
    using platform::ModalResult;
    struct Case {
        unsigned buttons;
        int key;
        ModalResult result;
    };
    const Case cases[] = {
        {platform::kButtonOk, Qt::Key_Return, ModalResult::Ok},
        {platform::kButtonOk, Qt::Key_Escape, ModalResult::Ok},
        {platform::kButtonYes | platform::kButtonNo, Qt::Key_Return, ModalResult::Yes},
        {platform::kButtonYes | platform::kButtonNo, Qt::Key_Escape, ModalResult::No},
        {platform::kButtonOk | platform::kButtonCancel, Qt::Key_Enter, ModalResult::Ok},
        {platform::kButtonYes | platform::kButtonNo | platform::kButtonCancel, Qt::Key_Escape, ModalResult::Cancel},
        {platform::kButtonAbort | platform::kButtonRetry | platform::kButtonIgnore, Qt::Key_Return, ModalResult::Retry},
        {platform::kButtonAbort, Qt::Key_Return, ModalResult::Abort},
        {platform::kButtonAbort, Qt::Key_Escape, ModalResult::Abort},
    };
    for (const Case& c : cases) {
        KeyWhenShown(c.key);
        EXPECT_EQ(platform::MessageDlg(u"text", platform::DialogType::Error, c.buttons), c.result)
            << c.buttons << " " << c.key;
    }
}

void CloseWhenShown() {
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
        else
            CloseWhenShown();
    });
}

TEST_F(LanguageTest, MessageBoxClosedAnswersAsItsCancellingButton) {
    struct Case {
        unsigned buttons;
        platform::ModalResult result;
    };
    const Case cases[] = {
        {platform::kButtonYes | platform::kButtonNo | platform::kButtonCancel, platform::ModalResult::Cancel},
        {platform::kButtonYes | platform::kButtonNo, platform::ModalResult::No},
        {platform::kButtonAbort, platform::ModalResult::Abort},
    };
    for (const Case& c : cases) {
        CloseWhenShown();
        EXPECT_EQ(platform::MessageDlg(u"text", platform::DialogType::Warning, c.buttons), c.result) << c.buttons;
    }
}


// Answers the next message box with its first button once it is shown, noting the window it
// belongs to.
void AnswerWhenShown(QWidget*& owner) {
    QTimer::singleShot(0, [&owner] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            AnswerWhenShown(owner);
            return;
        }
        owner = box->parentWidget();
        box->buttons().front()->click();
    });
}

// A box belongs to the window whose command raised it: it stands over that window and leaves
// it active, whichever window was active before (right after a dialog has closed there may be
// none, and activating the main window closes the library window). Without one named, the
// modal window on screen owns it, else the main form, after whose boxes the window system
// decides which window is active.
TEST(MessageBoxOwner, TheNamedOrModalWindowOwnsTheBoxAndIsActiveAfterIt) {
    platform::Form main, library, hidden, dialog;
    platform::Form* const previousMain = platform::Form::MainForm();
    platform::Form::SetMainForm(&main);
    // The active window once it is the one expected, or a second later.
    const auto activeOnceItIs = [](QWidget* expected) {
        for (int i = 0; i < 100 && QApplication::activeWindow() != expected; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        return QApplication::activeWindow();
    };
    main.show();
    library.show();
    struct Case {
        const char* what;
        QWidget* named;
        QWidget* activeBefore;  // null: none
        bool modalDialog;
        QWidget* owner;
        QWidget* activeAfter;  // null: the window system's choice
    };
    const Case cases[] = {
        {"the library window named, no window active", &library, nullptr, false, &library, &library},
        {"the library window named, the main window active", &library, &main, false, &library, &library},
        {"a hidden window named", &hidden, &library, false, &main, nullptr},
        {"none named, a modal dialog on screen", nullptr, &library, true, &dialog, &dialog},
        {"none named", nullptr, &library, false, &main, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.activeBefore)
            c.activeBefore->activateWindow();
        else
            QApplication::setActiveWindow(nullptr);
        ASSERT_EQ(activeOnceItIs(c.activeBefore), c.activeBefore);
        QWidget* owner = nullptr;
        QWidget* activeAfter = nullptr;
        const auto raise = [&] {
            AnswerWhenShown(owner);
            platform::MessageDlg(u"text", platform::DialogType::Error, platform::kButtonOk, c.named);
            if (c.activeAfter)
                activeAfter = activeOnceItIs(c.activeAfter);
        };
        if (c.modalDialog) {
            QTimer::singleShot(0, &dialog, [&] {
                raise();
                dialog.SetModalResult(platform::ModalResult::Ok);
            });
            dialog.ShowModal();
        } else {
            raise();
        }
        EXPECT_EQ(owner, c.owner);
        EXPECT_EQ(activeAfter, c.activeAfter);
    }
    platform::Form::SetMainForm(previousMain);
}

}  // namespace
