// The main window's keys on the real window: the popup menu's keys first while the surface has
// the focus, a popup's keys its own, and Escape through the close query.

#include "app/main_form.h"
#include "app/program_state.h"
#include "config_fakes.h"
#include "main_window_rig.h"
#include "speech/window/dictionary_editor_window.h"
#include "tests/support/book_files.h"
#include "view/scroll_surface.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <filesystem>

namespace {

using apptest::MainWindowRig;

constexpr uint16_t kF9 = 0x78;

// The main window shown, with F9 on Increase font size and on the item of a menu action
// numbered above it (so that the key handler alone would grow the font).
struct ShownMainWindow : apptest::ShownMainWindow {
    explicit ShownMainWindow(int menuAction) {
        main->configuration().config.shortcuts.reader[29].first = kF9;
        main->configuration().config.shortcuts.reader[menuAction].first = kF9;
        main->keys().ApplyMenuShortcuts();
        main->UpdateMenuItems();
        main->Surface->setFocus();
    }
    int32_t FontSize() const { return main->options.PropFontSize + main->options.FixFontSize + main->options.BookFontSize; }
    void PressF9() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9); }
};

TEST(MainWindowKeys, MenuItemsTakeTheirKeysFirstOnTheSurface) {
    struct Case {
        const char* name;
        int menuAction;    // 32 Back (enabled), 33 Append (disabled without a selection)
        bool onSurface;
        uint8_t clickMode;
        int grown;
    };
    const Case cases[] = {
        {"an enabled item takes the key", 32, true, 0, 0},
        {"a disabled item uses the key up", 33, true, 0, 0},
        {"elsewhere the handler has it", 32, false, 0, 1},
        {"click mode 3 has no menu", 32, true, 3, 1},
    };
    for (const Case& c : cases) {
        ShownMainWindow w(c.menuAction);
        w.main->options.SetTextSelection(c.clickMode);
        w.main->keys().AttachPopupMenu();
        EXPECT_EQ(w.main->keys().PopupMenu1.IsAttached(), c.clickMode != 3) << c.name;
        EXPECT_EQ(w.main->keys().PopupMenu1.Item(kTagAppend)->isEnabled(), false);
        if (!c.onSurface)
            w.main->PanelMain->setFocus();
        const int32_t before = w.FontSize();
        w.PressF9();
        EXPECT_EQ(w.FontSize() - before, c.grown) << c.name;
    }
}

// The arrow keys, of the main block and of the keypad, move the book one line down and up:
// the line below the top one comes to the top, then the one above it goes back there.
TEST(MainWindowKeys, ArrowKeysMoveTheBookALine) {
    std::vector<std::vector<std::u16string>> paragraphs;
    for (int i = 0; i < 60; ++i)
        paragraphs.push_back({u"Line " + std::u16string(1, char16_t(u'A' + i % 26))});
    bookfiles::BookContent content = bookfiles::TextBook(paragraphs);
    content.index = content.indexRaw;  // a section each: a line each
    bookfiles::OneBook book(content);
    apptest::ShownMainWindow w;
    TAA_Main& main = *w.main;
    main.resize(640, 480);
    QApplication::processEvents();
    ASSERT_EQ(main.reader->OpenBookRecord(&book.book), 0);
    QivRenderParag& e = main.engine;
    e.GoToPosition(e.paragraphs.Entry(20)->position, 0);
    const auto top = [&e] { return e.firstScreenLine ? e.firstScreenLine->line->owner->number : -1; };
    ASSERT_EQ(top(), 20);
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int top;
    } cases[] = {
        {"Down", Qt::Key_Down, Qt::NoModifier, 21},
        {"Up", Qt::Key_Up, Qt::NoModifier, 20},
        {"keypad Down", Qt::Key_Down, Qt::KeypadModifier, 21},
        {"keypad Up", Qt::Key_Up, Qt::KeypadModifier, 20},
    };
    for (const Case& c : cases) {
        QTest::keyClick(main.Surface, c.key, c.modifiers);
        EXPECT_EQ(top(), c.top) << c.name;
        EXPECT_EQ(e.firstScreenLine->line->ContentTopY(), 0) << c.name;
    }
    main.reader->CloseBook();
}

