// The library window's frame (LibraryFrame): the tool bar and its spacers, the main menu, the
// status bar. Then the window's own commands (Maximize, Close, Options), the trees' enter event
// and the window's place on the screen.

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "catalogue/library_options.h"
#include "library/window/library_frame.h"
#include "library/window/library_window.h"
#include "platform/forms/status_notice.h"

namespace {

// The window's colour, also the tool bar's: dark teal.
const QColor kFormColor(0x20, 0x40, 0x40);
// The widths add up to the fixed room below: 14 buttons of 31 make 434 and the three fixed spacers
// of 20 make 60, together 494, which 495 covers. A further button or spacer in kToolControls means
// raising kToolBarFixedWidth by its width, or the last buttons no longer fit.
constexpr int kButtonWidth = 31;
// The spacers take this height too, so that they fill the bar from top to bottom like the buttons.
constexpr int kButtonHeight = 30;
// The picture leaves 4 pixels free on each side of a 31 pixel button.
constexpr int kPictureSide = 23;
// The width of every spacer when it is made; PaintBox2 loses it as soon as ToolBar1Resize runs.
constexpr int kSpacerWidth = 20;
// The tool bar's width less the spacer PaintBox2: the room of every other control.
constexpr int kToolBarFixedWidth = 495;

// Each row is a key, the English text and the Russian text. ApplyFrameTexts looks the texts up by
// the names in kToolControls and kMenuRows, so a new control or menu row needs a row here under
// exactly the same name. A command that stands both on the tool bar and in the menu has two rows,
// one for each name.
constexpr platform::TextRow kFrameTexts[] = {
    {"ToolButtonAddFile", u"Import the Book from the File", u"Импорт книги из файла"},
    {"ToolButtonAddClip", u"Import text from the Clipboard", u"Импорт текста из буфера обмена"},
    {"ToolButtonOpen", u"Read the Book", u"Читать книгу"},
    {"ToolButtonFind", u"Find the Books", u"Найти книги"},
    {"ToolButtonEdit", u"Edit", u"Редактировать"},
    {"ToolButtonBack", u"Previous tree node", u"Предыдущий узел дерева"},
    {"ToolButtonColumns", u"Options", u"Настройки"},
    {"ToolButtonSortA", u"Apply sort mode 1", u"Режим сортировки 1"},
    {"ToolButtonSortB", u"Apply sort mode 2", u"Режим сортировки 2"},
    {"ToolButtonSortC", u"Apply sort mode 3", u"Режим сортировки 3"},
    {"ToolButtonCheck", u"Persistent selection", u"Постоянное выделение"},
    {"ToolButtonDelete", u"Delete the Books", u"Удалить книги"},
    {"ToolButtonMaximize", u"Maximize", u"Развернуть"},
    {"ToolButtonClose", u"Close", u"Закрыть"},
    {"TextHintPers", u"Persistent selection\nSelect '%'\nDeselect '%'\nInvert '%'",
     u"Постоянное выделение\nОтметить '%'\nСнять отметку '%'\nОбратить отметку '%'"},
    {"File1", u"File", u"Файл"},
    {"Edit1", u"Edit", u"Правка"},
    {"Search1", u"Search", u"Поиск"},
    {"Select2", u"Select", u"Выбор"},
    {"View1", u"View", u"Вид"},
    {"Export1", u"Export", u"Экспорт"},
    {"Collections1", u"Collections", u"Коллекции"},
    {"ImporttheBookfromtheFile1", u"Import the Book from the File", u"Импорт книги из файла"},
    {"ImporttextfromtheClipboard1", u"Import text from the Clipboard", u"Импорт текста из буфера обмена"},
    {"ReadtheBook1", u"Read the Book", u"Читать книгу"},
    {"SaveAll1", u"Save All", u"Сохранить всё"},
    {"CloseApplication1", u"Close Application", u"Закрыть программу"},
    {"CloseLibrary1", u"Close Library", u"Закрыть библиотеку"},
    {"EdittheBooksInfo1", u"Edit the Books Info", u"Редактировать сведения о книгах"},
    {"ChangeCase1", u"Change Case", u"Изменить регистр"},
    {"DetectAuthorandTitle1", u"Detect Author and Title", u"Определить автора и название"},
    {"DetectAuthorSurname1", u"Detect Author Surname", u"Определить фамилию автора"},
    {"ResetSurname1", u"Reset Surname", u"Сбросить фамилию"},
    {"SetPercentat01", u"Set Percent at 0%", u"Установить процент 0%"},
    {"SetPercentat1001", u"Set Percent at 100%", u"Установить процент 100%"},
    {"ResetReadTime1", u"Reset Read Time", u"Сбросить время чтения"},
    {"RenametheBooks1", u"Rename the Books", u"Переименовать книги"},
    {"RepacktheBooks1", u"Repack the Books", u"Перепаковать книги"},
    {"DeletetheBooks1", u"Delete the Books", u"Удалить книги"},
    {"SimpleSearch1", u"Simple Search", u"Простой поиск"},
    {"FindtheBooks1", u"Find the Books", u"Найти книги"},
    {"SelectNewDuplicates1", u"Select New Duplicates", u"Дубликаты, кроме последнего импорта"},
    {"SelectOldDuplicates1", u"Select Old Duplicates", u"Дубликаты, кроме первого импорта"},
    {"Previoustreenode1", u"Previous Tree Node", u"Предыдущий узел дерева"},
    {"Persistentselection1", u"Persistent selection", u"Постоянное выделение"},
    {"Select1", u"Select", u"Отметить"},
    {"Deselect1", u"Deselect", u"Снять отметку"},
    {"Invert1", u"Invert", u"Обратить отметку"},
    {"Applysortmode11", u"Apply sort mode 1", u"Режим сортировки 1"},
    {"Applysortmode21", u"Apply sort mode 2", u"Режим сортировки 2"},
    {"Applysortmode31", u"Apply sort mode 3", u"Режим сортировки 3"},
    {"Options1", u"Options", u"Настройки"},
    {"CopytheBooks1", u"Copy the Books", u"Копировать книги"},
    {"CopytheBooksfromtheCollection1", u"Copy the Books from the Collection", u"Копировать книги из коллекции"},
    {"ExportListoftheBookstoDatabase1", u"Export List of the Books to Database", u"Экспорт списка книг в базу данных"},
    {"ExportListoftheBookstoDatabasefromtheCollection1", u"Export List of the Books to Database from the Collection",
     u"Экспорт списка книг коллекции в базу данных"},
    {"ExportListoftheBookstoHTML1", u"Export List of the Books to HTML", u"Экспорт списка книг в HTML"},
    {"ExportListoftheBookstoHTMLfromtheCollection1", u"Export List of the Books to HTML from the Collection",
     u"Экспорт списка книг коллекции в HTML"},
    {"ExporttheBooks1", u"Export the Books", u"Экспорт книг"},
    {"ExporttheBookstoWAVMP3Files1", u"Export the Books to WAV/MP3 Files", u"Экспорт книг в файлы WAV/MP3"},
    {"ExportImageSequence1", u"Export Image Sequence", u"Экспорт последовательности изображений"},
    {"ExportOriginalBook1", u"Export the Original Book", u"Экспорт исходной книги"},
    {"ConnectExternalLibrary1", u"Connect External Library", u"Подключить внешнюю библиотеку"},
    {"DisconnectExternalLibrary1", u"Disconnect External Library", u"Отключить внешнюю библиотеку"},
    {"ConnectExternalDatabase1", u"Connect External Database", u"Подключить внешнюю базу данных"},
    {"DisconnectExternalDatabase1", u"Disconnect External Database", u"Отключить внешнюю базу данных"},
    {"RecentExternalLibraries1", u"Recent External Libraries", u"Недавние внешние библиотеки"},
    {"RemovefromRecentExternalLibraries1", u"Remove from Recent External Libraries",
     u"Убрать из недавних внешних библиотек"},
    {"RecentExternalDatabases1", u"Recent External Databases", u"Недавние внешние базы данных"},
    {"RemovefromRecentExternalDatabases1", u"Remove from Recent External Databases",
     u"Убрать из недавних внешних баз данных"},
    {"ConnectMyHomeLibLibrary1", u"Connect MyHomeLib Library", u"Подключить библиотеку MyHomeLib"},
    {"DisconnectMyHomeLibLibrary1", u"Disconnect MyHomeLib Library", u"Отключить библиотеку MyHomeLib"},
    {"RecentMyHomeLibLibraries1", u"Recent MyHomeLib Libraries", u"Недавние библиотеки MyHomeLib"},
    {"RemovefromRecentMyHomeLibLibraries1", u"Remove from Recent MyHomeLib Libraries",
     u"Убрать из недавних библиотек MyHomeLib"},
    {"CopytheBooksfromtheExternalLibrarytoMainLibrary1", u"Copy the Books from the External Library to Main Library",
     u"Копировать книги из внешней библиотеки в основную"},
    {"FindDifferencesBetweentheMainLibraryandExternalCollection1",
     u"Find Differences Between the Main Library and External Collection",
     u"Найти отличия основной библиотеки от внешней коллекции"},
    {"FindDuplicatesBetweentheMainLibraryandExternalCollection1",
     u"Find Duplicates Between the Main Library and External Collection",
     u"Найти дубликаты основной библиотеки и внешней коллекции"},
};

// A command of the tool bar or the main menu: the handler of the window or of one of its
// components.
using Command = void (*)(TAA_Library&);

// One control of the tool bar, in order: a button (picture and command) or a spacer (no picture).
struct ToolControl {
    // The object name of the action or spacer and, for a button, the key of its text in
    // kFrameTexts.
    const char* name;
    // The picture's file name without path and ending; null is what marks a spacer, and then the
    // command stays null as well.
    const char* picture;
    // A checkable action flips its own mark before the command runs, so the handler's side has to
    // set the mark that is to remain.
    bool check;
    // A plain function pointer: the lambdas in the table capture nothing and receive the window as
    // an argument, which lets the table be constexpr.
    Command command;
    QAction* LibraryFrameActions::*kept = nullptr;  // where the window keeps the action, if it does
};

// The order here is the order on the bar from left to right. PaintBox2 takes up the spare width,
// so the two controls after it, Maximize and Close, stand at the right edge.
constexpr ToolControl kToolControls[] = {
    {"ToolButtonAddFile", "add_file", false, [](TAA_Library& w) { w.components().importCommands().ToolButtonAddFileClick(); }},
    {"ToolButtonAddClip", "add_clip", false, [](TAA_Library& w) { w.components().importCommands().ToolButtonAddClipClick(); }},
    {"ToolButtonOpen", "open", false, [](TAA_Library& w) { w.components().opening().ToolButtonOpenClick(); }},
    {"PaintBox1", nullptr, false, nullptr},
    {"ToolButtonFind", "find", false, [](TAA_Library& w) { w.components().search().ToolButtonFindClick(); }},
    {"ToolButtonEdit", "edit", false, [](TAA_Library& w) { w.components().bulk().ToolButtonEditClick(); }},
    {"PaintBox5", nullptr, false, nullptr},
    {"ToolButtonBack", "back", false, [](TAA_Library& w) { w.treePages().ToolButtonBackClick(); }},
    {"ToolButtonColumns", "columns", true, [](TAA_Library& w) { w.ToolButtonColumnsClick(); }, &LibraryFrameActions::columns},
    {"ToolButtonSortA", "sort_a", true, [](TAA_Library& w) { w.components().sortAndSelection().ToolButtonSortAClick(); }, &LibraryFrameActions::sortA},
    {"ToolButtonSortB", "sort_b", true, [](TAA_Library& w) { w.components().sortAndSelection().ToolButtonSortBClick(); }, &LibraryFrameActions::sortB},
    {"ToolButtonSortC", "sort_c", true, [](TAA_Library& w) { w.components().sortAndSelection().ToolButtonSortCClick(); }, &LibraryFrameActions::sortC},
    {"ToolButtonCheck", "check", true, [](TAA_Library& w) { w.components().sortAndSelection().ToolButtonCheckClick(); }, &LibraryFrameActions::check},
    {"PaintBox4", nullptr, false, nullptr},
    {"ToolButtonDelete", "delete", false, [](TAA_Library& w) { w.components().bulk().ToolButtonDeleteClick(); }},
    {"PaintBox2", nullptr, false, nullptr},
    {"ToolButtonMaximize", "maximize", false, [](TAA_Library& w) { w.ToolButtonMaximizeClick(); }},
    {"ToolButtonClose", "close", false, [](TAA_Library& w) { w.ToolButtonCloseClick(); }},
};

// One item of the main menu: a menu (command and separator unused) starts a new top-level
// menu; a submenu is an item that holds a (here empty) menu, filled by the outside collections.
struct MenuRow {
    // The object name and the key in kFrameTexts. Separators have an empty name, as nothing looks
    // them up.
    const char* name;
    // Items, submenus and separators go into the menu opened by the last kMenu row, so the table
    // has to begin with a kMenu row.
    enum Kind { kMenu, kItem, kSubmenu, kSeparator } kind;
    // Set for kItem rows only; BuildMainMenu connects no other kind.
    Command command;
    bool check = false;
    QAction* LibraryFrameActions::*kept = nullptr;  // where the window keeps the action, if it does
};

// Many rows call the same handler as a tool button, for example Options1 and ToolButtonColumns.
// Such an item is a separate action with its own mark and enabled state, which is why the sort
// modes and the persistent selection keep both actions and ShowSortSetDown and
// ShowPersistentSelection set them in pairs.
constexpr MenuRow kMenuRows[] = {
    {"File1", MenuRow::kMenu, nullptr},
    {"ImporttheBookfromtheFile1", MenuRow::kItem, [](TAA_Library& w) { w.components().importCommands().ToolButtonAddFileClick(); }},
    {"ImporttextfromtheClipboard1", MenuRow::kItem, [](TAA_Library& w) { w.components().importCommands().ToolButtonAddClipClick(); }},
    {"ReadtheBook1", MenuRow::kItem, [](TAA_Library& w) { w.components().opening().ToolButtonOpenClick(); }},
    {"", MenuRow::kSeparator, nullptr},
    {"SaveAll1", MenuRow::kItem, [](TAA_Library& w) { w.components().bulk().SaveAll1Click(); }},
    {"CloseApplication1", MenuRow::kItem, [](TAA_Library& w) { w.components().bulk().CloseApplication1Click(); }},
    {"CloseLibrary1", MenuRow::kItem, [](TAA_Library& w) { w.ToolButtonCloseClick(); }},
    {"Edit1", MenuRow::kMenu, nullptr},
    {"EdittheBooksInfo1", MenuRow::kItem, [](TAA_Library& w) { w.components().bulk().ToolButtonEditClick(); }},
    {"ChangeCase1", MenuRow::kItem, [](TAA_Library& w) { w.components().detection().ChangeCaseoftheBooksInfo1Click(); }},
    {"DetectAuthorandTitle1", MenuRow::kItem, [](TAA_Library& w) { w.components().detection().ToolButtonDetectClick(); }},
    {"DetectAuthorSurname1", MenuRow::kItem, [](TAA_Library& w) { w.components().detection().DetectAuthorSurname1Click(); }},
    {"ResetSurname1", MenuRow::kItem, [](TAA_Library& w) { w.components().detection().DeleteSurname1Click(); }},
    {"SetPercentat01", MenuRow::kItem, [](TAA_Library& w) { w.components().bulk().SetPercentat01Click(); }},
    {"SetPercentat1001", MenuRow::kItem, [](TAA_Library& w) { w.components().bulk().SetPercentat1001Click(); }},
    {"ResetReadTime1", MenuRow::kItem, [](TAA_Library& w) { w.components().copies().ResetReadTime1Click(); }},
    {"RenametheBooks1", MenuRow::kItem, [](TAA_Library& w) { w.components().bulk().RenametheBooks1Click(); }},
    {"RepacktheBooks1", MenuRow::kItem, [](TAA_Library& w) { w.components().bulk().RepacktheBooks1Click(); }},
    {"DeletetheBooks1", MenuRow::kItem, [](TAA_Library& w) { w.components().bulk().ToolButtonDeleteClick(); }},
    {"Search1", MenuRow::kMenu, nullptr},
    {"SimpleSearch1", MenuRow::kItem, [](TAA_Library& w) { w.components().search().SimpleSearch1Click(); }},
    {"FindtheBooks1", MenuRow::kItem, [](TAA_Library& w) { w.components().search().ToolButtonFindClick(); }},
    {"Select2", MenuRow::kMenu, nullptr},
    {"SelectNewDuplicates1", MenuRow::kItem, [](TAA_Library& w) { w.components().list().Select3Click(); }},
    {"SelectOldDuplicates1", MenuRow::kItem, [](TAA_Library& w) { w.components().list().Selectoldduplicates1Click(); }},
    {"View1", MenuRow::kMenu, nullptr},
    {"Previoustreenode1", MenuRow::kItem, [](TAA_Library& w) { w.treePages().ToolButtonBackClick(); }},
    {"Persistentselection1", MenuRow::kItem, [](TAA_Library& w) { w.components().sortAndSelection().Persistentselection1Click(); }, true, &LibraryFrameActions::persistent},
    {"Select1", MenuRow::kItem, [](TAA_Library& w) { w.components().sortAndSelection().Select1Click(); }, false, &LibraryFrameActions::select},
    {"Deselect1", MenuRow::kItem, [](TAA_Library& w) { w.components().sortAndSelection().Deselect1Click(); }, false, &LibraryFrameActions::deselect},
    {"Invert1", MenuRow::kItem, [](TAA_Library& w) { w.components().sortAndSelection().Invert1Click(); }, false, &LibraryFrameActions::invert},
    {"Applysortmode11", MenuRow::kItem, [](TAA_Library& w) { w.components().sortAndSelection().ToolButtonSortAClick(); }, true, &LibraryFrameActions::sortItem1},
    {"Applysortmode21", MenuRow::kItem, [](TAA_Library& w) { w.components().sortAndSelection().ToolButtonSortBClick(); }, true, &LibraryFrameActions::sortItem2},
    {"Applysortmode31", MenuRow::kItem, [](TAA_Library& w) { w.components().sortAndSelection().ToolButtonSortCClick(); }, true, &LibraryFrameActions::sortItem3},
    {"Options1", MenuRow::kItem, [](TAA_Library& w) { w.ToolButtonColumnsClick(); }},
    {"Export1", MenuRow::kMenu, nullptr},
    {"CopytheBooks1", MenuRow::kItem, [](TAA_Library& w) { w.components().copies().ToolButtonCopyClick(); }},
    {"CopytheBooksfromtheCollection1", MenuRow::kItem, [](TAA_Library& w) { w.components().copies().CopytheBooksCollect1Click(); }},
    {"ExportListoftheBookstoDatabase1", MenuRow::kItem, [](TAA_Library& w) { w.components().list().ExportIndex1Click(); }},
    {"ExportListoftheBookstoDatabasefromtheCollection1", MenuRow::kItem, [](TAA_Library& w) { w.components().list().ExportIndexCollect1Click(); }},
    {"ExportListoftheBookstoHTML1", MenuRow::kItem, [](TAA_Library& w) { w.components().list().ExportList1Click(); }},
    {"ExportListoftheBookstoHTMLfromtheCollection1", MenuRow::kItem, [](TAA_Library& w) { w.components().list().ExportListCollect1Click(); }},
    {"ExporttheBooks1", MenuRow::kItem, [](TAA_Library& w) { w.components().bulk().ToolButtonExportClick(); }},
    {"ExporttheBookstoWAVMP3Files1", MenuRow::kItem, [](TAA_Library& w) { w.components().bulk().ExporttheBookstoWAVMP31Click(); }},
    {"ExportImageSequence1", MenuRow::kItem, [](TAA_Library& w) { w.components().bulk().ExportImageSequence1Click(); }},
    {"ExportOriginalBook1", MenuRow::kItem, [](TAA_Library& w) { w.components().copies().ExportOriginalBook1Click(); }},
    {"Collections1", MenuRow::kMenu, nullptr},
    {"ConnectExternalLibrary1", MenuRow::kItem, [](TAA_Library& w) { w.components().outsideCollections().MountExternalLibrary1Click(); }},
    {"DisconnectExternalLibrary1", MenuRow::kItem, [](TAA_Library& w) { w.components().outsideCollections().UnMountExternalLibrary1Click(); }},
    {"ConnectExternalDatabase1", MenuRow::kItem, [](TAA_Library& w) { w.components().outsideCollections().MountExternalIndex1Click(); }},
    {"DisconnectExternalDatabase1", MenuRow::kItem, [](TAA_Library& w) { w.components().outsideCollections().UnMountExternalIndex1Click(); }},
    {"RecentExternalLibraries1", MenuRow::kSubmenu, nullptr},
    {"RemovefromRecentExternalLibraries1", MenuRow::kSubmenu, nullptr},
    {"RecentExternalDatabases1", MenuRow::kSubmenu, nullptr},
    {"RemovefromRecentExternalDatabases1", MenuRow::kSubmenu, nullptr},
    {"ConnectMyHomeLibLibrary1", MenuRow::kItem, [](TAA_Library& w) { w.components().outsideCollections().ConnectaListofBooksClick(); }},
    {"DisconnectMyHomeLibLibrary1", MenuRow::kItem, [](TAA_Library& w) { w.components().outsideCollections().DisconnectaListofBooksClick(); }},
    {"RecentMyHomeLibLibraries1", MenuRow::kSubmenu, nullptr},
    {"RemovefromRecentMyHomeLibLibraries1", MenuRow::kSubmenu, nullptr},
    {"CopytheBooksfromtheExternalLibrarytoMainLibrary1", MenuRow::kItem, [](TAA_Library& w) { w.components().copies().CopyfromExtLibrary1Click(); }},
    {"FindDifferencesBetweentheMainLibraryandExternalCollection1", MenuRow::kItem, [](TAA_Library& w) { w.components().list().FindDiffColl1Click(); }},
    {"FindDuplicatesBetweentheMainLibraryandExternalCollection1", MenuRow::kItem, [](TAA_Library& w) { w.components().list().FindDuplColl1Click(); }},
};

// The number in a key is not its place in the row: Status_6, the listed books, stands second.
constexpr platform::TextRow kStatusTexts[] = {
    {"Status_1", u"Total books: ", u"Всего книг: "},
    {"Status_6", u"Listed books: ", u"Книг в списке: "},
    {"Status_2", u"Selected books: ", u"Выделено книг: "},
    {"Status_3", u"Size of the selected books: ", u"Размер выделенных книг: "},
    {"Status_4", u"Marked books: ", u"Отмечено книг: "},
    {"Status_5", u"Size of the marked books: ", u"Размер отмеченных книг: "},
};

QString ToQString(const std::u16string& text) { return QString::fromStdU16String(text); }

// A spacer of the tool bar, painted by the frame's PaintBoxEmptyPaint.
class EmptyPaintBox : public QWidget {
public:
    // No parent is passed; the tool bar's layout becomes the owner's link when the box is added.
    // The frame is kept by reference and must live as long as the box.
    explicit EmptyPaintBox(LibraryFrame& frame) : frame_(frame) {}

protected:
    // The frame paints with the tool bar's palette, so the spacers follow the bar's colour instead
    // of holding one of their own.
    void paintEvent(QPaintEvent*) override { frame_.PaintBoxEmptyPaint(this); }

private:
    LibraryFrame& frame_;
};

// The tool bar: PaintBox2 follows its width.
class ToolBarWidget : public QWidget {
public:
    explicit ToolBarWidget(LibraryFrame& frame) : frame_(frame) {}

protected:
    // The spare width depends only on the bar's own width, so the bar's resize is the one moment
    // at which PaintBox2 has to be computed.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        frame_.ToolBar1Resize();
    }

private:
    LibraryFrame& frame_;
};

