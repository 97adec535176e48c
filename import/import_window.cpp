#include "import/import_window.h"

#include "common/containers/passed_over_entries.h"
#include "common/files/file_system.h"
#include "common/records/property_record.h"
#include "import/language_names.h"
#include "markup/language_file.h"
#include "catalogue/library_options.h"
#include "platform/allocation_watch.h"
#include "platform/event.h"
#include "platform/gfx/canvas.h"
#include "platform/native_path.h"
#include "platform/ui_thread.h"

#include <QChar>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace {

constexpr const char* kLogLeftOut = "LogLeftOut1";

struct LogKey {
    const char* key;
    const char16_t* english;
    const char16_t* russian = nullptr;
};

// The window's texts; the log keys of the importers of every format are here, so that each
// importer only names its key.
constexpr LogKey kTexts[] = {
    {"TextCaption", u"Importing...", u"Импорт..."},
    {"Button1", u"Cancel", u"Отмена"},
    // Button1 once the run is over.
    {"ButtonClose", u"Close", u"Закрыть"},
    // The box at the end of a run that logged an error.
    {"ErrorsSummary", kImportErrorsSummary, u"При импорте возникли ошибки. Смотрите журнал."},
    {"ErrFile1", u"ERROR: File not found - ", u"ОШИБКА: Файл не найден - "},
    {"ErrFile2", u"ERROR: File too large - ", u"ОШИБКА: Файл слишком велик - "},
    {"ErrFile3", u"ERROR: File read error - ", u"ОШИБКА: Ошибка чтения файла - "},
    {"ErrFile4", u"ERROR: File is empty - ", u"ОШИБКА: Файл пуст - "},
    {"ErrFolder1", u"ERROR: No file to import in the folder - ", u"ОШИБКА: В папке нет файлов для импорта - "},
    // Files of a format whose reader this version does not have.
    {"ErrFormat1", u"ERROR: This version cannot read this format - ",
     u"ОШИБКА: Эта версия не читает этот формат - "},
    {"ErrRTF1", u"ERROR: RTF init error - ", u"ОШИБКА: Ошибка открытия RTF - "},
    {"ErrRTF2", u"ERROR: RTF convert error - ", u"ОШИБКА: Ошибка преобразования RTF - "},
    {"ErrPALM", u"ERROR: PALM convert error - ", u"ОШИБКА: Ошибка преобразования PALM - "},
    {"ErrLit1", u"ERROR: LIT init error - ", u"ОШИБКА: Ошибка открытия LIT - "},
    {"ErrLit2", u"ERROR: LIT manifest read error - ", u"ОШИБКА: Ошибка чтения манифеста LIT - "},
    {"ErrLit3", u"ERROR: Export error - ", u"ОШИБКА: Ошибка экспорта - "},
    // A compressed section that states more bytes than its compressed size can give.
    {"ErrLit4", u"ERROR: LIT section larger than its compressed data can hold - ",
     u"ОШИБКА: Раздел LIT больше, чем вмещают его сжатые данные - "},
    {"ErrCHM1", u"ERROR: CHM init error - ", u"ОШИБКА: Ошибка открытия CHM - "},
    {"ErrEpub1", u"ERROR: ePub read error - ", u"ОШИБКА: Ошибка чтения ePub - "},
    // A damaged ePub archive: the book keeps what could be read.
    {"ErrEpub2", u"ERROR: ePub archive damaged - ", u"ОШИБКА: Архив ePub повреждён - "},
    {"ErrEpub3", u"ERROR: ePub member cannot be read - ", u"ОШИБКА: Файл ePub не читается - "},
    {"ErrEpub4", u"ERROR: ePub member missing from the damaged archive - ",
     u"ОШИБКА: Файла ePub нет в повреждённом архиве - "},
    // After the first few "ErrEpub3" lines of a book: how many more members ("%d") cannot be read.
    {"ErrEpub5", u"ERROR: Further ePub members that cannot be read: %d - ",
     u"ОШИБКА: Других файлов ePub, которые не читаются: %d - "},
    {"ErrSys2", u"FATAL ERROR: Wrong paragraph offset", u"КРИТИЧЕСКАЯ ОШИБКА: Неверное смещение абзаца"},
    {"ErrSys3", u"FATAL ERROR: Wrong raw paragraph offset", u"КРИТИЧЕСКАЯ ОШИБКА: Неверное смещение исходного абзаца"},
    {"ErrSys4", u"FATAL ERROR: Wrong image counter", u"КРИТИЧЕСКАЯ ОШИБКА: Неверный счётчик картинок"},
    {"ErrSys6", u"WARNING: There is not languages installed", u"ПРЕДУПРЕЖДЕНИЕ: Не установлено ни одного языка"},
    // A document whose bytes are not in the charset it declares, read in the detected code page.
    {"WarnCharset1", u"WARNING: Text not in its declared charset, read in the detected code page - ",
     u"ПРЕДУПРЕЖДЕНИЕ: Текст не в заявленной кодировке, прочитан в найденной кодовой странице - "},
    // A book made from a file that gave no letter and no picture.
    {"WarnEmpty1", u"WARNING: No text found, the book is empty - ", u"ПРЕДУПРЕЖДЕНИЕ: Текст не найден, книга пуста - "},
    {"ErrLang1", u"File open error - ", u"Ошибка открытия файла - "},
    {"ErrLang2", u"File read error - ", u"Ошибка чтения файла - "},
    {"ErrLang3", u"Not language module - ", u"Не языковой модуль - "},
    {"ErrLang4", u"Language module is corrupted - ", u"Языковой модуль повреждён - "},
    {"ErrLang5", u"Attempt to add two language modules with the same ID - ", u"Попытка добавить два языковых модуля с одним кодом - "},
    {"ErrLang6", u"Loaded language module - ", u"Загружен языковой модуль - "},
    // A job whose importer failed unexpectedly, and files no importer takes yet.
    {"ErrJob1", u"ERROR: Import failed - ", u"ОШИБКА: Импорт не удался - "},
    // Archives and their members that yield no file, by the origin text.
    {"ErrArchive1", u"ERROR: Archive cannot be opened - ", u"ОШИБКА: Архив не открывается - "},
    {"ErrArchive2", u"ERROR: Nothing imported from the archive - ", u"ОШИБКА: Из архива ничего не импортировано - "},
    {"ErrArchive3", u"ERROR: Archive nested too deeply - ", u"ОШИБКА: Слишком глубокая вложенность архивов - "},
    {"ErrArchive4", u"ERROR: Archive unpacks to more than 4 GB - ", u"ОШИБКА: Архив распаковывается более чем в 4 ГБ - "},
    // A member past what everything inside the outermost archive may cost.
    {"ErrArchive5", u"ERROR: Archive unpacks to more than its file can hold, member not imported - ",
     u"ОШИБКА: Архив распаковывается в больший объём, чем вмещает его файл, файл не импортирован - "},
    {"ErrArchive6", u"ERROR: No temporary folder for the archive - ", u"ОШИБКА: Нет временной папки для архива - "},
    // The walk of a ZIP archive ended without its central directory: the archive may hold members
    // after the damaged place that the walk could not reach.
    {"ErrArchive8", u"ERROR: Archive cut short or damaged, members after the damaged place may be lost - ",
     u"ОШИБКА: Архив обрезан или повреждён, файлы после повреждённого места могут быть утеряны - "},
    {"ErrArchive7", u"ERROR: Install the unar package to read every member of this RAR archive - ",
     u"ОШИБКА: Для чтения всех файлов этого архива RAR установите пакет unar - "},
    {"ErrMember1", u"ERROR: Archive member damaged - ", u"ОШИБКА: Файл в архиве повреждён - "},
    // After the first few "ErrMember1" lines of an archive: how many more members ("%d") are damaged.
    {"ErrMember10", u"ERROR: Further archive members damaged: %d - ",
     u"ОШИБКА: Других повреждённых файлов в архиве: %d - "},
    {"ErrMember2", u"ERROR: Archive member too large - ", u"ОШИБКА: Файл в архиве слишком велик - "},
    {"ErrMember3", u"ERROR: Archive member protected by a password - ", u"ОШИБКА: Файл в архиве защищён паролем - "},
    {"ErrMember4", u"ERROR: Archive member encrypted - ", u"ОШИБКА: Файл в архиве зашифрован - "},
    {"ErrMember5", u"ERROR: Archive member packed by an unsupported method - ",
     u"ОШИБКА: Файл в архиве сжат неподдерживаемым методом - "},
    {"ErrMember6", u"ERROR: LZH header level not supported - ", u"ОШИБКА: Уровень заголовка LZH не поддерживается - "},
    {"ErrMember7", u"ERROR: Archive member without a file name - ", u"ОШИБКА: Файл в архиве без имени - "},
    {"ErrMember8", u"ERROR: Archive member not written - ", u"ОШИБКА: Файл из архива не записан - "},
    // The member whose record the walk of a damaged archive could not read: it and the members
    // after it are lost.
    {"ErrMember9", u"ERROR: Archive member lost, the archive is cut short or damaged - ",
     u"ОШИБКА: Файл утерян, архив обрезан или повреждён - "},
    {"Text04", u"Next Volume is Required", u"Требуется следующий том"},
    {"ErrImporter1", u"ERROR: No importer for this file - ", u"ОШИБКА: Нет импортёра для этого файла - "},
    // Books that could not be made, filed or copied in, and Word documents no converter took.
    {"ErrBook1", u"ERROR: Book file not created - ", u"ОШИБКА: Файл книги не создан - "},
    {"ErrBook2", u"ERROR: Book not filed in the library - ", u"ОШИБКА: Книга не внесена в библиотеку - "},
    {"ErrBook3", u"ERROR: Book file not copied - ", u"ОШИБКА: Файл книги не скопирован - "},
    {"ErrBook4", u"ERROR: The book names more data than its file can hold, not imported - ",
     u"ОШИБКА: Книга ссылается на больше данных, чем вмещает её файл, не импортирована - "},
    // A book whose import made the program's heap grow past its ceiling; "%d" is the ceiling in MB.
    {"ErrBook5", u"ERROR: The book needs more than %d MB of memory to import, not imported - ",
     u"ОШИБКА: Для импорта книги нужно больше %d МБ памяти, книга не импортирована - "},
    // A picture whose check needs more memory than a check may take ("%d", in MB): the book is
    // made without it. The picture's name follows the path in brackets.
    {"WarnPicture1", u"WARNING: A picture needs more than %d MB of memory to check, left out of the book - ",
     u"ПРЕДУПРЕЖДЕНИЕ: Для проверки картинки нужно больше %d МБ памяти, картинка не включена в книгу - "},
    {"ErrDoc1", u"ERROR: No converter turned the document into RTF - ",
     u"ОШИБКА: Ни один конвертер не преобразовал документ в RTF - "},
    // At a job's end, for a key of which the log wrote only the first lines: how many more there
    // were ("%d"). The level of those lines leads it, and what they said follows in brackets.
    {kLogLeftOut, u"Further lines of this kind left out of the log: %d - ",
     u"Других таких строк, не записанных в журнал: %d - "},
};

