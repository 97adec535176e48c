/*
 * Lets the user edit the picture and video export settings, checks them at each change and hands
 * them to the job window. Build creates the controls and ApplyLanguage gives them their texts;
 * each showing then loads the stored settings into them. From there EditChange is the centre: it
 * copies the controls into the fields, marks unusable edits and enables the export button.
 * ButtonExportClick repeats that check, makes sure of a folder, stores the settings, fills the
 * attached job and closes with Ok. The flag filling_ holds the change handlers back while the
 * stored values are being loaded.
 */
#include "export/media/window/video_options_form.h"

#include "book/options.h"
#include "common/files/file_system.h"
#include "common/records/property_record.h"
#include "export/media/window/video_job_form.h"
#include "catalogue/library_options.h"
#include "platform/forms/combo_boxes.h"
#include "platform/gfx/bitmap.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <algorithm>

namespace {

// Build gives labels and group boxes these keys as object names, and ApplyLanguage uses the object
// name to find the text. A key changed here must be changed there too.
constexpr platform::TextRow kTexts[] = {
    {"TextCaption", u"Export Image Sequence", u"Экспорт последовательности изображений"},
    {"LabelExportDir", u"Export Directory", u"Папка экспорта"},
    {"ButtonBrowse", u"Browse", u"Обзор"},
    {"RadioGroupViewMode", u"View Mode", u"Режим просмотра"},
    {"ScrollMode", u"Scroll mode", u"Режим прокрутки"},
    {"BookMode", u"Book mode", u"Книжный режим"},
    {"Label2", u"Font:", u"Шрифт:"},
    {"GroupBox4", u"Image Size", u"Размер изображения"},
    {"LabelWidth", u"Width", u"Ширина"},
    {"LabelHeight", u"Height", u"Высота"},
    {"GroupBox1", u"Insert Blank Images", u"Вставить пустые изображения"},
    {"LabelBefore", u"Before", u"До текста"},
    {"LabelAfter", u"After", u"После текста"},
    {"RadioGroupMode", u"Page Header", u"Заголовок страницы"},
    {"HeaderDisabled", u"Disabled", u"Отключён"},
    {"HeaderTop", u"Top", u"Сверху"},
    {"HeaderBottom", u"Bottom", u"Снизу"},
    {"RadioGroupHeader", u"Header", u"Заголовок"},
    {"HeaderPageNumber", u"Page Number", u"Номер страницы"},
    {"HeaderFullInfo", u"Full Info", u"Полная информация"},
    {"GroupBox5", u"Image Margins", u"Поля изображения"},
    {"LabelLeft", u"Left", u"Слева"},
    {"LabelTop", u"Top", u"Сверху"},
    {"LabelRight", u"Right", u"Справа"},
    {"LabelBottom", u"Bottom", u"Снизу"},
    {"GroupBox3", u"Image Format", u"Формат изображения"},
    {"RadioButtonJPEG", u"JPEG", u"JPEG"},
    {"RadioButtonBMP", u"BMP", u"BMP"},
    {"RadioButtonAVI", u"AVI", u"AVI"},
    {"LabelQuality", u"JPEG Quality", u"Качество JPEG"},
    {"LabelMaxFiles", u"Max Files", u"Макс. файлов"},
    {"ButtonCancel", u"Cancel", u"Отмена"},
    {"ButtonExport", u"Start Export", u"Начать экспорт"},
    {"TextSelectDir", u"Select the destination directory", u"Выберите папку назначения"},
};

QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }
std::u16string U(const QString& text) { return text.toStdU16String(); }

// Gives the number that EditChange puts into values; whether it is usable is decided afterwards by
// CheckPictureDialogValues, not here.
int32_t Number(const QLineEdit* edit) { return ReadDialogNumber(std::u16string_view(U(edit->text()))); }

// Keeps the state twice: as the background colour for the user, and as the property "invalid",
// which IsMarkedInvalid reads so that it need not compare colours.
void MarkInvalid(QLineEdit* edit, bool invalid) {
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, invalid ? QColor(255, 0, 0) : QColor(255, 255, 255));
    edit->setPalette(palette);
    edit->setProperty("invalid", invalid);
}

// The edit's text as the 8-bit text the library options keep.
std::string Ansi(const QLineEdit* edit) { return QivWideString(U(edit->text())).ToAnsiString(); }

}  // namespace

