/*
 * Shows one picture of the reading engine's list at a time and edits that list in place. The text
 * of EditNum is where the current number is kept: the arrows, adding and deleting set it through
 * SetCurrentNumber, and its change leads to ShowCurrentImage. An added picture holds its bytes in
 * memory until closeEvent finds Modified set and runs SaveImages, which writes the whole "Images"
 * entry anew. After the commit the pictures are found by offset in the new entry and their bytes
 * in memory are dropped. After a change the list is indexed again before a picture is looked up by
 * number.
 */
#include "editing/images_edit_form.h"

#include "book/parag_info.h"
#include "book/render_parag.h"
#include "common/containers/container.h"
#include "common/threads/progress.h"
#include "editing/book_edit_host.h"
#include "import/book_pictures.h"
#include "import/picture_check.h"
#include "markup/import_records.h"
#include "markup/reference_tables.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "platform/allocation_watch.h"
#include "platform/gfx/bitmap.h"
#include "view/line_picture.h"

#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <vector>

namespace {

// Each row is a key, the English text and the Russian text. ApplyLanguage and GetText find a row
// by its key, so a key changed here must be changed there too. The filter text is pairs of a name
// and its masks, all parted by "|".
constexpr platform::TextRow kTexts[] = {
    {"TextCaption", u"Edit Book Images", u"Правка картинок книги"},
    {"ImageTitle", u"Import Images", u"Импорт картинок"},
    {"ImageFilter", u"Any images|*.jpg;*.jpeg;*.bmp;*.gif;*.png|JPEG|*.jpg;*.jpeg|BMP|*.bmp|GIF|*.gif|PNG|*.png",
     u"Все картинки|*.jpg;*.jpeg;*.bmp;*.gif;*.png|JPEG|*.jpg;*.jpeg|BMP|*.bmp|GIF|*.gif|PNG|*.png"},
    {"Updating", u"Updating", u"Обновление"},
    {"Label1", u"Image:", u"Картинка:"},
    {"Label6", u"Total images:", u"Всего картинок:"},
    {"Label5", u"Format:", u"Формат:"},
    {"Label3", u"Width:", u"Ширина:"},
    {"Label4", u"Height:", u"Высота:"},
    {"Label2", u"Filename:", u"Имя файла:"},
    {"ButtonAdd", u"Add Images", u"Добавить картинки"},
    {"ButtonDel", u"Delete Last Image", u"Удалить последнюю картинку"},
    {"ButtonClose", u"Close", u"Закрыть"},
    {"SaveFailed", u"The pictures could not be written into the book file; it keeps its pictures as they were.",
     u"Не удалось записать картинки в файл книги; в нём остались прежние картинки."},
};

// AddPictureFile asks this about the kind taken from the file's extension, so a file of another
// kind is refused before it is opened.
bool IsAddableKind(int kind) { return kind == 1 || kind == 2 || kind == 3 || kind == 10; }

// The name part of a path: after the last "/", "\" or ":".
std::u16string NamePart(const std::u16string& path) {
    // "C:\pics\a.png" and "C:a.png" both give "a.png". A path without a separator is returned
    // whole, and one that ends in a separator gives an empty name.
    const size_t cut = path.find_last_of(u"/\\:");
    return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

// The bytes of a picture that is only in the current "Images" entry, read into memory.
void LoadStoredBytes(QivRenderParag& engine, QivImageListObject& picture) {
    // Nothing is read when the bytes are in memory already, when the offset is the all-ones mark
    // of a picture that was never stored, or when the stored size is 0.
    if (!picture.picture.IsEmpty() || picture.offset == ~uint64_t(0) || picture.size == 0) return;
    if (!engine.pictureStream) throw std::runtime_error("the book has no \"Images\" entry");
    // The offset and size come from the list, so they are held against the real length of the
    // entry before memory is taken. A picture that ends exactly at the end of the entry passes.
    if (picture.offset + picture.size > uint64_t(engine.pictureStream->Size()))
        throw std::runtime_error("a picture lies past the end of the \"Images\" entry");
    platform::RefusableAllocation refusable;
    // The bytes go to a local block first and are moved into the picture after the read, so an
    // exception on the way leaves the picture as it was.
    QivMem bytes;
    bytes.Allocate(picture.size);
    engine.pictureStream->Read(bytes.Data(), picture.size, int64_t(picture.offset));
    picture.picture = std::move(bytes);
}

}  // namespace

// The order matters: ApplyLanguage looks up the texts and writes them into the controls, so both
// must exist by then. The host is kept by reference and has to outlive the window.
TAA_ImagesEdit::TAA_ImagesEdit(BookEditHost& host, QWidget* parent) : Form(parent), host_(host) {
    Texts().Set(kTexts);
    BuildControls();
    ApplyLanguage();
}

TAA_ImagesEdit::~TAA_ImagesEdit() = default;

// Creates the controls, connects them and lays them out without any visible wording, which
// ApplyLanguage sets. Qt's parent and child ownership frees the controls, so the class deletes
// none of them.
void TAA_ImagesEdit::BuildControls() {
    setObjectName(QStringLiteral("TAA_ImagesEdit"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setMinimumSize(640, 200);
    resize(640, 460);

    PanelInfo = new QWidget(this);
    PanelInfo->setObjectName(QStringLiteral("PanelInfo"));
    // 90 pixels high, or what its rows need in a larger font.
    PanelInfo->setMinimumHeight(90);
    PanelInfo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const auto label = [this](QLabel*& l, const char* name) {
        l = new QLabel(PanelInfo);
        l->setObjectName(QString::fromLatin1(name));
    };
    const auto field = [this](QLineEdit*& e, const char* name, bool readOnly) {
        e = new QLineEdit(PanelInfo);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
    };
    label(Label1, "Label1");
    field(EditNum, "EditNum", false);
    // Set before textChanged is connected. The signal would otherwise run ShowCurrentImage while
    // EditFormat, Image1 and the other fields it writes to are not created yet.
    EditNum->setText(QStringLiteral("0"));
    connect(EditNum, &QLineEdit::textChanged, this, [this] { EditNumChange(); });
    SpeedButtonInc = new QToolButton(PanelInfo);
    SpeedButtonInc->setObjectName(QStringLiteral("SpeedButtonInc"));
    SpeedButtonInc->setArrowType(Qt::UpArrow);
    connect(SpeedButtonInc, &QToolButton::clicked, this, [this] { SpeedButtonIncClick(); });
    SpeedButtonDec = new QToolButton(PanelInfo);
    SpeedButtonDec->setObjectName(QStringLiteral("SpeedButtonDec"));
    SpeedButtonDec->setArrowType(Qt::DownArrow);
    connect(SpeedButtonDec, &QToolButton::clicked, this, [this] { SpeedButtonDecClick(); });
    label(Label6, "Label6");
    field(EditTotal, "EditTotal", true);
    EditTotal->setText(QStringLiteral("0"));
    label(Label5, "Label5");
    field(EditFormat, "EditFormat", true);
    label(Label3, "Label3");
    field(EditWidth, "EditWidth", true);
    label(Label4, "Label4");
    field(EditHeight, "EditHeight", true);
    label(Label2, "Label2");
    field(TntEditFileName, "TntEditFileName", true);

    auto* grid = new QGridLayout(PanelInfo);
    grid->setContentsMargins(4, 4, 4, 4);
    auto* number = new QHBoxLayout;
    number->addWidget(EditNum);
    number->addWidget(SpeedButtonInc);
    number->addWidget(SpeedButtonDec);
    grid->addWidget(Label1, 0, 0);
    grid->addLayout(number, 0, 1);
    grid->addWidget(Label6, 0, 2);
    grid->addWidget(EditTotal, 0, 3);
    grid->addWidget(Label5, 1, 0);
    grid->addWidget(EditFormat, 1, 1);
    grid->addWidget(Label3, 1, 2);
    grid->addWidget(EditWidth, 1, 3);
    grid->addWidget(Label4, 1, 4);
    grid->addWidget(EditHeight, 1, 5);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(TntEditFileName, 2, 1, 1, 5);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    Image1 = new QLabel;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->resize(0, 0);
    // The scroll area takes ownership of Image1, which was made without a parent. With resizing
    // off, the label keeps the size ShowCurrentImage gives it, and a picture larger than the area
    // gets scroll bars.
    ScrollBox1->setWidget(Image1);
    ScrollBox1->setWidgetResizable(false);

    const auto button = [this](QPushButton*& b, const char* name) {
        b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        // Keeps Enter, typed in EditNum, from pressing one of these buttons.
        b->setAutoDefault(false);
    };
    button(ButtonAdd, "ButtonAdd");
    button(ButtonDel, "ButtonDel");
    button(ButtonClose, "ButtonClose");
    connect(ButtonAdd, &QPushButton::clicked, this, [this] { ButtonAddClick(); });
    connect(ButtonDel, &QPushButton::clicked, this, [this] { ButtonDelClick(); });
    // Goes through close() so that closeEvent runs and a changed list is written, the same as with
    // the title bar's button.
    connect(ButtonClose, &QPushButton::clicked, this, [this] { close(); });
    SetCancelButton(ButtonClose);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ButtonAdd);
    bottom->addWidget(ButtonDel);
    bottom->addStretch(1);
    bottom->addWidget(ButtonClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(PanelInfo);
    layout->addWidget(ScrollBox1, 1);
    layout->addLayout(bottom);
}

void TAA_ImagesEdit::ApplyLanguage() {
    ApplyCaption();
    const auto text = [this](const char* key) { return QString::fromStdU16String(GetText(key)); };
    // Each label's key is also its object name. The first pair is spelled out because the type of
    // the whole list is deduced from it.
    for (auto [control, key] : {std::pair{Label1, "Label1"}, {Label6, "Label6"}, {Label5, "Label5"},
                                {Label3, "Label3"}, {Label4, "Label4"}, {Label2, "Label2"}})
        control->setText(text(key));
    ButtonAdd->setText(text("ButtonAdd"));
    ButtonDel->setText(text("ButtonDel"));
    ButtonClose->setText(text("ButtonClose"));
}

// The list may have changed while the window was hidden, and EditNum still holds its earlier
// number. No textChanged comes from that, so the total and the picture are fetched here directly.
void TAA_ImagesEdit::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    Modified = false;
    ShowTotal();
    ShowCurrentImage();
}

void TAA_ImagesEdit::closeEvent(QCloseEvent* event) {
    // The window always closes; a changed list is written first.
    if (Modified) {
        // Cleared before the save, so a close event that arrives while SaveImages is running
        // starts no second save.
        Modified = false;
        SaveImages();
    }
    Form::closeEvent(event);
}

// "12" gives 12, an empty field gives -1 and "-5" gives -5. The result may be negative or past the
// end of the list, so callers check it against the count.
int32_t TAA_ImagesEdit::CurrentNumber() const {
    bool ok = false;
    const int number = EditNum->text().toInt(&ok);
    return ok ? number : -1;
}

void TAA_ImagesEdit::SetCurrentNumber(int32_t number) {
    const QString text = QString::number(number);
    // QLineEdit sends no textChanged when the text stays the same. That happens when the first
    // picture is added to an empty list: EditNum already says "0", yet the picture at 0 is new and
    // must be drawn.
    if (EditNum->text() == text)
        ShowCurrentImage();
    else
        EditNum->setText(text);  // the change shows the picture
}

void TAA_ImagesEdit::ShowTotal() { EditTotal->setText(QString::number(host_.Engine().pictures.count)); }

// Decodes the picture anew on each call and fills the fields from its list entry. It runs on every
// edit of EditNum, so it has to accept whatever is half typed there.
void TAA_ImagesEdit::ShowCurrentImage() {
    QivRenderParag& engine = host_.Engine();
    const int32_t k = CurrentNumber();
    QivImageListObject* picture = k >= 0 && k < engine.pictures.count ? engine.pictures.Entry(k) : nullptr;
    // A number outside 0 to count - 1, or text that is no number, empties the view without a
    // message.
    if (!picture) {
        EditFormat->clear();
        EditWidth->clear();
        EditHeight->clear();
        TntEditFileName->clear();
        Image1->setPixmap(QPixmap());
        Image1->resize(0, 0);
        return;
    }
    QPixmap shown;
    try {
        platform::Bitmap bitmap;
        DecodeImageStream(engine, bitmap, k, picture->width, picture->height, host_.HighQualityPictures());
        if (bitmap.Width() > 0 && bitmap.Height() > 0) shown = QPixmap::fromImage(bitmap.Image());
    } catch (const std::exception&) {
        // A picture that cannot be read or held shows empty; its fields still tell what it is.
    }
    Image1->setPixmap(shown);
    // The size comes from the list entry, not from the decoded bitmap, so a picture that could not
    // be decoded still takes up its own area.
    Image1->resize(picture->width, picture->height);
    EditFormat->setText(QString::fromStdString(PictureKindName(picture->kind)));
    EditWidth->setText(QString::number(picture->width));
    EditHeight->setText(QString::number(picture->height));
    TntEditFileName->setText(QString::fromStdU16String(std::u16string(picture->name.View())));
}

// Stops at 0, and does nothing when the field holds no number. A number past the end moves down by
// one as well: 50 becomes 49 even with three pictures.
void TAA_ImagesEdit::SpeedButtonDecClick() {
    const int32_t k = CurrentNumber();
    if (k >= 1) SetCurrentNumber(k - 1);
}

// Text that is no number counts as -1, so the first click leads to picture 0 if there is one. At
// the last picture nothing happens.
void TAA_ImagesEdit::SpeedButtonIncClick() {
    const int32_t k = CurrentNumber();
    if (k + 1 < host_.Engine().pictures.count) SetCurrentNumber(k + 1);
}

// ---- adding and deleting

void TAA_ImagesEdit::ButtonAddClick() {
    AddPictureFiles(host_.ChooseFiles(this, GetText("ImageTitle"), GetText("ImageFilter")));
}

// Each file stands alone: a refused one does not stop those after it, and Modified is set when at
// least one was taken.
void TAA_ImagesEdit::AddPictureFiles(const QStringList& files) {
    for (const QString& file : files) {
        try {
            if (AddPictureFile(file)) Modified = true;
        } catch (const std::bad_alloc&) {
            // A picture too large to hold is skipped like any other refused file.
        }
    }
    QivImageList& list = host_.Engine().pictures;
    // Done once after the loop, before SetCurrentNumber looks the last picture up by its number.
    list.BuildIndex();
    ShowTotal();
    if (list.count > 0) SetCurrentNumber(list.count - 1);
}

// Checks run from the cheapest to the dearest: extension, opening, size, reading, then
// ValidateImage on the bytes. The list is not touched until all have passed, so a refused file
// leaves no trace in it.
bool TAA_ImagesEdit::AddPictureFile(const QString& file) {
    const std::u16string path = file.toStdU16String();
    QivImportImage image;
    image.kind = uint8_t(PictureKindFromExtension(QivWideString(std::u16string_view(path))));
    if (!IsAddableKind(image.kind)) return false;
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) return false;
    const int64_t size = source.size();
    // 99999999 bytes is the largest size accepted. An empty file and a negative size are refused
    // too, so the allocation below gets a positive length.
    if (size <= 0 || size >= kMaxPictureFileBytes) return false;
    platform::RefusableAllocation refusable;
    image.bytes.Allocate(size);
    if (source.read(reinterpret_cast<char*>(image.bytes.Data()), size) != size) return false;
    const LibraryOptions options(host_.LibraryOptions());
    if (!ValidateImage(image, PictureLimits{options.MinImageWidth(), options.MinImageHeight()})) return false;
    // The new object is handed the list and is not stored anywhere else here, so it belongs to the
    // list from this line on. ButtonDelClick shows the other end of its life: a plain delete.
    auto* picture = new QivImageListObject(&host_.Engine().pictures);
    picture->name = QivWideString(std::u16string_view(NamePart(path)));
    picture->width = image.width;
    picture->height = image.height;
    picture->kind = image.kind;
    picture->picture = std::move(image.bytes);
    // All ones marks a picture with no place in the "Images" entry yet. LoadStoredBytes leaves
    // such a picture alone, and SaveImages puts in the real offset and size after the commit.
    picture->offset = ~uint64_t(0);
    picture->size = 0;
    return true;
}

// Taking the last picture leaves the numbers of all the others as they were.
void TAA_ImagesEdit::ButtonDelClick() {
    QivImageList& list = host_.Engine().pictures;
    if (list.count == 0) return;
    delete list.last;
    Modified = true;
    list.BuildIndex();
    ShowTotal();
    // With no picture left, SetCurrentNumber would write "-1" into EditNum, so the view is just
    // redrawn, which empties it.
    if (list.count > 0)
        SetCurrentNumber(list.count - 1);
    else
        ShowCurrentImage();
}

// ---- saving

bool TAA_ImagesEdit::SaveImages() {
    // The work is done by the lambda, which RunEntrySave calls with the open book. Returning false
    // from it abandons the save, so each failure inside must end in false and not in an exception.
    QivRenderParag& engine = host_.Engine();
    QivImageList& list = engine.pictures;
    const int32_t n = list.count;
    std::u16string failure;
    const auto save = [&](QivLibraryFile& book) {
        // Two steps for each picture, one for loading and one for writing. With three pictures the
        // range is 6: loading reports 0 to 2 and writing reports 4 to 6.
        QivProgress progress(this, 2 * n, GetText("Updating"));
        book.BeginSave(true);
        if (book.unavailable || !book.container) return false;
        std::vector<uint64_t> positions;
        try {
            list.BuildIndex();
            // Every picture must be in memory before the old entry is given up below, because the
            // new "Images" entry takes its place and the unchanged pictures are still stored in
            // the old one.
            for (int32_t i = 0; i < n; i++) {
                LoadStoredBytes(engine, *list.Entry(i));
                progress.Step(i);
            }
            QivContainer* container = book.container;
            // The engine's pointer is cleared before the release, so an exception from here on
            // cannot leave it pointing at a released stream.
            if (QivContainerOpenedFile* old = engine.pictureStream) {
                engine.pictureStream = nullptr;
                container->ReleaseOpenedFile(old);
            }
            const int level = LibraryOptions(host_.LibraryOptions()).CompressionLevel();
            engine.pictureStream = container->CreateFile(level, u"Images", QivWideString(), engine.security);
            std::vector<PictureRecord> records;
            records.reserve(size_t(n));
            for (int32_t i = 0; i < n; i++) {
                // The record gets the address of the picture's bytes, so those bytes must stay in
                // place until WritePictureEntry has returned.
                const QivImageListObject& p = *list.Entry(i);
                records.push_back({p.width, p.height, p.kind, p.picture.Data(), uint32_t(p.picture.Size()), p.name.View()});
            }
            positions = WritePictureEntry(engine.pictureStream, records,
                                          [&](size_t i) { progress.Step(n + int(i) + 1); });
            // The entry's stream is written back before the container is flushed, and both come
            // before CommitSave, while an exception can still abandon the save.
            engine.pictureStream->WriteBackWindow();
            container->ContainerFlush();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what()).toStdU16String();
            return false;
        }
        book.CommitSave();
        // The commit can fail as well. The list is left alone until this check has passed, so
        // after a failure the bytes are still in memory.
        if (book.unavailable) return false;
        // Committed: the pictures are read from the new entry from now on.
        for (int32_t i = 0; i < n; i++) {
            QivImageListObject& p = *list.Entry(i);
            p.offset = positions[size_t(i)];
            // The size is taken from the bytes in memory, so it has to be read before Clear.
            p.size = uint32_t(p.picture.Size());
            p.picture.Clear();
        }
        return true;
    };
    if (host_.RunEntrySave(save)) return true;
    // The reason is added on a line of its own when an exception gave one. A book that became
    // unavailable leaves no reason, and the general text stands alone.
    std::u16string text = GetText("SaveFailed");
    if (!failure.empty()) text += u"\n" + failure;
    host_.ShowError(this, text);
    // An abandoned save has the book opened again from its file, so the view is filled afresh.
    ShowCurrentImage();
    return false;
}
