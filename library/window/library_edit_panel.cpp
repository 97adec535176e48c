// The library window's edit panel under the grid: the six fields of the shown book, filled when
// the current book changes and committed into the catalogue when a field is left. The component
// reaches the window only through LibraryComponentHost.

#include "library/window/library_edit_panel.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include <initializer_list>
#include <string>

#include "app/upper_windows.h"
#include "common/text/wide_text.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_texts.h"
#include "catalogue/library_file.h"
#include "library/window/book_list.h"
#include "library/window/detection_commands.h"
#include "library/window/library_component_host.h"
#include "library/window/library_services.h"
#include "library/window/search_criteria.h"
#include "platform/forms/form.h"
#include "platform/forms/key_codes.h"

namespace {

// Each row is a key, the English text and the Russian text. The Label and SpeedButton keys equal
// the object names given in the constructor, because ApplyTexts uses one string both to find a
// label and to look up its text, so a key and its object name must change together. TextEditA and
// TextEditB belong to no widget: Clear joins them into the group notice.
constexpr platform::TextRow kPanelTexts[] = {
    {"LabelAuthor", u"Author", u"Автор"},
    {"LabelTitle", u"Title", u"Название"},
    {"LabelSeries", u"Series", u"Серия"},
    {"LabelNumber", u"Number", u"Номер"},
    {"LabelCategory", u"Category", u"Категория"},
    {"LabelComments", u"Comments", u"Комментарии"},
    {"TextEditA", u"Use menu", u"Используйте меню"},
    {"TextEditB", u" or press '%' for group editing", u" или нажмите '%' для группового редактирования"},
    {"SpeedButtonFindAuthor", u"To find all books of the author", u"Найти все книги автора"},
    {"SpeedButtonFindSeries", u"To find all books of a series", u"Найти все книги серии"},
};

// Memos keep their lines with CR LF in the catalogue; the widget shows them with LF.
QString MemoText(const QivWideString& text) {
    // Only the pair is replaced, so "A\r\nB" is shown as "A\nB"; FromMemo puts the pair back when
    // the memo is committed.
    return QString::fromStdU16String(std::u16string(text.View())).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The reverse of MemoText: each LF of the widget's text becomes CR LF, so "A\nB" is stored as
// "A\r\nB".
QivWideString FromMemo(const QPlainTextEdit* memo) {
    return QivWideString(memo->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toStdU16String());
}

QivWideString FromEdit(const QLineEdit* edit) { return QivWideString(edit->text().toStdU16String()); }

// The memo's lines as one line: a line break (CR LF in the catalogue) becomes one blank, any
// other control unit goes.
QivWideString AsOneLine(const QString& memo) {
    // The callers pass toPlainText(), where a break is a single LF, so "A\nB" gives "A B". A CR LF
    // pair would give two blanks, as each of the two units adds its own. A tab is below 0x20 and
    // is dropped without leaving a blank.
    std::u16string out;
    for (char16_t unit : memo.toStdU16String()) {
        if (unit == u'\r' || unit == u'\n')
            out += u' ';
        else if (unit >= 0x20)
            out += unit;
    }
    return QivWideString(out);
}

QString ToQString(const QivWideString& text) { return QString::fromStdU16String(std::u16string(text.View())); }

// Leaving a field commits it; the panel's resize places its halves.
class PanelFilter : public QObject {
public:
    // The panel widget is the filter's parent and deletes it, so PanelEdit must exist before the
    // filter is made.
    explicit PanelFilter(LibraryEditPanel& panel) : QObject(panel.PanelEdit), panel_(panel) {}

protected:
    // One filter serves the panel widget and the six fields, and `watched` tells them apart: the
    // fields matter for FocusOut, the panel for Resize.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut && watched != panel_.PanelEdit) {
            // A popup menu over the field or another window taking the focus does not leave it.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Commit runs even when nothing was typed; it then writes no field, but it still sends
            // the focus to the grid.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) panel_.Commit();
        } else if (event->type() == QEvent::Resize && watched == panel_.PanelEdit) {
            // The halves lie in no layout, so without this call they would keep their old geometry
            // when the window changes its width.
            panel_.Resize();
        }
        // The event goes on to the widget, which still needs it for its own focus and resize
        // handling.
        return false;
    }

private:
    LibraryEditPanel& panel_;
};

}  // namespace

