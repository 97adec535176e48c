/*
 * Runs a modal dialog that lists the video compressors of a list set from outside and lets the
 * user pick one with its quality, data rate, key frame and timing values. Showing the form refills
 * the list box and selects the entry already chosen; each row change goes through ShowEntry, which
 * sets the selected entry and enables the controls that fit it. The entries stay untouched while
 * the user edits: ApplyChoice alone writes the control values into the selected entry and marks it
 * as chosen. The quality slider and its edit mirror each other under a shared flag.
 */
#include "export/media/window/video_codec_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// Except for the caption, each key equals the object name of the control it labels, because
// ApplyLanguage looks the text up by that name. A renamed control needs its row renamed too.
constexpr platform::TextRow kTexts[] = {
    {"TextCaption", u"Select Video Compression", u"Выбор сжатия видео"},
    {"GroupBox1", u"Video codec information", u"Сведения о кодеке"},
    {"Label6", u"FOURCC code", u"Код FOURCC"},
    {"Label7", u"Codec name", u"Имя кодека"},
    {"Label8", u"Driver", u"Драйвер"},
    {"LabelQuality", u"Quality", u"Качество"},
    {"LabelDataRateA", u"Use target data rate of", u"Поток данных не более"},
    {"LabelDataRateB", u"kilobytes/second", u"килобайт в секунду"},
    {"LabelKeyFrameA", u"Force keyframes every", u"Ключевой кадр каждые"},
    {"LabelKeyFrameB", u"frames", u"кадров"},
    {"BitBtnAbout", u"About", u"О кодеке"},
    {"BitBtnConfig", u"Config", u"Настройка"},
    {"Label1", u"Frame Rate", u"Частота кадров"},
    {"Label2", u"frames/second", u"кадров в секунду"},
    {"Label3", u"Scale Time", u"Шкала времени"},
    {"BitBtnCancel", u"Cancel", u"Отмена"},
    {"BitBtnOK", u"OK", u"OK"},
};

QString Text(const platform::Form& form, const char* key) { return QString::fromStdU16String(form.GetText(key)); }

template <class Widget>
Widget* Named(Widget* widget, const char* name) {
    // The object name doubles as the text key, so a label or button has to get it before
    // ApplyLanguage runs.
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLineEdit* NumberEdit(const char* name, const char* text) {
    auto* edit = Named(new QLineEdit(QString::fromLatin1(text)), name);
    edit->setMaximumWidth(64);
    return edit;
}

}  // namespace