constexpr int kPanel1Height = 80;
constexpr int kBarHeight = 16;
constexpr int kMargin = 8;

// Fills the box white up to the split and grey after it.
void PaintSplitBar(QWidget* box, int split) {
    QPainter painter(box);
    painter.fillRect(0, 0, split, box->height(), QColor(255, 255, 255));
    painter.fillRect(split, 0, box->width() - split, box->height(), QColor(128, 128, 128));
}

}  // namespace

TAA_Import::TAA_Import(ImportHost& host) : host_(host), languageReads_(std::make_unique<LanguageFileReads>()) {
    setObjectName(QStringLiteral("TAA_Import"));
    for (const LogKey& text : kTexts) {
        Texts().Set(platform::kEnglish, text.key, text.english);
        if (text.russian)
            Texts().Set(platform::kRussian, text.key, text.russian);
    }
    Texts().Set(LanguageNameRows());
    BuildControls();
    SetTexts();
}

TAA_Import::~TAA_Import() {
    openDocConverter.OpenDocTerminate();
    docConverter.Quit();
}

void TAA_Import::BuildControls() {
    resize(624, 422);
    setMinimumSize(320, 240);
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());

    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(kPanel1Height);
    // The font the label canvas measures with (its default font), set up as the canvas sets it.
    QFont labelFont(QStringLiteral("Arial"));
    labelFont.setPixelSize(11);
    labelFont.setKerning(false);
    labelFont.setHintingPreference(QFont::PreferFullHinting);
    TntLabelFileName = new QLabel(Panel1);
    TntLabelFileName->setFont(labelFont);
    LabelPercent = new QLabel(QStringLiteral("0/0"), Panel1);
    LabelPercent->setFont(labelFont);
    LabelPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PaintBoxProgress = new QWidget(Panel1);
    PaintBoxProgressFile = new QWidget(Panel1);
    // Watched once the bars are there: the panel's resize places them.
    Panel1->installEventFilter(this);
    PaintBoxProgress->installEventFilter(this);
    PaintBoxProgressFile->installEventFilter(this);
    labelCanvas_ = std::make_unique<platform::Canvas>(TntLabelFileName);

    Panel2 = new QWidget(this);
    TntMemoLog = new QPlainTextEdit(Panel2);
    TntMemoLog->setReadOnly(true);
    TntMemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logTimer_ = new QTimer(this);
    logTimer_->setSingleShot(true);
    connect(logTimer_, &QTimer::timeout, this, [this] { ShowPendingLog(); });
    Panel3 = new QWidget(Panel2);
    Button1 = new QPushButton(Panel3);
    connect(Button1, &QPushButton::clicked, this, [this] { SetModalResult(platform::ModalResult::Cancel); });
    auto* buttonRow = new QHBoxLayout(Panel3);
    buttonRow->addStretch();
    buttonRow->addWidget(Button1);
    buttonRow->addStretch();
    auto* panel2Layout = new QVBoxLayout(Panel2);
    panel2Layout->setContentsMargins(0, 0, 0, 0);
    panel2Layout->addWidget(TntMemoLog, 1);
    panel2Layout->addWidget(Panel3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(Panel2, 1);
}

