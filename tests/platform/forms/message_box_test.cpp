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

}  // namespace
