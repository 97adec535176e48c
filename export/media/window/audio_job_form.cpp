/*
 * Runs an audio export job inside a small modal window and shows its progress. Showing the window
 * resets the display and posts a message; its handler calls RunExport, which feeds the marked
 * books one by one to the engine on the window's own thread. The engine calls back to process
 * messages and update the labels, which is how a Cancel click or a close gets through while a book
 * is exported. Both only set CancelRequested; the loop ends when the current book returns.
 * Failures are collected on the way and reported together at the end.
 */
#include "export/media/window/audio_job_form.h"

#include "common/files/file_system.h"
#include "common/text/text_conversions.h"
#include "export/media/window/job_window_parts.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "platform/forms/message_box.h"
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

constexpr QSize kDesignSize(428, 166);

constexpr platform::TextRow kTexts[] = {
    {"TextCaption", u"Audio files export in progress", u"Идёт экспорт в звуковые файлы"},
    {"Button1", u"Cancel", u"Отмена"},
    {"GroupBox1", u"Queue", u"Очередь"},
    {"GroupBox2", u"Progress", u"Прогресс"},
    {"TextNotExported", u"These books were not exported:", u"Эти книги не экспортированы:"},
    {"TextJobStopped", u"not started: the job stopped at an earlier book",
     u"не начата: задание остановлено на предыдущей книге"},
};

using jobwindow::FractionBar;
using jobwindow::NamePart;
using jobwindow::Q;

}  // namespace

TAA_Audio_Do::TAA_Audio_Do(Qiv_MP3& encoder, QivReplace& replace, AudioExportEngine::WorkerFactory makeWorker,
                           QWidget* parent)
    : Form(parent), engine(encoder, replace, std::move(makeWorker)) {
    setObjectName("TAA_Audio_Do");
    Texts().Set(kTexts);
    setFixedSize(kDesignSize);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setGeometry(5, 3, 417, 60);
    TntLabelFileName = new QLabel(GroupBox1);
    TntLabelFileName->setGeometry(8, 16, 360, 15);
    PaintBox1 = new FractionBar(GroupBox1, QueueFraction);
    PaintBox1->setGeometry(8, 36, 400, 15);
    LabelProgressA = new QLabel(GroupBox1);
    LabelProgressA->setGeometry(379, 16, 30, 15);
    LabelProgressA->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    GroupBox2 = new QGroupBox(this);
    GroupBox2->setGeometry(5, 67, 417, 60);
    PaintBox2 = new FractionBar(GroupBox2, engine.ProgressFraction);
    PaintBox2->setGeometry(8, 36, 400, 15);
    LabelProgressB = new QLabel(GroupBox2);
    LabelProgressB->setGeometry(329, 16, 80, 15);
    LabelProgressB->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelProgressC = new QLabel(GroupBox2);
    LabelProgressC->setGeometry(8, 16, 200, 15);
    Button1 = new QPushButton(this);
    Button1->setGeometry(177, 136, 75, 25);
    // Only raises the flag; RunExport clears it again at the start of the next job.
    connect(Button1, &QPushButton::clicked, this, [this] { engine.CancelRequested = 1; });
    // RunExport occupies the window's thread, so without this call neither repaints nor clicks
    // would be handled during a book.
    engine.processMessages = [] { platform::ProcessPendingMessages(); };
    engine.progressChanged = [this] {
        LabelProgressB->setText(Q(AudioExportEngine::PercentText(engine.ProgressFraction)));
        PaintBox2->update();
    };
    // The callback is a static function, so the form travels along as its context pointer and
    // ShowPartCount casts it back.
    engine.output.SetProgress(&TAA_Audio_Do::ShowPartCount, this);
    ApplyLanguage();
}

void TAA_Audio_Do::ApplyLanguage() {
    ApplyCaption();
    FixSizeForCaption(kDesignSize);
    Button1->setText(Q(GetText("Button1")));
    GroupBox1->setTitle(Q(GetText("GroupBox1")));
    GroupBox2->setTitle(Q(GetText("GroupBox2")));
}

void TAA_Audio_Do::ShowPartCount(void* self, const std::u16string& text) {
    static_cast<TAA_Audio_Do*>(self)->LabelProgressC->setText(Q(text));
}

// The job is posted rather than called, so this event can finish before the long-running export
// begins.
void TAA_Audio_Do::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    LoadEncoder();
    engine.output.EncoderReady = EncoderReady != 0;
    TntLabelFileName->clear();
    LabelProgressA->clear();
    LabelProgressB->clear();
    LabelProgressC->clear();
    QueueFraction = 0;
    engine.ProgressFraction = 0;
    PaintBox1->update();
    PaintBox2->update();
    PostMessage(MsgAudioExportRun);
}

