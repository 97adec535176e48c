// The options panel's dictionary page: the two lists from the records and the settings, the
// commands that move dictionaries with their selections, the focused Active row, and the copying
// of chosen files into the dictionary folder (read back by Python's codecs).

#include "options/dictionary_page.h"

#include "options/options_panel.h"
#include "app/main_chrome.h"
#include "main_window_rig.h"
#include "speech/window/dictionary_editor_window.h"

#include "book/options.h"
#include "platform/native_path.h"
#include "speech/replace.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The page over records of these names, with the setting's order; a stored order comes back
// through the settings' notification, as the main window's refresh does it.
struct Page {
    Page(const std::vector<std::u16string>& names, const std::u16string& setting) {
        for (const std::u16string& name : names)
            (new QivReplaceDict(&dictionaries))->name = QivWideString(name);
        options.PronunciationDictionary = QivWideString(setting);
        options.OnChange = {&Refill, this};
        page.FillDictionaryLists(false);
    }
    static void Refill(void* owner, int) { static_cast<Page*>(owner)->page.FillDictionaryLists(false); }

    static std::vector<std::string> Names(const QTreeWidget& list, bool selectedOnly = false) {
        std::vector<std::string> names;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            if (!selectedOnly || list.topLevelItem(i)->isSelected())
                names.push_back(list.topLevelItem(i)->text(0).toStdString());
        return names;
    }
    static void Select(QTreeWidget& list, const std::set<std::string>& names) {
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            list.topLevelItem(i)->setSelected(names.count(list.topLevelItem(i)->text(0).toStdString()) != 0);
    }
    std::vector<int32_t> Orders() const {
        std::vector<int32_t> orders;
        for (QivReplaceDict* d = dictionaries.firstDict; d; d = d->next)
            orders.push_back(d->order);
        return orders;
    }

    QTreeWidget available, active;
    QivReplace dictionaries;
    QivOptions options;
    QivReplaceDict* focused = nullptr;
    DictionaryPage page{available, active, dictionaries, options, focused};
};

enum class Command { kNone, kToActive, kToAvailable, kUp, kDown };

TEST(DictionaryPage, ListsAndTheirCommands) {
    struct Case {
        const char* name;
        std::u16string setting;
        std::set<std::string> selectAvailable, selectActive;
        std::vector<Command> commands;
        std::vector<std::string> available, active, activeSelected;
        std::u16string stored;
        std::vector<int32_t> orders;  // of a, b, c, d
    };
    const Case cases[] = {
        {"the setting orders Active; a name without a file is dropped", u"c\r\nzz\r\na\r\n", {}, {}, {},
         {"b", "d"}, {"c", "a"}, {}, u"c\r\nzz\r\na\r\n", {1, -1, 0, -1}},
        {"two Available ones join the end of Active in their order, still selected", u"c\r\n", {"b", "d"}, {},
         {Command::kToActive}, {"a"}, {"c", "b", "d"}, {"b", "d"}, u"c\r\nb\r\nd\r\n", {-1, 1, 0, 2}},
        {"the middle of three goes back: the others are 0 and 1", u"a\r\nb\r\nc\r\n", {}, {"b"},
         {Command::kToAvailable}, {"b", "d"}, {"a", "c"}, {}, u"a\r\nc\r\n", {0, -1, 1, -1}},
        {"a selected pair moves up to the top, then stays", u"a\r\nb\r\nc\r\nd\r\n", {}, {"c", "d"},
         {Command::kUp, Command::kUp, Command::kUp}, {}, {"c", "d", "a", "b"}, {"c", "d"}, u"c\r\nd\r\na\r\nb\r\n",
         {2, 3, 0, 1}},
        {"a block at the top stays", u"a\r\nb\r\nc\r\n", {}, {"a", "b"}, {Command::kUp}, {"d"}, {"a", "b", "c"},
         {"a", "b"}, u"a\r\nb\r\nc\r\n", {0, 1, 2, -1}},
        {"down past an unselected one; the last stays", u"a\r\nb\r\nc\r\n", {}, {"a", "c"}, {Command::kDown}, {"d"},
         {"b", "a", "c"}, {"a", "c"}, u"b\r\na\r\nc\r\n", {1, 0, 2, -1}},
    };
    for (const Case& c : cases) {
        Page p({u"a", u"b", u"c", u"d"}, c.setting);
        Page::Select(p.available, c.selectAvailable);
        Page::Select(p.active, c.selectActive);
        for (Command command : c.commands) {
            switch (command) {
            case Command::kToActive: p.page.BitBtnDictAClick(); break;
            case Command::kToAvailable: p.page.BitBtnDictBClick(); break;
            case Command::kUp: p.page.BitBtnDictUpClick(); break;
            case Command::kDown: p.page.BitBtnDictDownClick(); break;
            case Command::kNone: break;
            }
        }
        EXPECT_EQ(Page::Names(p.available), c.available) << c.name;
        EXPECT_EQ(Page::Names(p.active), c.active) << c.name;
        EXPECT_EQ(Page::Names(p.active, true), c.activeSelected) << c.name;
        EXPECT_EQ(p.options.PronunciationDictionary.ToWideString(), c.stored) << c.name;
        EXPECT_EQ(p.Orders(), c.orders) << c.name;
    }
}

