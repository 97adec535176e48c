// The library window's list exports (into a library index file or an HTML list, of the chosen
// books or of those of one collection), its comparison of the own library with an outside
// collection, and the selection of all but one book of every group of duplicates.

#include "library/window/list_commands.h"

#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "library/window/bulk_services.h"
#include "library/window/library_mounts.h"
#include "library/window/library_component_host.h"
#include "library/window/long_job.h"
#include "platform/ui_thread.h"

namespace {

// The chooser offers the own library, mounted folders and mounted indexes.
constexpr uint32_t kExportCollectionKinds = 7;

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

ListCommands::ListCommands(LibraryComponentHost& host) : host_(host) {}

void ListCommands::ExportList(int32_t htmlMode, bool fromCollection) {
    if (!host_.GridCommandAllowed()) return;
    QivLibrary& library = host_.Library();
    const QivLibraryCollection* collection = nullptr;
    if (fromCollection) {
        QivWideString chosen;
        if (!host_.MountDialogs().PickCollection(3, kExportCollectionKinds, chosen)) return;
        collection = CollectionNamed(library, chosen, kExportCollectionKinds);
        if (!collection) return;
    }
    LibraryBulkServices& bulk = host_.Bulk();
    if (MarkListTargets(library, host_.PersistentSelectionShown(), collection) > 0 &&
        bulk.ShowListExportOptions(htmlMode)) {
        host_.RepaintPreview();
        platform::ProcessPendingMessages();
        const LongJobGuard busy = host_.GuardLongJob();
        bulk.RunListExport(htmlMode);
    }
    bulk.QuitConverters();
    host_.ShowCurrentBook();
}

void ListCommands::CompareWithCollection(NodeKind node) {
    if (host_.LongJobRunning() || host_.ShutdownMarked()) return;
    CollectionComparison answer = comparison;
    const bool confirmed = host_.Bulk().CompareCollections(answer);
    if (confirmed) {
        comparison = answer;
        comparison.confirmed = true;
        host_.RepaintGrid();
        host_.RepaintPreview();
        platform::ProcessPendingMessages();
        host_.Library().ClearSearchMarks();
        host_.ShowTreePage(LibraryTree::Other);
        host_.SelectFixedNode(node);
    } else {
        // The lists follow the dialog's last closing: after a Cancel they are empty.
        comparison.confirmed = false;
    }
    host_.RepaintPreview();
}

void ListCommands::SelectListedDuplicates(bool keepNewest) {
    if (host_.LongJobRunning() || host_.ShutdownMarked()) return;
    SelectDuplicates(host_.Library(), host_.Order(), keepNewest);
    host_.RefreshBookGrid();
    host_.ShowCurrentBook();
    // The commands of the chosen books (delete, export) act on this selection at once.
    host_.FocusGrid();
}
