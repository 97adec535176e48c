// The open-file window over a folder of names that matter to it (extensions in mixed case, FB3,
// none, ZIP, sub-folders, a link to a folder, a name with a double quote): what each filter
// lists, the edit and the selection following each other, double clicks, Escape, the filter kept
// between showings.

#include "app/open_file_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/open_file_filters.h"
#include "platform/native_path.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using platform::ModalResult;

// The folder: the files' contents do not matter to the dialog, only their names.
struct FixtureFolder {
    testsupport::TempDir dir;
    FixtureFolder() {
        fs::create_directories(dir.Path() / "Sub" / "Deep");
        fs::create_directories(dir.Path() / "Folder.TXT");
        for (const char* name : {"Book.Fb2", "notes.TXT", "story.fb3", "README", "pack.zip", "page.Html", "Data.xml",
                                 "say \"hi\".txt", "novel.EPUB", "other.xyz", "Manual.chm", "old.tar.Txt", "Sub/inner.txt",
                                 "Sub/inner.xyz", "Sub/Deep/deep.fb2"})
            testsupport::WriteAll(dir / name, std::string("x"));
        fs::create_directory_symlink(dir.Path() / "Sub", dir.Path() / "LinkToSub");
    }
    std::string Root() const { return dir.Path().string(); }
};

std::string Utf8(const QString& text) { return text.toStdString(); }