// The focused Active row is the dictionary the editor opens; a rebuild leaves none focused.
TEST(DictionaryPage, TheFocusedActiveRowIsTheOneToEdit) {
    Page p({u"a", u"b", u"c"}, u"b\r\nc\r\n");
    EXPECT_EQ(p.focused, nullptr);
    p.active.setCurrentItem(p.active.topLevelItem(1));
    ASSERT_NE(p.focused, nullptr);
    EXPECT_EQ(p.focused->name.ToWideString(), u"c");
    p.available.setCurrentItem(p.available.topLevelItem(0));
    EXPECT_EQ(p.focused->name.ToWideString(), u"c") << "the Available list's rows are not edited";
    p.page.FillDictionaryLists(false);
    EXPECT_EQ(p.focused, nullptr);
}

std::string Data(const std::string& name) {
    return std::string(QIV_TEST_DATA) + "/" + name;
}

QivWideString Wide(const std::string& native) {
    return QivWideString(platform::FromNativePath(native));
}

// Chosen files become ".dic" files with the byte-order mark whose text Python's codecs read as
// the source's: UTF-16 as it stands (an odd last byte dropped), other files as code page 1251.
// A target that is there already, a file of 2 bytes and one that is not there are not copied;
// one over the largest dictionary (a byte more, or a GiB) is not read, and is named as too large.
TEST(DictionaryPage, CopiesChosenFilesIntoTheFolder) {
    testsupport::TempDir dir;
    const std::string folder = dir / "SpchDict";
    fs::create_directories(folder);
    testsupport::WriteAll(dir / "keep.txt", testsupport::ReadText(Data("dict-cp1251.txt")));
    testsupport::WriteAll(folder + "/keep.dic", std::string("old"));
    for (const auto& [name, size] : {std::pair{"over.txt", kMostDictionaryBytes + 1}, std::pair{"big.txt", (uintmax_t(1) << 30) + 1}}) {
        { std::ofstream file(dir / name, std::ios::binary); }
        fs::resize_file(dir / name, size);  // sparse: no real disk use
    }
    const struct {
        std::string source;
        bool copied;
    } cases[] = {
        {Data("dict-cp1251.txt"), true},  {Data("dict-utf16.txt"), true}, {Data("dict-utf16-odd.txt"), true},
        {Data("dict-two.txt"), false},    {dir / "keep.txt", false},     {dir / "nothing.txt", false},
        {dir / "over.txt", false},        {dir / "big.txt", false},
    };
    std::vector<QivWideString> files;
    for (const auto& c : cases)
        files.push_back(Wide(c.source));
    std::vector<QivWideString> tooLarge;
    EXPECT_EQ(CopyDictionaryFiles(files, Wide(folder), &tooLarge), 3);
    EXPECT_EQ(tooLarge, (std::vector<QivWideString>{Wide(dir / "over.txt"), Wide(dir / "big.txt")}));
    for (const auto& c : cases) {
        const std::string target = folder + "/" + fs::path(c.source).stem().string() + ".dic";
        if (c.source.find("keep") != std::string::npos)
            EXPECT_EQ(testsupport::ReadText(target), "old");
        else
            EXPECT_EQ(fs::exists(target), c.copied) << c.source;
    }

    const std::string script =
        "import codecs,sys\n"
        "folder,data=sys.argv[1],sys.argv[2]\n"
        "def source(name,kind):\n"
        "    raw=open(data+'/'+name,'rb').read()\n"
        "    if kind=='cp1251': return raw.decode('cp1251')\n"
        "    raw=raw[2:]\n"
        "    return raw[:len(raw)//2*2].decode('utf-16-le')\n"
        "for name,kind in (('dict-cp1251','cp1251'),('dict-utf16','utf16'),('dict-utf16-odd','utf16')):\n"
        "    raw=open(folder+'/'+name+'.dic','rb').read()\n"
        "    ok=raw[:2]==codecs.BOM_UTF16_LE and raw[2:].decode('utf-16-le')==source(name+'.txt',kind)\n"
        "    sys.stdout.write(name+(' ok ' if ok else ' differs '))\n";
    testsupport::WriteAll(dir / "check.py", script);
    EXPECT_EQ(testsupport::CaptureText("python3 " + testsupport::Quote(dir / "check.py") + " " +
                                       testsupport::Quote(folder) + " " + testsupport::Quote(QIV_TEST_DATA)),
              "dict-cp1251 ok dict-utf16 ok dict-utf16-odd ok ");
}

