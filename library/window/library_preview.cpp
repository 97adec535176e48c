// The preview box under the book grid: the first lines of the book the user rests on, loaded
// after the chosen delay by the window's 50 ms timer. The component reaches the window only
// through LibraryComponentHost.

#include "library/window/library_preview.h"

#include <QFont>
#include <QPaintEvent>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <string>
#include <vector>

#include "app/error_log.h"
#include "common/pictures/canvas_text.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/book_list.h"
#include "library/window/library_component_host.h"
#include "platform/forms/form.h"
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

// The preview box, painted by the component on a canvas over the box.
class PreviewBox : public QWidget {
public:
    explicit PreviewBox(LibraryPreview& preview, QWidget* owner) : QWidget(owner), preview_(preview) {}

protected:
    void paintEvent(QPaintEvent*) override {
        platform::Canvas canvas(this);
        preview_.Paint(canvas, width(), height());
    }

private:
    LibraryPreview& preview_;
};

}  // namespace

LibraryPreview::LibraryPreview(LibraryComponentHost& host)
    : host_(host), box_(new PreviewBox(*this, &host.Owner())), timer_(new QTimer(&host.Owner())) {
    box_->setObjectName("PaintBoxPreview");
    box_->setMinimumHeight(kPreviewMinimumHeight);
    box_->resize(box_->width(), kPreviewHeight);
    QFont font(QStringLiteral("Courier New"));
    font.setPointSize(10);
    box_->setFont(font);
    timer_->setObjectName("TimerForPreview");
    timer_->setInterval(kPreviewInterval);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { Tick(); });
}

bool LibraryPreview::LoadFailed(QivLibraryFile* book) {
    if (book->LoadPreview()) return true;
    box_->update();
    return false;
}

void LibraryPreview::Repaint() { box_->update(); }

void LibraryPreview::EndShowing() { timer_->stop(); }

void LibraryPreview::Tick() {
    // A long job (the timed search) has the catalogue: the tick's work waits for its end.
    if (busy || host_.LongJobRunning()) return;
    busy = 1;
    try {
        TickWork();
    } catch (const std::exception& failure) {
        SkipFailed(failure.what());
    } catch (...) {
        SkipFailed("an unknown exception");
    }
    busy = 0;
}

void LibraryPreview::TickWork() {
    QivLibrary& library = host_.Library();
    if (SeveralListedSelected(library)) {
        library.previewBook = nullptr;
        box_->update();
    } else if (QivLibraryFile* book = library.focusedBook; book && !book->unavailable) {
        if (book != library.previewBook) {
            library.previewBook = book;
            ticks = 0;
            settled = 0;
            box_->update();
        } else if (const int32_t delay = DelayTicks(library.libraryOptions); delay >= 0 && !settled) {
            if (ticks < delay) {
                ticks++;
            } else {
                if (!book->cacheEntry && book->CollectionKind() <= QivLibraryCollection::kMountedFolder)
                    LoadFailed(book);
                // Once per shown book: the list is rebuilt when the book turned out unusable or
                // belongs to an outside list, not on every tick while the user rests on it.
                settled = 1;
                if (book->unavailable || book->CollectionKind() >= QivLibraryCollection::kMountedIndex) {
                    host_.CommitEditPanel();
                    host_.RefreshCurrentTreeNode();
                }
            }
        }
    }
}

void LibraryPreview::SkipFailed(const char* what) {
    // A preview is a convenience: its failure is written down and that book passed over while
    // the user rests on it, the window and the library's unsaved changes going on as they are.
    settled = 1;
    std::string entry = "Exception in Preview";
    if (const QivLibraryFile* book = host_.Library().previewBook) entry += " - " + book->path.ToAnsiString();
    WriteErrorLog(ErrorLogFolder(), entry + ": " + what);
    box_->update();
}

void LibraryPreview::Paint(platform::Canvas& canvas, int width, int height) {
    const int textHeight = CanvasTextHeight(canvas, QivWideString(u"A1"));
    canvas.FillRect({0, 0, width, height});
    const QivLibrary& library = host_.Library();
    if (SeveralListedSelected(library)) return;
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
        const platform::Rect rect{kLineMargin, y, width - kLineMargin, y + textHeight};
        if (book->rightToLeft)
            CanvasTextOutRtl(canvas, rect, rect.right, text, y);
        else
            CanvasTextOutClipped(canvas, rect, kLineMargin, text, y);
        y += textHeight;
        if (y >= height) break;
    }
}