void TAA_Import::SetTexts() {
    ApplyCaption();
    // Cancel while the run goes on; once it is over the button only closes the window.
    Button1->setText(QString::fromStdU16String(GetText(runOver_ ? "ButtonClose" : "Button1")));
}

// ---- what the main window uses ---------------------------------------------------------------

void TAA_Import::QueueFile(const QivWideString& path) {
    QivImportFileQueueItem* job = queue.Append();
    job->path = path;
    job->kind = kImportJobFile;
}

bool TAA_Import::IsShowing() const {
    return isVisible();
}

void TAA_Import::ImportModal() {
    if (queue.count > 0)
        ShowModal();
}

void TAA_Import::InitDefaultSettings(QivOpt& record) {
    InitLibraryDefaultSettings(record, host_.LanguagesFolder());
}

LibraryOptions TAA_Import::Options() {
    const QivOpt* record = host_.LibraryOptions();
    return LibraryOptions(record ? *record : noOptions_);
}

// ---- showing, messages and keys ----------------------------------------------------------------

void TAA_Import::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TAA_Import::FormShow() {
    // Shown again, an X window keeps its old place in the stacking order, which may lie under
    // the full-screen main window.
    raise();
    activateWindow();
    runOver_ = false;
    SetTexts();
    errors = false;
    jobLog_ = JobLog();
    TntMemoLog->clear();
    PostMessage(kMessageImportRun);
}

