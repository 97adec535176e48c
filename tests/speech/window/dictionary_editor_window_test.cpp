// The speech dictionary editor's window offscreen: the rows and their colours, the commands by
// button and by key, the row selected after each, and what closing does to the file (nothing
// when unchanged, the question first when confirmations are on, never over a file that could
// not be read, a failed write told).

#include "speech/window/dictionary_editor_window.h"

#include "book/options.h"
#include "platform/native_path.h"
#include "tests/support/qt_environment.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const auto* environment = testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment);

using platform::ModalResult;
using Result = QivDictEditModel::SaveResult;

std::string Utf16File(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

std::u16string Lines(const std::vector<std::u16string>& lines) {
    std::u16string text;
    for (const std::u16string& l : lines)
        text += l + u"\r\n";
    return text;
}

// Answers the next message box with the button of the text and keeps the box's message.
class BoxAnswer {
public:
    explicit BoxAnswer(QString button) : button_(std::move(button)) { Arm(); }
    std::vector<std::string> messages;

private:
    void Arm() {
        QTimer::singleShot(0, &context_, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                Arm();
                return;
            }
            messages.push_back(box->text().toStdString());
            for (QAbstractButton* b : box->buttons())
                if (b->text() == button_) {
                    b->click();
                    return;
                }
            box->done(0);
        });
    }
    QString button_;
    QObject context_;  // a box that never came leaves no call behind
};

// The window over a dictionary file of these bytes, in a folder of its own.
struct EditorWindow {
    explicit EditorWindow(const std::string& bytes, bool confirmations = false) {
        testsupport::WriteAll(path, bytes);
        options.Confirmations = confirmations ? 1 : 0;
        dict = new QivReplaceDict(&speech);
        dict->name = QivWideString(u"Test");
        dict->path = QivWideString(platform::FromNativePath(path));
        window = std::make_unique<TAA_SpchDictEdit>(nullptr, &options);
        window->Dictionary = dict;
    }
    ~EditorWindow() { window.reset(); }

    // Shows the window modally; action runs once it is up and must close it.
    ModalResult ShowAndDo(const std::function<void()>& action) {
        QTimer::singleShot(0, window.get(), action);
        // A test gone wrong ends: a box nobody answers is closed, then the window.
        QTimer watchdog;
        QObject::connect(&watchdog, &QTimer::timeout, window.get(), [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->done(0);
            else
                window->close();
        });
        watchdog.start(5000);
        return window->ShowModal();
    }
    // Shown, not modally, for the checks of the rows.
    void Show() {
        window->show();
        QApplication::processEvents();
    }

    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        const QAbstractItemModel* m = window->TntListView1->model();
        for (int r = 0; r < m->rowCount(); ++r)
            rows.push_back((m->index(r, 0).data().toString() + "=" + m->index(r, 1).data().toString()).toStdString());
        return rows;
    }
    void ClickRow(int row) {
        QTableView* list = window->TntListView1;
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }

    testsupport::TempDir dir;
    std::string path = dir / "Test.dic";
    QivOptions options;
    QivReplace speech;
    QivReplaceDict* dict;
    std::unique_ptr<TAA_SpchDictEdit> window;
};

const std::u16string kThree = Lines({u"a=A", u"b=B", u"c=C"});

TEST(DictionaryEditorWindow, ShowingListsTheRulesWithTheirColours) {
    // Rows: "$A", "$a", "$a", "b", "c", "c", "d".
    EditorWindow e(Utf16File(Lines({u"$A=1", u"$a=2", u"$a=3", u"b=4", u"c=5", u"c=6", u"d=7"})));
    e.Show();
    EXPECT_EQ(e.window->windowTitle().toStdString(), "Edit pronunciation dictionary");
    EXPECT_EQ(e.window->TntLabelDictName->text().toStdString(), "Dictionary: Test");
    EXPECT_EQ(e.window->TntListView1->model()->headerData(0, Qt::Horizontal).toString().toStdString(), "Text");
    EXPECT_EQ(e.window->TntListView1->model()->headerData(1, Qt::Horizontal).toString().toStdString(), "Pronunciation");
    EXPECT_EQ(e.Rows(), (std::vector<std::string>{"$A=1", "$a=2", "$a=3", "b=4", "c=5", "c=6", "d=7"}));
    const QColor orange(255, 192, 0), grey(240, 240, 240), white(Qt::white);
    // "$A" beside "$a" differs only in case: not orange.
    const QColor expected[] = {white, orange, orange, grey, orange, orange, white};
    for (int r = 0; r < 7; ++r) {
        const QModelIndex index = e.window->TntListView1->model()->index(r, 1);
        EXPECT_EQ(index.data(Qt::BackgroundRole).value<QBrush>().color(), expected[r]) << "row " << r;
        EXPECT_EQ(index.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black)) << "row " << r;
    }
    e.window->hide();
}

