// The open-file dialog of the Add File command: files and folders chosen together, typed names,
// the files its filter shows, and Qt's own words in it in the interface language.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/window/library_services.h"
#include "platform/forms/form.h"
#include "platform/native_path.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

using testsupport::WidePath;

// A folder with a book, a file no filter names but "Any files", and a sub-folder. Qt's dialog
// keeps its column widths and view in the user's settings: here in a folder of its own, so that
// every test starts from Qt's first state.
struct DialogFolder {
    testsupport::TempDir dir;
    DialogFolder() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString((dir.Path() / "settings").string()));
        std::filesystem::create_directories(dir.Path() / "folder");
        for (const char* name : {"book.txt", "other.xyz", "UPPER.FB2", "no-extension", "folder/inner.txt"})
            testsupport::WriteAll(dir / name, std::string("x"));
    }
};

// Runs act on the dialog once it is shown; whatever act leaves open is cancelled.
void WhenShown(const std::function<void(QFileDialog&)>& act) {
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            WhenShown(act);
            return;
        }
        act(*dialog);
        if (dialog->isVisible()) dialog->reject();
    });
}

std::vector<std::string> Paths(const std::vector<QivWideString>& paths) {
    std::vector<std::string> native;
    for (const QivWideString& path : paths) native.push_back(platform::ToNativePath(path.View()));
    return native;
}

TEST(OpenFileDialog, ChoosesFilesAndFoldersAlike) {
    DialogFolder f;
    const std::string root = f.dir.Path().string();
    const struct {
        const char* what;
        QString typed;  // into the file-name edit, then OK
        bool ok;
        std::vector<std::string> chosen;
        std::string shownAfter;  // the folder the dialog shows when cancelled
    } cases[] = {
        {"a file and a folder", R"("book.txt" "folder")", true, {root + "/book.txt", root + "/folder"}, ""},
        {"a folder alone", "folder", true, {root + "/folder"}, ""},
        {"a file of no filter's", "other.xyz", true, {root + "/other.xyz"}, ""},
        {"a name that is not there", "missing.txt", false, {}, root},
        {"a typed folder path moves into it", QString::fromStdString(root + "/folder"), false, {}, root + "/folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<OpenFileDialog> dialog = MakeQtOpenFileDialog(nullptr);
        bool okEnabled = false;
        std::string okText, shown;
        WhenShown([&](QFileDialog& d) {
            d.findChild<QLineEdit*>("fileNameEdit")->setText(c.typed);
            QPushButton* ok = d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
            okEnabled = ok->isEnabled();
            okText = ok->text().toStdString();
            ok->click();
            shown = d.directory().absolutePath().toStdString();
        });
        const OpenFileChoice choice = dialog->Show(WidePath(root));
        EXPECT_EQ(choice.ok, c.ok);
        if (c.ok) {
            EXPECT_TRUE(okEnabled);
            EXPECT_EQ(okText, "OK");
            EXPECT_EQ(Paths(choice.selected), c.chosen);
            EXPECT_EQ(platform::ToNativePath(choice.folder.View()), root);
            EXPECT_EQ(platform::ToNativePath(choice.filter.View()), platform::ToNativePath(kOpenFileFilters[0].extensions));
        } else {
            EXPECT_EQ(shown, c.shownAfter);
        }
    }
}

// The names the file list shows in the dialog's folder, once it shows at least atLeast of them
// (the list reads a folder in the background; the limit of 30 s only ends a failing test).
std::vector<std::string> ListedNames(QFileDialog& dialog, int atLeast) {
    auto* model = dialog.findChild<QFileSystemModel*>();
    const QModelIndex folder = model->index(dialog.directory().absolutePath());
    QEventLoop wait;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
        if (model->rowCount(folder) >= atLeast) wait.quit();
    });
    poll.start(10);
    QTimer::singleShot(30000, &wait, &QEventLoop::quit);
    if (model->rowCount(folder) < atLeast) wait.exec();
    std::vector<std::string> names;
    for (int row = 0; row < model->rowCount(folder); row++)
        names.push_back(model->index(row, 0, folder).data().toString().toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OpenFileDialog, TheFilterShowsItsExtensionsInAnyCaseAndEveryFolder) {
    DialogFolder f;
    const std::unique_ptr<OpenFileDialog> dialog = MakeQtOpenFileDialog(nullptr);
    std::vector<std::string> supported, anyFile;
    WhenShown([&](QFileDialog& d) {
        supported = ListedNames(d, 3);
        d.selectNameFilter(d.nameFilters().back());
        anyFile = ListedNames(d, 5);
    });
    dialog->Show(WidePath(f.dir.Path().string()));
    EXPECT_EQ(supported, (std::vector<std::string>{"UPPER.FB2", "book.txt", "folder"}));
    EXPECT_EQ(anyFile, (std::vector<std::string>{"UPPER.FB2", "book.txt", "folder", "no-extension", "other.xyz"}));
}

