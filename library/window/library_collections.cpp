// The library window's MyHomeLib connection, its three recent lists of outside collections with
// their six submenus, and the tree nodes under "Collections" that list each collection's books.

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <string>

#include "app/upper_windows.h"
#include "common/threads/progress.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/bulk_services.h"
#include "library/window/library_component_host.h"
#include "catalogue/myhomelib_catalog.h"
#include "library/window/outside_collections.h"
#include "library/window/tree_node_placement.h"
#include "platform/forms/form.h"

namespace {

// Either slash counts as a separator, so "D:\Books\" stays as it is, while "/srv/books" becomes
// "/srv/books/".
QivWideString WithTrailingSeparator(const QivWideString& folder) {
    std::u16string text(folder.View());
    if (text.empty() || (text.back() != u'/' && text.back() != u'\\')) text += u'/';
    return QivWideString(text);
}

// Compares names exactly, letter case included, over collections of every kind. OpenRecent uses it
// to avoid connecting a second collection under a name already in the list.
bool CollectionNamed(const QivLibrary& library, std::u16string_view name) {
    for (const QivLibraryCollection* c = library.firstCollection; c; c = c->next)
        if (c->name.View() == name) return true;
    return false;
}

}  // namespace

// ---- MyHomeLib --------------------------------------------------------------------------------

void OutsideCollections::ConnectaListofBooksClick() {
    const MyHomeLibChoice choice = host_.MountDialogs().ConnectMyHomeLib();
    if (choice.ok) ConnectMyHomeLib(choice);
}

// Returns the number of books connected, or 0 whenever nothing was connected: a job running, a
// close under way, an empty catalogue or a failed read. The -1 of a failed read does not leave
// this method.
int32_t OutsideCollections::ConnectMyHomeLib(const MyHomeLibChoice& choice) {
    if (host_.LongJobRunning() || host_.ShutdownMarked()) return 0;
    // Pending events, repaints among them, are handled before the import occupies the thread.
    QCoreApplication::processEvents();
    const QivWideString folder = WithTrailingSeparator(choice.folder);
    const int32_t books = ConnectCatalogue(folder, choice.catalogue, choice.name);
    if (books <= 0) {
        // Only 0 is reported here. A negative count means ImportMyHomeLibCatalog has already shown
        // its own message, and a second one would call the catalogue empty.
        if (books == 0) ReportEmptyCatalogue(folder, choice.catalogue);
        BuildRecentMenus();
        return 0;
    }
    QivLibrary& library = host_.Library();
    // ConnectCatalogue hands back only a count, so the new collection is taken from the end of the
    // library's list. This holds only while nothing else adds a collection in between.
    const QivLibraryCollection& collection = *library.lastCollection;
    // The line order is a stored format: folder, catalogue file, name. OpenRecent reads the lines
    // by index and FillRecentMenu cuts the text at the same line breaks, so all three must change
    // together.
    const std::u16string text = std::u16string(collection.folder.View()) + u'\n' +
                                std::u16string(collection.sourceFile.View()) + u'\n' +
                                std::u16string(collection.name.View());
    AddRecentEntry(*library.libraryOptions.FindOrAddChild(LibraryOptions::kIdRecentMyHomeLib), QivWideString(text));
    RememberConnectedCollections();
    BuildRecentMenus();
    return books;
}

// Passes on the import's result: above 0 the collection stays connected, 0 means no book was
// found, -1 means the read failed. In the last two cases the collection no longer exists on
// return.
int32_t OutsideCollections::ConnectCatalogue(const QivWideString& folder, const QivWideString& catalogue,
                                      const QivWideString& name) {
    // The catalogue owns the collection; it is deleted below when it brought no book.
    auto* collection = new QivLibraryCollection(&host_.Library(), QivLibraryCollection::kBookList, name);
    // Both fields must be set before the import, which gets nothing but the collection and names
    // sourceFile in its messages.
    collection->folder = folder;
    collection->sourceFile = catalogue;
    const int32_t books = ImportMyHomeLibCatalog(*collection);
    if (books <= 0) {
        delete collection;
        // The import refreshed the list while the collection still existed, so the list is built
        // once more now that it is gone.
        host_.RefreshCurrentTreeNode();
    }
    return books;
}

