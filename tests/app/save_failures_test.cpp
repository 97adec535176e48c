// Saves that the disk refuses, as the main window meets them: the user is told once, in words
// that name the file and the cause, and the program goes on and saves what it can.

#include "app/main_form.h"
#include "app/program_state.h"
#include "main_window_rig.h"
#include "platform/forms/form.h"
#include "platform/native_path.h"
#include "tests/support/book_files.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using apptest::ShownMainWindow;
namespace fs = std::filesystem;

// Answers every message box with its first button and keeps its text, for as long as it lives.
class BoxAnswerer {
public:
    BoxAnswerer() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text().toStdString());
                box->buttons().first()->click();
            }
        });
        timer_.start();
    }
    std::vector<std::string> texts;

private:
    QTimer timer_;
};

class SaveFailures : public ::testing::Test {
protected:
    void SetUp() override { NoSaveFlag = false; }
    void TearDown() override {
        NoSaveFlag = true;
        platform::SetFormsLanguage(platform::kEnglish);
    }

    std::string Books() const { return platform::ToNativePath(main.configuration().folders.books.View()); }

    ShownMainWindow w;
    TAA_Main& main = *w.main;
    BoxAnswerer boxes;
};

TEST_F(SaveFailures, TheSettingsAreToldOnceUntilASaveSucceeds) {
    const std::string books = Books();
    const std::string aside = fs::path(books).parent_path().string() + ".aside";
    const std::string told =
        "The settings could not be saved:\n" + books + "Global.cfg\nThe file or its folder no longer exists.";
    fs::rename(books, aside);
    main.SaveGlobalConfig();
    main.SaveGlobalConfig();
    EXPECT_EQ(boxes.texts, std::vector<std::string>{told}) << "once";
    fs::rename(aside, books);
    main.SaveGlobalConfig();
    EXPECT_TRUE(fs::exists(books + "Global.cfg"));
    EXPECT_EQ(boxes.texts.size(), 1u);

    platform::SetFormsLanguage(platform::kRussian);
    fs::rename(books, aside);
    main.SaveGlobalConfig();
    fs::rename(aside, books);
    ASSERT_EQ(boxes.texts.size(), 2u) << "a new failure after a save that succeeded is told again";
    EXPECT_EQ(boxes.texts[1], "Не удалось сохранить настройки:\n" + books +
                                  "Global.cfg\nФайл или его папка больше не существует.");
}

// The book's file is gone: its state cannot be saved and the book is closed, the user is told,
// and the close goes on to save the settings.
TEST_F(SaveFailures, ACloseSavesTheSettingsWhenTheBookCannotBeSaved) {
    bookfiles::OneBook book;
    ASSERT_EQ(main.reader->OpenBookRecord(&book.book), 0);
    fs::remove(book.native);
    EXPECT_TRUE(main.FormCloseQuery()) << "the program goes on to its end";
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"The reading state of the book could not be saved:\n" +
                                                    book.native + "\nThe file or its folder no longer exists."});
    EXPECT_EQ(main.reader->OpenBook(), nullptr);
    EXPECT_TRUE(fs::exists(Books() + "Global.cfg"));
}

}  // namespace