// The order matters: the fields are made before the labels, which take them as buddies, and before
// the filter, which is installed on each of them. The labels and tool tips stay empty until
// ApplyTexts runs.
LibraryEditPanel::LibraryEditPanel(LibraryComponentHost& host) : host_(host) {
    host_.Owner().Texts().Set(kPanelTexts);
    PanelEdit = new QWidget(&host_.Owner());
    PanelEdit->setObjectName("PanelEdit");
    PanelEditLeft = new QWidget(PanelEdit);
    PanelEditLeft->setObjectName("PanelEditLeft");
    PanelEditRight = new QWidget(PanelEdit);
    PanelEditRight->setObjectName("PanelEditRight");

    // Labels, fields and buttons are created without a parent; adding them to a half's layout
    // gives them one. That also puts the labels under PanelEdit, where ApplyTexts finds them by
    // name.
    const auto label = [](const char* name, QWidget* buddy) {
        auto* l = new QLabel;
        l->setObjectName(name);
        l->setBuddy(buddy);
        return l;
    };
    const auto memo = [](const char* name) {
        auto* m = new QPlainTextEdit;
        m->setObjectName(name);
        // Tab moves the focus on, as it does in the line edits, instead of putting a tab character
        // into the text.
        m->setTabChangesFocus(true);
        return m;
    };
    const auto edit = [](const char* name) {
        auto* e = new QLineEdit;
        e->setObjectName(name);
        return e;
    };
    TntMemoAuthor = memo("TntMemoAuthor");
    TntEditTitle = edit("TntEditTitle");
    TntEditSeries = edit("TntEditSeries");
    TntEditNumber = edit("TntEditNumber");
    TntMemoCategory = memo("TntMemoCategory");
    TntMemoComments = memo("TntMemoComments");
    SpeedButtonFindAuthor = new QToolButton;
    SpeedButtonFindAuthor->setObjectName("SpeedButtonFindAuthor");
    SpeedButtonFindAuthor->setText("A");
    SpeedButtonFindSeries = new QToolButton;
    SpeedButtonFindSeries->setObjectName("SpeedButtonFindSeries");
    SpeedButtonFindSeries->setText("S");

    // The grid has five columns: labels in 0, fields in 1 to 3, find buttons in 4. The title row
    // has no button, so its field spans columns 1 to 4, while the authors stop at 3.
    auto* left = new QGridLayout(PanelEditLeft);
    left->setContentsMargins(2, 2, 2, 2);
    left->addWidget(label("LabelAuthor", TntMemoAuthor), 0, 0);
    left->addWidget(TntMemoAuthor, 0, 1, 1, 3);
    left->addWidget(SpeedButtonFindAuthor, 0, 4);
    left->addWidget(label("LabelTitle", TntEditTitle), 1, 0);
    left->addWidget(TntEditTitle, 1, 1, 1, 4);
    left->addWidget(label("LabelSeries", TntEditSeries), 2, 0);
    left->addWidget(TntEditSeries, 2, 1);
    left->addWidget(label("LabelNumber", TntEditNumber), 2, 2);
    left->addWidget(TntEditNumber, 2, 3);
    left->addWidget(SpeedButtonFindSeries, 2, 4);
    // The row's room goes to the series and the number by their usual lengths, not by the width
    // an empty field asks for (which left the series a sliver).
    left->setColumnStretch(1, 3);
    left->setColumnStretch(3, 1);
    auto* right = new QGridLayout(PanelEditRight);
    right->setContentsMargins(2, 2, 2, 2);
    right->addWidget(label("LabelCategory", TntMemoCategory), 0, 0);
    right->addWidget(TntMemoCategory, 0, 1);
    right->addWidget(label("LabelComments", TntMemoComments), 1, 0);
    right->addWidget(TntMemoComments, 1, 1);
    // Only the field column grows; the labels keep the width of their texts.
    right->setColumnStretch(1, 1);
    // The notice is a child of the panel and not of a half, because ShowGroupNotice hides both
    // halves and would hide it with them.
    LabelGroupNotice = new QLabel(PanelEdit);
    LabelGroupNotice->setObjectName("LabelGroupNotice");
    LabelGroupNotice->setAlignment(Qt::AlignCenter);
    LabelGroupNotice->setWordWrap(true);
    LabelGroupNotice->hide();
    // The two halves and the notice are placed by Resize, not by a layout.
    const int height = TntEditTitle->sizeHint().height();
    // Room for four rows of a line edit's height: a hint of 24 gives 4 * 24 + 12 = 108 pixels. The
    // height is fixed, so only the width can change later.
    PanelEdit->setFixedHeight(4 * height + 12);
    auto* filter = new PanelFilter(*this);
    PanelEdit->installEventFilter(filter);
    for (QWidget* field : Fields()) field->installEventFilter(filter);
    // No book is shown yet, so there is nothing to search for; UpdateFindButtons decides from here
    // on.
    SpeedButtonFindAuthor->setEnabled(false);
    SpeedButtonFindSeries->setEnabled(false);
    QObject::connect(SpeedButtonFindAuthor, &QToolButton::clicked, PanelEdit, [this] { SpeedButtonFindAuthorClick(); });
    QObject::connect(SpeedButtonFindSeries, &QToolButton::clicked, PanelEdit, [this] { SpeedButtonFindSeriesClick(); });
    QObject::connect(TntMemoAuthor, &QPlainTextEdit::textChanged, PanelEdit, [this] { UpdateFindButtons(); });
    QObject::connect(TntEditTitle, &QLineEdit::textChanged, PanelEdit, [this] { UpdateFindButtons(); });

    QivLibrary& library = host_.Library();
    // The hook is a plain function pointer, so the panel is passed beside it as data and
    // OnShownBookRemoved casts it back.
    library.previewBookRemoved = &LibraryEditPanel::OnShownBookRemoved;
    library.previewBookRemovedData = this;
}