// The order matters: the texts must be registered and the controls built before ApplyLanguage can
// fill them. Stored settings are not read here but at each showing.
TAA_Video::TAA_Video(QivOpt& libraryOptions, QivOptions& options, VideoRenderHost& host, QWidget* parent)
    : Form(parent), libraryOptions_(libraryOptions), options_(options), host_(host) {
    setObjectName("TAA_Video");
    Texts().Set(kTexts);
    Build();
    ApplyLanguage();
}

// The list is emptied with the dialog.
TAA_Video::~TAA_Video() { Compressors.Clear(); }

// Lays the controls out from top to bottom; row goes up with the last widget of each grid row. The
// numbers given to the edits are only starting texts, replaced from the stored settings at
// showing.
void TAA_Video::Build() {
    auto* grid = new QGridLayout(this);
    int row = 0;
    // The object name doubles as the text key, so a label needs no member of its own to be
    // translated: ApplyLanguage finds it among the children.
    const auto label = [this](const char* key, QWidget* parent) {
        auto* l = new QLabel(parent);
        l->setObjectName(key);
        return l;
    };
    LabelExportDir = label("LabelExportDir", this);
    TntEditPath = new QLineEdit(this);
    ButtonBrowse = new QPushButton(this);
    grid->addWidget(LabelExportDir, row, 0);
    grid->addWidget(TntEditPath, row, 1, 1, 2);
    grid->addWidget(ButtonBrowse, row++, 3);

    RadioGroupViewMode = new QComboBox(this);
    // The empty items only reserve the positions; ApplyLanguage writes their texts. The index is
    // what gets stored and passed to the job, so the order of the items must not change.
    RadioGroupViewMode->addItems({"", ""});
    Label2 = label("Label2", this);
    SpeedButtonFont = new QToolButton(this);
    SpeedButtonFont->setFixedSize(120, 36);
    grid->addWidget(label("RadioGroupViewMode", this), row, 0);
    grid->addWidget(RadioGroupViewMode, row, 1);
    grid->addWidget(Label2, row, 2);
    grid->addWidget(SpeedButtonFont, row++, 3);

    // Builds a group box with two labelled edits, one below the other. The box and the edits are
    // taken by reference to the member pointers, so the call also sets those members.
    const auto pair = [&](QGroupBox*& box, const char* key, QLineEdit*& a, const char* aKey, const char* aText,
                          QLineEdit*& b, const char* bKey, const char* bText) {
        box = new QGroupBox(this);
        box->setObjectName(key);
        auto* g = new QGridLayout(box);
        a = new QLineEdit(aText, box);
        b = new QLineEdit(bText, box);
        g->addWidget(label(aKey, box), 0, 0);
        g->addWidget(a, 0, 1);
        g->addWidget(label(bKey, box), 1, 0);
        g->addWidget(b, 1, 1);
    };
    pair(GroupBox4, "GroupBox4", EditWidth, "LabelWidth", "720", EditHeight, "LabelHeight", "568");
    pair(GroupBox1, "GroupBox1", EditBefore, "LabelBefore", "100", EditAfter, "LabelAfter", "50");
    grid->addWidget(GroupBox4, row, 0, 1, 2);
    grid->addWidget(GroupBox1, row++, 2, 1, 2);

    GroupBox5 = new QGroupBox(this);
    GroupBox5->setObjectName("GroupBox5");
    {
        auto* g = new QGridLayout(GroupBox5);
        int column = 0;
        // The list holds the addresses of the member pointers, so the loop can create each edit
        // and store it in its member. Each pass uses one column, with the label in row 0 and the
        // edit below it.
        for (auto [edit, key] : {std::pair{&EditLeft, "LabelLeft"}, std::pair{&EditTop, "LabelTop"},
                                 std::pair{&EditRight, "LabelRight"}, std::pair{&EditBottom, "LabelBottom"}}) {
            *edit = new QLineEdit("20", GroupBox5);
            g->addWidget(label(key, GroupBox5), 0, column);
            g->addWidget(*edit, 1, column++);
        }
    }
    grid->addWidget(GroupBox5, row++, 0, 1, 4);

    RadioGroupMode = new QComboBox(this);
    RadioGroupMode->addItems({"", "", ""});
    RadioGroupMode->setCurrentIndex(1);
    RadioGroupHeader = new QComboBox(this);
    RadioGroupHeader->addItems({"", ""});
    RadioGroupHeader->setCurrentIndex(1);
    grid->addWidget(label("RadioGroupMode", this), row, 0);
    grid->addWidget(RadioGroupMode, row, 1);
    grid->addWidget(label("RadioGroupHeader", this), row, 2);
    grid->addWidget(RadioGroupHeader, row++, 3);

    GroupBox3 = new QGroupBox(this);
    GroupBox3->setObjectName("GroupBox3");
    {
        auto* g = new QGridLayout(GroupBox3);
        // The three buttons share one parent, and Qt makes radio buttons with the same parent
        // exclusive, so checking one unchecks the others.
        RadioButtonJPEG = new QRadioButton(GroupBox3);
        RadioButtonBMP = new QRadioButton(GroupBox3);
        RadioButtonAVI = new QRadioButton(GroupBox3);
        RadioButtonJPEG->setChecked(true);
        EditQuality = new QLineEdit("90", GroupBox3);
        EditMaxFiles = new QLineEdit("200", GroupBox3);
        TntEditCodec = new QLineEdit(GroupBox3);
        // Read-only because the text serves as a key: it is stored as the compressor's description
        // and looked up in the list at the next showing.
        TntEditCodec->setReadOnly(true);
        BitBtnCodec = new QPushButton("...", GroupBox3);
        g->addWidget(RadioButtonJPEG, 0, 0);
        g->addWidget(label("LabelQuality", GroupBox3), 0, 1);
        g->addWidget(EditQuality, 0, 2);
        g->addWidget(RadioButtonBMP, 1, 0);
        g->addWidget(label("LabelMaxFiles", GroupBox3), 1, 1);
        g->addWidget(EditMaxFiles, 1, 2);
        g->addWidget(RadioButtonAVI, 2, 0);
        g->addWidget(TntEditCodec, 2, 1, 1, 2);
        g->addWidget(BitBtnCodec, 2, 3);
    }
    grid->addWidget(GroupBox3, row++, 0, 1, 4);

    ButtonExport = new QPushButton(this);
    ButtonCancel = new QPushButton(this);
    grid->addWidget(ButtonExport, row, 2);
    grid->addWidget(ButtonCancel, row++, 3);
    SetDefaultButton(ButtonExport);
    SetCancelButton(ButtonCancel);

    // While showEvent writes the fields one after another, each textChanged would otherwise run a
    // check on a mixture of old and new values.
    const auto change = [this] {
        if (!filling_) EditChange();
    };
    for (QLineEdit* edit : {EditWidth, EditHeight, EditBefore, EditAfter, EditLeft, EditTop, EditRight, EditBottom,
                            EditQuality, EditMaxFiles, TntEditPath})
        connect(edit, &QLineEdit::textChanged, this, change);
    // clicked comes from the user's action and not from setChecked, so code that checks a button
    // itself must call EditChange afterwards, as BitBtnCodecClick and showEvent do.
    for (QRadioButton* radio : {RadioButtonJPEG, RadioButtonBMP, RadioButtonAVI})
        connect(radio, &QRadioButton::clicked, this, change);
    // The header box is enabled or disabled even during filling, since that depends on this one
    // index alone; only the full check is held back.
    connect(RadioGroupMode, &QComboBox::currentIndexChanged, this, [this] {
        RadioGroupModeClick();
        if (!filling_) EditChange();
    });
    connect(RadioGroupHeader, &QComboBox::currentIndexChanged, this, change);
    // The view mode takes no part in the validity check. It decides which font the sample shows,
    // so a redraw is enough; its index is read when the export starts.
    connect(RadioGroupViewMode, &QComboBox::currentIndexChanged, this, [this] { DrawFontSample(); });
    connect(SpeedButtonFont, &QToolButton::clicked, this, [this] { SpeedButtonFontClick(); });
    connect(BitBtnCodec, &QPushButton::clicked, this, [this] { BitBtnCodecClick(); });
    connect(ButtonBrowse, &QPushButton::clicked, this, [this] { ButtonBrowseClick(); });
    connect(ButtonExport, &QPushButton::clicked, this, [this] { ButtonExportClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });
}