void TAA_Import::OnMessage(unsigned message, intptr_t wParam, intptr_t lParam) {
    if (message == kMessageImportRun)
        ImportQueueRun();
    else
        Form::OnMessage(message, wParam, lParam);
}

void TAA_Import::keyPressEvent(QKeyEvent* event) {
    // Once the run is over, Esc presses the Cancel button (during it the main window takes Esc).
    if (event->key() == Qt::Key_Escape) {
        Button1->click();
        return;
    }
    Form::keyPressEvent(event);
}

bool TAA_Import::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PaintBoxProgress && event->type() == QEvent::Paint) {
        PaintBoxProgressPaint();
        return true;
    }
    if (watched == PaintBoxProgressFile && event->type() == QEvent::Paint) {
        PaintBoxProgressFilePaint();
        return true;
    }
    if (watched == Panel1 && event->type() == QEvent::Resize)
        Panel1Resize();
    return Form::eventFilter(watched, event);
}

// ---- the bars, the counter and the file label --------------------------------------------------

void TAA_Import::Panel1Resize() {
    const int width = Panel1->width() - 2 * kMargin;
    PaintBoxProgress->setGeometry(kMargin, 34, width, kBarHeight);
    PaintBoxProgressFile->setGeometry(kMargin, 56, width, kBarHeight);
    ShowCounter(-1, -1);
    ShowOverallProgress(progress_);
}

void TAA_Import::PaintBoxProgressPaint() {
    PaintSplitBar(PaintBoxProgress, std::max(overallWidth_, 0));
}

void TAA_Import::PaintBoxProgressFilePaint() {
    if (fileProgress_ < 0) {
        QPainter painter(PaintBoxProgressFile);
        painter.fillRect(PaintBoxProgressFile->rect(), palette().color(QPalette::Button));
        return;
    }
    PaintSplitBar(PaintBoxProgressFile, fileProgress_);
}

void TAA_Import::ShowOverallProgress(double fraction) {
    progress_ = fraction;
    const int32_t width = int32_t(std::floor(PaintBoxProgress->width() * fraction + 0.5));
    if (width == overallWidth_)
        return;
    overallWidth_ = width;
    PaintBoxProgress->repaint();
    platform::ProcessPendingMessages();
}