void OutsideCollections::ReportEmptyCatalogue(const QivWideString& folder, const QivWideString& catalogue) {
    host_.Bulk().ShowError(host_.Owner().GetText("TextCatalogEmpty") + u"\r\n" + catalogue.ToWideString() +
                           u"\r\n" + folder.ToWideString());
}

void OutsideCollections::DisconnectaListofBooksClick() {
    if (host_.LongJobRunning() || host_.ShutdownMarked()) return;
    QivWideString chosen;
    // The mask has only the kBookList bit set, so the chooser is asked for connected catalogues
    // and no other kind.
    if (host_.MountDialogs().PickCollection(4, 1u << QivLibraryCollection::kBookList, chosen)) {
        QCoreApplication::processEvents();
        QivLibraryCollection* collection = host_.Library().firstCollection;
        // The chooser returns just a name, so the kind is compared too: a mounted collection with
        // the same name must not be disconnected instead. When nothing matches, the loop ends on
        // null and nothing is disconnected.
        while (collection &&
               !(collection->kind == QivLibraryCollection::kBookList && collection->name.View() == chosen.View()))
            collection = collection->next;
        if (collection) DisconnectCollection(*collection, "Text13");
    }
    BuildRecentMenus();
}

// Fills the collection from its catalogue and returns the number of books, or -1 after a failure
// that has been reported. The collection itself is left to the caller, also on failure.
int32_t OutsideCollections::ImportMyHomeLibCatalog(QivLibraryCollection& collection) {
    QivLibrary& library = host_.Library();
    platform::Form& owner = host_.Owner();
    const LibraryTree trees[] = {LibraryTree::Category, LibraryTree::Author, LibraryTree::Other};
    // Every hold taken here is released further down in reverse order. A return added between the
    // two loops would leave the trees held.
    for (LibraryTree tree : trees) host_.BeginTreeUpdate(tree);
    MyHomeLibReadResult result;
    {
        // The progress window lives only in this block, so it is gone before the trees are
        // released and before any message box opens.
        std::unique_ptr<QivProgress> progress;
        MyHomeLibReadSteps steps;
        // The window is made when the reader announces its member count. If the reader fails
        // before that, no window appears, which is why the step callback tests for null.
        steps.begin = [&](int32_t members) {
            progress = std::make_unique<QivProgress>(&owner, members, owner.GetText("Text12"));
        };
        steps.step = [&](int32_t done) {
            if (progress) progress->Step(done);
        };
        result = ReadMyHomeLibCatalog(collection, steps);
    }
    if (result.failed) {
        // Half a catalogue is not connected: its books go with the message.
        for (QivLibraryFile* book = library.firstBook; book;) {
            // The successor is read first because deleting the book takes its next pointer with
            // it. The trees are still held during this loop.
            QivLibraryFile* following = book->next;
            if (book->collection == &collection) delete book;
            book = following;
        }
    }
    for (auto tree = std::rbegin(trees); tree != std::rend(trees); ++tree) host_.EndTreeUpdate(*tree);
    host_.RefreshCurrentTreeNode();
    if (result.failed) {
        host_.Bulk().ShowError(owner.GetText(result.tooLarge ? "TextCatalogTooLarge" : "TextCatalogFailed") + u"\r\n" +
                               collection.sourceFile.ToWideString() + u"\r\n" + result.failure.ToWideString());
        return -1;
    }
    // With damaged parts and no books at all this message is skipped, since callers answer a count
    // of 0 with the empty-catalogue message.
    if (result.damagedCount > 0 && result.books > 0) {
        // The first names, and how many there are when the box would not hold them all.
        constexpr size_t kShownNames = 10;
        std::u16string names;
        for (size_t i = 0; i < std::min(kShownNames, result.damaged.size()); i++)
            names += u"\r\n" + result.damaged[i].ToWideString();
        // The number shown is the total, not the remainder: with 14 damaged, ten names are
        // followed by "… (14)", and with exactly 10 no such line appears.
        if (result.damagedCount > int64_t(kShownNames)) {
            const std::string count = std::to_string(result.damagedCount);
            names += u"\r\n\u2026 (" + std::u16string(count.begin(), count.end()) + u")";
        }
        host_.Bulk().ShowError(owner.GetText("TextCatalogDamaged") + u"\r\n" + collection.sourceFile.ToWideString() +
                               names);
    }
    return result.books;
}