void TAA_Video::ApplyLanguage() {
    ApplyCaption();
    // findChildren also searches inside the group boxes, so labels at every depth are reached. A
    // label without an object name has no key and is left alone.
    for (QLabel* l : findChildren<QLabel*>())
        if (!l->objectName().isEmpty()) l->setText(Q(GetText(l->objectName().toStdString())));
    for (QGroupBox* box : {GroupBox1, GroupBox3, GroupBox4, GroupBox5})
        box->setTitle(Q(GetText(box->objectName().toStdString())));
    // Replaces the texts in place instead of refilling the box, so the current selection survives
    // a change of language. The keys must come in the order of the indexes.
    const auto items = [this](QComboBox* box, std::initializer_list<const char*> keys) {
        int i = 0;
        for (const char* key : keys) box->setItemText(i++, Q(GetText(key)));
    };
    items(RadioGroupViewMode, {"ScrollMode", "BookMode"});
    items(RadioGroupMode, {"HeaderDisabled", "HeaderTop", "HeaderBottom"});
    items(RadioGroupHeader, {"HeaderPageNumber", "HeaderFullInfo"});
    // Done after the items have their new texts, because the fitting goes by them.
    for (QComboBox* box : {RadioGroupViewMode, RadioGroupMode, RadioGroupHeader})
        platform::FitComboBoxToItems(*box);
    RadioButtonJPEG->setText(Q(GetText("RadioButtonJPEG")));
    RadioButtonBMP->setText(Q(GetText("RadioButtonBMP")));
    RadioButtonAVI->setText(Q(GetText("RadioButtonAVI")));
    ButtonBrowse->setText(Q(GetText("ButtonBrowse")));
    ButtonExport->setText(Q(GetText("ButtonExport")));
    ButtonCancel->setText(Q(GetText("ButtonCancel")));
}