void TAA_Import::SetFileProgress(int32_t width) {
    if (width == fileProgress_)
        return;
    const platform::UnwatchedAllocations window;  // the bar is painted now, not the book's work
    fileProgress_ = width;
    PaintBoxProgressFile->repaint();
    platform::ProcessPendingMessages();
}

// Negative values keep the text and only place the label at the right edge.
void TAA_Import::ShowCounter(int done, int total) {
    if (done >= 0)
        LabelPercent->setText(QStringLiteral("%1/%2").arg(done).arg(total));
    const int width = LabelPercent->sizeHint().width();
    LabelPercent->setGeometry(Panel1->width() - kMargin - width, 16 - 2, width, 18);
    TntLabelFileName->setGeometry(kMargin, 16 - 2, std::max(0, LabelPercent->x() - kMargin - 4), 18);
    LabelPercent->update();
}

void TAA_Import::ShowFileName(const QivWideString& path) {
    const int width = LabelPercent->x() - TntLabelFileName->x() - 4;
    const QivWideString shown = FitPathToWidth(path, *labelCanvas_, width);
    TntLabelFileName->setText(QString::fromStdU16String(shown.ToWideString()));
}

// A tail is never wider than a longer one, so the longest tail that fits is found by halving:
// each label update measures a few texts rather than one a unit for a long path.
QivWideString TAA_Import::FitPathToWidth(const QivWideString& path, platform::Canvas& canvas, int width) {
    const std::u16string_view text = path.View();
    if (canvas.TextExtent(std::u16string(text)).cx <= width)
        return path;
    const auto tail = [&](size_t n) { return u"..." + std::u16string(text.substr(n)); };
    const auto fits = [&](size_t n) { return canvas.TextExtent(tail(n)).cx <= width; };
    if (text.size() < 2 || !fits(text.size() - 1))
        return path;
    // The first unit cut off that lets the tail fit lies in (low, high].
    size_t low = 0;
    size_t high = text.size() - 1;
    while (high - low > 1) {
        const size_t middle = low + (high - low) / 2;
        if (fits(middle))
            high = middle;
        else
            low = middle;
    }
    return QivWideString(std::u16string_view(tail(high)));
}

// ---- the log -------------------------------------------------------------------------------------

void TAA_Import::AddLogLine(const std::u16string& line, bool isError) {
    const platform::UnwatchedAllocations log;  // the window's log, not the book's work
    WriteLogLine(line, isError);
}

void TAA_Import::AddLogLine(std::string_view key, const std::u16string& line, bool isError,
                            const QivWideString& filedBook) {
    const platform::UnwatchedAllocations log;  // the window's log, not the book's work
    if (TakeLogLine(key, isError, filedBook))
        WriteLogLine(line, isError);
}

// The line is made only when it is written: a flood of one key costs a count a line.
bool TAA_Import::LogError(std::string_view key, const QivWideString& path, const std::u16string& cause) {
    const platform::UnwatchedAllocations log;  // the window's log, not the book's work
    if (!TakeLogLine(key, true, {}))
        return false;
    std::u16string line = GetText(key) + path.ToWideString();
    if (!cause.empty())
        line += u" (" + cause + u")";
    WriteLogLine(line, true);
    return true;
}

bool TAA_Import::TakeLogLine(std::string_view key, bool isError, const QivWideString& filedBook) {
    if (isError)
        errors = true;
    if (!jobLog_.open)
        return true;
    std::string id(key);
    if (!filedBook.IsEmpty())
        id += '\0' + platform::ToNativePath(filedBook.View());
    const auto [place, added] = jobLog_.index.try_emplace(std::move(id), jobLog_.keys.size());
    if (added)
        jobLog_.keys.push_back({std::string(key), filedBook, isError});
    KeyLines& lines = jobLog_.keys[place->second];
    lines.isError = lines.isError || isError;
    if (lines.written < kLogLinesPerKey) {
        ++lines.written;
        return true;
    }
    ++lines.leftOut;
    return false;
}

void TAA_Import::WriteLogLine(const std::u16string& line, bool isError) {
    const platform::UnwatchedAllocations window;  // the log's widget and timer, not the book's work
    if (isError)
        errors = true;
    if (!jobLog_.open) {
        TntMemoLog->appendPlainText(QString::fromStdU16String(line));
        return;
    }
    if (jobLog_.pendingLines++ > 0)
        jobLog_.pending += u'\n';
    jobLog_.pending += line;
    // Shown once the window next takes its messages (the import's polls, a dialog's loop).
    if (!logTimer_->isActive())
        logTimer_->start(0);
}