// Tries once per form: the flag is set before loading, so a failed load is not repeated and a
// later change of encoderFolder has no effect.
void TAA_Audio_Do::LoadEncoder() {
    if (encoderTried_)
        return;
    encoderTried_ = true;
    std::string folder = encoderFolder;
    if (folder.empty()) {
        const std::string program = platform::ToNativePath(GetProgramPathWide());
        // Keeps the trailing slash: "/opt/app/reader" gives "/opt/app/". Without a slash, npos + 1
        // wraps to 0 and the folder is empty.
        folder = program.substr(0, program.rfind('/') + 1);
    }
    EncoderReady = engine.output.encoder().Load(folder) == 0 ? 1 : 0;
}

void TAA_Audio_Do::OnMessage(unsigned message, intptr_t wParam, intptr_t lParam) {
    if (message == MsgAudioExportRun)
        RunExport();
    else
        Form::OnMessage(message, wParam, lParam);
}

// A close during a job is refused and stops the job as Cancel does: the window closes once the
// book in hand has stopped.
void TAA_Audio_Do::closeEvent(QCloseEvent* event) {
    // Finished starts as 1, so the window can be closed as long as no job has begun.
    if (Finished == 0) {
        engine.CancelRequested = 1;
        event->ignore();
        return;
    }
    Form::closeEvent(event);
}

void TAA_Audio_Do::RunExport() {
    std::vector<QivLibraryFile*> books;
    // The marked books are gathered first, because the counter and the queue bar need the total.
    // No library gives an empty list, and the job then ends as completed.
    for (QivLibraryFile* book = library != nullptr ? library->firstBook : nullptr; book; book = book->next)
        if (book->jobMark != 0)
            books.push_back(book);
    failures_.clear();
    engine.CancelRequested = 0;
    engine.output.EncoderReady = EncoderReady != 0;
    engine.SetWorkerCount(std::max(engine.settings.ParallelJobs, 1));
    Completed = 0;
    Finished = 0;
    bool stopped = false;
    // After an output failure the loop goes on only to list the remaining books as not started.
    // After a cancel it ends at once and they are not listed.
    for (size_t done = 0; done < books.size() && engine.CancelRequested == 0; ++done) {
        const std::u16string name = NamePart(books[done]->path);
        if (stopped) {
            failures_.push_back({name, {GetText("TextJobStopped"), {}}});
            continue;
        }
        // Counts the books already behind: at the third of four the bar stands at 0.5 while the
        // label reads "3/4".
        QueueFraction = double(done) / double(books.size());
        LabelProgressA->setText(Q(DecimalText(int64_t(done + 1)) + u"/" + DecimalText(int64_t(books.size()))));
        TntLabelFileName->setText(Q(FitNameToLabel(name)));
        LabelProgressB->clear();
        LabelProgressC->clear();
        engine.ProgressFraction = 0;
        PaintBox1->update();
        PaintBox2->update();
        // Lets the new name and counter be painted before the export of the book begins.
        platform::ProcessPendingMessages();
        engine.Book = books[done];
        const AudioExportEngine::Outcome outcome = engine.ExportBook();
        // A cancelled book is not a failure, but CancelRequested still keeps Completed at 0 below.
        if (outcome == AudioExportEngine::Outcome::Exported || outcome == AudioExportEngine::Outcome::Cancelled)
            continue;
        failures_.push_back({name, engine.FailureText()});
        // A file that cannot be written, or no encoder, stops the job: the next book would fail alike.
        stopped = outcome == AudioExportEngine::Outcome::OutputFailed;
    }
    engine.SetWorkerCount(0);
    Completed = engine.CancelRequested == 0 && failures_.empty() ? 1 : 0;
    // closeEvent refuses to close while this is 0, so it is set before the modal result.
    Finished = 1;
    SetModalResult(platform::ModalResult::Ok);
    const std::u16string text = FailureMessage();
    if (text.empty())
        return;
    if (showMessage)
        showMessage(text);
    else
        platform::MessageDlg(text, platform::DialogType::Warning, platform::kButtonOk);
}

std::u16string TAA_Audio_Do::FailureMessage() const {
    if (failures_.empty())
        return {};
    const int language = platform::ActiveLanguage();
    std::u16string text = GetText("TextNotExported");
    for (const Failure& failure : failures_)
        text += u"\n" + failure.book + u": " + failure.why.In(language);
    return text;
}

// The room ends 16 pixels before the counter: 379 - 8 - 16 = 355. The name is shortened from its
// end one unit at a time until it fits with the dots; one character and the dots are returned even
// if they are too wide.
std::u16string TAA_Audio_Do::FitNameToLabel(const std::u16string& name) const {
    const int room = LabelProgressA->x() - TntLabelFileName->x() - 16;
    const QFontMetrics metrics(TntLabelFileName->font());
    const auto fits = [&](const std::u16string& text) { return metrics.horizontalAdvance(Q(text)) <= room; };
    if (fits(name))
        return name;
    for (size_t n = name.size(); n > 1; --n) {
        const std::u16string candidate = name.substr(0, n) + u"...";
        if (fits(candidate))
            return candidate;
    }
    return name.substr(0, 1) + u"...";
}