void TAA_Video::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    // The compressor whose description was stored is chosen again, so that the field shows the
    // one that will be used; else the first entry, uncompressed video.
    Compressors.Fill();
    const LibraryOptions stored(libraryOptions_);
    const QivWideString codec = stored.VideoCompressor();
    Compressors.chosen = Compressors.FindDescription(codec);
    if (!Compressors.chosen) Compressors.chosen = Compressors.first;
    // Set before the first field is written and cleared after the last; the work skipped meanwhile
    // is done once at the end.
    filling_ = true;
    const QivWideString folder = stored.ExportFolder();
    // A stored folder that no longer exists is shown as empty, and the export button then opens
    // the folder dialog.
    TntEditPath->setText(IsExistingFolder(folder) ? Q(folder.View()) : QString());
    const auto text = [](QLineEdit* edit, const std::string& value) {
        edit->setText(Q(QivWideString::FromAnsiString(value).View()));
    };
    text(EditBefore, stored.PictureBefore());
    text(EditAfter, stored.PictureAfter());
    text(EditWidth, stored.PictureWidth());
    text(EditHeight, stored.PictureHeight());
    // The margin indexes run left, top, right, bottom, the order of the edits in Build.
    text(EditLeft, stored.PictureMargin(0));
    text(EditTop, stored.PictureMargin(1));
    text(EditRight, stored.PictureMargin(2));
    text(EditBottom, stored.PictureMargin(3));
    text(EditQuality, stored.PictureJpegQuality());
    text(EditMaxFiles, stored.PictureMaxFiles());
    // Stored numbers outside the item range are brought to the nearest item, so a 7 selects index
    // 2 and a -1 selects index 0. Without this the box could end up with no selection.
    RadioGroupMode->setCurrentIndex(std::clamp(stored.PicturePageHeader(), 0, 2));
    RadioGroupHeader->setCurrentIndex(std::clamp(stored.PictureHeader(), 0, 1));
    RadioGroupViewMode->setCurrentIndex(std::clamp(stored.PictureViewMode(), 0, 1));
    // 0 is JPEG, 1 is BMP and any other number checks AVI. AVI may be checked here even when the
    // list has no compressor; EditChange deals with that case.
    const int32_t format = stored.PictureFormat();
    (format == 0 ? RadioButtonJPEG : format == 1 ? RadioButtonBMP : RadioButtonAVI)->setChecked(true);
    TntEditCodec->setText(Compressors.chosen ? Q(Compressors.chosen->description.View()) : QString());
    filling_ = false;
    // Called explicitly because currentIndexChanged is not sent when the stored index equals the
    // one already selected.
    RadioGroupModeClick();
    DrawFontSample();
    EditChange();
}

