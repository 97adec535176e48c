// The main window's side of the book folder scan: its texts, progress lines and settings.

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include "app/main_scan.h"
#include "app/main_form.h"
#include "app/program_forms.h"
#include "app/upper_windows.h"
#include "platform/forms/form.h"
#include "platform/forms/progress_form.h"
#include "platform/language.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_options.h"

namespace {

QivWideString WithSeparator(const QivWideString& folder) {
    if (folder.IsEmpty() || folder.View().back() == u'/') return folder;
    return QivWideString(folder.ToWideString() + u"/");
}

}  // namespace

int64_t TAA_Main::ConvertOldBookFile(const QivWideString& oldPath, QivWideString& newPath) {
    OldBookTarget target;
    target.cacheLimit = options.GetDiskCacheBytes();
    if (forms_.library)
        target.compressionLevel = LibraryOptions(forms_.library->Library().libraryOptions).CompressionLevel();
    return ::ConvertOldBookFile(oldPath, newPath, target);
}

int32_t TAA_Main::ScanBookFolder(const QivWideString& folder, QivOpt& saved, QivLibraryCollection* collection) {
    if (!forms_.library) return 0;
    BookFolderScanSetting setting;
    setting.library = &forms_.library->Library();
    setting.window = forms_.library;
    setting.owner = this;
    setting.noScanLib = configuration_->switches.noScanLib;
    setting.convert.cacheLimit = options.GetDiskCacheBytes();
    setting.convert.compressionLevel = LibraryOptions(setting.library->libraryOptions).CompressionLevel();
    setting.texts.collectionMain = GetText("CollectionMain");
    setting.texts.loading = GetText("Loading");
    setting.texts.saving = GetText("Saving");
    if (auto* libraryForm = dynamic_cast<platform::Form*>(forms_.library)) {
        setting.texts.find01 = libraryForm->GetText("Find01");
        setting.texts.find02 = libraryForm->GetText("Find02");
    }
    scanLines.lineHeight = QFontMetrics(QApplication::font()).boundingRect(QStringLiteral("A1")).height();
    setting.lines = &scanLines;
    setting.paint = &TAA_Main::PaintScanProgress;
    setting.paintData = this;
    return ::ScanBookFolder(setting, WithSeparator(folder), saved, collection);
}

void TAA_Main::PaintScanProgress(void* sender, platform::ProgressArea& area, int width, int height) {
    if (!sender) return;
    QPainter& painter = area.painter;
    const ScanProgressLines& lines = static_cast<TAA_Main*>(sender)->scanLines;
    painter.fillRect(0, 0, width, height, painter.brush());
    const int h = lines.lineHeight;
    const int ascent = painter.fontMetrics().ascent();
    const QivWideString* texts[2] = {&lines.line1, &lines.line2};
    for (int k = 0; k < 2; k++) {
        painter.save();
        painter.setClipRect(0, k * h, width, h);
        const std::u16string_view text = texts[k]->View();
        painter.drawText(0, k * h + ascent, QString::fromUtf16(text.data(), qsizetype(text.size())));
        painter.restore();
    }
}

void TAA_Main::ScanBookFolder() {
    ScanBookFolder(configuration_->folders.books, configuration_->config.store, nullptr);
}

void SetMainScanTexts(platform::FormTexts& texts) {
    using platform::kEnglish;
    using platform::kRussian;
    texts.Set(kEnglish, "CollectionMain", u"MAIN");
    texts.Set(kRussian, "CollectionMain", u"ОСНОВНАЯ");
    texts.Set(kEnglish, "Loading", u"Loading ...");
    texts.Set(kRussian, "Loading", u"Загрузка ...");
}