TEST(DictionaryEditorWindow, TheRussianTextsAreTheirOwn) {
    EditorWindow e(Utf16File(kThree));
    platform::SetFormsLanguage(platform::kRussian);
    e.Show();
    EXPECT_EQ(e.window->TntLabelDictName->text(), QString::fromUtf8("Словарь: Test"));
    EXPECT_EQ(e.window->windowTitle(), QString::fromUtf8("Правка словаря произношения"));
    EXPECT_EQ(e.window->TntListView1->model()->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("Произношение"));
    e.window->hide();
    platform::SetFormsLanguage(platform::kEnglish);
}

// The commands by their buttons and by their keys from the text field, with the rows and the
// focused row after each; the fields follow the focused row.
TEST(DictionaryEditorWindow, CommandsByButtonAndKey) {
    struct Case {
        const char* name;
        int clickRow;  // -1: none
        std::u16string text, pronunciation;
        std::function<void(TAA_SpchDictEdit&)> command;
        std::vector<std::string> rows;
        int focused;
        std::string fieldA, fieldB;
    };
    auto key = [](int k) {
        return [k](TAA_SpchDictEdit& w) { QTest::keyClick(w.TntEditA, Qt::Key(k), Qt::ControlModifier); };
    };
    const Case cases[] = {
        {"just shown, no row has the focus: Apply adds", -1, u"x", u"X",
         [](TAA_SpchDictEdit& w) { w.SpeedButtonApply->click(); }, {"a=A", "b=B", "c=C", "x=X"}, 3, "x", "X"},
        {"a row's click shows its rule", 1, u"", u"", [](TAA_SpchDictEdit&) {}, {"a=A", "b=B", "c=C"}, 1, "b", "B"},
        {"Apply changes the focused rule", 1, u"$bb", u"BB", [](TAA_SpchDictEdit& w) { w.SpeedButtonApply->click(); },
         {"$bb=BB", "a=A", "c=C"}, 0, "$bb", "BB"},
        {"Ctrl+E applies", 2, u"cc", u"CC", key(Qt::Key_E), {"a=A", "b=B", "cc=CC"}, 2, "cc", "CC"},
        {"New then Apply adds and selects", 0, u"", u"",
         [](TAA_SpchDictEdit& w) {
             w.SpeedButtonNew->click();
             w.TntEditA->setText(QStringLiteral("ab"));
             w.TntEditB->setText(QStringLiteral("AB"));
             w.SpeedButtonApply->click();
         },
         {"a=A", "ab=AB", "b=B", "c=C"}, 1, "ab", "AB"},
        {"Ctrl+A is New, not select-all", 1, u"", u"",
         [](TAA_SpchDictEdit& w) {
             QTest::keyClick(w.TntEditA, Qt::Key_A, Qt::ControlModifier);
             w.TntEditA->setText(QStringLiteral("d"));
             w.SpeedButtonApply->click();
         },
         {"a=A", "b=B", "c=C", "d="}, 3, "d", ""},
        {"Delete a middle row: the row above", 2, u"", u"", [](TAA_SpchDictEdit& w) { w.SpeedButtonDelete->click(); },
         {"a=A", "b=B"}, 1, "b", "B"},
        {"Ctrl+Del on the first row: none focused", 0, u"", u"", key(Qt::Key_Delete), {"b=B", "c=C"}, -1, "a", "A"},
        {"Ctrl+T tests the text field", -1, u"b and b", u"", key(Qt::Key_T), {"a=A", "b=B", "c=C"}, -1, "b and b",
         "B and b"},
    };
    for (const Case& c : cases) {
        EditorWindow e(Utf16File(kThree));
        e.Show();
        e.window->TntListView1->setFocus();
        if (c.clickRow >= 0)
            e.ClickRow(c.clickRow);
        if (!c.text.empty() || !c.pronunciation.empty()) {
            e.window->TntEditA->setText(QString::fromStdU16String(c.text));
            e.window->TntEditB->setText(QString::fromStdU16String(c.pronunciation));
        }
        e.window->TntEditA->setFocus();
        c.command(*e.window);
        EXPECT_EQ(e.Rows(), c.rows) << c.name;
        EXPECT_EQ(e.window->FocusedRow(), c.focused) << c.name;
        EXPECT_EQ(e.window->TntEditA->text().toStdString(), c.fieldA) << c.name;
        EXPECT_EQ(e.window->TntEditB->text().toStdString(), c.fieldB) << c.name;
        e.window->hide();
    }
}