// A write cut short by the file-size limit (in a child, so that the limit binds only there)
// leaves no partial dictionary behind.
TEST(DictionaryPage, ACopyCutShortLeavesNoFile) {
    testsupport::TempDir dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{40, 40};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(CopyDictionaryFiles({Wide(Data("dict-utf16.txt"))}, Wide(dir.Path().string())));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(dir / "dict-utf16.dic"));
}

// Add copies what it can, tells of the files too large to be a dictionary (none told when all
// fit), and lists the folder again.
TEST(DictionaryPage, AddTellsOfFilesTooLarge) {
    testsupport::TempDir dir;
    const std::string folder = dir / "SpchDict";
    fs::create_directories(folder);
    { std::ofstream file(dir / "huge.txt", std::ios::binary); }
    fs::resize_file(dir / "huge.txt", kMostDictionaryBytes + 1);
    for (const bool withHuge : {true, false}) {
        Page p({}, u"");
        std::vector<QivWideString> chosen = {Wide(Data("dict-utf16.txt"))};
        if (withHuge)
            chosen.push_back(Wide(dir / "huge.txt"));
        std::vector<std::u16string> told;
        int listed = 0;
        p.page.folder = Wide(folder);
        p.page.chooseFiles = [&](std::vector<QivWideString>& files) {
            files = chosen;
            return true;
        };
        p.page.text = [](const char* key) { return std::u16string(u"text of ") + Wide(key).ToWideString(); };
        p.page.tell = [&](const std::u16string& message) { told.push_back(message); };
        p.page.listAgain = [&] { ++listed; };
        p.page.BitBtnDictAddClick();
        EXPECT_EQ(told, withHuge ? std::vector<std::u16string>{u"text of DictTooLarge\n" + Wide(dir / "huge.txt").ToWideString()}
                                 : std::vector<std::u16string>{});
        EXPECT_EQ(listed, 1);
        EXPECT_TRUE(fs::exists(folder + "/dict-utf16.dic"));
        fs::remove(folder + "/dict-utf16.dic");
    }
    EXPECT_FALSE(fs::exists(folder + "/huge.dic"));
}

TEST(DictionaryPage, QtFileFilter) {
    EXPECT_EQ(QtFileFilter(u"Speech dictionaries|*.*"), u"Speech dictionaries (*.*)");
    EXPECT_EQ(QtFileFilter(u"Text|*.txt|All|*.*"), u"Text (*.txt);;All (*.*)");
}

