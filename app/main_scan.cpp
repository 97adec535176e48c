/*
 * Gathers what a library folder scan needs, runs it through the free function of the same name and
 * paints its progress. The scan gets a pointer to scanLines, and the static painter gets this
 * object as its data, so both work on the same two lines. The line height is measured before the
 * scan starts because the painter places its text by it.
 */
#include "app/main_scan.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include "app/main_configuration.h"
#include "book/options.h"
#include "platform/forms/form.h"
#include "app/program_forms.h"
#include "app/upper_windows.h"
#include "platform/forms/progress_form.h"
#include "platform/language.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_options.h"

namespace {

// "/books" becomes "/books/", while "/books/" stays as it is. The empty test comes first: back()
// needs a character, and a lone "/" would name the root folder.
QivWideString WithSeparator(const QivWideString& folder) {
    if (folder.IsEmpty() || folder.View().back() == u'/') return folder;
    return QivWideString(folder.ToWideString() + u"/");
}

}  // namespace

MainBookScan::MainBookScan(platform::Form& window, QivOptions& options, const MainConfiguration& configuration,
                           ProgramForms& forms)
    : window_(window), options_(options), configuration_(configuration), forms_(forms) {}

int32_t MainBookScan::ScanBookFolder(const QivWideString& folder, QivOpt& saved, QivLibraryCollection* collection) {
    // Without a library window there is nothing to file books into, so the count is 0.
    if (!forms_.library) return 0;
    BookFolderScanSetting setting;
    setting.library = &forms_.library->Library();
    setting.window = forms_.library;
    setting.owner = &window_;
    setting.noScanLib = configuration_.switches.noScanLib;
    setting.convert.cacheLimit = options_.GetDiskCacheBytes();
    setting.convert.compressionLevel = LibraryOptions(setting.library->libraryOptions).CompressionLevel();
    setting.texts.collectionMain = window_.GetText("CollectionMain");
    setting.texts.loading = window_.GetText("Loading");
    setting.texts.saving = window_.GetText("Saving");
    // These two texts belong to the library window, not the main one. If the cast fails they keep
    // their initial values and the scan still runs.
    if (auto* libraryForm = dynamic_cast<platform::Form*>(forms_.library)) {
        setting.texts.find01 = libraryForm->GetText("Find01");
        setting.texts.find02 = libraryForm->GetText("Find02");
    }
    scanLines.lineHeight = QFontMetrics(QApplication::font()).boundingRect(QStringLiteral("A1")).height();
    setting.lines = &scanLines;
    setting.paint = &MainBookScan::PaintScanProgress;
    setting.paintData = this;
    return ::ScanBookFolder(setting, WithSeparator(folder), saved, collection);
}

void MainBookScan::PaintScanProgress(void* sender, platform::ProgressArea& area, int width, int height) {
    if (!sender) return;
    QPainter& painter = area.painter;
    const ScanProgressLines& lines = static_cast<MainBookScan*>(sender)->scanLines;
    painter.fillRect(0, 0, width, height, painter.brush());
    const int h = lines.lineHeight;
    const int ascent = painter.fontMetrics().ascent();
    const QivWideString* texts[2] = {&lines.line1, &lines.line2};
    for (int k = 0; k < 2; k++) {
        painter.save();
        // Each line is clipped to its own band, so tall glyphs can't spill into the other.
        // drawText takes a baseline, hence the ascent: with h 20 and ascent 15, the baselines are
        // 15 and 35.
        painter.setClipRect(0, k * h, width, h);
        const std::u16string_view text = texts[k]->View();
        painter.drawText(0, k * h + ascent, QString::fromUtf16(text.data(), qsizetype(text.size())));
        painter.restore();
    }
}

void SetMainScanTexts(platform::FormTexts& texts) {
    using platform::kEnglish;
    using platform::kRussian;
    // The names must match those ScanBookFolder asks the window for.
    texts.Set(kEnglish, "CollectionMain", u"MAIN");
    texts.Set(kRussian, "CollectionMain", u"ОСНОВНАЯ");
    texts.Set(kEnglish, "Loading", u"Loading ...");
    texts.Set(kRussian, "Loading", u"Загрузка ...");
}