// Delete asks first when confirmations are on; only Yes deletes.
TEST(DictionaryEditorWindow, DeleteAsksWhenConfirmationsAreOn) {
    const struct {
        const char* answer;
        std::vector<std::string> rows;
    } cases[] = {{"&No", {"a=A", "b=B", "c=C"}}, {"&Yes", {"a=A", "c=C"}}};
    for (const auto& c : cases) {
        EditorWindow e(Utf16File(kThree), true);
        e.Show();
        e.ClickRow(1);
        BoxAnswer answer(QString::fromUtf8(c.answer));
        e.window->SpeedButtonDelete->click();
        ASSERT_EQ(answer.messages.size(), 1u) << c.answer;
        EXPECT_EQ(answer.messages[0], "Are you sure, what you want to delete this is records ?");
        EXPECT_EQ(e.Rows(), c.rows) << c.answer;
        e.window->hide();
    }
}

// "Find Dublicate" by Ctrl+F selects the next pair's second row, wrapping; a row far down is
// brought into view and stands about the middle of the list.
TEST(DictionaryEditorWindow, FindDublicateSelectsAndShowsTheRow) {
    std::vector<std::u16string> lines;
    for (int i = 0; i < 200; ++i)
        lines.push_back(u"w" + std::u16string(1, char16_t(u'a' + i / 26)) + std::u16string(1, char16_t(u'a' + i % 26)) + u"=x");
    lines.push_back(u"wgz=y");  // rows 183 and 184 ("wgz" is the 182nd "w" text)
    lines.push_back(u"aa=1");
    lines.push_back(u"aa=2");  // rows 0 and 1
    EditorWindow e(Utf16File(Lines(lines)));
    e.Show();
    e.window->resize(640, 460);
    QApplication::processEvents();
    e.window->TntEditA->setFocus();
    const struct {
        int focused, found;
    } cases[] = {{-1, 1}, {0, 184}, {184, 1}};
    for (const auto& c : cases) {
        if (c.focused >= 0)
            e.window->SelectRow(c.focused);
        QTest::keyClick(e.window->TntEditA, Qt::Key_F, Qt::ControlModifier);
        EXPECT_EQ(e.window->FocusedRow(), c.found) << "from " << c.focused;
    }
    // The found row 184 (from row 0) is in view, near the middle.
    e.window->SelectRow(0);
    QTest::keyClick(e.window->TntEditA, Qt::Key_F, Qt::ControlModifier);
    QTableView* list = e.window->TntListView1;
    const int visible = list->viewport()->height() / list->rowHeight(0);
    const int top = list->rowAt(0);
    EXPECT_GE(184, top);
    EXPECT_LE(184 - top, visible / 2 + 1);
    EXPECT_GE(184 - top, visible / 2 - 1);
    e.window->hide();
}