// F7 at the very start of a book (top line at position 0, also after a few Down keys on the
// first screen) goes to the book's first bookmark.
TEST(MainWindowKeys, NextBookmarkFromTheBooksStart) {
    std::vector<std::vector<std::u16string>> paragraphs;
    for (int i = 0; i < 200; ++i)
        paragraphs.push_back({u"Line " + std::u16string(1, char16_t(u'A' + i % 26))});
    bookfiles::BookContent content = bookfiles::TextBook(paragraphs);
    bookfiles::OneBook book(content);
    apptest::ShownMainWindow w;
    TAA_Main& main = *w.main;
    main.resize(640, 480);
    QApplication::processEvents();
    ASSERT_EQ(main.reader->OpenBookRecord(&book.book), 0);
    QivRenderParag& e = main.engine;
    const int64_t mark = e.paragraphs.Entry(25)->position;  // about 12.5 % into the book
    e.bookmarks.AddFoundDuplicate(mark, QivWideString());
    main.Surface->setFocus();
    for (int downs : {0, 3}) {
        QTest::keyClick(main.Surface, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(main.Surface, Qt::Key_Down);
        ASSERT_EQ(main.keys().GetTopPosition(), 0) << downs;
        QTest::keyClick(main.Surface, Qt::Key_F7);
        // The jump brings the bookmark to the top of the view (the line above it may stay).
        const int64_t top = main.keys().GetTopPosition();
        EXPECT_GE(top, e.paragraphs.Entry(23)->position) << downs << " Down keys";
        EXPECT_LE(top, mark) << downs << " Down keys";
    }
    main.reader->CloseBook();
}

TEST(MainWindowKeys, MenuShowsTheFirstShortcutsAndTheFixedOnes) {
    MainWindowRig rig;
    TAA_Main main(rig.forms);
    ReaderPopupMenu& menu = main.keys().PopupMenu1;
    EXPECT_EQ(menu.Item(kTagBack)->text(), QStringLiteral("Back\tCtrl+Backspace"));
    EXPECT_EQ(menu.Item(kTagCopy)->text(), QStringLiteral("Copy\tCtrl+C")) << "the first of two";
    EXPECT_EQ(menu.Item(kTagFasterScroll)->text(), QStringLiteral("Faster to Scroll\tNum++"));
    EXPECT_EQ(menu.Item(kTagCloseBook)->text(), QStringLiteral("Close the Book\tCtrl+F4"));
    EXPECT_EQ(menu.Item(kTagHelp)->text(), QStringLiteral("Help\tF1"));
    main.configuration().config.shortcuts.reader[32] = {};
    main.keys().ApplyMenuShortcuts();
    EXPECT_EQ(menu.Item(kTagBack)->text(), QStringLiteral("Back"));
    EXPECT_FALSE(menu.TakeKey(0x4008)) << "a cleared shortcut takes no key";
    EXPECT_EQ(main.Surface->actions().size(), menu.Menu().actions().size()) << "the items are the surface's";
    EXPECT_FALSE(menu.Item(kTagSaveBook)->isEnabled()) << "no book open";
    EXPECT_TRUE(menu.Item(kTagFullscreen)->isEnabled());
}

// The surface's menu in the reader's own item style: each item as tall as its text plus 5 and at
// least as wide as its text, a blank and its shortcut plus 16; a disabled item's text embossed
// with a light copy beneath it.
TEST(MainWindowKeys, TheSurfacesMenuDrawsItsItemsItsOwnWay) {
    ShownMainWindow w(32);
    ReaderPopupMenu& popup = w.main->keys().PopupMenu1;
    QMenu& menu = popup.Menu();
    menu.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(40, 40), w.main->Surface->mapToGlobal(QPoint(40, 40)));
    QApplication::sendEvent(w.main->Surface, &request);
    ASSERT_EQ(QApplication::activePopupWidget(), &menu);
    const QFontMetrics metrics(menu.font());
    const QRect back = menu.actionGeometry(popup.Item(kTagBack));
    EXPECT_EQ(back.height(), metrics.height() + 5);
    EXPECT_GE(back.width(), metrics.horizontalAdvance(QStringLiteral("Back Ctrl+Backspace")) + 16);
    const QImage picture = menu.grab().toImage();
    const QRgb light = menu.palette().color(QPalette::Light).rgb();
    const auto hasLight = [&](const QRect& r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (picture.pixel(x, y) == light)
                    return true;
        return false;
    };
    ASSERT_FALSE(popup.Item(kTagSaveBook)->isEnabled()) << "no book open";
    EXPECT_TRUE(hasLight(menu.actionGeometry(popup.Item(kTagSaveBook)))) << "embossed";
    EXPECT_FALSE(hasLight(menu.actionGeometry(popup.Item(kTagFullscreen)))) << "plain";
    menu.close();
}