void TAA_Import::ShowPendingLog() {
    const platform::UnwatchedAllocations window;
    logTimer_->stop();
    if (jobLog_.pendingLines == 0)
        return;
    TntMemoLog->appendPlainText(QString::fromStdU16String(jobLog_.pending));
    jobLog_.pending.clear();
    jobLog_.pendingLines = 0;
}

void TAA_Import::StartJobLog(const QivWideString& name) {
    jobLog_ = JobLog();
    jobLog_.open = true;
    jobLog_.name = name;
}

void TAA_Import::EndJobLog() {
    for (const KeyLines& lines : jobLog_.keys)
        if (lines.leftOut > 0)
            WriteLogLine(LeftOutLine(lines.key, lines.leftOut, lines.book.IsEmpty() ? jobLog_.name : lines.book),
                         lines.isError);
    ShowPendingLog();
    jobLog_ = JobLog();
}

std::u16string TAA_Import::LeftOutLine(std::string_view key, int64_t count, const QivWideString& path) const {
    const std::u16string text = GetText(key);
    // The level is the head of the text up to ": " when no letter of it is lower-case ("ERROR: ").
    size_t level = text.find(u": ");
    if (level == std::u16string::npos ||
        std::any_of(text.begin(), text.begin() + ptrdiff_t(level), [](char16_t unit) { return QChar(unit).isLower(); }))
        level = 0;
    else
        level += 2;
    std::u16string said = text.substr(level);
    if (said.ends_with(u" - "))
        said.resize(said.size() - 3);
    for (size_t at; (at = said.find(u"%d")) != std::u16string::npos;)
        said.replace(at, 2, u"\u2026");
    std::u16string line = text.substr(0, level) + TextWithNumber(kLogLeftOut, count) + path.ToWideString();
    if (!said.empty())
        line += u" (" + said + u")";
    return line;
}

std::u16string TAA_Import::TextWithNumber(std::string_view key, int64_t number) const {
    std::u16string line = GetText(key);
    const size_t at = line.find(u"%d");
    if (at != std::u16string::npos) {
        const std::string digits = std::to_string(number);
        line.replace(at, 2, std::u16string(digits.begin(), digits.end()));
    }
    return line;
}

std::u16string TAA_Import::TextWithMegabytes(std::string_view key, int64_t bytes) const {
    return TextWithNumber(key, bytes >> 20);
}

void TAA_Import::LogFirstDamaged(std::string_view key, const std::vector<QivWideString>& paths,
                                 std::string_view countKey, int64_t count, const QivWideString& path) {
    const platform::UnwatchedAllocations log;  // the window's log, not the book's work
    const size_t named = std::min(paths.size(), PassedOverEntries::kNamed);
    for (size_t i = 0; i < named; ++i)
        LogError(key, paths[i]);
    if (count > int64_t(named))
        AddLogLine(countKey, TextWithNumber(countKey, count - int64_t(named)) + path.ToWideString(), true);
}

void TAA_Import::LogOverCeiling(const QivWideString& path, int64_t ceiling) {
    const platform::UnwatchedAllocations log;  // the window's log, not the book's work
    AddLogLine(kErrOverCeiling, TextWithMegabytes(kErrOverCeiling, ceiling) + path.ToWideString(), true);
}

void TAA_Import::LogOverCeiling(const QivWideString& path, const std::bad_alloc& refusal) {
    const auto* over = dynamic_cast<const ImportCeilingExceeded*>(&refusal);
    const int64_t ceiling = over != nullptr ? over->Ceiling() : engine.budget.Ceiling();
    LogOverCeiling(path, ceiling > 0 ? ceiling : ImportBudget::MachineCeiling());
}

void TAA_Import::LogPictureTooCostly(const QivWideString& path, const QivWideString& picture, int64_t memory) {
    const platform::UnwatchedAllocations log;  // the window's log, not the book's work
    AddLogLine(kWarnPictureTooCostly,
               TextWithMegabytes(kWarnPictureTooCostly, memory) + path.ToWideString() + u" (" + picture.ToWideString() +
                   u")",
               false, path);
}

std::u16string CaughtExceptionWords() {
    try {
        throw;
    } catch (const std::exception& e) {
        return platform::FromNativePath(e.what());
    } catch (...) {
        return {};
    }
}

