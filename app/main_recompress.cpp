/*
 * Keeps a combo box in step with the open book's compression level and rewrites the book when the
 * user picks another one. The box's index is the level itself, so the list must stay complete and
 * in order. Filling the box or selecting an entry from code raises the same signal as a user's
 * choice; those steps therefore run with UpdatingControls set, which the change handler tests
 * first.
 */
#include "app/main_recompress.h"

#include <QComboBox>
#include <QStringList>

#include "app/book_reader.h"
#include "options/options_panel.h"
#include "app/program_forms.h"
#include "app/upper_windows.h"
#include "book/options.h"
#include "common/containers/container.h"
#include "catalogue/library_file.h"
#include "platform/forms/form.h"
#include "view/reading_view.h"

namespace {

constexpr int kCompressionLevels = 10;

}  // namespace

MainRecompression::MainRecompression(platform::Form& window, OptionsPanel& panel, QivOptions& options,
                                     BookReader& reader, ReadingView& view, ProgramForms& forms)
    : window_(window), panel_(panel), options_(options), reader_(reader), view_(view), forms_(forms) {
    QComboBox* box = Box();
    if (!box) return;
    box->setMaxVisibleItems(12);
    SetCompressionItems();
    // Connected after the first filling. The connection ends with window or the box, not with this
    // object, which must therefore live as long as the box can signal.
    QObject::connect(box, &QComboBox::currentIndexChanged, &window, [this] { ComboBoxCompressionCurrentChange(); });
}

QComboBox* MainRecompression::Box() const {
    return panel_.Control<QComboBox>("ComboBoxCompressionCurrent");
}

void MainRecompression::SetCompressionItems() {
    QComboBox* box = Box();
    if (!box) return;
    const std::u16string text = window_.GetText("ComboBoxCompressionCurrent.Items");
    const QStringList items = QString::fromStdU16String(text).split(QLatin1Char('\n'));
    // The former value is put back rather than 0, so a caller that already holds the guard keeps
    // it.
    const uint8_t guard = options_.UpdatingControls;
    options_.UpdatingControls = 1;
    const int index = box->currentIndex();
    box->clear();
    // A text with fewer lines than levels is padded with numbers: with 8 lines, entries 8 and 9
    // read "8" and "9".
    for (int i = 0; i < kCompressionLevels; ++i)
        box->addItem(i < items.size() ? items[i] : QString::number(i));
    box->setCurrentIndex(index);
    options_.UpdatingControls = guard;
}

void MainRecompression::BookOpened() {
    QComboBox* box = Box();
    const QivLibraryFile* book = reader_.OpenBook();
    if (!box || !book || !book->container) return;
    box->setEnabled(true);
    const uint8_t guard = options_.UpdatingControls;
    options_.UpdatingControls = 1;
    const int level = book->container->DefaultLevel();
    // A level without an entry, such as 12 in a box of ten, shows no selection.
    box->setCurrentIndex(level >= 0 && level < box->count() ? level : -1);
    options_.UpdatingControls = guard;
}

void MainRecompression::BookClosed() {
    if (QComboBox* box = Box())
        box->setEnabled(false);
}

void MainRecompression::ComboBoxCompressionCurrentChange() {
    if (options_.UpdatingControls) return;
    QComboBox* box = Box();
    if (!box) return;
    // Held through the rewrite, so an index change during it returns at the test above instead of
    // starting a second one. That test also makes plain 0 the right value to restore.
    options_.UpdatingControls = 1;
    const int level = box->currentIndex();
    QivLibraryFile* book = reader_.OpenBook();
    if (level >= 0 && level < kCompressionLevels && book && book->container && level != book->container->DefaultLevel())
        RecompressLibraryBook(book, level, true);
    options_.UpdatingControls = 0;
    if (forms_.library) forms_.library->RefreshCurrentTreeNode();
}

bool MainRecompression::RecompressLibraryBook(QivLibraryFile* book, int level, bool withProgress) {
    if (!book) return false;
    if (options_.Scrolling) view_.frameLoop().PopMenuScrollChange1Click();
    // Must be read before CloseBook, after which the comparison could no longer tell that this
    // book was the open one.
    const bool wasOpen = reader_.OpenBook() == book;
    if (wasOpen) reader_.CloseBook();
    RecompressSettings settings;
    settings.cacheLimit = options_.GetDiskCacheBytes();
    if (withProgress) {
        settings.progressOwner = &window_;
        settings.progressCaption = window_.GetText("TextConvert");
    }
    settings.failAt = recompressFailAt;
    settings.failData = recompressFailData;
    // A failure leaves the book as it was; the caller decides whether to say so.
    const bool done = RecompressBook(book, level, settings) == RecompressResult::kDone;
    // A book taken out of service by the work would only meet an error box.
    if (wasOpen && !book->unavailable) reader_.OpenBookRecord(book);
    return done;
}
