// The main window's side of book recompression: the book page's compression box and the
// rewrite of a book, the open one closed around it.

#include <QComboBox>
#include <QStringList>

#include "app/main_form.h"
#include "options/options_panel.h"
#include "app/program_forms.h"
#include "common/containers/container.h"
#include "catalogue/book_recompression.h"
#include "catalogue/library_file.h"

namespace {

constexpr int kCompressionLevels = 10;

}  // namespace

void TAA_Main::WireCompressionBox() {
    QComboBox* box = PanelOptions->Control<QComboBox>("ComboBoxCompressionCurrent");
    if (!box) return;
    box->setMaxVisibleItems(12);
    SetCompressionItems();
    connect(box, &QComboBox::currentIndexChanged, this, [this] { ComboBoxCompressionCurrentChange(); });
}

void TAA_Main::SetCompressionItems() {
    QComboBox* box = PanelOptions ? PanelOptions->Control<QComboBox>("ComboBoxCompressionCurrent") : nullptr;
    if (!box) return;
    const std::u16string text = GetText("ComboBoxCompressionCurrent.Items");
    const QStringList items = QString::fromStdU16String(text).split(QLatin1Char('\n'));
    const uint8_t guard = options.UpdatingControls;
    options.UpdatingControls = 1;
    const int index = box->currentIndex();
    box->clear();
    for (int i = 0; i < kCompressionLevels; ++i)
        box->addItem(i < items.size() ? items[i] : QString::number(i));
    box->setCurrentIndex(index);
    options.UpdatingControls = guard;
}

void TAA_Main::BookOpened() {
    QComboBox* box = PanelOptions ? PanelOptions->Control<QComboBox>("ComboBoxCompressionCurrent") : nullptr;
    const QivLibraryFile* book = reader->OpenBook();
    if (!box || !book || !book->container) return;
    box->setEnabled(true);
    const uint8_t guard = options.UpdatingControls;
    options.UpdatingControls = 1;
    const int level = book->container->DefaultLevel();
    box->setCurrentIndex(level >= 0 && level < box->count() ? level : -1);
    options.UpdatingControls = guard;
}

void TAA_Main::ComboBoxCompressionCurrentChange() {
    if (options.UpdatingControls) return;
    QComboBox* box = PanelOptions->Control<QComboBox>("ComboBoxCompressionCurrent");
    if (!box) return;
    options.UpdatingControls = 1;
    const int level = box->currentIndex();
    QivLibraryFile* book = reader->OpenBook();
    if (level >= 0 && level < kCompressionLevels && book && book->container && level != book->container->DefaultLevel())
        RecompressLibraryBook(book, level, true);
    options.UpdatingControls = 0;
    if (forms_.library) forms_.library->RefreshCurrentTreeNode();
}

bool TAA_Main::RecompressLibraryBook(QivLibraryFile* book, int level, bool withProgress) {
    if (!book) return false;
    if (options.Scrolling) view->frameLoop().PopMenuScrollChange1Click();
    const bool wasOpen = reader->OpenBook() == book;
    if (wasOpen) reader->CloseBook();
    RecompressSettings settings;
    settings.cacheLimit = options.GetDiskCacheBytes();
    if (withProgress) {
        settings.progressOwner = this;
        settings.progressCaption = GetText("TextConvert");
    }
    settings.failAt = recompressFailAt;
    settings.failData = recompressFailData;
    // A failure leaves the book as it was; the caller decides whether to say so.
    const bool done = RecompressBook(book, level, settings) == RecompressResult::kDone;
    // A book taken out of service by the work would only meet an error box.
    if (wasOpen && !book->unavailable) reader->OpenBookRecord(book);
    return done;
}