// ---- recent lists -----------------------------------------------------------------------------

void OutsideCollections::BuildRecentMenus() {
    // Each record feeds two submenus, one that opens its entries and one that removes them. The
    // menu names must match the object names in the menu bar, as a menu that is not found is
    // skipped silently.
    struct Row {
        const char* connect;
        const char* remove;
        uint32_t record;
    };
    const Row rows[] = {
        {"RecentExternalLibraries1", "RemovefromRecentExternalLibraries1", LibraryOptions::kIdRecentLibraries},
        {"RecentExternalDatabases1", "RemovefromRecentExternalDatabases1", LibraryOptions::kIdRecentIndexes},
        {"RecentMyHomeLibLibraries1", "RemovefromRecentMyHomeLibLibraries1", LibraryOptions::kIdRecentMyHomeLib},
    };
    QMenuBar& menuBar = host_.MenuBar();
    for (const Row& row : rows) {
        FillRecentMenu(menuBar.findChild<QMenu*>(row.connect), row.record, false);
        FillRecentMenu(menuBar.findChild<QMenu*>(row.remove), row.record, true);
    }
    UpdateDisconnectItems();
}

void OutsideCollections::FillRecentMenu(QMenu* menu, uint32_t record, bool remove) {
    if (!menu) return;
    menu->clear();
    if (const QivOpt* list = host_.Library().libraryOptions.FindChild(record)) {
        // The entries are collected first because they are walked forwards here but listed
        // backwards, putting the record's last child at the top of the menu.
        std::vector<const QivOpt*> entries;
        for (const QivOpt* entry = list->FirstChild(); entry; entry = list->NextChild(entry)) entries.push_back(entry);
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            const std::u16string text = (*entry)->GetTextWide();
            const size_t first = text.find(u'\n');
            // An entry without a line break has no second part to show and gets no item.
            if (first == text.npos) continue;
            const size_t second = text.find(u'\n', first + 1);
            // The second line leads the caption. "/books/", "list.inpx", "Home" gives "list.inpx -
            // /books/ - Home", and a two-line entry "/books/", "Home" gives "Home - /books/".
            std::u16string caption = text.substr(first + 1, second == text.npos ? text.npos : second - first - 1) +
                                     u" - " + text.substr(0, first);
            if (second != text.npos) caption += u" - " + text.substr(second + 1);
            QAction* item = menu->addAction(QString::fromStdU16String(caption));
            const int32_t tag = int32_t((*entry)->Id());
            item->setData(tag);
            // The item keeps the record and the entry's id, not a pointer, so a click looks the
            // entry up anew and does nothing if it has gone meanwhile.
            QObject::connect(item, &QAction::triggered, menu, [this, record, tag, remove] {
                if (remove)
                    RemoveRecent(record, tag);
                else
                    OpenRecent(record, tag);
            });
        }
    }
    menu->setEnabled(!menu->actions().isEmpty());
    menu->menuAction()->setEnabled(menu->isEnabled());
}

