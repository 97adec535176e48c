/*
 * Runs the export on the interface thread, inside the handler of a message that the window posts
 * to itself when shown. The constructor connects the job's progress callbacks to the labels and
 * bars. During the run the job calls back into BookStarted, StageStarted and StageProgress, which
 * redraw and pump pending messages, so Cancel and close requests get through. Those requests set a
 * flag in the job; the window itself closes after RunExport has returned from the job and set the
 * modal result. The caller must fill in the library, folder, settings and compressor before
 * showing the window.
 */
#include "export/media/window/video_job_form.h"

#include "common/text/text_conversions.h"
#include "export/media/window/job_window_parts.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "platform/forms/message_box.h"
#include "platform/language.h"
#include "platform/native_path.h"
#include "platform/ui_thread.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <cmath>

namespace {

// The layout below is in fixed coordinates for this size: the group boxes end at 5 + 417 = 422 of
// 428, and the button at 136 + 25 = 161 of 166. Moving a control down or right means enlarging
// this too.
constexpr QSize kDesignSize(428, 166);

// StageStarted looks up whatever key the job hands it, so the stage rows must keep the keys the
// job uses. FailureMessage fills %1, %2 and %3 once each, so every translation needs each mark
// exactly once, in any order.
constexpr platform::TextRow kTexts[] = {
    {"TextCaption", u"Export Image Sequence", u"Экспорт последовательности изображений"},
    {"Button1", u"Cancel", u"Отмена"},
    {"GroupBox1", u"Queue", u"Очередь"},
    {"GroupBox2", u"Progress", u"Прогресс"},
    {"CalcPages", u"Counting the number of pages", u"Подсчёт количества страниц"},
    {"BlankImagesBefore", u"Blank Images Before", u"Пустые изображения до текста"},
    {"Text", u"Text", u"Текст"},
    {"BlankImagesAfter", u"Blank Images After", u"Пустые изображения после текста"},
    {"TextStopped", u"The export stopped at the book %1, file %2: %3",
     u"Экспорт остановлен на книге %1, файл %2: %3"},
    {"TextNotOpened", u"These books could not be opened; they have no pictures:",
     u"Эти книги не удалось открыть, изображений для них нет:"},
};

using jobwindow::FractionBar;
using jobwindow::NamePart;
using jobwindow::Q;

// Replaces the first occurrence only; a text without the key comes back unchanged. Replace(u"file
// %2: %3", u"%2", u"a.bmp") gives "file a.bmp: %3".
std::u16string Replace(std::u16string text, std::u16string_view key, const std::u16string& value) {
    const size_t at = text.find(key);
    if (at != std::u16string::npos) text.replace(at, key.size(), value);
    return text;
}

}  // namespace

// The job is built from the renderer and the sink, so both must stay declared before it in the
// class: members are constructed in the order of declaration, not in the order of this list.
TAA_Video_Do::TAA_Video_Do(QivOptions& options, VideoRenderHost& host, QWidget* parent)
    : Form(parent), renderer(host, options), job(renderer, sink) {
    setObjectName("TAA_Video_Do");
    Texts().Set(kTexts);
    setFixedSize(kDesignSize);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setGeometry(5, 3, 417, 60);
    TntLabelFileName = new QLabel(GroupBox1);
    TntLabelFileName->setGeometry(8, 16, 360, 15);
    // The bar is given QueueFraction at construction; later code changes the member and then asks
    // the bar to repaint, without passing a value.
    PaintBox1 = new FractionBar(GroupBox1, QueueFraction);
    PaintBox1->setGeometry(8, 36, 400, 15);
    LabelProgressA = new QLabel(GroupBox1);
    LabelProgressA->setGeometry(369, 16, 40, 15);
    LabelProgressA->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    GroupBox2 = new QGroupBox(this);
    GroupBox2->setGeometry(5, 67, 417, 60);
    LabelProgressC = new QLabel(GroupBox2);
    LabelProgressC->setGeometry(8, 16, 280, 15);
    PaintBox2 = new FractionBar(GroupBox2, ProgressFraction);
    PaintBox2->setGeometry(8, 36, 400, 15);
    LabelProgressB = new QLabel(GroupBox2);
    LabelProgressB->setGeometry(329, 16, 80, 15);
    LabelProgressB->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Button1 = new QPushButton(this);
    Button1->setGeometry(177, 136, 75, 25);
    // Only raises the flag. The click is delivered while a progress callback pumps messages, and
    // the window stays up until the job returns.
    connect(Button1, &QPushButton::clicked, this, [this] { job.CancelRequested = 1; });
    job.progress.bookStarted = [this](int done, int total, QivLibraryFile* book) { BookStarted(done, total, book); };
    job.progress.stageStarted = [this](const char* key) { StageStarted(key); };
    job.progress.stageProgress = [this](double fraction, bool pump) { StageProgress(fraction, pump); };
    ApplyLanguage();
}

TAA_Video_Do::~TAA_Video_Do() = default;

void TAA_Video_Do::ApplyLanguage() {
    ApplyCaption();
    FixSizeForCaption(kDesignSize);
    Button1->setText(Q(GetText("Button1")));
    GroupBox1->setTitle(Q(GetText("GroupBox1")));
    GroupBox2->setTitle(Q(GetText("GroupBox2")));
}

void TAA_Video_Do::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    TntLabelFileName->clear();
    LabelProgressA->clear();
    LabelProgressB->clear();
    LabelProgressC->clear();
    QueueFraction = 0;
    ProgressFraction = 0;
    PaintBox1->update();
    PaintBox2->update();
    // Posted rather than called, so that showEvent can return and the window can appear before the
    // long run takes over the thread.
    PostMessage(MsgVideoExportRun);
}