// The status bar: the notice over it follows its width.
class StatusBarWidget : public QWidget {
public:
    explicit StatusBarWidget(LibraryFrame& frame) : frame_(frame) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The notice is made after the bar, and a resize may come before it exists.
        if (frame_.statusNotice) frame_.statusNotice->FitToParent();
    }

private:
    LibraryFrame& frame_;
};

// The name "add_file" gives ":/pictures/library/add_file.png". The resource must be registered
// first, which BuildToolBar does at its start; otherwise the icon would be empty.
QIcon Picture(const char* name) {
    return QIcon(QPixmap(QStringLiteral(":/pictures/library/%1.png").arg(QLatin1String(name))));
}

// Whether the rectangle shares at least one pixel with a screen's area.
bool OnSomeScreen(const QRect& bounds) {
    // The whole screen counts, with the parts covered by desktop panels. On a single screen 1920
    // wide that starts at 0, a window whose left edge is 1920 shares no pixel with it, as the last
    // column is 1919, and counts as lying outside.
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().intersects(bounds)) return true;
    // With no screen at all the answer is also false.
    return false;
}

}  // namespace

// This also puts kFrameTexts into the window's table, the menu's texts included, so it has to run
// before ApplyFrameTexts even though the menu is built elsewhere.
QWidget* LibraryFrame::BuildToolBar() {
    // Resources linked in from a static library do not register themselves; this makes the
    // pictures available before Picture asks for the first one.
    Q_INIT_RESOURCE(library_pictures);
    window_.Texts().Set(kFrameTexts);
    auto* bar = new ToolBarWidget(*this);
    // The frame keeps the bar at once, because ToolBar1Resize and PaintBoxEmptyPaint read it from
    // the bar's own events.
    ToolBar1 = bar;
    bar->setObjectName("ToolBar1");
    // A child widget does not paint its background by itself; without this the palette colour set
    // below would not show.
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, kFormColor);
    bar->setPalette(palette);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    // No gaps between the controls: the fixed width of the bar counts only buttons and spacers.
    layout->setSpacing(0);
    for (const ToolControl& c : kToolControls) {
        if (!c.picture) {
            auto* box = new EmptyPaintBox(*this);
            box->setObjectName(c.name);
            box->setFixedSize(kSpacerWidth, kButtonHeight);
            layout->addWidget(box);
            // The string_view compares the characters; comparing the two char pointers would
            // compare addresses. This one spacer is kept because its width changes later.
            if (std::string_view(c.name) == "PaintBox2") PaintBox2_ = box;
            continue;
        }
        // The window owns the action, not the button, so the action's life does not depend on the
        // tool bar.
        auto* action = new QAction(&window_);
        action->setObjectName(c.name);
        action->setIcon(Picture(c.picture));
        action->setCheckable(c.check);
        // The command pointer is copied into the lambda, so nothing refers to the loop variable
        // afterwards. With the window as context the connection ends when the window is destroyed.
        QObject::connect(action, &QAction::triggered, &window_,
                         [&window = window_, command = c.command] { command(window); });
        // The member pointer picks the field: for ToolButtonSortA this sets actions.sortA.
        // Controls whose `kept` is null are reached only through toolTexts.
        if (c.kept) actions.*c.kept = action;
        // The text is not set here; the name is stored beside the action so that ApplyFrameTexts
        // can fill it in, again after each change of language.
        actions.toolTexts.emplace_back(c.name, action);
        auto* button = new QToolButton;
        // The button needs a name of its own because the action already has the plain one:
        // "ToolButtonOpen" is the action, "ToolButtonOpenButton" the button.
        button->setObjectName(QString(c.name) + "Button");
        // The button takes picture, tool tip, mark and enabled state from the action, so the rest
        // of the code changes only the action.
        button->setDefaultAction(action);
        button->setAutoRaise(true);  // flat
        button->setFixedSize(kButtonWidth, kButtonHeight);
        button->setIconSize(QSize(kPictureSide, kPictureSide));
        // The action also carries a text, which would otherwise be able to appear beside the
        // picture.
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        layout->addWidget(button);
    }
    // This has to follow the loop that fills actions.sortA. setChecked does not emit triggered, so
    // no sort is started; ShowFirstSortAndSelectionState brings the marks up to date later.
    actions.sortA->setChecked(true);
    return bar;
}