// The names the list shows (the parent-folder entry left out), sorted by their bytes.
Names Listed(const TAA_OpenFile& form) {
    Names names;
    const QAbstractItemModel* model = form.JamShellList1->model();
    const QModelIndex root = form.ListRoot();
    for (int row = 0; row < model->rowCount(root); row++) {
        const QModelIndex index = model->index(row, 0, root);
        if (!form.IsParentEntry(index)) names.push_back(fs::path(Utf8(form.ItemPath(index))).filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

Names Selected(const TAA_OpenFile& form) {
    Names names;
    for (const QivWideString& path : form.SelectedPaths())
        names.push_back(fs::path(platform::ToNativePath(path.View())).filename().string());
    return names;
}

std::string Folder(const TAA_OpenFile& form) { return platform::ToNativePath(form.CurrentFolder().View()); }

// What Python lists of the folder for each filter's extensions: the folders (links to folders
// too) and the files whose upper-cased names end in one of them; names with a leading dot are
// hidden. One run for every filter: the interpreter is slow to start.
std::vector<Names> PythonListings(const std::string& folder) {
    const char* script =
        "import os, sys\n"
        "for extensions in sys.argv[2:]:\n"
        "    suffixes = tuple(s for s in extensions.split(';') if s)\n"
        "    print('/')\n"
        "    for e in os.scandir(sys.argv[1]):\n"
        "        if e.name.startswith('.'): continue\n"
        "        if e.is_dir() or not suffixes or e.name.upper().endswith(suffixes): print(e.name)\n";
    QStringList arguments = {"-c", script, QString::fromStdString(folder)};
    for (const OpenFileFilter& filter : kOpenFileFilters) arguments << QString::fromStdU16String(filter.extensions);
    QProcess python;
    python.start("python3", arguments);
    EXPECT_TRUE(python.waitForFinished(30000)) << "python3 runs";
    std::vector<Names> listings;
    // A line "/" (no name can be one) starts each filter's listing.
    for (const QString& line : QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        if (line == "/")
            listings.emplace_back();
        else if (!listings.empty())
            listings.back().push_back(Utf8(line));
    }
    for (Names& names : listings) std::sort(names.begin(), names.end());
    return listings;
}

// Waits up to the time for the condition; the checks after it tell what failed.
template <class Condition>
void WaitUntil(Condition condition, int milliseconds) {
    if (QTest::qWaitFor(condition, milliseconds)) return;
}

// Waits until the list holds the name (the list reads its folder on a thread of its own).
bool WaitForName(const TAA_OpenFile& form, const std::string& name) {
    return QTest::qWaitFor([&] {
        const Names names = Listed(form);
        return std::find(names.begin(), names.end(), name) != names.end();
    }, 5000);
}

// Shows the form modally in folder and runs act once the list shows the name; what act leaves
// open is cancelled. The modal result.
ModalResult ShowAndRun(TAA_OpenFile& form, const std::string& folder, const std::string& name,
                       const std::function<void()>& act) {
    form.startFolder = testsupport::WidePath(folder);
    QTimer::singleShot(0, &form, [&form, name, act] {
        EXPECT_TRUE(WaitForName(form, name)) << name;
        act();
        if (form.GetModalResult() == ModalResult::None) form.SetModalResult(ModalResult::Cancel);
    });
    return form.ShowModal();
}

void SelectNames(TAA_OpenFile& form, const Names& wanted) {
    QItemSelectionModel* selection = form.JamShellList1->selectionModel();
    selection->clear();
    const QAbstractItemModel* model = form.JamShellList1->model();
    const QModelIndex root = form.ListRoot();
    for (int row = 0; row < model->rowCount(root); row++) {
        const QModelIndex index = model->index(row, 0, root);
        const std::string name = fs::path(Utf8(form.ItemPath(index))).filename().string();
        if (std::find(wanted.begin(), wanted.end(), name) != wanted.end())
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

QModelIndex RowOf(const TAA_OpenFile& form, const std::string& name) {
    const QAbstractItemModel* model = form.JamShellList1->model();
    const QModelIndex root = form.ListRoot();
    for (int row = 0; row < model->rowCount(root); row++) {
        const QModelIndex index = model->index(row, 0, root);
        if (fs::path(Utf8(form.ItemPath(index))).filename().string() == name) return index;
    }
    return {};
}

TEST(OpenFileForm, EachFilterListsWhatPythonListsWithItsExtensions) {
    FixtureFolder folder;
    const std::vector<Names> python = PythonListings(folder.Root());
    ASSERT_EQ(python.size(), std::size(kOpenFileFilters));
    TAA_OpenFile form;
    ShowAndRun(form, folder.Root(), "notes.TXT", [&] {
        ASSERT_EQ(form.TntComboBox1->count(), 11);
        EXPECT_EQ(form.TntComboBox1->currentIndex(), 0);
        for (int i = 0; i < 11; i++) {
            SCOPED_TRACE(Utf8(form.TntComboBox1->itemText(i)));
            form.TntComboBox1->setCurrentIndex(i);
            const Names& expected = python[size_t(i)];
            WaitUntil([&] { return Listed(form) == expected; }, 2000);
            EXPECT_EQ(Listed(form), expected);
        }
        // The parent-folder entry leads the list.
        const QModelIndex first = form.JamShellList1->model()->index(0, 0, form.ListRoot());
        EXPECT_TRUE(form.IsParentEntry(first));
    });
    const Names& any = python[0];
    for (const char* name : {"Book.Fb2", "pack.zip", "Folder.TXT", "LinkToSub", "Sub"})
        EXPECT_NE(std::find(any.begin(), any.end(), name), any.end()) << name;
    for (const char* name : {"story.fb3", "README", "other.xyz"})
        EXPECT_EQ(std::find(any.begin(), any.end(), name), any.end()) << name;
}

TEST(OpenFileForm, TheSelectionWritesItsNamesIntoTheEdit) {
    FixtureFolder folder;
    TAA_OpenFile form;
    const struct {
        Names selected;
        std::string text;
    } cases[] = {
        {{"notes.TXT"}, "notes.TXT"},
        {{"Book.Fb2", "notes.TXT", "pack.zip"}, "\"Book.Fb2\" \"notes.TXT\" \"pack.zip\""},  // list order
        {{"Sub", "say \"hi\".txt"}, "\"Sub\" \"say \"hi\".txt\""},
        {{}, ""},
    };
    ShowAndRun(form, folder.Root(), "notes.TXT", [&] {
        for (const auto& c : cases) {
            SelectNames(form, c.selected);
            EXPECT_EQ(Utf8(form.TntEditFilenames->text()), c.text);
            EXPECT_EQ(Selected(form), c.selected) << "the edit's text does not choose again";
        }
        // The parent-folder entry is no choice: OK on it must not import the folder above.
        SelectNames(form, {"..", "notes.TXT"});
        EXPECT_EQ(Utf8(form.TntEditFilenames->text()), "notes.TXT");
        EXPECT_EQ(Selected(form), Names{"notes.TXT"});
    });
}

TEST(OpenFileForm, TheEditChoosesTheListsItemsAndFolder) {
    FixtureFolder folder;
    const std::string root = folder.Root();
    const struct {
        const char* what;
        std::string text;
        std::string folder;
        Names selected;
    } cases[] = {
        {"a bare name, any case", "book.FB2", root, {"Book.Fb2"}},
        {"three quoted names", "\"book.fb2\" \"NOTES.txt\" \"Pack.Zip\"", root, {"Book.Fb2", "notes.TXT", "pack.zip"}},
        {"an unclosed quote takes the rest", "\"book.fb2\" \"pack.zip", root, {"Book.Fb2", "pack.zip"}},
        {"text outside the quotes counts for nothing", "notes.TXT \"pack.zip\"", root, {"pack.zip"}},
        {"a folder's name", "sub", root, {"Sub"}},
        {"a file's path", root + "/Sub/inner.txt", root + "/Sub", {"inner.txt"}},
        {"a file's path with backslashes", "Sub\\Deep\\deep.fb2", root + "/Sub/Deep", {"deep.fb2"}},
        {"a folder's path", root + "/Sub/Deep/", root + "/Sub/Deep", {}},
        {"a path through a link", "LinkToSub/", root + "/LinkToSub", {}},
        {"a path of nothing", root + "/Sub/none.txt", root, {}},
        {"no match", "nothing.here", root, {}},
        {"a name with a quote is chosen by clicking", "say \"hi\".txt", root, {}},
    };
    TAA_OpenFile form;
    ShowAndRun(form, root, "notes.TXT", [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            form.MoveToFolder(QString::fromStdString(root));
            ASSERT_TRUE(WaitForName(form, "notes.TXT"));
            form.TntEditFilenames->setText(QString::fromStdString(c.text));
            WaitUntil([&] { return Folder(form) == c.folder && Selected(form) == c.selected; }, 3000);
            EXPECT_EQ(Folder(form), c.folder);
            EXPECT_EQ(Selected(form), c.selected);
            EXPECT_EQ(Utf8(form.TntEditFilenames->text()), c.text) << "the edit keeps what was typed";
            form.TntEditFilenames->clear();
        }
    });
}

// As X delivers a double click: a click, then a press that is a double click, then its release.
void DoubleClickAt(TAA_OpenFile& form, QPoint at, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* viewport = form.JamShellList1->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, modifiers, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, modifiers, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, modifiers, at);
}

void DoubleClick(TAA_OpenFile& form, const std::string& name, Qt::KeyboardModifiers modifiers = {}) {
    const QModelIndex row = RowOf(form, name);
    ASSERT_TRUE(row.isValid()) << name;
    const QPoint at = form.JamShellList1->visualRect(row).center();
    DoubleClickAt(form, at, modifiers);
}

TEST(OpenFileForm, DoubleClicksEnterFoldersAndChooseFiles) {
    FixtureFolder folder;
    const std::string root = folder.Root();
    TAA_OpenFile form;
    std::string enteredFolder;
    Names enteredList;
    EXPECT_EQ(ShowAndRun(form, root, "notes.TXT", [&] {
                  DoubleClick(form, "Sub");
                  ASSERT_TRUE(WaitForName(form, "inner.txt"));
                  enteredFolder = Folder(form);
                  enteredList = Listed(form);
                  form.JamShellList1->selectionModel()->clear();
                  const QModelIndex parentEntry = form.JamShellList1->model()->index(0, 0, form.ListRoot());
                  ASSERT_TRUE(form.IsParentEntry(parentEntry));
                  DoubleClickAt(form, form.JamShellList1->visualRect(parentEntry).center());
                  EXPECT_TRUE(WaitForName(form, "notes.TXT")) << "the parent entry goes up";
                  EXPECT_EQ(Folder(form), root);
                  EXPECT_EQ(form.GetModalResult(), ModalResult::None) << "folders leave the dialog open";
              }),
              ModalResult::Cancel);
    EXPECT_EQ(enteredFolder, root + "/Sub");
    EXPECT_EQ(enteredList, (Names{"Deep", "inner.txt"}));

    EXPECT_EQ(ShowAndRun(form, root, "notes.TXT", [&] { DoubleClick(form, "notes.TXT"); }), ModalResult::Ok);
    EXPECT_EQ(Selected(form), Names{"notes.TXT"});
    EXPECT_EQ(Folder(form), root);

    // A file among the chosen ends the dialog, whichever item was clicked.
    EXPECT_EQ(ShowAndRun(form, root, "notes.TXT", [&] {
                  SelectNames(form, {"LinkToSub", "pack.zip"});
                  form.JamShellList1DblClick();
              }),
              ModalResult::Ok);
    EXPECT_EQ(Selected(form), (Names{"LinkToSub", "pack.zip"}));
}

// Answers the next message box with its first button; its text, or empty when none came.
std::string AnswerNextBox(const std::function<void()>& trigger) {
    std::string text;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = Utf8(box->text());
            box->buttons().first()->click();
        }
    });
    poll.start();
    trigger();
    poll.stop();
    return text;
}