// Brings all the fields up to date from the controls before checking, so the marks and the button
// agree with what is on screen. FrameRate and TimeScale have no edit here and keep what the
// compressor dialog gave.
void TAA_Video::EditChange() {
    values.BlankBefore = Number(EditBefore);
    values.BlankAfter = Number(EditAfter);
    values.JpegQuality = Number(EditQuality);
    values.MaxFiles = Number(EditMaxFiles);
    values.ImageWidth = Number(EditWidth);
    values.ImageHeight = Number(EditHeight);
    values.MarginLeft = Number(EditLeft);
    values.MarginTop = Number(EditTop);
    values.MarginRight = Number(EditRight);
    values.MarginBottom = Number(EditBottom);
    HeaderPosition = RadioGroupMode->currentIndex();
    HeaderKind = RadioGroupHeader->currentIndex();
    // AVI counts only with a chosen compressor: JPEG checked gives 0, AVI with a compressor 2, and
    // both BMP and AVI without a compressor give 1.
    ImageFormat = RadioButtonJPEG->isChecked() ? 0 : RadioButtonAVI->isChecked() && Compressors.chosen ? 2 : 1;
    // The chosen format is not passed to the check, so the JPEG quality is judged even while BMP
    // or AVI is checked.
    const PictureDialogValidity v = CheckPictureDialogValues(values);
    MarkInvalid(EditBefore, !v.blankBefore);
    MarkInvalid(EditAfter, !v.blankAfter);
    MarkInvalid(EditQuality, !v.quality);
    MarkInvalid(EditMaxFiles, !v.maxFiles);
    MarkInvalid(EditWidth, !v.width);
    MarkInvalid(EditHeight, !v.height);
    MarkInvalid(EditLeft, !v.left);
    MarkInvalid(EditTop, !v.top);
    MarkInvalid(EditRight, !v.right);
    MarkInvalid(EditBottom, !v.bottom);
    ButtonExport->setEnabled(v.All());
}

// An edit that has not been through MarkInvalid yet has no such property, and the answer for it is
// false.
bool TAA_Video::IsMarkedInvalid(const QLineEdit* edit) { return edit->property("invalid").toBool(); }

// The disabled box keeps its index, which is still stored and passed on, so the choice is there
// again when the page header is switched back on.
void TAA_Video::RadioGroupModeClick() { RadioGroupHeader->setEnabled(RadioGroupMode->currentIndex() != 0); }

// Book mode wins over the reading settings: index 1 gives 2 whatever ScrollProportional says. In
// Scroll mode true gives 0 and false gives 1.
int TAA_Video::SampleKind() const {
    return RadioGroupViewMode->currentIndex() == 1 ? 2 : options_.ScrollProportional ? 0 : 1;
}

// Draws the glyph into a bitmap 4 pixels smaller than the button each way, 116 x 32 for the 120 x
// 36 button, and makes it the button's icon. A button too small to leave one pixel is skipped.
void TAA_Video::DrawFontSample() {
    const QSize size = SpeedButtonFont->size() - QSize(4, 4);
    if (size.width() < 1 || size.height() < 1) return;
    platform::Bitmap glyph(size.width(), size.height());
    host_.DrawFontSampleGlyph(glyph, SampleKind());
    SpeedButtonFont->setIcon(QIcon(QPixmap::fromImage(glyph.Image())));
    // Without this Qt would scale the icon down to the style's default icon size.
    SpeedButtonFont->setIconSize(size);
}

// The font dialog and the sample get the same kind, so the sample shows the font that was just
// changed. When the host returns false the old sample stays.
void TAA_Video::SpeedButtonFontClick() {
    if (host_.ChooseFont(SampleKind())) DrawFontSample();
}

void TAA_Video::BitBtnCodecClick() {
    // Done before the dialog opens, so AVI stays checked even if the dialog is cancelled.
    RadioButtonAVI->setChecked(true);
    // The frame rate and time scale are passed by reference into values, from where
    // ButtonExportClick copies them to the job.
    if (chooseCompressor && chooseCompressor(Compressors, values.FrameRate, values.TimeScale) && Compressors.chosen)
        TntEditCodec->setText(Q(Compressors.chosen->description.View()));
    // Needed because setChecked sends no clicked signal and the compressor field is not connected
    // to the check; otherwise ImageFormat would keep its old value.
    EditChange();
}

// Stores the chosen folder at once, so it is remembered even if this dialog is cancelled later. An
// empty result means the user cancelled, and then neither the edit nor the stored folder changes.
void TAA_Video::ButtonBrowseClick() {
    QivWideString folder;
    if (chooseFolder)
        folder = chooseFolder();
    else
        folder = QivWideString(U(QFileDialog::getExistingDirectory(this, Q(GetText("TextSelectDir")), TntEditPath->text())));
    if (folder.IsEmpty()) return;
    TntEditPath->setText(Q(folder.View()));
    libraryOptions_.SetChildText(LibraryOptions::kIdExportFolder, folder);
}