std::u16string TAA_Import::LogText() const {
    std::u16string text = TntMemoLog->toPlainText().toStdU16String();
    if (jobLog_.pendingLines > 0)
        text += (text.empty() ? u"" : u"\n") + jobLog_.pending;
    return text;
}

// ---- the run -------------------------------------------------------------------------------------

void TAA_Import::ImportQueueRun() {
    host_.ArmEscape();
    storedLast = nullptr;
    ShowCounter(0, queue.count);
    if (overallWidth_ != 0) {
        progress_ = 0;
        overallWidth_ = 0;
        PaintBoxProgress->repaint();
        platform::ProcessPendingMessages();
    }
    SyncLanguageDictionaries();
    if (!RunJobs()) {
        queue.Clear();
        CloseRun();
        return;
    }
    runOver_ = true;
    SetTexts();
    if (errors) {
        // The box sends the user to the log: the window that holds it comes to the front first.
        raise();
        activateWindow();
        host_.ShowErrorSummary(GetText("ErrorsSummary"));
    }
    CloseRun();
    if (!errors)
        SetModalResult(platform::ModalResult::Ok);
}

std::vector<QivWideString> TAA_Import::EnabledLanguagePaths() {
    std::vector<QivWideString> paths;
    const std::u16string folder(host_.LanguagesFolder().View());
    for (const QivWideString& name : Options().EnabledLanguageFiles())
        paths.emplace_back(std::u16string_view(folder + name.ToWideString()));
    return paths;
}

void TAA_Import::PrepareLanguages() {
    if (languageLoader)
        return;
    std::vector<QivWideString> paths;
    for (const QivWideString& path : EnabledLanguagePaths())
        if (!engine.spellCheck.FindDictionaryByName(path))
            paths.push_back(path);
    languageReads_->Start(paths);
}

// Marks in use every dictionary of a language file that the settings enable (loading the ones
// not loaded yet) and deletes the others. A file that cannot be opened or is no language file is
// said at once, before any other is waited for; the languages loaded are listed only when a file
// failed, so that the log tells which ones the import has.
void TAA_Import::SyncLanguageDictionaries() {
    QivSpellCheck& detector = engine.spellCheck;
    const std::vector<QivWideString> paths = EnabledLanguagePaths();
    languageSync_ = {};
    std::vector<QivWideString> usable;
    for (const QivWideString& path : paths) {
        if (languageLoader || detector.FindDictionaryByName(path)) {
            usable.push_back(path);
            continue;
        }
        const LanguageFileResult check = CheckLanguageFile(path);
        if (check == LanguageFileResult::kRead)
            usable.push_back(path);
        else
            LanguageLine(LanguageFileLogKey(check), path, true);
    }
    // All reads at once, each on a thread of its own; the label keeps naming the user's file.
    PrepareLanguages();
    if (queue.first)
        ShowFileName(queue.first->path);
    std::vector<QivSpellCheckDict*> inUse;
    for (const QivWideString& path : usable) {
        QivSpellCheckDict* dictionary = detector.FindDictionaryByName(path);
        if (!dictionary)
            dictionary = LoadLanguages(path);
        if (dictionary)
            inUse.push_back(dictionary);
    }
    for (QivSpellCheckDict* dictionary = detector.firstDict; dictionary;) {
        QivSpellCheckDict* next = dictionary->next;
        if (std::find(inUse.begin(), inUse.end(), dictionary) == inUse.end())
            delete dictionary;
        dictionary = next;
    }
    if (languageSync_.failed)
        for (const std::u16string& line : languageSync_.loaded)
            AddLogLine(line, false);
    languageSync_ = {};
    if (!detector.firstDict)
        AddLogLine(GetText("ErrSys6"), true);
}

void TAA_Import::LanguageLine(const char* key, const QivWideString& detail, bool isError) {
    // A loaded module is named by its language, in the interface's language when shipped.
    const std::u16string named = std::string_view(key) == "ErrLang6" ? Texts().WordText(kLanguageNamePrefix, detail.View())
                                                                     : detail.ToWideString();
    const std::u16string line = GetText(key) + named;
    if (!isError) {
        languageSync_.loaded.push_back(line);
        return;
    }
    languageSync_.failed = true;
    AddLogLine(line, true);
}