LibraryEditPanel::~LibraryEditPanel() {
    QivLibrary& library = host_.Library();
    // The hook is taken back only while it still points to this panel, so one set later by another
    // owner stays. The library is reached through host_, which must therefore outlive the panel.
    if (library.previewBookRemovedData == this) library.previewBookRemoved = nullptr;
}

std::array<QWidget*, 6> LibraryEditPanel::Fields() const {
    return {TntMemoAuthor, TntEditTitle, TntEditSeries, TntEditNumber, TntMemoCategory, TntMemoComments};
}

void LibraryEditPanel::ApplyTexts() {
    const platform::Form& owner = host_.Owner();
    // Each name serves twice, as the object name under PanelEdit and as the key in the text table;
    // findChild must find a label for every one of them.
    for (const char* name : {"LabelAuthor", "LabelTitle", "LabelSeries", "LabelNumber", "LabelCategory", "LabelComments"})
        PanelEdit->findChild<QLabel*>(name)->setText(QString::fromStdU16String(owner.GetText(name)));
    SpeedButtonFindAuthor->setToolTip(QString::fromStdU16String(owner.GetText("SpeedButtonFindAuthor")));
    SpeedButtonFindSeries->setToolTip(QString::fromStdU16String(owner.GetText("SpeedButtonFindSeries")));
    const QivLibrary& library = host_.Library();
    // With no book shown or focused the fields may hold the group notice in the former language,
    // so Clear writes it anew. A shown book's fields hold its own data, which has no translation.
    if (!library.previewBook && !library.focusedBook) Clear(SeveralListedSelected(library));
}

void LibraryEditPanel::Resize() {
    // Whole division: a width of 801 gives two halves of 400 and leaves the last pixel column to
    // the panel itself.
    const int half = PanelEdit->width() / 2;
    PanelEditLeft->setGeometry(0, 0, half, PanelEdit->height());
    PanelEditRight->setGeometry(half, 0, half, PanelEdit->height());
    LabelGroupNotice->setGeometry(PanelEdit->rect().adjusted(4, 4, -4, -4));
}

// Notice and halves exclude each other, and the empty text is the switch: it hides the notice and
// brings the fields back.
void LibraryEditPanel::ShowGroupNotice(const QString& text) {
    LabelGroupNotice->setText(text);
    LabelGroupNotice->setVisible(!text.isEmpty());
    PanelEditLeft->setVisible(text.isEmpty());
    PanelEditRight->setVisible(text.isEmpty());
}

