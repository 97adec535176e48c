/*
 * Lets the user choose voice, format, splitting and folder for an audio export and keeps the job
 * window's engine settings in step with the controls. Choosing a voice leads through
 * TntComboBoxSAPIEngineChange to ShowVoice, which fills the dependent boxes, and on to
 * StoreSettings, which also decides whether Export is enabled. The output format of a SAPI4 voice
 * is not known beforehand, so a worker speaks a short sample to a file and a timer reads the
 * result from its header. While code fills controls, filling_ keeps their signals from running the
 * handlers. The worker lives from showing to hiding.
 */
#include "export/media/window/audio_options_form.h"

#include "common/files/file_system.h"
#include "common/files/path_names.h"
#include "common/records/opt_tiny.h"
#include "common/records/property_record.h"
#include "common/text/text_conversions.h"
#include "common/threads/timer.h"
#include "export/media/audio_settings.h"
#include "export/media/speech_commands.h"
#include "export/media/wav_file.h"
#include "export/media/window/audio_job_form.h"
#include "catalogue/library_options.h"
#include "platform/forms/combo_boxes.h"
#include "platform/forms/message_box.h"
#include "platform/native_path.h"
#include "platform/ui_thread.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>

using namespace speechcommands;

namespace {

// Each row is a key with its English and Russian text. Keys of labels are also the labels' object
// names, and the "Channels" and "Gender." keys are put together at run time, so a key must be
// renamed in both places.
constexpr platform::TextRow kTexts[] = {
    {"TextCaption", u"Export the Books to WAV/MP3 Files", u"Экспорт книг в файлы WAV/MP3"},
    {"LabelInterface", u"Speech interface", u"Речевой интерфейс"},
    {"LabelEngine", u"Voice", u"Голос"},
    {"LabelVoice", u"Name", u"Имя"},
    {"LabelLanguage", u"Language", u"Язык"},
    {"LabelGender", u"Gender", u"Пол"},
    {"LabelFormat", u"File format", u"Формат файла"},
    {"LabelFrequency", u"Frequency", u"Частота"},
    {"LabelChannels", u"Channels", u"Каналы"},
    {"LabelBitrate", u"Bit rate", u"Битрейт"},
    {"LabelMulti", u"Write to File Speed", u"Скорость записи в файл"},
    {"LabelTrackVolume", u"Volume", u"Громкость"},
    {"LabelTrackSpeed", u"Speed", u"Скорость"},
    {"LabelTrackPitch", u"Pitch", u"Высота"},
    {"ButtonSpeechDefault", u"Default", u"По умолчанию"},
    {"RadioButtonSplitA", u"Do not split", u"Не разбивать"},
    {"RadioButtonSplitB", u"Paragraph split", u"Разбивать по абзацам"},
    {"RadioButtonSplitC", u"Hard split", u"Жёсткое разбиение"},
    {"LabelSec", u"sec", u"сек"},
    {"LabelTextCrop", u"Use selected dictionaries", u"Использовать выбранные словари"},
    {"LabelTurnOff", u"Turn off computer", u"Выключить компьютер"},
    {"RadioGroupAsyncMode", u"Speech Module Mode", u"Режим речевого модуля"},
    {"ModeSync", u"Synchronous", u"Синхронный"},
    {"ModeAsync", u"Asynchronous", u"Асинхронный"},
    {"ComboBoxSAPIInterface.Items", u"SAPI4\nSAPI5\nSAPI4 and SAPI5", u"SAPI4\nSAPI5\nSAPI4 и SAPI5"},
    // A voice's gender as the speech engine names it.
    {"Gender.Male", u"Male", u"Мужской"},
    {"Gender.Female", u"Female", u"Женский"},
    // The channel modes by number, and the units of the frequencies and bit rates.
    {"Channels0", u"Stereo", u"Стерео"},
    {"Channels1", u"Joint Stereo", u"Объединённое стерео"},
    {"Channels2", u"Dual Channel", u"Два канала"},
    {"Channels3", u"Mono", u"Моно"},
    {"UnitHz", u" Hz", u" Гц"},
    {"UnitKbps", u" Kbps", u" кбит/с"},
    {"LabelPath", u"Export Directory", u"Папка экспорта"},
    {"ButtonBrowse", u"Browse", u"Обзор"},
    {"ButtonExport", u"Start Export", u"Начать экспорт"},
    {"ButtonCancel", u"Cancel", u"Отмена"},
    {"TextSelectDir", u"Select the destination directory", u"Выберите папку назначения"},
    {"ThreadWarning",
     u"Many parallel jobs can make some speech engines fail. Most Speech API 5 engines allow many, most "
     u"Speech API 4 engines 2 to 4, and some old engines only one.",
     u"Много параллельных заданий могут привести к сбоям некоторых речевых движков. Большинство движков "
     u"Speech API 5 допускают много, большинство движков Speech API 4 — от 2 до 4, некоторые старые — только одно."},
};

// The bit rates offered for MP3 below 32000 Hz, and below them those from 32000 Hz up. Both lists
// contain 64, the value UpdateBitrate falls back to.
const std::vector<int32_t> kLowBitrates = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
const std::vector<int32_t> kHighBitrates = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }
std::u16string U(const QString& text) { return text.toStdU16String(); }