QivSpellCheckDict* TAA_Import::LoadLanguages(const QivWideString& path) {
    if (languageLoader)
        return languageLoader(languageLoaderData, *this, path);
    while (!languageReads_->Ready(path)) {
        platform::ProcessPendingMessages();
        platform::ShortSleep(5);
    }
    const LanguageLogFn log = [](void* window, const char* key, const QivWideString& detail, bool isError) {
        static_cast<TAA_Import*>(window)->LanguageLine(key, detail, isError);
    };
    return ::LoadLanguages(engine.spellCheck, path, log, this, languageReads_.get());
}

// False when the run was cancelled.
bool TAA_Import::RunJobs() {
    int done = 0;
    int passedOver = 0;  // jobs of no kind yet: they stay in the queue behind the run
    for (QivImportFileQueueItem* job = queue.first; job;) {
        platform::ProcessPendingMessages();
        if (CancelRequested())
            return false;
        const int waiting = queue.count - passedOver;
        ShowOverallProgress(double(done) / double(waiting + done));
        ++done;
        ShowCounter(done, waiting + done - 1);
        // A nested archive's job names it as the user knows it, by its origin chain, not by the
        // temporary file it was unpacked to.
        ShowFileName(job->origin.IsEmpty() ? job->path : job->origin);
        platform::ProcessPendingMessages();
        if (job->kind < 0) {
            ++passedOver;
            job = job->next;
            continue;
        }
        HandleJob(*job);
        QivImportFileQueueItem* next = job->next;
        queue.Remove(job);
        job = next;
    }
    // A cancel during the last job ends the run as cancelled too.
    return !CancelRequested();
}

void TAA_Import::ImportFileOrArchive(const QivWideString& path, const QivWideString& memberFilter,
                                     const QivWideString& origin) {
    ArchiveKind kind;
    if (ArchiveKindOfPath(path, kind))
        archives_.ExtractArchiveForImport(kind, path, memberFilter, origin);
    else if (dispatch)
        dispatch->ImportDispatchByExtension(*this, path, origin);
    else
        LogError("ErrImporter1", path);
}

void TAA_Import::HandleJob(QivImportFileQueueItem& job) {
    StartJobLog(job.origin.IsEmpty() ? job.path : job.origin);
    jobFlags = job.flags;
    jobAuthors = job.authors;
    jobTitle = job.title;
    jobSeries = job.series;
    sourceCopyPath = QivWideString();
    try {
        switch (job.kind) {
        case kImportJobFile:
            if (IsExistingFolder(job.path)) {
                QueueFolderFiles(job);
                break;
            }
            if (!IsExistingFile(job.path)) {
                LogError("ErrFile1", job.path);
                break;
            }
            if (job.origin.IsEmpty())
                job.origin = job.path;
            ImportFileOrArchive(job.path, job.memberFilter, job.origin);
            break;
        case kImportJobText:
        case kImportJobHtml:
        case kImportJobRtf:
            if (dispatch)
                dispatch->ImportTextJob(*this, job);
            else
                LogError("ErrImporter1", job.path);
            break;
        case kImportJobDelete:
            EraseFile(job.path);
            archives_.ReleaseMemberFile(platform::ToNativePath(job.path.View()));
            break;
        default:
            break;
        }
    } catch (const ImportCancelled&) {
        engine.Reset();  // the run ends as cancelled
    } catch (const std::bad_alloc& refusal) {
        // A text job's book: the importers catch their own files' refusals.
        engine.Reset();
        LogOverCeiling(job.path, refusal);
    } catch (const ImportBudgetExceeded&) {
        engine.Reset();
        LogError(kErrOverBudget, job.path);
    } catch (...) {
        // The importer has reset the engine; the job is given up and the run goes on.
        engine.Reset();
        LogError("ErrJob1", job.path, CaughtExceptionWords());
    }
    EndJobLog();
}

// A folder's files, as the Add File command queues those of a chosen folder, come next; a folder
// that holds none is an error line.
void TAA_Import::QueueFolderFiles(QivImportFileQueueItem& job) {
    const std::vector<QivWideString> files = FolderFilesToImport(job.path, QivWideString(kSupportedImportExtensions));
    if (files.empty())
        LogError("ErrFolder1", job.path);
    QivImportFileQueueItem* after = &job;
    for (const QivWideString& path : files) {
        after = queue.InsertAfter(after);
        after->path = path;
        after->kind = kImportJobFile;
    }
}

void TAA_Import::CloseRun() {
    host_.DisarmEscape();
    // Members kept for jobs that did not run (a cancelled run) go with their folders.
    archives_.RemoveFolders();
    docConverter.Quit();
    openDocConverter.OpenDocTerminate();
}