// Menus and items are made with empty texts. Their names are collected in menuTitles and
// itemTexts, and ApplyFrameTexts writes the titles in the current language.
QMenuBar* LibraryFrame::BuildMainMenu() {
    MainMenu1 = new QMenuBar(&window_);
    MainMenu1->setObjectName("MainMenu1");
    MainMenu1->setNativeMenuBar(false);  // a menu bar in the window, not the desktop's
    // Null until the first kMenu row; the other cases use it unchecked and rely on the table
    // beginning with such a row.
    QMenu* menu = nullptr;
    for (const MenuRow& row : kMenuRows) {
        switch (row.kind) {
            case MenuRow::kMenu:
                menu = MainMenu1->addMenu(QString());
                menu->setObjectName(row.name);
                // Top-level menus and submenus share this list, since both get their text through
                // setTitle.
                actions.menuTitles.emplace_back(row.name, menu);
                break;
            case MenuRow::kSeparator:
                menu->addSeparator();
                break;
            case MenuRow::kSubmenu: {
                QMenu* sub = menu->addMenu(QString());
                sub->setObjectName(row.name);
                // The menu and the action that opens it are two objects; both carry the name, so
                // either can be found by it.
                sub->menuAction()->setObjectName(row.name);
                sub->setEnabled(false);  // filled by the outside-library commands
                actions.menuTitles.emplace_back(row.name, sub);
                break;
            }
            case MenuRow::kItem: {
                QAction* action = menu->addAction(QString());
                action->setObjectName(row.name);
                action->setCheckable(row.check);
                // As on the tool bar, the command is copied and the window is the context. Only
                // triggered is connected, so marks set from the code with setChecked do not run
                // the command.
                QObject::connect(action, &QAction::triggered, &window_,
                                 [&window = window_, command = row.command] { command(window); });
                // Items whose mark or enabled state changes later are kept in a field, for example
                // Invert1 in actions.invert; the others need only their text.
                if (row.kept) actions.*row.kept = action;
                actions.itemTexts.emplace_back(row.name, action);
                break;
            }
        }
    }
    return MainMenu1;
}