TEST(MainWindowKeys, AnOpenPopupKeepsItsKeys) {
    ShownMainWindow w(32);
    w.main->ComboBoxLanguage->show();
    w.main->ComboBoxLanguage->setFocus();
    w.main->ComboBoxLanguage->showPopup();
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    const int32_t before = w.FontSize();
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_F9);
    EXPECT_EQ(w.FontSize(), before);
    w.main->ComboBoxLanguage->hidePopup();
}

TEST(MainWindowKeys, EscapeClosesThroughTheCloseQuery) {
    ShownMainWindow w(32);
    const std::string temporary = QString::fromStdU16String(std::u16string(w.main->configuration().folders.temporary.View())).toStdString();
    const auto configFiles = [&] {
        int n = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(w.rig.dir.Path()))
            n += entry.path().filename() == "Global.cfg";
        return n;
    };
    NoSaveFlag = false;

    w.main->escapeArmed = true;
    QTest::keyClick(w.main->Surface, Qt::Key_Escape);
    EXPECT_TRUE(w.main->isVisible()) << "a long job takes Escape";
    EXPECT_TRUE(w.main->escapePressed);
    w.main->escapeArmed = false;

    const auto* notice = w.main->findChild<QLabel*>("StatusNotice");
    ASSERT_NE(notice, nullptr);
    w.library.shutdown = true;
    QTest::keyClick(w.main->Surface, Qt::Key_Escape);
    EXPECT_TRUE(w.main->isVisible()) << "refused while the library window winds down";
    EXPECT_EQ(configFiles(), 0);
    EXPECT_TRUE(notice->isHidden()) << "the program is ending already: nothing to say";
    w.library.shutdown = false;

    // Refused while reading aloud, which the line along the window's bottom says.
    w.main->speech().sapi5.speaking = true;
    QTest::keyClick(w.main->Surface, Qt::Key_Escape);
    w.main->speech().sapi5.speaking = false;
    EXPECT_TRUE(w.main->isVisible()) << "refused while reading aloud";
    EXPECT_EQ(configFiles(), 0);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text().toStdU16String(), w.main->GetText("TextStopReadingFirst"));
    EXPECT_EQ(notice->geometry().bottom(), w.main->height() - 1);
    EXPECT_EQ(notice->width(), w.main->width());

    QTest::keyClick(w.main->Surface, Qt::Key_Escape);
    EXPECT_FALSE(w.main->isVisible());
    EXPECT_EQ(configFiles(), 1) << "the close saved the configuration";
    EXPECT_TRUE(w.library.shutdown) << "the library window is marked for the end";
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_FALSE(w.main->FormCloseQuery()) << "a second close query is refused";
    NoSaveFlag = true;
}

// The selection's items need a selection and the click mode "Selection"; the settings' change
// brings them into line.
TEST(MainWindowKeys, SelectionItemsNeedTheSelectionClickMode) {
    ShownMainWindow w(32);
    ReaderPopupMenu& menu = w.main->keys().PopupMenu1;
    const struct {
        bool hasSelection, clickSelects, enabled;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        menu.UpdateEnabled({.hasSelection = c.hasSelection, .clickSelects = c.clickSelects});
        for (int tag : {kTagCopy, kTagAppend, kTagEdit})
            EXPECT_EQ(menu.Item(tag)->isEnabled(), c.enabled) << tag << " " << c.hasSelection << c.clickSelects;
    }
    menu.UpdateEnabled({.hasSelection = true, .clickSelects = true});
    w.main->options.SetTextSelection(1);
    EXPECT_FALSE(menu.Item(kTagCopy)->isEnabled()) << "no selection and no selecting clicks";
}