// Reopens a recent entry by its id. MyHomeLib entries are connected here, the other two kinds are
// passed to MountOutside together with the tag.
void OutsideCollections::OpenRecent(uint32_t record, int32_t tag) {
    if (host_.LongJobRunning() || host_.ShutdownMarked() || tag < 0) return;
    QivLibrary& library = host_.Library();
    QivOpt* list = library.libraryOptions.FindChild(record);
    const QivOpt* entry = list ? list->FindChild(uint32_t(tag)) : nullptr;
    if (!entry) return;
    const bool myHomeLib = record == LibraryOptions::kIdRecentMyHomeLib;
    const std::vector<std::u16string> lines = RecentEntryLines(entry->GetText());
    // MyHomeLib entries need three lines, with the name in the third; the others need two, with
    // the name in the second. Shorter entries are ignored, which keeps the indexing below in
    // range.
    if (lines.size() < (myHomeLib ? 3u : 2u)) return;
    const std::u16string& name = myHomeLib ? lines[2] : lines[1];
    if (CollectionNamed(library, name)) return;
    if (!myHomeLib) {
        const ExternalIndexMode mode =
            record == LibraryOptions::kIdRecentLibraries ? ExternalIndexMode::Library : ExternalIndexMode::Index;
        MountOutside(mode, {true, QivWideString(lines[0]), QivWideString(name)}, tag);
        return;
    }
    QCoreApplication::processEvents();
    if (const int32_t books = ConnectCatalogue(QivWideString(lines[0]), QivWideString(lines[1]), QivWideString(name));
        books <= 0) {
        // A library or catalogue that is gone leaves its entry as it was.
        if (books == 0) ReportEmptyCatalogue(QivWideString(lines[0]), QivWideString(lines[1]));
        BuildRecentMenus();
        return;
    }
    // The old entry goes before the same text is added again, so it moves to the newest place
    // instead of appearing twice. The lines are separate strings and outlive the deleted entry.
    delete list->FindChild(uint32_t(tag));
    AddRecentEntry(*list, QivWideString(lines[0] + u'\n' + lines[1] + u'\n' + name));
    RememberConnectedCollections();
    BuildRecentMenus();
}

void OutsideCollections::RemoveRecent(uint32_t record, int32_t tag) {
    QivOpt* list = host_.Library().libraryOptions.FindChild(record);
    // An id that is no longer in the list yields null, and deleting null does nothing.
    if (list && tag >= 0) delete list->FindChild(uint32_t(tag));
    BuildRecentMenus();
}

// ---- collection nodes -------------------------------------------------------------------------

void OutsideCollections::OnCollectionAdded(void* component, QivLibraryCollection* collection) {
    auto* self = static_cast<OutsideCollections*>(component);
    // The new node hangs under the fixed "Collections" node. Until that node exists and sits in a
    // tree, the collection simply gets no node.
    auto* parent = static_cast<QTreeWidgetItem*>(self->host_.FixedEntry(kNodeCollections).treeNode);
    if (!parent || !parent->treeWidget()) return;
    auto* node = new QTreeWidgetItem(parent);
    node->setText(0, QString::fromStdU16String(collection->name.ToWideString()));
    // Node and entry are linked both ways: the node leads to the collection's entry, and the entry
    // keeps the node and its tree. OnCollectionRemoved needs both slots filled to remove the node.
    SetNodeEntry(node, &collection->treeEntry);
    collection->treeEntry.treeNode = node;
    collection->treeEntry.secondSlot = parent->treeWidget();
}

void OutsideCollections::OnCollectionRemoved(void* /*component*/, QivLibraryCollection* collection) {
    auto* node = static_cast<QTreeWidgetItem*>(collection->treeEntry.treeNode);
    if (!node || !collection->treeEntry.secondSlot) return;
    // The slots are cleared before the delete, because removing a node can change the tree's
    // current item and set off its signals; by then the entry must not point at a dying node.
    collection->treeEntry.treeNode = nullptr;
    collection->treeEntry.secondSlot = nullptr;
    delete node;
}