// An existing folder is needed: without one the folder dialog opens, and a cancelled dialog
// leaves this one open.
void TAA_Video::ButtonExportClick() {
    // Refreshes the fields and the button from the controls; the button's enabled state is then
    // read as the result of the check.
    EditChange();
    if (!ButtonExport->isEnabled()) return;
    if (!IsExistingFolder(QivWideString(U(TntEditPath->text())))) ButtonBrowseClick();
    // The edit is read again because ButtonBrowseClick may have replaced its text.
    const QivWideString folder(U(TntEditPath->text()));
    if (folder.IsEmpty() || !IsExistingFolder(folder)) return;
    StoreSettings(folder);
    // The job is optional: without AttachJob the settings are still stored and the dialog still
    // closes with Ok.
    if (job_) {
        job_->ExportFolder = folder;
        VideoFrameSettings& f = job_->frameSettings;
        f.viewMode = RadioGroupViewMode->currentIndex();
        f.ImageWidth = values.ImageWidth;
        f.ImageHeight = values.ImageHeight;
        f.MarginLeft = values.MarginLeft;
        f.MarginTop = values.MarginTop;
        f.MarginRight = values.MarginRight;
        f.MarginBottom = values.MarginBottom;
        f.HeaderPosition = HeaderPosition;
        f.HeaderKind = HeaderKind;
        PictureJobSettings& j = job_->jobSettings;
        // Takes the resolved format, not the radio button, so the job receives 2 only together
        // with a compressor.
        j.ImageFormat = ImageFormat;
        j.JpegQuality = values.JpegQuality;
        j.MaxFiles = values.MaxFiles;
        j.BlankBefore = values.BlankBefore;
        j.BlankAfter = values.BlankAfter;
        j.FrameRate = values.FrameRate;
        j.TimeScale = values.TimeScale;
        // The entry remains in this dialog's list, which the destructor clears, so the dialog has
        // to exist for as long as the job uses the compressor.
        job_->compressor = ImageFormat == 2 ? Compressors.chosen : nullptr;
    }
    SetModalResult(platform::ModalResult::Ok);
}

// Writes the edits as the text the user typed, not as the parsed numbers, and the boxes as their
// indexes; showEvent reads them back the same way. The frame rate and time scale are not stored
// here.
void TAA_Video::StoreSettings(const QivWideString& folder) {
    QivOpt& o = libraryOptions_;
    o.SetChildText(LibraryOptions::kIdExportFolder, folder);
    o.SetChildTextAnsi(LibraryOptions::kIdPictureBefore, Ansi(EditBefore));
    o.SetChildTextAnsi(LibraryOptions::kIdPictureAfter, Ansi(EditAfter));
    o.SetChildTextAnsi(LibraryOptions::kIdPictureWidth, Ansi(EditWidth));
    o.SetChildTextAnsi(LibraryOptions::kIdPictureHeight, Ansi(EditHeight));
    o.SetChildTextAnsi(LibraryOptions::kIdPictureLeft, Ansi(EditLeft));
    o.SetChildTextAnsi(LibraryOptions::kIdPictureTop, Ansi(EditTop));
    o.SetChildTextAnsi(LibraryOptions::kIdPictureRight, Ansi(EditRight));
    o.SetChildTextAnsi(LibraryOptions::kIdPictureBottom, Ansi(EditBottom));
    o.SetChildInt(LibraryOptions::kIdPicturePageHeader, RadioGroupMode->currentIndex());
    o.SetChildInt(LibraryOptions::kIdPictureHeader, RadioGroupHeader->currentIndex());
    o.SetChildInt(LibraryOptions::kIdPictureViewMode, RadioGroupViewMode->currentIndex());
    o.SetChildTextAnsi(LibraryOptions::kIdPictureJpegQuality, Ansi(EditQuality));
    o.SetChildTextAnsi(LibraryOptions::kIdPictureMaxFiles, Ansi(EditMaxFiles));
    // The description is the key by which showEvent finds the compressor again; with no compressor
    // chosen an empty text is stored.
    o.SetChildText(LibraryOptions::kIdVideoCompressor, QivWideString(U(TntEditCodec->text())));
    // Stores the checked button, unlike ImageFormat: with AVI checked but no compressor, 2 is
    // stored while the job gets 1, so AVI is checked again at the next showing.
    o.SetChildInt(LibraryOptions::kIdPictureFormat,
                  RadioButtonJPEG->isChecked() ? 0 : RadioButtonBMP->isChecked() ? 1 : 2);
}