bool IsRussian(const QString& text) { return text.contains(QRegularExpression(QStringLiteral("[\\x{0400}-\\x{04FF}]"))); }

// Qt's words in the dialog (its column headings, its buttons' hints, a folder's kind) are those of
// the interface language; the detail view shows every heading, and a file's size and date, whole
// at the dialog's first size.
TEST(OpenFileDialog, QtsOwnWordsTakeTheLanguageAndTheDetailColumnsFit) {
    DialogFolder f;
    for (const int language : {platform::kEnglish, platform::kRussian}) {
        SCOPED_TRACE(language == platform::kRussian ? "Russian" : "English");
        platform::SetFormsLanguage(language);
        const std::unique_ptr<OpenFileDialog> dialog = MakeQtOpenFileDialog(nullptr);
        bool checked = false;
        WhenShown([&](QFileDialog& d) {
            ListedNames(d, 3);
            auto* view = d.findChild<QTreeView*>();
            ASSERT_TRUE(view && view->isVisible());
            const QHeaderView* header = view->header();
            int total = 0;
            for (int i = 0; i < header->count(); i++) {
                if (header->isSectionHidden(i)) continue;
                QStyleOptionHeader option;
                option.initFrom(header);
                option.section = i;
                option.text = header->model()->headerData(i, Qt::Horizontal).toString();
                option.sortIndicator = QStyleOptionHeader::SortDown;
                const int needed =
                    header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
                EXPECT_LE(needed, header->sectionSize(i)) << "heading cut: " << option.text.toStdString();
                if (language == platform::kRussian) {
                    EXPECT_TRUE(IsRussian(option.text)) << option.text.toStdString();
                }
                total += header->sectionSize(i);
            }
            EXPECT_LE(total, view->viewport()->width()) << "a column out of view";
            const QModelIndex book = d.findChild<QFileSystemModel*>()->index(d.directory().absoluteFilePath("book.txt"));
            const int cellMargins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
            for (const int column : {1, 3}) {  // size and date
                const QString text = book.siblingAtColumn(column).data().toString();
                EXPECT_LE(view->fontMetrics().horizontalAdvance(text) + cellMargins, header->sectionSize(column))
                    << "cell cut: " << text.toStdString();
            }
            const QString folderKind =
                d.findChild<QFileSystemModel*>()->index(d.directory().absoluteFilePath("folder")).siblingAtColumn(2).data().toString();
            EXPECT_EQ(IsRussian(folderKind), language == platform::kRussian) << "a folder's kind " << folderKind.toStdString();
            for (const QToolButton* button : d.findChildren<QToolButton*>()) {
                if (button->isVisible() && language == platform::kRussian) {
                    EXPECT_TRUE(IsRussian(button->toolTip())) << "hint " << button->toolTip().toStdString();
                }
            }
            checked = true;
        });
        dialog->Show(WidePath(f.dir.Path().string()));
        EXPECT_TRUE(checked);
    }
    platform::SetFormsLanguage(platform::kEnglish);
}

}  // namespace