std::vector<std::string> Paths(const std::vector<QivWideString>& paths) {
    std::vector<std::string> out;
    for (const QivWideString& path : paths) out.push_back(platform::ToNativePath(path.View()));
    return out;
}

// Return (or OK) after typing: a folder is chosen whole, as an item of the folder that holds it;
// a name the list hides (its filter) or writes in another case is chosen as it stands on the disk;
// a name or path that names nothing is said in a box, and the dialog stays open for another.
TEST(OpenFileForm, ReturnOnTypedTextChoosesWhatItNamesOrSaysItNamesNothing) {
    FixtureFolder folder;
    const std::string root = folder.Root();
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> chosen;
        std::string folder;
        std::string box;  // the box's text; empty: OK ends the dialog
    } cases[] = {
        {"a folder's path", root + "/Sub/Deep/", {root + "/Sub/Deep"}, root + "/Sub", ""},
        {"a folder's path with backslashes", "Sub\\Deep", {root + "/Sub/Deep"}, root + "/Sub", ""},
        {"a folder by its name, any case", "sub", {root + "/Sub"}, root, ""},
        {"a name of another case", "book.FB2", {root + "/Book.Fb2"}, root, ""},
        {"a file the filter hides", "other.xyz", {root + "/other.xyz"}, root, ""},
        {"a file's path", root + "/Sub/inner.xyz", {root + "/Sub/inner.xyz"}, root + "/Sub", ""},
        {"names, one of them of nothing", "\"notes.TXT\" \"none.txt\"", {}, "",
         "No file or folder has this name:\nnone.txt"},
        {"a path of nothing", root + "/Sub/none.txt", {}, "", "No file or folder has this name:\n" + root + "/Sub/none.txt"},
        {"a name of nothing", "nothing.here", {}, "", "No file or folder has this name:\nnothing.here"},
    };
    TAA_OpenFile form;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string box;
        ModalResult whileOpen = ModalResult::None;
        const ModalResult result = ShowAndRun(form, root, "notes.TXT", [&] {
            form.TntEditFilenames->setText(QString::fromStdString(c.text));
            box = AnswerNextBox([&] { QTest::keyClick(form.TntEditFilenames, Qt::Key_Return); });
            whileOpen = form.GetModalResult();
        });
        EXPECT_EQ(box, c.box);
        if (c.box.empty()) {
            EXPECT_EQ(result, ModalResult::Ok);
            EXPECT_EQ(Paths(form.ChosenPaths()), c.chosen);
            EXPECT_EQ(platform::ToNativePath(form.ChosenFolder().View()), c.folder);
        } else {
            EXPECT_EQ(whileOpen, ModalResult::None) << "the dialog stays open after the box";
            EXPECT_EQ(result, ModalResult::Cancel);
        }
    }
    // Names the selection wrote are the selection, whatever they read like.
    const ModalResult result = ShowAndRun(form, root, "notes.TXT", [&] {
        SelectNames(form, {"say \"hi\".txt", "notes.TXT"});
        EXPECT_EQ(AnswerNextBox([&] { form.Button2->click(); }), "");
    });
    EXPECT_EQ(result, ModalResult::Ok);
    EXPECT_EQ(Paths(form.ChosenPaths()), (std::vector<std::string>{root + "/notes.TXT", root + "/say \"hi\".txt"}));
    EXPECT_EQ(platform::ToNativePath(form.ChosenFolder().View()), root);
}