// Six panels are made empty here; ShowStatusTexts later gives them their texts, widths and
// visibility.
QWidget* LibraryFrame::BuildStatusBar() {
    window_.Texts().Set(kStatusTexts);
    TntStatusBar1 = new StatusBarWidget(*this);
    TntStatusBar1->setObjectName("TntStatusBar1");
    auto* layout = new QHBoxLayout(TntStatusBar1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The index ties a panel to its text: ShowStatusTexts puts texts[i] into statusPanels[i].
    for (size_t i = 0; i < statusPanels.size(); i++) {
        auto* panel = new QLabel;
        panel->setObjectName(QStringLiteral("TntStatusBar1Panel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setFixedWidth(0);  // a panel's design width
        layout->addWidget(panel);
        statusPanels[i] = panel;
    }
    // The stretch takes the remaining width, so the panels stay together at the left.
    layout->addStretch(1);
    // While it shows, the notice lies over the panels at the bar's whole width: the room the
    // panels leave is too narrow for a sentence once the counts have three digits.
    statusNotice = new platform::StatusNotice(TntStatusBar1);
    // The height follows the font: a font height of 16 gives a bar of 22 pixels.
    TntStatusBar1->setFixedHeight(TntStatusBar1->fontMetrics().height() + 6);
    return TntStatusBar1;
}

// BuildToolBar and BuildMainMenu must both have run, because the actions used here are filled by
// them.
void LibraryFrame::ShowFirstSortAndSelectionState() {
    // Select, Deselect and Invert work only with the persistent selection, which is off at the
    // start; ShowPersistentSelection enables them when it is turned on.
    for (QAction* item : {actions.select, actions.deselect, actions.invert}) item->setEnabled(false);
    window_.components().sortAndSelection().CheckSortButtons();
}

// This can be repeated at any time, as it only overwrites texts. The three lists were filled while
// the tool bar and the menu were built, so anything built later would keep an empty text.
void LibraryFrame::ApplyFrameTexts() {
    for (const auto& [name, action] : actions.toolTexts) {
        action->setText(ToQString(window_.GetText(name)));
        // The tool tip repeats the name because the button shows only its picture.
        action->setToolTip(action->text());
    }
    // This has to come after the loop, which has just given this button its plain name as a tool
    // tip. The hint replaces it with the longer text that the shortcuts component makes.
    actions.check->setToolTip(ToQString(window_.components().shortcuts().PersistentSelectionHint()));
    for (const auto& [name, action] : actions.itemTexts) action->setText(ToQString(window_.GetText(name)));
    for (const auto& [name, menu] : actions.menuTitles) menu->setTitle(ToQString(window_.GetText(name)));
}

void LibraryFrame::PaintBoxEmptyPaint(QWidget* box) {
    // The painter works on the box itself, so this may be called only from the box's paint event.
    QPainter painter(box);
    painter.fillRect(box->rect(), ToolBar1->palette().color(QPalette::Window));
}

void LibraryFrame::ToolBar1Resize() {
    // The spacer gets what the other controls leave: a bar 800 wide gives 800 - 495 = 305 pixels.
    // At 495 or less it shrinks to 0 and does not go negative. The check is for a resize that
    // arrives before the spacer has been made.
    if (PaintBox2_) PaintBox2_->setFixedWidth(std::max(0, ToolBar1->width() - kToolBarFixedWidth));
}

// The value counts from 0: 1 marks the second button and the second menu item and clears the
// others. A value outside 0 to 2 clears all of them.
void LibraryFrame::ShowSortSetDown(int32_t set) {
    // The buttons and items are check-style.
    for (int k = 0; k < 3; k++) {
        // All three are set, the clicked one too: a click on a button that is already down has
        // just flipped it up, and this puts it down again. setChecked emits no triggered, so the
        // sort commands are not run a second time.
        SortButtons()[size_t(k)]->setChecked(k == set);
        SortItems()[size_t(k)]->setChecked(k == set);
    }
}

// The tool button and the menu item are separate actions, and a click flips only the one that was
// used; setting both here brings them together again.
void LibraryFrame::ShowPersistentSelection(bool on) {
    actions.check->setChecked(on);
    actions.persistent->setChecked(on);
    for (QAction* item : {actions.select, actions.deselect, actions.invert}) item->setEnabled(on);
}

void LibraryFrame::ShowStatusTexts(const std::array<std::u16string, 6>& texts, bool marked) {
    // The counts may arrive before the status bar is built; there is nothing to fill then.
    if (!TntStatusBar1) return;
    const QFontMetrics metrics(TntStatusBar1->font());
    for (size_t i = 0; i < statusPanels.size(); i++) {
        const QString text = QString::fromStdU16String(texts[i]);
        statusPanels[i]->setText(text);
        // The first four panels are shown in every case; the last two, at index 4 and 5, only when
        // `marked` is set.
        const bool shown = marked || i < 4;
        // Each panel is as wide as its text plus 8 pixels, so a text of 90 gives 98. The width is
        // computed on every call, because the counts change the length of the texts.
        statusPanels[i]->setFixedWidth(shown ? metrics.horizontalAdvance(text) + 8 : 0);
        statusPanels[i]->setVisible(shown);
    }
    // Painted at once and not at the next turn of the event loop, so the new figures appear even
    // when the caller goes on working.
    TntStatusBar1->repaint();
}

// ---- the window's own commands ----------------------------------------------------------------

void TAA_Library::ToolButtonMaximizeClick() {
    // One button works both ways; the window's current state decides.
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

// close() sends the window a close event, so whatever the window does on closing also happens for
// this command.
void TAA_Library::ToolButtonCloseClick() { close(); }

void TAA_Library::ToolButtonColumnsClick() {
    // A name template changed during a rename would name the remaining books by itself.
    if (components_.LongJobRunning() || ShutdownMarked()) {
        // The click on the checkable button has already set its mark; as no dialog opens, the
        // button must come up again. From the menu item Options1 the button was not down, and the
        // line changes nothing.
        frame_.actions.columns->setChecked(false);
        return;
    }
    // This comes before the copy is taken, so that anything it stores in the library options is
    // part of the copy. In the other order, accepting the dialog would write the older values back
    // over it.
    components_.sortAndSelection().SaveColumnWidths();
    // The dialog edits a copy, so the library's options stay as they are when it is cancelled.
    QivOpt working;
    working.CopyFrom(library.libraryOptions);
    if (optionsDialog->Edit(working)) {
        library.libraryOptions.CopyFrom(working);
        // Read from the options just accepted, so that SetNameFormat below gets the new author
        // hierarchy and format.
        const LibraryOptions options(library.libraryOptions);
        // The name format is changed between Begin and End for both trees. Each Begin needs its
        // End, and they are closed in reverse order; an early return added in between would leave
        // a tree in its update.
        BeginTreeUpdate(LibraryTree::Author);
        BeginTreeUpdate(LibraryTree::Category);
        library.SetNameFormat(options.AuthorHierarchy(), options.AuthorFormat());
        EndTreeUpdate(LibraryTree::Category);
        EndTreeUpdate(LibraryTree::Author);
        ApplyVisualOptions();
        grid_.SetUpColumns();
        // The view index is emptied before the refresh, so that the grid does not go on with the
        // order made under the former options.
        library.viewIndex.clear();
        grid_.RefreshBookGrid();
    }
    // The button stayed down while the dialog was open; it comes up whether the dialog was
    // accepted or cancelled.
    frame_.actions.columns->setChecked(false);
    components_.RepaintPreview();
}

// The preview timer would otherwise go on firing for a window that nobody sees.
void TAA_Library::hideEvent(QHideEvent* event) {
    components_.preview().Timer().stop();
    platform::Form::hideEvent(event);
}

// ---- placement --------------------------------------------------------------------------------

void TAA_Library::PlaceWindow(const LibraryWindowValues& values) {
    // Stored sizes below the window's minimum are raised to it: with a minimum width of 600, a
    // stored 400 becomes 600.
    QRect bounds(values.left, values.top, std::max(values.width, minimumWidth()),
                 std::max(values.height, minimumHeight()));
    const QWidget* main = mainWindow->Widget();
    // The main window's screen comes first, then the primary one. If there is neither, home is
    // null and the bounds are used as they were stored.
    QScreen* home = main && main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    // With no window manager a window stays where it is put: one off every screen, or one that
    // no stored placement puts anywhere, opens in the middle of the main window's screen.
    if (home && (!values.placementStored || !OnSomeScreen(bounds))) {
        // The available area leaves out the desktop's own panels, so the centred window does not
        // open beneath them.
        const QRect area = home->availableGeometry();
        // The size is first cut to the area and then raised to the minimum, so on a very small
        // screen the minimum wins. In an area of 1280 by 700 a window of 1500 by 900 becomes 1280
        // by 700, as long as its minimum is no larger.
        bounds.setSize(bounds.size().boundedTo(area.size()).expandedTo(minimumSize()));
        // Half of the room left over goes to each side: a window 1000 wide in an area of 1280
        // starts (1280 - 1000) / 2 = 140 pixels from the area's left edge. The area's own corner
        // is added because a second screen need not start at 0.
        bounds.moveTopLeft(area.topLeft() + QPoint((area.width() - bounds.width()) / 2,
                                                   (area.height() - bounds.height()) / 2));
    }
    // The bounds are the stored placement or already fitted to the screen: showing keeps them.
    SetKeepsOwnSize(true);
    // The state is reset first, so that the move and the resize set the normal geometry and not
    // that of a maximized window.
    setWindowState(Qt::WindowNoState);
    move(bounds.topLeft());
    resize(bounds.size());
    // Maximizing comes last, after the normal bounds are set, so that the window has them to
    // return to. The stored value 2 means maximized; any other value opens the window at its
    // normal size.
    if (values.windowState == 2) setWindowState(Qt::WindowMaximized);
}