// How the window is closed, whether the dictionary was changed, and the answer to the question
// when confirmations are on: the modal result and whether the file was written.
TEST(DictionaryEditorWindow, ClosingSavesOnlyAChangedDictionary) {
    struct Case {
        const char* name;
        bool change;
        bool confirmations;
        const char* answer;  // to the close question; null: none expected
        std::function<void(EditorWindow&)> close;
        ModalResult result;
        bool written;
    };
    auto closeButton = [](EditorWindow& e) { e.window->ButtonClose->click(); };
    auto escapeInList = [](EditorWindow& e) { QTest::keyClick(e.window->TntListView1, Qt::Key_Escape); };
    auto escapeInEdit = [](EditorWindow& e) { QTest::keyClick(e.window->TntEditB, Qt::Key_Escape); };
    auto menuClose = [](EditorWindow& e) { e.window->MenuClose->trigger(); };
    auto closeBox = [](EditorWindow& e) { e.window->close(); };
    const Case cases[] = {
        {"unchanged, Close", false, false, nullptr, closeButton, ModalResult::Ok, false},
        {"unchanged, Escape in the list", false, true, nullptr, escapeInList, ModalResult::Cancel, false},
        {"unchanged, the close box", false, false, nullptr, closeBox, ModalResult::Cancel, false},
        {"changed, Close", true, false, nullptr, closeButton, ModalResult::Ok, true},
        {"changed, Escape in a field", true, false, nullptr, escapeInEdit, ModalResult::Cancel, true},
        {"changed, menu Close", true, false, nullptr, menuClose, ModalResult::Ok, true},
        {"changed, the close box", true, false, nullptr, closeBox, ModalResult::Cancel, true},
        {"changed, asked, Yes", true, true, "&Yes", closeButton, ModalResult::Ok, true},
        {"changed, asked, No", true, true, "&No", escapeInEdit, ModalResult::Cancel, false},
    };
    for (const Case& c : cases) {
        const std::string old = Utf16File(kThree);
        EditorWindow e(old, c.confirmations);
        std::unique_ptr<BoxAnswer> answer;
        const ModalResult result = e.ShowAndDo([&] {
            if (c.change) {
                e.window->TntEditA->setText(QStringLiteral("d"));
                e.window->SpeedButtonApply->click();
            }
            if (c.answer)
                answer = std::make_unique<BoxAnswer>(QString::fromUtf8(c.answer));
            c.close(e);
        });
        EXPECT_EQ(result, c.result) << c.name;
        if (c.answer) {
            ASSERT_EQ(answer->messages.size(), 1u) << c.name;
            EXPECT_EQ(answer->messages[0], "Save changes to Test.dic ?") << c.name;
        }
        const std::string now = testsupport::ReadText(e.path);
        EXPECT_EQ(now != old, c.written) << c.name;
        if (c.written) {
            EXPECT_NE(now.find(Utf16File(u"d=").substr(2)), std::string::npos) << c.name;
        }
    }
}

// A file that could not be read is not written over, by Save Dictionary (Ctrl+S) or on
// closing, and the box says why; a file that cannot be written is told, and nothing changes.
TEST(DictionaryEditorWindow, AFileNotReadOrNotWrittenIsTold) {
    struct Case {
        const char* name;
        std::string bytes;
        bool missingFolder;
        bool byClosing;
        Result result;
        std::string message;
    };
    const Case cases[] = {
        {"no byte-order mark, Ctrl+S", "a=A\r\n", false, false, Result::kNotRead,
         "The dictionary is not saved: its file could not be read when it was opened, and writing it would lose the "
         "rules the file holds. The file does not begin with the UTF-16 byte-order mark."},
        {"no byte-order mark, closing", "a=A\r\n", false, true, Result::kNotRead,
         "The dictionary is not saved: its file could not be read when it was opened, and writing it would lose the "
         "rules the file holds. The file does not begin with the UTF-16 byte-order mark."},
        {"a folder that is not there", "", true, false, Result::kWriteFailed,
         "The dictionary could not be written; its file is left as it was: "},
    };
    for (const Case& c : cases) {
        EditorWindow e(c.bytes);
        if (c.missingFolder) {
            e.dict->path = QivWideString(platform::FromNativePath(e.dir / "gone/Test.dic"));
        }
        BoxAnswer answer(QStringLiteral("OK"));
        e.ShowAndDo([&] {
            e.window->TntEditA->setText(QStringLiteral("x"));
            e.window->SpeedButtonApply->click();
            e.window->TntEditA->setFocus();
            if (c.byClosing) {
                e.window->ButtonClose->click();
                return;
            }
            QTest::keyClick(e.window->TntEditA, Qt::Key_S, Qt::ControlModifier);
            e.window->SetModalResult(ModalResult::Abort);
        });
        ASSERT_EQ(answer.messages.size(), 1u) << c.name;
        EXPECT_EQ(answer.messages[0].substr(0, c.message.size()), c.message) << c.name;
        if (!c.missingFolder) {
            EXPECT_EQ(testsupport::ReadText(e.path), c.bytes) << c.name;
        } else {
            EXPECT_FALSE(std::filesystem::exists(e.dir / "gone")) << c.name;
        }
    }
}

}  // namespace