TAA_Video_Codec::TAA_Video_Codec(QWidget* parent) : Form(parent) {
    // The texts must be set before the ApplyLanguage call at the end of the constructor reads
    // them.
    Texts().Set(kTexts);
    setObjectName(QStringLiteral("TAA_Video_Codec"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    // The controls are created without a parent; they get one, and with it an owner, when the
    // layouts that hold them are attached to the group box or the form.
    TntListBox1 = Named(new QListWidget, "TntListBox1");
    GroupBox1 = Named(new QGroupBox, "GroupBox1");
    Label6 = Named(new QLabel, "Label6");
    EditCode = Named(new QLineEdit, "EditCode");
    Label7 = Named(new QLabel, "Label7");
    TntEditDescr = Named(new QLineEdit, "TntEditDescr");
    Label8 = Named(new QLabel, "Label8");
    TntEditDriver = Named(new QLineEdit, "TntEditDriver");
    for (QLineEdit* info : {EditCode, TntEditDescr, TntEditDriver})
        info->setReadOnly(true);
    LabelQuality = Named(new QLabel, "LabelQuality");
    TrackBarQuality = Named(new QSlider(Qt::Horizontal), "TrackBarQuality");
    TrackBarQuality->setRange(0, 100);
    // Slider and edit both start at 50, set by hand because the signals that keep them equal are
    // connected only further down.
    TrackBarQuality->setValue(50);
    EditQuality = NumberEdit("EditQuality", "50");
    CheckBoxDataRate = Named(new QCheckBox, "CheckBoxDataRate");
    LabelDataRateA = Named(new QLabel, "LabelDataRateA");
    // Starts blank, which EditNumber reads as 0, so ticking the box alone does not switch the data
    // rate on.
    EditDataRate = NumberEdit("EditDataRate", "");
    LabelDataRateB = Named(new QLabel, "LabelDataRateB");
    CheckBoxKeyFrame = Named(new QCheckBox, "CheckBoxKeyFrame");
    LabelKeyFrameA = Named(new QLabel, "LabelKeyFrameA");
    EditKeyFrame = NumberEdit("EditKeyFrame", "");
    LabelKeyFrameB = Named(new QLabel, "LabelKeyFrameB");
    BitBtnAbout = Named(new QPushButton, "BitBtnAbout");
    BitBtnConfig = Named(new QPushButton, "BitBtnConfig");
    Label1 = Named(new QLabel, "Label1");
    EditFrameRate = NumberEdit("EditFrameRate", "25");
    Label2 = Named(new QLabel, "Label2");
    Label3 = Named(new QLabel, "Label3");
    EditTimeScale = NumberEdit("EditTimeScale", "1");
    BitBtnCancel = Named(new QPushButton, "BitBtnCancel");
    BitBtnOK = Named(new QPushButton, "BitBtnOK");
    LabelDataRateA->setBuddy(CheckBoxDataRate);
    LabelKeyFrameA->setBuddy(CheckBoxKeyFrame);

    auto* info = new QGridLayout(GroupBox1);
    info->addWidget(Label6, 0, 0);
    info->addWidget(EditCode, 0, 1);
    info->addWidget(Label7, 1, 0);
    info->addWidget(TntEditDescr, 1, 1);
    info->addWidget(Label8, 2, 0);
    info->addWidget(TntEditDriver, 2, 1);

    auto* options = new QGridLayout;
    options->addWidget(LabelQuality, 0, 0, 1, 2);
    options->addWidget(TrackBarQuality, 0, 2);
    options->addWidget(EditQuality, 0, 3);
    options->addWidget(CheckBoxDataRate, 1, 0);
    options->addWidget(LabelDataRateA, 1, 1);
    options->addWidget(EditDataRate, 1, 2, Qt::AlignRight);
    options->addWidget(LabelDataRateB, 1, 3);
    options->addWidget(CheckBoxKeyFrame, 2, 0);
    options->addWidget(LabelKeyFrameA, 2, 1);
    options->addWidget(EditKeyFrame, 2, 2, Qt::AlignRight);
    options->addWidget(LabelKeyFrameB, 2, 3);
    options->addWidget(Label1, 3, 0, 1, 2);
    options->addWidget(EditFrameRate, 3, 2, Qt::AlignRight);
    options->addWidget(Label2, 3, 3);
    options->addWidget(Label3, 4, 0, 1, 2);
    options->addWidget(EditTimeScale, 4, 2, Qt::AlignRight);
    // The spare width goes to the column of the slider; the labels and check boxes keep their
    // natural size.
    options->setColumnStretch(2, 1);

    auto* boxes = new QHBoxLayout;
    boxes->addWidget(BitBtnAbout);
    boxes->addWidget(BitBtnConfig);
    boxes->addStretch(1);

    auto* right = new QVBoxLayout;
    right->addWidget(GroupBox1);
    right->addLayout(options);
    right->addLayout(boxes);
    right->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addWidget(TntListBox1, 1);
    top->addLayout(right, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtnCancel);
    buttons->addWidget(BitBtnOK);

    // Attaching this outer layout to the form also gives the form the widgets of all layouts
    // nested in it.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    SetDefaultButton(BitBtnOK);
    SetCancelButton(BitBtnCancel);
    connect(TntListBox1, &QListWidget::itemClicked, this, [this] { TntListBox1Click(); });
    // Covers moves by keyboard as well as by mouse. A click on another row runs ShowEntry twice,
    // which does no harm since it only sets the same state again.
    connect(TntListBox1, &QListWidget::currentRowChanged, this, [this](int row) { ShowEntry(row); });
    connect(TrackBarQuality, &QSlider::valueChanged, this, [this] { TrackBarQualityChange(); });
    connect(EditQuality, &QLineEdit::textChanged, this, [this] { EditQualityChange(); });
    connect(BitBtnAbout, &QPushButton::clicked, this, [this] { BitBtnAboutClick(); });
    connect(BitBtnConfig, &QPushButton::clicked, this, [this] { BitBtnConfigClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });
    // Only ends the dialog with a result; the settings reach the codec entry through ApplyChoice.
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Ok); });
    ApplyLanguage();
    // Starts with no entry, so OK, About, Config and the codec options are disabled until a row is
    // selected.
    ShowEntry(-1);
    resize(620, 330);
}

void TAA_Video_Codec::ApplyLanguage() {
    ApplyCaption();
    GroupBox1->setTitle(Text(*this, "GroupBox1"));
    for (QLabel* label : {Label6, Label7, Label8, LabelQuality, LabelDataRateA, LabelDataRateB, LabelKeyFrameA,
                          LabelKeyFrameB, Label1, Label2, Label3})
        label->setText(Text(*this, label->objectName().toLatin1().constData()));
    for (QPushButton* button : {BitBtnAbout, BitBtnConfig, BitBtnCancel, BitBtnOK})
        button->setText(Text(*this, button->objectName().toLatin1().constData()));
}

void TAA_Video_Codec::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window. Refilling the list then would throw away the row the user had picked.
    if (!event->spontaneous())
        FormShow();
    Form::showEvent(event);
}