TEST(OpenFileForm, EscapeAnywhereCancels) {
    FixtureFolder folder;
    TAA_OpenFile form;
    const std::function<QWidget*()> controls[] = {
        [&] { return static_cast<QWidget*>(form.TntEditFilenames); }, [&] { return static_cast<QWidget*>(form.JamShellList1); },
        [&] { return static_cast<QWidget*>(form.JamShellTree1); }, [&] { return static_cast<QWidget*>(form.TntComboBox1); },
        [&] { return static_cast<QWidget*>(&form); }};
    for (const auto& control : controls) {
        EXPECT_EQ(ShowAndRun(form, folder.Root(), "notes.TXT", [&] {
                      SelectNames(form, {"notes.TXT"});
                      QTest::keyClick(control(), Qt::Key_Escape);
                  }),
                  ModalResult::Cancel)
            << control()->objectName().toStdString();
    }
}

TEST(OpenFileForm, TheFilterStaysBetweenShowingsAndTheFirstIsAnySupported) {
    FixtureFolder folder;
    TAA_OpenFile form;
    int first = -1;
    ShowAndRun(form, folder.Root(), "notes.TXT", [&] {
        first = form.TntComboBox1->currentIndex();
        form.TntComboBox1->setCurrentIndex(9);
    });
    EXPECT_EQ(first, 0);
    Names second;
    ShowAndRun(form, folder.Root(), "pack.zip", [&] {
        EXPECT_EQ(form.TntComboBox1->currentIndex(), 9);
        second = Listed(form);
    });
    EXPECT_EQ(second, (Names{"Folder.TXT", "LinkToSub", "Sub", "pack.zip"}));
    EXPECT_EQ(platform::ToNativePath(form.filter.View()), ".ZIP;.RAR;.ARJ;.LZH;.HA");
    EXPECT_TRUE(form.ExtensionAllowed(testsupport::WidePath("/a/B.Arj")));
    EXPECT_FALSE(form.ExtensionAllowed(testsupport::WidePath("/a/b.txt")));
}

TEST(OpenFileForm, TheListAdmitsNothingBeforeTheFirstShowing) {
    FixtureFolder folder;
    TAA_OpenFile form;
    EXPECT_FALSE(form.JamShellList1AddItem(QString::fromStdString(folder.Root() + "/notes.TXT")));
    EXPECT_FALSE(form.JamShellList1->isEnabled());
}

}  // namespace