void LibraryEditPanel::SetEnabled(bool enabled) {
    // The find buttons are left out because their state also depends on the texts. Callers run
    // UpdateFindButtons afterwards, since it reads the enabled state set here.
    for (QWidget* half : {PanelEditLeft, PanelEditRight})
        for (QWidget* control : half->findChildren<QWidget*>())
            if (control != SpeedButtonFindAuthor && control != SpeedButtonFindSeries) control->setEnabled(enabled);
}

// Commit writes only the fields whose mark is set, so each programmatic fill has to end with this
// call; otherwise a text that was merely shown could count as the user's edit.
void LibraryEditPanel::MarkUnmodified() {
    for (QLineEdit* edit : {TntEditTitle, TntEditSeries, TntEditNumber}) edit->setModified(false);
    for (QPlainTextEdit* memo : {TntMemoAuthor, TntMemoCategory, TntMemoComments}) memo->document()->setModified(false);
}

// Neither Show nor Clear sets previewBook to a book; they only release it. Commit writes nothing
// while it is null, whatever the fields hold.
void LibraryEditPanel::Show(QivLibraryFile* current) {
    QivLibrary& library = host_.Library();
    const bool group = SeveralListedSelected(library);
    // Three cases end in the empty panel: several selected books, an unavailable book and no
    // current book at all. Only the first shows the group notice.
    QivLibraryFile* book = group || (current && current->unavailable) ? nullptr : current;
    if (book) {
        TntEditTitle->setText(ToQString(book->title));
        TntEditSeries->setText(ToQString(book->seriesPath));
        TntEditNumber->setText(ToQString(book->lastSeriesLevel));
        TntMemoAuthor->setPlainText(MemoText(book->authors));
        TntMemoCategory->setPlainText(MemoText(book->categories));
        TntMemoComments->setPlainText(MemoText(book->comments));
        MarkUnmodified();
        // Enabling comes before UpdateFindButtons, which takes an enabled title field as the sign
        // that a book is shown.
        SetEnabled(true);
        UpdateFindButtons();
        ShowGroupNotice(QString());
    } else {
        Clear(group);
    }
    // This is reached with a non-null previewBook only when one book replaces another: Clear has
    // already set it to null in the other branch. Showing the same book again saves nothing.
    if (book != library.previewBook && library.previewBook) {
        library.previewBook = nullptr;
        host_.RepaintPreview();
        library.SaveChangedFiles(&host_.Owner(), host_.MainWindow().SavingCaption());
    }
}

void LibraryEditPanel::Clear(bool group) {
    // The book is let go before the fields are overwritten, so that a Commit from here on cannot
    // write the notice or the empty texts into it.
    host_.Library().previewBook = nullptr;
    std::u16string text;
    if (group) {
        text = host_.Owner().GetText("TextEditA");
        // A shortcut of 0 means that no key is assigned, and the notice then ends after its first
        // part.
        if (const uint16_t shortcut = host_.MainWindow().LibraryShortcut(kActionEditBooks)) {
            std::u16string more = host_.Owner().GetText("TextEditB");
            const std::u16string key = platform::ShortcutText(shortcut).toStdU16String();
            // Each '%' becomes the key's name: with "Ctrl+E" the second part reads " or press
            // 'Ctrl+E' for group editing". The search resumes behind the inserted name, so a '%'
            // inside the name itself is not replaced again and the loop ends.
            for (size_t at = more.find(u'%'); at != more.npos; at = more.find(u'%', at + key.size()))
                more.replace(at, 1, key);
            text += more;
        }
    }
    const QString shown = QString::fromStdU16String(text);
    // Without a group the text is empty, so the same lines empty the fields and, through
    // ShowGroupNotice, leave the halves visible.
    for (QLineEdit* edit : {TntEditTitle, TntEditSeries, TntEditNumber}) edit->setText(shown);
    for (QPlainTextEdit* memo : {TntMemoAuthor, TntMemoCategory, TntMemoComments}) memo->setPlainText(shown);
    MarkUnmodified();
    // Filling the fields has already run UpdateFindButtons through textChanged, while they may
    // still have been enabled; disabling them and calling it once more settles the buttons.
    SetEnabled(false);
    UpdateFindButtons();
    ShowGroupNotice(shown);
    host_.RepaintPreview();
}

