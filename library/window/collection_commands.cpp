// The library window's list exports (into a library index file or an HTML list, of the chosen
// books or of those of one collection), its comparison of the own library with an outside
// collection, and the selection of all but one book of every group of duplicates.

#include <QTabWidget>
#include <QTableView>

#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "library/window/collection_compare.h"
#include "library/window/library_window.h"
#include "library/window/long_job.h"
#include "platform/ui_thread.h"

namespace {

// The chooser offers the own library, mounted folders and mounted indexes.
constexpr uint32_t kExportCollectionKinds = 7;
// The "Others" page of the trees.
constexpr int kOtherPage = 2;

QivLibraryCollection* CollectionNamed(QivLibrary& library, const QivWideString& name, uint32_t kinds) {
    for (QivLibraryCollection* c = library.firstCollection; c; c = c->next)
        if (c->kind >= 0 && c->kind < 32 && (kinds >> c->kind & 1) && c->name.View() == name.View()) return c;
    return nullptr;
}

// Job-marks the export's candidates, unavailable books among them: the marked books of the whole
// catalogue with the persistent selection on, else the selected listed ones; with a collection
// only its books. Returns their count.
int32_t MarkListTargets(QivLibrary& library, bool persistent, const QivLibraryCollection* collection) {
    library.ClearJobMarks();
    int32_t count = 0;
    for (QivLibraryFile* book = library.firstBook; book; book = book->next) {
        const bool candidate = persistent ? book->persistentSelection != 0 : book->displayed && book->selected;
        if (candidate && (!collection || book->collection == collection)) {
            book->jobMark = 1;
            count++;
        }
    }
    return count;
}

}  // namespace

void TAA_Library::RunListExport(int32_t htmlMode, bool fromCollection) {
    if (!GridHasFocus() || LongJobRunning() || closingMark != 0) return;
    const QivLibraryCollection* collection = nullptr;
    if (fromCollection) {
        QivWideString chosen;
        if (!mountDialogs->PickCollection(3, kExportCollectionKinds, chosen)) return;
        collection = CollectionNamed(library, chosen, kExportCollectionKinds);
        if (!collection) return;
    }
    if (MarkListTargets(library, persistentSelection != 0, collection) > 0 && bulk->ShowListExportOptions(htmlMode)) {
        RepaintPreview();
        platform::ProcessPendingMessages();
        const LongJobGuard busy(*this, longJobs_);
        bulk->RunListExport(htmlMode);
    }
    bulk->QuitConverters();
    ShowCurrentBook();
}

void TAA_Library::CompareWithCollection(NodeKind node) {
    if (LongJobRunning() || closingMark != 0) return;
    CollectionComparison answer = comparison;
    const bool confirmed = bulk->CompareCollections(answer);
    if (confirmed) {
        comparison = answer;
        comparison.confirmed = true;
        DrawGrid1->viewport()->update();
        RepaintPreview();
        platform::ProcessPendingMessages();
        library.ClearSearchMarks();
        TntPageControl->setCurrentIndex(kOtherPage);
        SelectFixedNode(node);
    } else {
        // The lists follow the dialog's last closing: after a Cancel they are empty.
        comparison.confirmed = false;
    }
    RepaintPreview();
}

void TAA_Library::SelectListedDuplicates(bool keepNewest) {
    if (LongJobRunning() || closingMark != 0) return;
    SelectDuplicates(library, order, keepNewest);
    RefreshBookGrid();
    ShowCurrentBook();
}