// The text up to its first zero unit.
QivWideString CutAtZero(const std::u16string& text) { return QivWideString(text.substr(0, text.find(u'\0'))); }

}  // namespace

// The order matters: Build creates the controls the later steps fill, the probe lists are made
// from the voices that opening the two interfaces provides, and ApplyLanguage needs the controls
// in place. The job window is only referred to; the destructor does not delete it.
TAA_Audio::TAA_Audio(TAA_Audio_Do* job, QivSAPI4* mainSapi4, QivOpt& libraryOptions, WorkerFactory makeProbeWorker,
                     QWidget* parent)
    : Form(parent), job_(job), libraryOptions_(libraryOptions), makeProbeWorker_(std::move(makeProbeWorker)) {
    setObjectName("TAA_Audio");
    Texts().Set(kTexts);
    Build();
    sapi4.Open(mainSapi4, false);
    sapi5.Open(this);
    BuildProbeLists();
    // The first item added moves the box from -1 to 0, which would otherwise run
    // ComboBoxBitrateChange before any voice is chosen.
    filling_ = true;
    // The items follow the order of kParallelJobs, because StoreSettings uses the chosen index to
    // look up the number there.
    for (int32_t jobs : kParallelJobs)
        ComboBoxMulti->addItem(Q(DecimalText(jobs) + u"x"));
    ComboBoxMulti->setCurrentIndex(0);
    filling_ = false;
    ApplyLanguage();
}

TAA_Audio::~TAA_Audio() { StopProbeWorker(); }