// The shown book is leaving the catalogue, so the panel must drop its pointer to it. The sender
// and the book are not needed, as the panel shows one book at most.
void LibraryEditPanel::OnShownBookRemoved(void* panel, void*, QivLibraryFile*) {
    static_cast<LibraryEditPanel*>(panel)->Clear(false);
}

void LibraryEditPanel::Commit() {
    QivLibrary& library = host_.Library();
    if (QivLibraryFile* book = library.previewBook) {
        // All marks are read before the first setter runs, because the rename below depends on
        // four of them together and MarkUnmodified clears them at the end.
        const bool title = TntEditTitle->isModified();
        const bool authors = TntMemoAuthor->document()->isModified();
        const bool series = TntEditSeries->isModified();
        const bool number = TntEditNumber->isModified();
        const bool category = TntMemoCategory->document()->isModified();
        const bool comments = TntMemoComments->document()->isModified();
        if (title) book->SetTitle(QivWideString(WideTrim(TntEditTitle->text().toStdU16String())));
        if (authors) {
            book->SetAuthors(RemoveDuplicateLines(FromMemo(TntMemoAuthor)));
            // This follows SetAuthors, so the book already carries its new authors when it is
            // handed on.
            host_.Detection().PropagateAuthorName(*book);
        }
        // Series and number are stored as one path whose last level is the number, so a change of
        // either rebuilds both and takes the untouched part from the book. With the series "Saga",
        // changing the number from 3 to 4 stores "Saga\4"; with no series the path is just "4".
        if (series || number) {
            const QivWideString path = series ? NormaliseCataloguePath(FromEdit(TntEditSeries), false) : book->seriesPath;
            const QivWideString level = number ? TrimCatalogueText(FromEdit(TntEditNumber)) : book->lastSeriesLevel;
            book->SetSeries(path.IsEmpty() ? level : QivWideString(std::u16string(path.View()) + u"\\" + std::u16string(level.View())));
        }
        // One rename after all the setters, so that a book with a new title and new authors is not
        // renamed twice. Category and comments do not lead to a rename.
        if (title || authors || series || number) book->RenameIfChanged();
        if (category) book->SetCategory(NormaliseCataloguePathLines(FromMemo(TntMemoCategory)));
        if (comments) book->SetComments(FromMemo(TntMemoComments));
        // The edits are in the book now; with the marks cleared, a further Commit finds nothing
        // left to write.
        MarkUnmodified();
        // The tree and the grid follow the book only when the save reports true.
        if (library.SaveChangedFiles(&host_.Owner(), host_.MainWindow().SavingCaption())) {
            host_.RefreshCurrentTreeNode();
            host_.FollowChangedBook(book);
        }
    }
    // This runs without a shown book too, so leaving any field ends in the grid.
    host_.FocusGrid();
}

void LibraryEditPanel::UpdateFindButtons() {
    // A cleared panel shows no book: its notice text is nothing to search for.
    const bool shown = TntEditTitle->isEnabled();
    SpeedButtonFindAuthor->setEnabled(shown &&
                                      (!TntMemoAuthor->toPlainText().isEmpty() || !TntEditTitle->text().isEmpty()));
    SpeedButtonFindSeries->setEnabled(shown && (!TntEditSeries->text().isEmpty() || !TntEditNumber->text().isEmpty()));
}

void LibraryEditPanel::SpeedButtonFindAuthorClick() {
    // The memo may hold several authors, one to a line, and they go into the criterion as a single
    // line.
    host_.FindPreset({{LibrarySearchCriteria::kAuthor, AsOneLine(TntMemoAuthor->toPlainText())},
                      {LibrarySearchCriteria::kTitle, FromEdit(TntEditTitle)}});
}

void LibraryEditPanel::SpeedButtonFindSeriesClick() {
    // The search takes series and number as one value, so the two fields are joined first, as they
    // stand on the screen and not as last committed.
    const QivWideString series = DetectionCommands::JoinedSeries(FromEdit(TntEditSeries), FromEdit(TntEditNumber));
    host_.FindPreset({{LibrarySearchCriteria::kSeries, series}});
}