// The speech dictionary's item opens the editor for the dictionary of the dictionary page's
// focused Active row, modally; its key (Ctrl+D) works only through the menu: the key handler has
// no command for it. Listing the dictionaries again forgets the focused one.
TEST(MainWindowKeys, SpeechDictionaryItemOpensTheEditor) {
    constexpr uint16_t kCtrlD = 0x4000 | 'D';
    struct Case {
        const char* name;
        bool focused;
        bool onSurface;
        bool opened;
    };
    const Case cases[] = {
        {"a focused dictionary, the key on the surface", true, true, true},
        {"no focused dictionary: the item is disabled", false, true, false},
        {"the key elsewhere reaches only the key handler", true, false, false},
    };
    for (const Case& c : cases) {
        apptest::ShownMainWindow w;
        TAA_SpchDictEdit editor(nullptr, nullptr);
        w.rig.forms.dictionaryEditor = &editor;
        w.main->configuration().config.shortcuts.reader[kActionSpeechDictionary].first = kCtrlD;
        w.main->keys().ApplyMenuShortcuts();
        const std::string path = w.rig.dir / "Names.dic";
        testsupport::WriteAll(path, std::string("\xFF\xFE" "a\0=\0A\0\r\0\n\0", 12));  // "a=A" in UTF-16
        auto* dictionary = new QivReplaceDict(&w.main->speech().speechText);
        dictionary->name = QivWideString(u"Names");
        dictionary->path = apptest::W(path);
        if (c.focused)
            w.main->speech().focusedDictionary = dictionary;
        w.main->UpdateMenuItems();
        EXPECT_EQ(w.main->keys().PopupMenu1.Item(kTagSpeechDictionary)->isEnabled(), c.focused) << c.name;

        std::string shown;
        int32_t rows = 0;
        QObject watch;
        std::function<void()> closeWhenShown = [&] {
            QTimer::singleShot(0, &watch, [&] {
                if (QApplication::activeModalWidget() != &editor)
                    return closeWhenShown();
                shown = editor.TntLabelDictName->text().toStdString();
                rows = editor.Model().RowCount();
                QTest::keyClick(editor.TntListView1, Qt::Key_Escape);
            });
        };
        closeWhenShown();
        if (c.onSurface)
            w.main->Surface->setFocus();
        else
            w.main->PanelMain->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier);
        EXPECT_EQ(shown, c.opened ? "Dictionary: Names" : "") << c.name;
        EXPECT_EQ(rows, c.opened ? 1 : 0) << c.name;
        EXPECT_EQ(editor.Dictionary, nullptr) << c.name << ": the closed editor holds no dictionary";
        w.rig.forms.dictionaryEditor = nullptr;
    }

    apptest::ShownMainWindow w;
    w.main->speech().focusedDictionary = new QivReplaceDict(&w.main->speech().speechText);
    w.main->speech().ScanSpeechDictionaries();
    EXPECT_EQ(w.main->speech().focusedDictionary, nullptr);
    w.main->UpdateMenuItems();
    EXPECT_FALSE(w.main->keys().PopupMenu1.Item(kTagSpeechDictionary)->isEnabled());
}

// The display settings applied for each click mode (the field set without its notices, so that
// only the apply acts): the surface has the popup menu but in "Page, mode 2" and the cross
// cursor only in "Speed".
TEST(MainWindowKeys, TheClickModeDecidesTheMenuAndTheCursorWhenTheSettingsApply) {
    ShownMainWindow w(32);
    for (int mode = 0; mode <= 4; ++mode) {
        SCOPED_TRACE(mode);
        w.main->options.TextSelection = uint8_t(mode);
        w.main->view->settings().ApplyDisplaySettings();
        EXPECT_EQ(w.main->keys().PopupMenu1.IsAttached(), mode != 3);
        EXPECT_EQ(w.main->Surface->contextMenuPolicy() == Qt::CustomContextMenu, mode != 3);
        EXPECT_EQ(w.main->Surface->testAttribute(Qt::WA_SetCursor), mode == 4);
        EXPECT_EQ(w.main->Surface->cursor().shape(), mode == 4 ? Qt::CrossCursor : Qt::ArrowCursor);
    }
}

}  // namespace