void TAA_Video_Codec::FormShow() {
    // Clearing and filling would otherwise emit currentRowChanged and run ShowEntry on a
    // half-built list. As the blocker also silences setCurrentRow below, ShowEntry is called by
    // hand at the end.
    const QSignalBlocker quiet(TntListBox1);
    TntListBox1->clear();
    int chosenLine = -1, line = 0;
    if (compressors != nullptr)
        for (QivAVICodec* entry = compressors->first; entry != nullptr; entry = entry->next, ++line) {
            TntListBox1->addItem(QString::fromStdU16String(entry->description.ToWideString()));
            // Compares entries by address. With the third entry chosen, chosenLine becomes 2; with
            // none chosen it stays -1 and no row is current.
            if (entry == compressors->chosen)
                chosenLine = line;
        }
    TntListBox1->setCurrentRow(chosenLine);
    ShowEntry(chosenLine);
}

void TAA_Video_Codec::TntListBox1Click() { ShowEntry(TntListBox1->currentRow()); }

void TAA_Video_Codec::ShowEntry(int line) {
    // The row number is the position in the compressor list, so the list box must keep the order
    // in which FormShow filled it. A null result leads to the empty, disabled state below.
    selected = compressors != nullptr ? compressors->At(line) : nullptr;
    BitBtnOK->setEnabled(selected != nullptr);
    BitBtnAbout->setEnabled(selected != nullptr && selected->HasAbout());
    BitBtnConfig->setEnabled(selected != nullptr && selected->HasConfigure());
    // The length is passed along, so the conversion does not depend on a terminating zero; Latin-1
    // turns each byte into one character.
    EditCode->setText(selected ? QString::fromLatin1(selected->codeText.data(), int(selected->codeText.size())) : QString());
    TntEditDescr->setText(selected ? QString::fromStdU16String(selected->name.ToWideString()) : QString());
    TntEditDriver->setText(selected ? QString::fromStdU16String(selected->driver.ToWideString()) : QString());
    // One capability flag governs the data rate and key frame controls as well as quality. Their
    // values are not loaded from the entry, so they carry over from one row to the next.
    EnableOptions(selected != nullptr && selected->hasQuality);
}

void TAA_Video_Codec::EnableOptions(bool on) {
    // The list type is spelled out because the controls have different classes and a plain braced
    // list could not deduce a common pointer type.
    for (QWidget* control : std::initializer_list<QWidget*>{
             LabelQuality, TrackBarQuality, EditQuality, CheckBoxDataRate, LabelDataRateA, EditDataRate, LabelDataRateB,
             CheckBoxKeyFrame, LabelKeyFrameA, EditKeyFrame, LabelKeyFrameB})
        control->setEnabled(on);
}

void TAA_Video_Codec::BitBtnAboutClick() {
    if (selected != nullptr)
        selected->ShowAbout();
}

void TAA_Video_Codec::BitBtnConfigClick() {
    if (selected != nullptr)
        selected->ShowConfigure();
}

void TAA_Video_Codec::TrackBarQualityChange() {
    if (updatingQuality_)
        return;
    // setText emits textChanged at once, which calls EditQualityChange; the flag makes that call
    // return instead of setting the slider again.
    updatingQuality_ = true;
    EditQuality->setText(QString::number(TrackBarQuality->value()));
    updatingQuality_ = false;
}

void TAA_Video_Codec::EditQualityChange() {
    if (updatingQuality_)
        return;
    bool number = false;
    const int value = EditQuality->text().trimmed().toInt(&number);
    // Unusable text leaves the slider where it was. Typing "850" moves it to 8, then 85, and the
    // last digit changes nothing, so ApplyChoice, which reads the slider, stores 85.
    if (!number || value < 0 || value > 100)
        return;
    // Without the flag the slider would write its number back into the edit during typing, turning
    // "07" into "7" and moving the cursor.
    updatingQuality_ = true;
    TrackBarQuality->setValue(value);
    updatingQuality_ = false;
}

namespace {

// A number typed into an edit; 0 for anything else, so that a stray text never wraps.
int32_t EditNumber(const QLineEdit* edit) {
    // A number too large for int also fails the conversion and gives 0. A negative one passes
    // through, which is why the switches in ApplyChoice test for at least 1.
    bool number = false;
    const int value = edit->text().trimmed().toInt(&number);
    return number ? int32_t(value) : 0;
}

}  // namespace

bool TAA_Video_Codec::ApplyChoice(int32_t& frameRate, int32_t& timeScale) const {
    // With no entry selected, nothing is written and both output parameters keep their old values.
    if (selected == nullptr || compressors == nullptr)
        return false;
    // Makes the next showing select this entry's row again.
    compressors->chosen = selected;
    selected->quality = TrackBarQuality->value();
    selected->dataRate = EditNumber(EditDataRate);
    // The rate is stored first because the switch depends on it: a ticked box with "900" gives
    // true, with a blank edit 0 and false. The number is kept even when the box is not ticked.
    selected->useDataRate = CheckBoxDataRate->isChecked() && selected->dataRate >= 1;
    selected->keyFrameInterval = EditNumber(EditKeyFrame);
    selected->forceKeyFrames = CheckBoxKeyFrame->isChecked() && selected->keyFrameInterval >= 1;
    frameRate = EditNumber(EditFrameRate);
    timeScale = EditNumber(EditTimeScale);
    return true;
}