// In the main window: the page shown fills its lists from the dictionary folder and the
// settings, and its Edit button opens the editor for the focused Active row's dictionary.
TEST(DictionaryPage, TheMainWindowsPageAndItsEditButton) {
    apptest::ShownMainWindow w;
    TAA_SpchDictEdit editor(nullptr, nullptr);
    w.rig.forms.dictionaryEditor = &editor;
    const std::string folder =
        platform::ToNativePath(w.main->configuration().folders.dictionaries.View());
    fs::create_directories(folder);
    testsupport::WriteAll(folder + "/First.dic", std::string("\xFF\xFE" "a\0=\0A\0", 8));
    testsupport::WriteAll(folder + "/Second.dic", std::string("\xFF\xFE" "b\0=\0B\0", 8));
    testsupport::WriteAll(folder + "/NoMark.dic", std::string("c=C"));
    w.main->options.PronunciationDictionary = QivWideString(u"Second\r\n");
    w.main->speech().ScanSpeechDictionaries();

    platform::SetFormsLanguage(platform::kEnglish);  // builds the options tree
    QTest::mouseClick(w.main->chrome().ToolButton3, Qt::LeftButton);  // the panel opens
    QApplication::processEvents();
    w.main->PanelOptions->TreeView->setCurrentItem(w.main->PanelOptions->optionNodes[kSlotSpeechDictionary]);
    auto* available = w.main->PanelOptions->findChild<QTreeWidget*>(QStringLiteral("TntListViewDictA"));
    auto* active = w.main->PanelOptions->findChild<QTreeWidget*>(QStringLiteral("TntListViewDictB"));
    EXPECT_EQ(Page::Names(*available), std::vector<std::string>{"First"});
    EXPECT_EQ(Page::Names(*active), std::vector<std::string>{"Second"});
    EXPECT_EQ(active->headerItem()->text(0).toStdString(), "Active");

    auto* edit = w.main->PanelOptions->findChild<QAbstractButton*>(QStringLiteral("BitBtnDictEdit"));
    std::vector<std::string> shown;
    QObject watch;
    std::function<void()> closeWhenShown = [&] {
        QTimer::singleShot(0, &watch, [&] {
            if (QApplication::activeModalWidget() != &editor)
                return closeWhenShown();
            shown.push_back(editor.TntLabelDictName->text().toStdString());
            QTest::keyClick(editor.TntListView1, Qt::Key_Escape);
        });
    };
    closeWhenShown();
    edit->click();
    EXPECT_TRUE(shown.empty()) << "no Active row has the focus";
    active->setCurrentItem(active->topLevelItem(0));
    edit->click();
    EXPECT_EQ(shown, std::vector<std::string>{"Dictionary: Second"});
    w.rig.forms.dictionaryEditor = nullptr;
}

// An installed copy (mode 1) started by a user with a fresh data folder: the dictionary folder
// is there, in the user's data folder, and the page's Add button opens its file dialog.
TEST(DictionaryPage, AnInstalledCopysAddOpensItsDialogAtTheFirstStart) {
    apptest::MainWindowRig rig;
    testsupport::WriteAll(rig.dir / "prog/Mode.cfg", "mode=1\n");
    apptest::FakeLibraryWindow library;
    rig.forms.library = &library;
    TAA_Main main(rig.forms);
    main.startupSteps->LoadSettingsDefaults();
    FirstShowingPending = false;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    const std::string folder = rig.dir / "data/Lumivexaranthos Professional Russian/SpchDict/";
    EXPECT_EQ(platform::ToNativePath(main.configuration().folders.dictionaries.View()), folder);
    EXPECT_TRUE(fs::is_directory(folder));

    platform::SetFormsLanguage(platform::kEnglish);  // builds the options tree
    QTest::mouseClick(main.chrome().ToolButton3, Qt::LeftButton);
    QApplication::processEvents();
    main.PanelOptions->TreeView->setCurrentItem(main.PanelOptions->optionNodes[kSlotSpeechDictionary]);
    auto* add = main.PanelOptions->findChild<QAbstractButton*>(QStringLiteral("BitBtnDictAdd"));
    ASSERT_NE(add, nullptr);
    std::vector<std::string> titles;
    QObject watch;
    int waits = 0;
    std::function<void()> cancelWhenShown = [&] {
        QTimer::singleShot(10, &watch, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog && ++waits < 300)
                return cancelWhenShown();
            if (dialog) {
                titles.push_back(dialog->windowTitle().toStdString());
                dialog->reject();
            }
        });
    };
    cancelWhenShown();
    add->click();
    EXPECT_EQ(titles, std::vector<std::string>{"Copy Speech Dictionaries"});
    main.hide();
}