void TAA_Audio::Build() {
    auto* grid = new QGridLayout(this);
    int row = 0;
    // Adds one row: a label whose object name is its text key, so that ApplyLanguage can find its
    // words, and the control beside it.
    const auto add = [&](const char* key, QWidget* widget) {
        auto* label = new QLabel(this);
        label->setObjectName(key);
        grid->addWidget(label, row, 0);
        grid->addWidget(widget, row++, 1, 1, 3);
    };
    ComboBoxSAPIInterface = new QComboBox(this);
    add("LabelInterface", ComboBoxSAPIInterface);
    TntComboBoxSAPIEngine = new QComboBox(this);
    TntComboBoxSAPIEngine->setMaxVisibleItems(32);
    add("LabelEngine", TntComboBoxSAPIEngine);
    TntEditSAPIVoice = new QLineEdit(this);
    TntEditSAPILanguage = new QLineEdit(this);
    TntEditSAPIGender = new QLineEdit(this);
    for (QLineEdit* edit : {TntEditSAPIVoice, TntEditSAPILanguage, TntEditSAPIGender})
        edit->setReadOnly(true);
    add("LabelVoice", TntEditSAPIVoice);
    add("LabelLanguage", TntEditSAPILanguage);
    add("LabelGender", TntEditSAPIGender);
    ComboBoxFileFormat = new QComboBox(this);
    ComboBoxFileFormat->addItems({"WAV", "MP3"});
    // The item order is fixed: index 1 is taken as MP3 by UpdateBitrate and StoreSettings.
    ComboBoxFileFormat->setCurrentIndex(1);
    add("LabelFormat", ComboBoxFileFormat);
    ComboBoxFrequency = new QComboBox(this);
    add("LabelFrequency", ComboBoxFrequency);
    ComboBoxChannels = new QComboBox(this);
    add("LabelChannels", ComboBoxChannels);
    ComboBoxBitrate = new QComboBox(this);
    add("LabelBitrate", ComboBoxBitrate);
    ComboBoxMulti = new QComboBox(this);
    add("LabelMulti", ComboBoxMulti);
    // The slider and the value label are created here and handed back through the reference
    // parameters. The connection copies the label pointer, as it outlives this call, and it is not
    // guarded, so the number also follows when code moves the slider.
    const auto track = [&](const char* key, QSlider*& slider, QLabel*& value) {
        slider = new QSlider(Qt::Horizontal, this);
        value = new QLabel(this);
        auto* label = new QLabel(this);
        label->setObjectName(key);
        grid->addWidget(label, row, 0);
        grid->addWidget(slider, row, 1, 1, 2);
        grid->addWidget(value, row++, 3);
        connect(slider, &QSlider::valueChanged, this,
                [value](int position) { value->setText(QString::number(position)); });
    };
    track("LabelTrackVolume", TrackBarVolume, LabelVolume);
    // Only the volume has a fixed range; those of speed and pitch depend on the voice and are set
    // in ShowVoice.
    TrackBarVolume->setRange(0, 100);
    track("LabelTrackSpeed", TrackBarSpeed, LabelSpeed);
    track("LabelTrackPitch", TrackBarPitch, LabelPitch);
    ButtonSpeechDefault = new QPushButton(this);
    grid->addWidget(ButtonSpeechDefault, row++, 1);
    RadioButtonSplitA = new QRadioButton(this);
    RadioButtonSplitB = new QRadioButton(this);
    RadioButtonSplitC = new QRadioButton(this);
    RadioButtonSplitA->setChecked(true);
    EditSplitB = new QLineEdit("300", this);
    EditSplitC = new QLineEdit("300", this);
    grid->addWidget(RadioButtonSplitA, row++, 1);
    for (auto [radio, edit] : {std::pair{RadioButtonSplitB, EditSplitB}, std::pair{RadioButtonSplitC, EditSplitC}}) {
        grid->addWidget(radio, row, 1);
        grid->addWidget(edit, row, 2);
        auto* sec = new QLabel(this);
        sec->setObjectName("LabelSec");
        grid->addWidget(sec, row++, 3);
    }
    CheckBoxDict = new QCheckBox(this);
    CheckBoxDict->setChecked(true);
    grid->addWidget(CheckBoxDict, row++, 1, 1, 3);
    CheckBoxTurnOff = new QCheckBox(this);
    grid->addWidget(CheckBoxTurnOff, row++, 1, 1, 3);
    RadioGroupAsyncMode = new QComboBox(this);
    // Two empty items as places for the words, because ApplyLanguage only changes the text of
    // existing items.
    RadioGroupAsyncMode->addItems({"", ""});
    add("RadioGroupAsyncMode", RadioGroupAsyncMode);
    TntEditPath = new QLineEdit(this);
    ButtonBrowse = new QPushButton(this);
    auto* pathLabel = new QLabel(this);
    pathLabel->setObjectName("LabelPath");
    grid->addWidget(pathLabel, row, 0);
    grid->addWidget(TntEditPath, row, 1, 1, 2);
    grid->addWidget(ButtonBrowse, row++, 3);
    ButtonExport = new QPushButton(this);
    ButtonCancel = new QPushButton(this);
    grid->addWidget(ButtonExport, row, 1);
    grid->addWidget(ButtonCancel, row++, 2);
    Timer1 = new QTimer(this);
    // Ten times a second Timer1Timer collects the probe worker's replies; the timer runs only
    // while the dialog is shown.
    Timer1->setInterval(100);
    SetDefaultButton(ButtonExport);
    SetCancelButton(ButtonCancel);

    // Wraps a handler so that it runs only for changes by the user. The flag is tested when the
    // signal arrives, not when the connection is made.
    const auto guarded = [this](void (TAA_Audio::*handler)()) {
        return [this, handler] {
            if (!filling_)
                (this->*handler)();
        };
    };
    // Connected after the defaults above are set, so building the dialog does not store half-made
    // settings.
    connect(ComboBoxSAPIInterface, &QComboBox::currentIndexChanged, this, guarded(&TAA_Audio::ComboBoxSAPIInterfaceChange));
    connect(TntComboBoxSAPIEngine, &QComboBox::currentIndexChanged, this, guarded(&TAA_Audio::TntComboBoxSAPIEngineChange));
    for (QComboBox* box : {ComboBoxFileFormat, ComboBoxFrequency, ComboBoxChannels})
        connect(box, &QComboBox::currentIndexChanged, this, guarded(&TAA_Audio::UpdateBitrate));
    for (QComboBox* box : {ComboBoxBitrate, ComboBoxMulti})
        connect(box, &QComboBox::currentIndexChanged, this, guarded(&TAA_Audio::ComboBoxBitrateChange));
    const auto store = [this] {
        if (!filling_)
            StoreSettings(true);
    };
    // Switching the split mode toggles two buttons and so stores twice. StoreSettings reads the
    // controls anew each time, so the repetition changes nothing.
    for (QRadioButton* radio : {RadioButtonSplitA, RadioButtonSplitB, RadioButtonSplitC})
        connect(radio, &QRadioButton::toggled, this, store);
    for (QLineEdit* edit : {EditSplitB, EditSplitC})
        connect(edit, &QLineEdit::textChanged, this, store);
    connect(CheckBoxDict, &QCheckBox::toggled, this, store);
    connect(RadioGroupAsyncMode, &QComboBox::currentIndexChanged, this, store);
    for (QSlider* slider : {TrackBarVolume, TrackBarSpeed, TrackBarPitch})
        connect(slider, &QSlider::valueChanged, this, store);
    connect(ButtonBrowse, &QPushButton::clicked, this, [this] { ButtonBrowseClick(); });
    connect(ButtonExport, &QPushButton::clicked, this, [this] { ButtonExportClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TAA_Audio::ApplyLanguage() {
    ApplyCaption();
    // The labels showing the slider values have no object name and are passed over, so their
    // numbers stay.
    for (QLabel* label : findChildren<QLabel*>())
        if (!label->objectName().isEmpty())
            label->setText(Q(GetText(label->objectName().toStdString())));
    ButtonSpeechDefault->setText(Q(GetText("ButtonSpeechDefault")));
    RadioButtonSplitA->setText(Q(GetText("RadioButtonSplitA")));
    RadioButtonSplitB->setText(Q(GetText("RadioButtonSplitB")));
    RadioButtonSplitC->setText(Q(GetText("RadioButtonSplitC")));
    CheckBoxDict->setText(Q(GetText("LabelTextCrop")));
    CheckBoxTurnOff->setText(Q(GetText("LabelTurnOff")));
    RadioGroupAsyncMode->setItemText(0, Q(GetText("ModeSync")));
    RadioGroupAsyncMode->setItemText(1, Q(GetText("ModeAsync")));
    ButtonBrowse->setText(Q(GetText("ButtonBrowse")));
    ButtonExport->setText(Q(GetText("ButtonExport")));
    ButtonCancel->setText(Q(GetText("ButtonCancel")));
    // Clearing the box moves its index and would evaluate the voice again. The former flag is
    // restored rather than cleared, so this also works when called during another fill.
    const bool wasFilling = filling_;
    filling_ = true;
    const int chosen = ComboBoxSAPIInterface->currentIndex();
    ComboBoxSAPIInterface->clear();
    // One text holds all the items, separated by line breaks. Their order is the interface number
    // used in FillEngineList: 0 for SAPI4, 1 for SAPI5, 2 for both.
    ComboBoxSAPIInterface->addItems(Q(GetText("ComboBoxSAPIInterface.Items")).split(QLatin1Char('\n')));
    // On the first call the box is still empty and its index is -1, which becomes 0.
    ComboBoxSAPIInterface->setCurrentIndex(std::max(chosen, 0));
    filling_ = wasFilling;
    // The value lists keep their items and choices; only their words change.
    const auto relabel = [this](QComboBox* box, const std::vector<int32_t>& values, auto text) {
        // Stops at the shorter of the list and the box, so an unfilled box is left alone.
        for (size_t i = 0; i < values.size() && int(i) < box->count(); ++i) box->setItemText(int(i), Q(text(values[i])));
    };
    relabel(ComboBoxFrequency, frequencyValues_, [this](int32_t v) { return DecimalText(v) + GetText("UnitHz"); });
    relabel(ComboBoxChannels, channelValues_, [this](int32_t v) { return ChannelName(v); });
    relabel(ComboBoxBitrate, bitrateValues_, [this](int32_t v) { return DecimalText(v) + GetText("UnitKbps"); });
    if (voice4_ || voice5_) TntEditSAPIGender->setText(Q(ShownGender()));
}

// A mode outside 0 to 3 takes the nearest name: -1 reads as stereo, 7 as mono.
std::u16string TAA_Audio::ChannelName(int32_t mode) const {
    return GetText("Channels" + std::to_string(std::clamp(mode, 0, 3)));
}

// The chosen voice's gender in the interface's language; another word as the engine gives it.
std::u16string TAA_Audio::ShownGender() {
    // One of the two voices must be set. TntComboBoxSAPIEngineChange never leaves both set.
    const QivWideString& gender = voice4_ ? voice4_->gender : voice5_->gender;
    return Texts().WordText("Gender.", gender.View());
}

void TAA_Audio::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    // Comes before anything is stored, because StoreSettings enables an MP3 export only with the
    // encoder ready.
    job_->LoadEncoder();
    // Marks that no voice is chosen yet. StoreSettings leaves this field alone until it has a
    // usable one.
    job_->engine.settings.SpeechInterface = 0;
    Timer1->start();
    // Closing ends the worker, so the next showing needs a new one. It must exist before the voice
    // is evaluated below, since StartProbe does nothing without it.
    if (!probeWorker_)
        probeWorker_ = makeProbeWorker_();
    closed_ = false;
    filling_ = true;
    // The reading setting counts from 1 and the box from 0: 3 selects item 2, and 0 is held at
    // item 0.
    ComboBoxSAPIInterface->setCurrentIndex(std::clamp(readingInterface - 1, 0, 2));
    filling_ = false;
    FillEngineList(readingEngine, true);
    TntComboBoxSAPIEngineChange();
    // Cleared at each showing, so the choice is not carried over to another job.
    CheckBoxTurnOff->setChecked(false);
    const QivWideString folder = LibraryOptions(libraryOptions_).ExportFolder();
    // A remembered folder that is gone leaves the edit empty, and ButtonExportClick then asks for
    // one.
    TntEditPath->setText(IsExistingFolder(folder) ? Q(folder.View()) : QString());
    StoreSettings(true);
}

void TAA_Audio::hideEvent(QHideEvent* event) {
    Closing();
    Form::hideEvent(event);
}

// The job window gets the final values; the probe worker ends. Probes still pending are
// dropped, so their voices are probed again at the next showing.
void TAA_Audio::Closing() {
    // Runs once per showing; showEvent clears the flag again.
    if (closed_)
        return;
    closed_ = true;
    // Stores the settings a last time by way of StoreSettings.
    UpdateBitrate();
    // The timer stops first: StopProbeWorker processes messages while waiting, and a tick in
    // between would handle replies during the shutdown.
    Timer1->stop();
    StopProbeWorker();
    tasks.Clear();
}

void TAA_Audio::StopProbeWorker() {
    if (!probeWorker_)
        return;
    // Asks the worker to end and then waits for it. Messages are processed meanwhile so the
    // program stays responsive, and the object is released only after alive has become 0.
    probeWorker_->run.store(0);
    while (probeWorker_->alive.load() != 0) {
        platform::ProcessPendingMessages();
        WaitTimerEvent(1);
    }
    probeWorker_.reset();
}

// Rebuilds the voice list for the chosen interface and selects the item whose whole text, prefix
// included, equals select. With reset, a different voice also loses the chosen frequency, channels
// and bit rate.
void TAA_Audio::FillEngineList(const QivWideString& select, bool reset) {
    filling_ = true;
    if (reset && U(TntComboBoxSAPIEngine->currentText()) != select.View()) {
        // With no choice left, FillValueList takes its fallback instead of carrying over the
        // former voice's value.
        ComboBoxFrequency->setCurrentIndex(-1);
        ComboBoxChannels->setCurrentIndex(-1);
        ComboBoxBitrate->setCurrentIndex(-1);
    }
    TntComboBoxSAPIEngine->clear();
    const int iface = ComboBoxSAPIInterface->currentIndex();
    // The prefix keeps voices of the same name apart. TntComboBoxSAPIEngineChange builds the same
    // texts to find the voice again, so both places must agree.
    if (iface == 0 || iface == 2)
        for (QivSAPICodecItem* e = probes4.first; e; e = e->next)
            TntComboBoxSAPIEngine->addItem(Q(u"SAPI4 - " + e->voiceName.ToWideString()));
    if (iface == 1 || iface == 2)
        for (QivSAPICodecItem* e = probes5.first; e; e = e->next)
            TntComboBoxSAPIEngine->addItem(Q(u"SAPI5 - " + e->voiceName.ToWideString()));
    // As wide as the longest voice's name, whatever voices the system has.
    platform::FitComboBoxToItems(*TntComboBoxSAPIEngine);
    // A voice that is not in the list gives -1, and the dialog then has no voice selected.
    TntComboBoxSAPIEngine->setCurrentIndex(TntComboBoxSAPIEngine->findText(Q(select.View()), Qt::MatchExactly));
    filling_ = false;
}

// The engine list is refilled and the choice evaluated again, so the job never keeps a voice
// the box does not show.
void TAA_Audio::ComboBoxSAPIInterfaceChange() {
    // The current text is taken before the list is cleared. The chosen frequency and channels are
    // kept.
    FillEngineList(QivWideString(U(TntComboBoxSAPIEngine->currentText())), false);
    TntComboBoxSAPIEngineChange();
}

// Finds the voice and its probe entry from the text shown in the box. Both are needed: the voice
// gives names and slider ranges, the entry the state of the probe. If either is lacking, neither
// is kept.
void TAA_Audio::TntComboBoxSAPIEngineChange() {
    // Cleared first, so a text that matches nothing leaves no voice from the former choice.
    voice4_ = nullptr;
    voice5_ = nullptr;
    entry4_ = nullptr;
    entry5_ = nullptr;
    const std::u16string text = U(TntComboBoxSAPIEngine->currentText());
    const int iface = ComboBoxSAPIInterface->currentIndex();
    if (TntComboBoxSAPIEngine->currentIndex() >= 0 && (iface == 0 || iface == 2)) {
        // With two voices of the same name the first one in the list is taken.
        for (QivSAPI4_Voice* v = sapi4.voices.first; v && !voice4_; v = v->next)
            if (u"SAPI4 - " + v->name.ToWideString() == text)
                voice4_ = v;
        for (QivSAPICodecItem* e = probes4.first; e && !entry4_; e = e->next)
            if (u"SAPI4 - " + e->voiceName.ToWideString() == text)
                entry4_ = e;
        if (!voice4_ || !entry4_)
            voice4_ = nullptr, entry4_ = nullptr;
    }
    if (TntComboBoxSAPIEngine->currentIndex() >= 0 && (iface == 1 || iface == 2)) {
        QivSAPI5_Voice* voice = nullptr;
        QivSAPICodecItem* entry = nullptr;
        // Compared by description, since that is the name BuildProbeLists gives these entries.
        for (QivSAPI5_Voice* v = sapi5.voices.first; v && !voice; v = v->next)
            if (u"SAPI5 - " + v->description.ToWideString() == text)
                voice = v;
        for (QivSAPICodecItem* e = probes5.first; e && !entry; e = e->next)
            if (u"SAPI5 - " + e->voiceName.ToWideString() == text)
                entry = e;
        // A complete SAPI5 match replaces a SAPI4 one, so at most one pair is set afterwards.
        if (voice && entry) {
            voice5_ = voice;
            entry5_ = entry;
            voice4_ = nullptr;
            entry4_ = nullptr;
        }
    }
    ShowVoice();
}

// Shows the chosen voice according to what is known about it. A SAPI4 entry has formatState 0
// before its probe has ended, 1 when its format is known and 2 when the probe failed. Only state 1
// is usable; state 0 starts a probe, after which Timer1Timer calls this again. SAPI5 voices need
// no probe.
void TAA_Audio::ShowVoice() {
    bool usable = false;
    if (voice4_ && entry4_ && entry4_->formatState == 1) {
        // The probe found one rate and one channel mode for this voice, so each box offers just
        // that value.
        FillValueList(ComboBoxFrequency, frequencyValues_, entry4_->sampleRate, GetText("UnitHz"), {}, {entry4_->sampleRate});
        FillValueList(ComboBoxChannels, channelValues_, entry4_->channelMode, u"", {ChannelName(entry4_->channelMode)},
                      {entry4_->channelMode});
        TntEditSAPIVoice->setText(Q(voice4_->speaker.View()));
        TntEditSAPILanguage->setText(Q(voice4_->language.View()));
        TntEditSAPIGender->setText(Q(ShownGender()));
        // A lowest speed below zero makes the voice be selected once here, before its limits are
        // used for the sliders; the engine is closed again straight away.
        if (voice4_->lowestSpeed < 0) {
            sapi4.SelectVoice(voice4_->name);
            sapi4.CloseEngine();
        }
        filling_ = true;
        // The ranges come before the values, because a slider limits a value to the range it has
        // at that moment.
        TrackBarSpeed->setRange(voice4_->lowestSpeed, voice4_->highestSpeed);
        TrackBarPitch->setRange(voice4_->lowestPitch, voice4_->highestPitch);
        TrackBarVolume->setValue(voice4_->volume);
        TrackBarSpeed->setValue(voice4_->speed);
        TrackBarPitch->setValue(voice4_->pitch);
        filling_ = false;
        // Needs the frequency box filled, since the frequency decides which bit rates are offered.
        UpdateBitrate();
        usable = true;
    } else if (voice4_ && entry4_ && entry4_->formatState == 0) {
        // The voice stays unusable for now: its fields are cleared and Export is disabled until
        // the reply arrives.
        StartProbe(entry4_);
    } else if (voice5_ && entry5_) {
        const std::vector<std::u16string> names = {ChannelName(0), ChannelName(1), ChannelName(2), ChannelName(3)};
        // Every frequency and channel mode is offered here, with 44100 Hz and mono chosen when
        // there is no earlier choice.
        FillValueList(ComboBoxFrequency, frequencyValues_, 44100, GetText("UnitHz"), {},
                      std::vector<int32_t>(std::begin(kFrequencies), std::end(kFrequencies)));
        FillValueList(ComboBoxChannels, channelValues_, 3, u"", names, {0, 1, 2, 3});
        TntEditSAPIVoice->setText(Q(voice5_->name.View()));
        TntEditSAPILanguage->setText(Q(voice5_->language.View()));
        TntEditSAPIGender->setText(Q(ShownGender()));
        // Full volume with speed and pitch in the middle of their -10 to 10 range; choosing the
        // voice again brings these values back.
        filling_ = true;
        TrackBarSpeed->setRange(-10, 10);
        TrackBarPitch->setRange(-10, 10);
        TrackBarVolume->setValue(100);
        TrackBarSpeed->setValue(0);
        TrackBarPitch->setValue(0);
        filling_ = false;
        UpdateBitrate();
        usable = true;
    }
    if (!usable) {
        TntEditSAPIVoice->clear();
        TntEditSAPILanguage->clear();
        TntEditSAPIGender->clear();
    }
    EnableVoiceControls(usable);
    // The boxes may still hold the values of the former voice, so an unusable one has to disable
    // Export explicitly.
    StoreSettings(usable);
}

// Fills a box and its parallel list of numbers while keeping the chosen value where possible. If
// 44100 was chosen and the new list also has it, it is selected at its new place; if not, the box
// is left without a choice. The fallback counts only when nothing was chosen before.
void TAA_Audio::FillValueList(QComboBox* box, std::vector<int32_t>& values, int32_t fallback, const std::u16string& suffix,
                              const std::vector<std::u16string>& names, const std::vector<int32_t>& newValues) {
    const int index = box->currentIndex();
    // Read before the list and the box are replaced below, as the old index means nothing in the
    // new list.
    const int32_t kept = index >= 0 && size_t(index) < values.size() ? values[size_t(index)] : fallback;
    const bool wasFilling = filling_;
    filling_ = true;
    values = newValues;
    box->clear();
    // An item without a name of its own shows its number and the suffix, as in "22050 Hz".
    for (size_t i = 0; i < values.size(); ++i)
        box->addItem(Q(i < names.size() ? names[i] : DecimalText(values[i]) + suffix));
    const auto found = std::find(values.begin(), values.end(), kept);
    box->setCurrentIndex(found == values.end() ? -1 : int(found - values.begin()));
    filling_ = wasFilling;
}

// Gives -1 when nothing is chosen. Channel mode 0 is a real value, so callers test channels with
// >= 0 but frequency and bit rate with > 0.
int32_t TAA_Audio::ChosenValue(const QComboBox* box, const std::vector<int32_t>& values) const {
    const int index = box->currentIndex();
    return index >= 0 && size_t(index) < values.size() ? values[size_t(index)] : -1;
}

void TAA_Audio::UpdateBitrate() {
    const int32_t frequency = ChosenValue(ComboBoxFrequency, frequencyValues_);
    // Only MP3 with a known frequency has bit rates: 22050 Hz gets the low list, 32000 and 44100
    // Hz the high one. For WAV the box is emptied, so no bit rate is chosen.
    if (ComboBoxFileFormat->currentIndex() == 1 && frequency > 0) {
        FillValueList(ComboBoxBitrate, bitrateValues_, 64, GetText("UnitKbps"), {}, frequency < 32000 ? kLowBitrates : kHighBitrates);
    } else {
        const bool wasFilling = filling_;
        filling_ = true;
        ComboBoxBitrate->clear();
        bitrateValues_.clear();
        filling_ = wasFilling;
    }
    StoreSettings(true);
}

void TAA_Audio::ComboBoxBitrateChange() {
    StoreSettings(true);
    // Both the bit rate and the job count box come here, but only more than one step of parallel
    // jobs brings the warning. The flag is cleared before the message is shown, so it appears
    // once.
    if (ComboBoxMulti->currentIndex() > 0 && threadWarning) {
        threadWarning = false;
        if (showWarning)
            showWarning(GetText("ThreadWarning"));
        else
            platform::MessageDlg(GetText("ThreadWarning"), platform::DialogType::Warning, platform::kButtonOk);
    }
}

// Covers only the controls that depend on the voice. File format, splitting, dictionaries and
// folder can be set without one.
void TAA_Audio::EnableVoiceControls(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{TntEditSAPIVoice, TntEditSAPILanguage, TntEditSAPIGender,
                                                      ComboBoxFrequency, ComboBoxChannels, ComboBoxBitrate, ComboBoxMulti,
                                                      TrackBarVolume, TrackBarSpeed, TrackBarPitch, LabelVolume,
                                                      LabelSpeed, LabelPitch, ButtonSpeechDefault})
        w->setEnabled(on);
}

// Copies all controls into the job's settings and then decides whether Export is enabled. The
// caller's flag can only forbid: passing true still requires every condition at the end to hold.
void TAA_Audio::StoreSettings(bool allowed) {
    AudioExportSettings& s = job_->engine.settings;
    // A SAPI4 voice counts only once its format is known. Until then the stored interface and
    // voice name remain as they were, and Export is disabled.
    const bool sapi4Known = voice4_ && entry4_ && entry4_->formatState == 1;
    if (sapi4Known) {
        s.SpeechInterface = 1;
        s.VoiceName = CutAtZero(voice4_->name.ToWideString());
    } else if (voice5_ && entry5_) {
        s.SpeechInterface = 2;
        s.VoiceName = CutAtZero(voice5_->name.ToWideString());
    }
    s.OutputMp3 = ComboBoxFileFormat->currentIndex() == 1 ? 1 : 0;
    const int multi = ComboBoxMulti->currentIndex();
    // An index outside the table means one job.
    s.ParallelJobs = multi >= 0 && multi < int(std::size(kParallelJobs)) ? kParallelJobs[multi] : 1;
    s.SplitMode = RadioButtonSplitB->isChecked() ? 1 : RadioButtonSplitC->isChecked() ? 2 : 0;
    if (s.SplitMode != 0) {
        bool number = false;
        const int seconds = (s.SplitMode == 1 ? EditSplitB : EditSplitC)->text().toInt(&number);
        // A text that is not a number becomes -1, which fails the minimum below. Without
        // splitting, the former seconds are left as they are.
        s.SplitSeconds = number ? seconds : -1;
    }
    const int32_t bitrate = ChosenValue(ComboBoxBitrate, bitrateValues_);
    const int32_t channels = ChosenValue(ComboBoxChannels, channelValues_);
    const int32_t frequency = ChosenValue(ComboBoxFrequency, frequencyValues_);
    // The settings get a usable value even when nothing is chosen; the checks below use the chosen
    // values themselves and so still notice the gap.
    s.Mp3Bitrate = bitrate > 0 ? bitrate : 64;
    s.Mp3ChannelMode = channels >= 0 && channels <= 3 ? channels : 0;
    // The format code is made from the position in kFrequencies, not from the frequency; -1 stands
    // for one that is not in the table.
    const auto position = std::find(std::begin(kFrequencies), std::end(kFrequencies), frequency);
    s.AudioFormatCode = AudioFormatCodeFor(position == std::end(kFrequencies) ? -1 : int(position - std::begin(kFrequencies)),
                                           channels);
    s.UseDictionaries = CheckBoxDict->isChecked() ? 1 : 0;
    s.Sapi5Async = RadioGroupAsyncMode->currentIndex() == 1 ? 1 : 0;
    job_->engine.Volume = TrackBarVolume->value();
    job_->engine.Speed = TrackBarSpeed->value();
    job_->engine.Pitch = TrackBarPitch->value();

    allowed = allowed && (sapi4Known || (voice5_ && entry5_));
    allowed = allowed && ComboBoxFileFormat->currentIndex() >= 0 && frequency > 0 && channels >= 0 && multi >= 0;
    // MP3 needs the encoder library as well as a bit rate.
    allowed = allowed && (s.OutputMp3 == 0 || (bitrate > 0 && job_->EncoderReady != 0));
    // Parts must be at least a minute long: 60 is accepted, while 59 or an unreadable number
    // disables Export.
    allowed = allowed && (s.SplitMode == 0 || s.SplitSeconds >= 60);
    ButtonExport->setEnabled(allowed);
}

void TAA_Audio::ButtonBrowseClick() {
    QivWideString folder;
    if (chooseFolder)
        folder = chooseFolder();
    else
        folder = QivWideString(U(QFileDialog::getExistingDirectory(this, Q(GetText("TextSelectDir")), TntEditPath->text())));
    // An empty result means the dialog was cancelled; the path and the stored option stay as they
    // were.
    if (folder.IsEmpty())
        return;
    TntEditPath->setText(Q(folder.View()));
    // Stored at once, so the folder is remembered even if the export is then cancelled.
    libraryOptions_.SetChildText(LibraryOptions::kIdExportFolder, folder);
}

// An existing folder is needed: without one the folder dialog opens, and a cancelled dialog
// leaves this one open.
void TAA_Audio::ButtonExportClick() {
    if (!IsExistingFolder(QivWideString(U(TntEditPath->text()))))
        ButtonBrowseClick();
    // Read from the edit again, because ButtonBrowseClick may have changed it. The second check
    // catches a cancelled folder dialog.
    const QivWideString folder = CutAtZero(U(TntEditPath->text()));
    if (folder.IsEmpty() || !IsExistingFolder(folder))
        return;
    job_->engine.settings.ExportFolder = folder;
    libraryOptions_.SetChildText(LibraryOptions::kIdExportFolder, folder);
    // Stores the settings a last time before the dialog reports Ok.
    UpdateBitrate();
    SetModalResult(platform::ModalResult::Ok);
}

// ---- the probe ---------------------------------------------------------------------------------

void TAA_Audio::BuildProbeLists() {
    // Makes one entry for each voice, with a name equal to the text the voice is later looked up
    // by. Only SAPI4 entries are ever passed to StartProbe.
    probes4.Clear();
    probes5.Clear();
    for (QivSAPI4_Voice* v = sapi4.voices.first; v; v = v->next)
        (new QivSAPICodecItem(&probes4))->voiceName = v->name;
    // Speech API 5 voices are listed as the reading settings name them, by their description.
    for (QivSAPI5_Voice* v = sapi5.voices.first; v; v = v->next)
        (new QivSAPICodecItem(&probes5))->voiceName = v->description;
}

QivWideString TAA_Audio::NewProbeFileName() {
    const std::u16string folder = AddTrailingBackslashWide(temporaryFolder.ToWideString());
    for (;;) {
        QivWideString path(folder + DecimalText(probeFileCounter++) + u".wav");
        if (!IsExistingFile(path))
            return path;
    }
}

void TAA_Audio::StartProbe(QivSAPICodecItem* entry) {
    // A voice already being probed is not queued again when the user returns to it.
    for (QivAudioTaskItem* t = tasks.first; t; t = t->next)
        if (t->voice == entry)
            return;
    if (!probeWorker_)
        return;
    // The task ties the worker's replies to the voice: its request number goes out with the open
    // command and comes back as the first item of each reply.
    auto* task = new QivAudioTaskItem(&tasks);
    task->voice = entry;
    task->text = NewProbeFileName();
    const auto send = [this](int32_t code, const std::vector<Parameter>& parameters) {
        const std::vector<uint8_t> bytes = CommandBytes(parameters);
        probeWorker_->commands.Post(code, bytes.data(), int32_t(bytes.size()));
    };
    // The order is needed: open the voice with its target file, speak one letter so that there is
    // a file with a header to read, then release. The reply to the release marks the end of the
    // probe.
    send(Sapi4Open, {{0, entry->voiceName.ToWideString()}, {0, task->text.ToWideString()}, {task->requestNumber, {}}});
    send(Sapi4SpeakToFile, {{0, u"A"}});
    send(Sapi4Release, {});
}

void TAA_Audio::Timer1Timer() {
    if (!probeWorker_)
        return;
    // Takes all the replies waiting at this tick, not just one.
    while (QivChannelData* message = probeWorker_->replies.PeekNext()) {
        const int32_t code = message->code;
        QivOptTiny list;
        list.Deserialize(message->data.data(), int64_t(message->data.size()));
        // Code and parameters have been taken out by now; the message is not touched after this.
        message->Consume();
        // A reply needs two items: the request number and the result.
        if (code > Sapi4Release || list.Count() < 2)
            continue;
        QivAudioTaskItem* task = tasks.FindById(list.items[0].id);
        // No task has this number, so there is no voice the reply could be applied to.
        if (task == nullptr)
            continue;
        QivSAPICodecItem* entry = task->voice;
        // Result 1 marks the probe as failed, but the task stays until the release reply so that
        // its file is still removed.
        if (list.items[1].id == 1)
            entry->formatState = 2;
        if (code != Sapi4Release)
            continue;
        // The path is copied because the task is deleted next, while the entry belongs to the
        // probe list and stays.
        const QivWideString file = task->text;
        delete task;
        if (IsExistingFile(file)) {
            // A failure reported earlier is kept even if a file was written; the file is erased
            // either way.
            if (entry->formatState == 0)
                ReadProbeFile(file, entry);
            EraseFile(file);
        } else if (entry->formatState == 0) {
            // Without a file there is no format to read, so the probe counts as failed although no
            // error was reported.
            entry->formatState = 2;
        }
        // The display is refreshed only if the user still has this voice selected; otherwise the
        // result waits in the entry.
        if (entry == entry4_)
            ShowVoice();
    }
}

void TAA_Audio::ReadProbeFile(const QivWideString& path, QivSAPICodecItem* entry) {
    QivWav wav;
    wav.handle = OpenExistingFile(path, false);
    // ReadHeader accepts only certain rates and sample sizes, so a voice writing another format
    // ends in state 2 and cannot be exported.
    if (wav.handle != platform::kInvalidHandle && wav.ReadHeader()) {
        entry->sampleRate = int32_t(wav.SampleRate());
        // The channel mode numbers are those of ChannelName: 0 for stereo and 3 for mono.
        entry->channelMode = wav.Channels() == 2 ? 0 : 3;
        entry->formatState = 1;
    } else {
        entry->formatState = 2;
    }
    // Closed before returning, since Timer1Timer erases the file next.
    wav.Close();
}
