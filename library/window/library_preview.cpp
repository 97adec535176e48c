// The preview box under the book grid: the first lines of the book the user rests on, loaded
// after the chosen delay by the window's 50 ms timer, which also closes the window when the main
// window asked for it.

#include <QPaintEvent>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <string>

#include "app/error_log.h"
#include "common/pictures/canvas_text.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/library_window.h"
#include "platform/gfx/canvas.h"

namespace {

constexpr int kPreviewInterval = 50;  // milliseconds
constexpr int kPreviewHeight = 120;
constexpr int kPreviewMinimumHeight = 40;
constexpr int kLineMargin = 4;

// Ticks of the timer to rest on a book before its preview loads, by the delay choice; -1 never.
constexpr int32_t kDelayTicks[] = {0, 10, 20, 40, 100, -1};
constexpr int32_t kDefaultDelay = 2;

int32_t DelayTicks(const QivOpt& options) {
    int32_t index = options.GetChildInt(LibraryOptions::kIdPreviewDelay, kDefaultDelay);
    if (index < 0 || index > 5) index = kDefaultDelay;
    return kDelayTicks[index];
}

bool SeveralSelected(const QivLibrary& library) {
    int selected = 0;
    for (const QivLibraryFile* book = library.firstDisplayed; book; book = book->nextDisplayed)
        if (book->selected && ++selected > 1) return true;
    return false;
}

// The preview box, painted by the window on a canvas over the box.
class PreviewBox : public QWidget {
public:
    explicit PreviewBox(TAA_Library& window) : window_(window) {}

protected:
    void paintEvent(QPaintEvent*) override {
        platform::Canvas canvas(this);
        window_.PaintBoxPreviewPaint(canvas, width(), height());
    }

private:
    TAA_Library& window_;
};

}  // namespace

QWidget* TAA_Library::BuildPreviewBox() {
    PaintBoxPreview = new PreviewBox(*this);
    PaintBoxPreview->setObjectName("PaintBoxPreview");
    PaintBoxPreview->setMinimumHeight(kPreviewMinimumHeight);
    PaintBoxPreview->resize(PaintBoxPreview->width(), kPreviewHeight);
    QFont font(QStringLiteral("Courier New"));
    font.setPointSize(10);
    PaintBoxPreview->setFont(font);
    TimerForPreview = new QTimer(this);
    TimerForPreview->setObjectName("TimerForPreview");
    TimerForPreview->setInterval(kPreviewInterval);
    connect(TimerForPreview, &QTimer::timeout, this, &TAA_Library::TimerForPreviewTimer);
    return PaintBoxPreview;
}

bool TAA_Library::LoadShownPreviewFailed(QivLibraryFile* book) {
    if (book->LoadPreview()) return true;
    PaintBoxPreview->update();
    return false;
}

void TAA_Library::TimerForPreviewTimer() {
    // A long job (the timed search) has the catalogue: the tick's work waits for its end.
    if (previewBusy || LongJobRunning()) return;
    previewBusy = 1;
    try {
        PreviewTick();
    } catch (const std::exception& failure) {
        SkipFailedPreview(failure.what());
    } catch (...) {
        SkipFailedPreview("an unknown exception");
    }
    previewBusy = 0;
}

void TAA_Library::PreviewTick() {
    if (closePending) {
        close();
        closePending = 0;
    }
    if (SeveralSelected(library)) {
        library.previewBook = nullptr;
        PaintBoxPreview->update();
    } else if (QivLibraryFile* book = library.focusedBook; book && !book->unavailable) {
        if (book != library.previewBook) {
            library.previewBook = book;
            previewTicks = 0;
            previewSettled = 0;
            PaintBoxPreview->update();
        } else if (const int32_t ticks = DelayTicks(library.libraryOptions); ticks >= 0 && !previewSettled) {
            if (previewTicks < ticks) {
                previewTicks++;
            } else {
                if (!book->cacheEntry && book->CollectionKind() <= QivLibraryCollection::kMountedFolder)
                    LoadShownPreviewFailed(book);
                // Once per shown book: the list is rebuilt when the book turned out unusable or
                // belongs to an outside list, not on every tick while the user rests on it.
                previewSettled = 1;
                if (book->unavailable || book->CollectionKind() >= QivLibraryCollection::kMountedIndex) {
                    TntControlExit(nullptr);
                    RefreshCurrentTreeNode();
                }
            }
        }
    }
}

void TAA_Library::SkipFailedPreview(const char* what) {
    // A preview is a convenience: its failure is written down and that book passed over while
    // the user rests on it, the window and the library's unsaved changes going on as they are.
    previewSettled = 1;
    std::string entry = "Exception in Preview";
    if (const QivLibraryFile* book = library.previewBook) entry += " - " + book->path.ToAnsiString();
    WriteErrorLog(ErrorLogFolder(), entry + ": " + what);
    PaintBoxPreview->update();
}

void TAA_Library::PaintBoxPreviewPaint(platform::Canvas& canvas, int width, int height) {
    const int lineHeight = CanvasTextHeight(canvas, QivWideString(u"A1"));
    canvas.FillRect({0, 0, width, height});
    if (SeveralSelected(library)) return;
    QivLibraryFile* book = library.previewBook;
    if (!book || book->unavailable) return;
    std::vector<QivWideString> lines;
    if (book->cacheEntry) {
        book->cacheEntry->Touch();
        const QivOpt& record = *book->cacheEntry->previewRecord;
        for (const QivOpt* child = record.FirstChild(); child; child = record.NextChild(child)) {
            QivWideString text = child->GetText();
            if (!text.IsEmpty()) lines.push_back(std::move(text));
        }
    } else {
        for (const auto& item : book->previewItems)
            if (item) lines.push_back(item->text);
    }
    int y = 0;
    for (const QivWideString& text : lines) {
        const platform::Rect rect{kLineMargin, y, width - kLineMargin, y + lineHeight};
        if (book->rightToLeft)
            CanvasTextOutRtl(canvas, rect, rect.right, text, y);
        else
            CanvasTextOutClipped(canvas, rect, kLineMargin, text, y);
        y += lineHeight;
        if (y >= height) break;
    }
}