// A user whose data folder cannot be written (here a file stands where it would be made), the
// books given elsewhere: the page lists the dictionaries the installed copy ships, says once why
// none can be added or edited and names the folder that could not be made; Add and Edit are off,
// and the editor does not open for an Active dictionary, also by Ctrl+D's way.
TEST(DictionaryPage, AReadOnlyDataFolderShowsTheShippedDictionariesAndSaysWhyTheyCannotBeChanged) {
    testsupport::TempDir books;
    apptest::MainWindowRig rig({u"/BOOKS_PATH=" + QString::fromStdString(books.Path().string()).toStdU16String()});
    testsupport::WriteAll(rig.dir / "prog/Mode.cfg", "mode=1\n");
    testsupport::WriteAll(rig.dir / "data", "a file where the data folder would be");
    const std::string shipped = rig.dir / "share/Lumivexaranthos Professional Russian/SpchDict/";
    fs::create_directories(shipped);
    testsupport::WriteAll(shipped + "Names.dic", std::string("\xFF\xFE" "a\0=\0A\0", 8));
    apptest::FakeLibraryWindow library;
    rig.forms.library = &library;
    TAA_SpchDictEdit editor(nullptr, nullptr);
    rig.forms.dictionaryEditor = &editor;
    TAA_Main main(rig.forms);
    main.startupSteps->LoadSettingsDefaults();
    main.options.PronunciationDictionary = QivWideString(u"Names\r\n");
    main.speech().ScanSpeechDictionaries();
    FirstShowingPending = false;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    EXPECT_EQ(platform::ToNativePath(main.configuration().folders.dictionaries.View()), shipped);

    platform::SetFormsLanguage(platform::kEnglish);  // builds the options tree
    QTest::mouseClick(main.chrome().ToolButton3, Qt::LeftButton);
    QApplication::processEvents();
    main.PanelOptions->TreeView->setCurrentItem(main.PanelOptions->optionNodes[kSlotSpeechDictionary]);
    QApplication::processEvents();
    auto* active = main.PanelOptions->findChild<QTreeWidget*>(QStringLiteral("TntListViewDictB"));
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(Page::Names(*active), std::vector<std::string>{"Names"});
    auto* why = main.PanelOptions->findChild<QLabel*>(QStringLiteral("LabelDictReadOnly"));
    auto* folder = main.PanelOptions->findChild<QLabel*>(QStringLiteral("LabelDictFolder"));
    ASSERT_NE(why, nullptr);
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(why->isVisible());
    EXPECT_EQ(why->text().toStdString(),
              "Dictionaries cannot be added or edited: their folder could not be created in your data folder. "
              "The dictionaries that come with the program are used as they are. The folder:");
    EXPECT_TRUE(folder->isVisible());
    EXPECT_EQ(folder->text().toStdString(), rig.dir / "data/Lumivexaranthos Professional Russian/SpchDict/");
    for (const char* name : {"BitBtnDictAdd", "BitBtnDictEdit"}) {
        auto* button = main.PanelOptions->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isEnabled()) << name;
    }

    active->setCurrentItem(active->topLevelItem(0));
    bool shown = false;
    QObject watch;
    QTimer::singleShot(0, &watch, [&] {
        shown = QApplication::activeModalWidget() == &editor;
        if (shown)
            QTest::keyClick(editor.TntListView1, Qt::Key_Escape);
    });
    main.BitBtnDictEditClick();
    QApplication::processEvents();
    EXPECT_FALSE(shown);
    EXPECT_TRUE(fs::is_regular_file(rig.dir / "data"));
    rig.forms.dictionaryEditor = nullptr;
    main.hide();
}

}  // namespace