void TAA_Video_Do::OnMessage(unsigned message, intptr_t wParam, intptr_t lParam) {
    if (message == MsgVideoExportRun)
        RunExport();
    else
        Form::OnMessage(message, wParam, lParam);
}

// A close request during a run stops it as Cancel does (an AVI run closes the file being written
// at once): the window closes when the run returns.
void TAA_Video_Do::closeEvent(QCloseEvent* event) {
    if (running) {
        // 2 is the AVI format as the settings dialog passes it in jobSettings.
        if (jobSettings.ImageFormat == 2)
            job.CloseAviFile();
        job.CancelRequested = 1;
        // The event comes from the message pump inside the run, so RunExport is still on the call
        // stack. Ignoring it keeps the window until RunExport sets the modal result.
        event->ignore();
        return;
    }
    Form::closeEvent(event);
}

// done counts the finished books, so the bar lags the counter by one: done 2 of 5 puts the bar at
// 0.4 while the label reads "3/5". A total of zero gives an empty bar instead of a division by
// zero.
void TAA_Video_Do::BookStarted(int done, int total, QivLibraryFile* book) {
    QueueFraction = total > 0 ? double(done) / total : 0;
    LabelProgressA->setText(Q(DecimalText(done + 1) + u"/" + DecimalText(total)));
    TntLabelFileName->setText(Q(FitNameToLabel(NamePart(book->path))));
    PaintBox1->update();
    platform::ProcessPendingMessages();
}

void TAA_Video_Do::StageStarted(const char* key) {
    LabelProgressC->setText(Q(GetText(key)));
    ProgressFraction = 0;
    LabelProgressB->setText("0%");
    // repaint draws at once, so the previous stage's full bar is gone before the new stage begins
    // its work.
    PaintBox2->repaint();
    platform::ProcessPendingMessages();
}

// With pump, the redraw is queued and carried out by the message pump, which also lets a Cancel
// click in. Without it the bar is drawn directly and no other event is handled, so the job is not
// re-entered from here.
void TAA_Video_Do::StageProgress(double fraction, bool pump) {
    ProgressFraction = std::clamp(fraction, 0.0, 1.0);
    // Rounded down, so 0.999 shows "99%" and "100%" appears only when the stage is complete.
    LabelProgressB->setText(QString::number(int(std::floor(ProgressFraction * 100))) + "%");
    if (pump) {
        PaintBox2->update();
        platform::ProcessPendingMessages();
    } else {
        PaintBox2->repaint();
    }
}

// Collects the marked books before the job starts. Without a library the list is empty and the job
// still runs, so the window closes in the usual way.
void TAA_Video_Do::RunExport() {
    std::vector<QivLibraryFile*> books;
    for (QivLibraryFile* book = library ? library->firstBook : nullptr; book; book = book->next)
        if (book->jobMark != 0) books.push_back(book);
    job.settings = jobSettings;
    job.ExportFolder = ExportFolder;
    sink.codec = compressor;
    if (library) {
        const LibraryOptions names(library->libraryOptions);
        job.namePattern = names.ExportNameTemplate();
        job.nameMaxLength = names.ExportNameMaxLength();
        job.nameTransliterate = names.ExportNameTransliterate();
        job.nameUnderscores = names.ExportNameUnderscores();
    }
    // closeEvent relies on this flag to tell a close during the run, which it must refuse, from an
    // ordinary one.
    running = true;
    job.RunExport(books, frameSettings);
    running = false;
    // The result is Ok after a complete, a cancelled and a failed run alike; FailureMessage is
    // what tells of a failure.
    SetModalResult(platform::ModalResult::Ok);
    const std::u16string text = FailureMessage();
    if (text.empty()) return;
    if (showMessage)
        showMessage(text);
    else
        platform::MessageDlg(text, platform::DialogType::Warning, platform::kButtonOk);
}

// Joins up to two parts, the books that were not opened and the failure that stopped the run, with
// an empty line between them when both exist. RunExport takes an empty result as nothing to
// report.
std::u16string TAA_Video_Do::FailureMessage() const {
    std::u16string text;
    if (!job.notOpened.empty()) {
        text = GetText("TextNotOpened");
        for (const std::u16string& name : job.notOpened) text += u"\n" + name;
    }
    if (job.failure.Empty()) return text;
    std::u16string stopped = Replace(GetText("TextStopped"), u"%1", job.failedBook);
    stopped = Replace(stopped, u"%2", job.failedFile.ToWideString());
    stopped = Replace(stopped, u"%3", job.failure.In(platform::ActiveLanguage()));
    return text.empty() ? stopped : text + u"\n\n" + stopped;
}

// The room is what lies left of the counter less a gap of 16: 369 - 8 - 16 = 345 pixels with the
// constructor's positions. Characters are dropped from the end one at a time until the rest fits
// together with the dots.
std::u16string TAA_Video_Do::FitNameToLabel(const std::u16string& name) const {
    const int room = LabelProgressA->x() - TntLabelFileName->x() - 16;
    const QFontMetrics metrics(TntLabelFileName->font());
    const auto fits = [&](const std::u16string& text) { return metrics.horizontalAdvance(Q(text)) <= room; };
    if (fits(name)) return name;
    for (size_t n = name.size(); n > 1; --n) {
        const std::u16string candidate = name.substr(0, n) + u"...";
        if (fits(candidate)) return candidate;
    }
    // Nothing longer fits, so one character and the dots are returned even if they are too wide.
    // An empty name never gets here, since it fits at once.
    return name.substr(0, 1) + u"...";
}
