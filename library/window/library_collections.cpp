// The library window's MyHomeLib connection, its three recent lists of outside collections with
// their six submenus, and the tree nodes under "Collections" that list each collection's books.

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>

#include <memory>

#include "common/threads/progress.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/library_window.h"
#include "catalogue/myhomelib_catalog.h"
#include "library/window/tree_node_placement.h"

namespace {

constexpr platform::TextRow kCollectionTexts[] = {
    {"Text12", u"Loading Catalog", u"Загрузка каталога"},
    {"Text13", u"Disconnecting MyHomeLib Library", u"Отключение библиотеки MyHomeLib"},
    {"TextCatalogEmpty",
     u"The MyHomeLib catalogue lists no book whose archive is in the library folder; nothing was connected:",
     u"В каталоге MyHomeLib нет ни одной книги, архив которой лежит в папке библиотеки, ничего не подключено:"},
    {"TextCatalogFailed", u"The MyHomeLib catalogue could not be read to its end; nothing was connected:",
     u"Каталог MyHomeLib не удалось прочитать до конца, ничего не подключено:"},
};

QivWideString WithTrailingSeparator(const QivWideString& folder) {
    std::u16string text(folder.View());
    if (text.empty() || (text.back() != u'/' && text.back() != u'\\')) text += u'/';
    return QivWideString(text);
}

bool CollectionNamed(const QivLibrary& library, std::u16string_view name) {
    for (const QivLibraryCollection* c = library.firstCollection; c; c = c->next)
        if (c->name.View() == name) return true;
    return false;
}

}  // namespace

void TAA_Library::ConnectCollectionCommands() {
    Texts().Set(kCollectionTexts);
    library.collectionAdded = &TAA_Library::OnCollectionAdded;
    library.collectionAddedData = this;
    library.collectionRemoved = &TAA_Library::OnCollectionRemoved;
    library.collectionRemovedData = this;
    if (auto* action = MainMenu1->findChild<QAction*>("ConnectMyHomeLibLibrary1")) {
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, &TAA_Library::ConnectaListofBooksClick);
    }
    // Enabled by UpdateDisconnectItems while a catalogue is connected.
    if (auto* action = MainMenu1->findChild<QAction*>("DisconnectMyHomeLibLibrary1"))
        connect(action, &QAction::triggered, this, &TAA_Library::DisconnectaListofBooksClick);
}

// ---- MyHomeLib --------------------------------------------------------------------------------

void TAA_Library::ConnectaListofBooksClick() {
    const MyHomeLibChoice choice = mountDialogs->ConnectMyHomeLib();
    if (choice.ok) ConnectMyHomeLib(choice);
}

int32_t TAA_Library::ConnectMyHomeLib(const MyHomeLibChoice& choice) {
    if (LongJobRunning() || closingMark != 0) return 0;
    QCoreApplication::processEvents();
    const QivWideString folder = WithTrailingSeparator(choice.folder);
    const int32_t books = ConnectCatalogue(folder, choice.catalogue, choice.name);
    if (books <= 0) {
        if (books == 0) ReportEmptyCatalogue(folder, choice.catalogue);
        BuildRecentMenus();
        return 0;
    }
    const QivLibraryCollection& collection = *library.lastCollection;
    const std::u16string text = std::u16string(collection.folder.View()) + u'\n' +
                                std::u16string(collection.sourceFile.View()) + u'\n' +
                                std::u16string(collection.name.View());
    AddRecentEntry(*library.libraryOptions.FindOrAddChild(LibraryOptions::kIdRecentMyHomeLib), QivWideString(text));
    RememberConnectedCollections();
    BuildRecentMenus();
    return books;
}

int32_t TAA_Library::ConnectCatalogue(const QivWideString& folder, const QivWideString& catalogue,
                                      const QivWideString& name) {
    // The catalogue owns the collection; it is deleted below when it brought no book.
    auto* collection = new QivLibraryCollection(&library, QivLibraryCollection::kBookList, name);
    collection->folder = folder;
    collection->sourceFile = catalogue;
    const int32_t books = ImportMyHomeLibCatalog(*collection);
    if (books <= 0) {
        delete collection;
        RefreshCurrentTreeNode();
    }
    return books;
}

void TAA_Library::ReportEmptyCatalogue(const QivWideString& folder, const QivWideString& catalogue) {
    bulk->ShowError(GetText("TextCatalogEmpty") + u"\r\n" + catalogue.ToWideString() + u"\r\n" +
                    folder.ToWideString());
}

void TAA_Library::DisconnectaListofBooksClick() {
    if (LongJobRunning() || closingMark != 0) return;
    QivWideString chosen;
    if (mountDialogs->PickCollection(4, 1u << QivLibraryCollection::kBookList, chosen)) {
        QCoreApplication::processEvents();
        QivLibraryCollection* collection = library.firstCollection;
        while (collection &&
               !(collection->kind == QivLibraryCollection::kBookList && collection->name.View() == chosen.View()))
            collection = collection->next;
        if (collection) DisconnectCollection(*collection, "Text13");
    }
    BuildRecentMenus();
}

int32_t TAA_Library::ImportMyHomeLibCatalog(QivLibraryCollection& collection) {
    const LibraryTree trees[] = {LibraryTree::Category, LibraryTree::Author, LibraryTree::Other};
    for (LibraryTree tree : trees) BeginTreeUpdate(tree);
    MyHomeLibReadResult result;
    {
        std::unique_ptr<QivProgress> progress;
        MyHomeLibReadSteps steps;
        steps.begin = [&](int32_t members) {
            progress = std::make_unique<QivProgress>(this, members, GetText("Text12"));
        };
        steps.step = [&](int32_t done) {
            if (progress) progress->Step(done);
        };
        result = ReadMyHomeLibCatalog(collection, steps);
    }
    if (result.failed) {
        // Half a catalogue is not connected: its books go with the message.
        for (QivLibraryFile* book = library.firstBook; book;) {
            QivLibraryFile* following = book->next;
            if (book->collection == &collection) delete book;
            book = following;
        }
    }
    for (auto tree = std::rbegin(trees); tree != std::rend(trees); ++tree) EndTreeUpdate(*tree);
    RefreshCurrentTreeNode();
    if (!result.failed) return result.books;
    bulk->ShowError(GetText("TextCatalogFailed") + u"\r\n" + collection.sourceFile.ToWideString() + u"\r\n" +
                    result.failure.ToWideString());
    return -1;
}

// ---- recent lists -----------------------------------------------------------------------------

void TAA_Library::BuildRecentMenus() {
    struct Row {
        const char* connect;
        const char* remove;
        uint32_t record;
        RecentHandler open;
        RecentHandler drop;
    };
    const Row rows[] = {
        {"RecentExternalLibraries1", "RemovefromRecentExternalLibraries1", LibraryOptions::kIdRecentLibraries,
         &TAA_Library::OpenRecentLibrary, &TAA_Library::RemoveRecentLibrary},
        {"RecentExternalDatabases1", "RemovefromRecentExternalDatabases1", LibraryOptions::kIdRecentIndexes,
         &TAA_Library::OpenRecentDatabase, &TAA_Library::RemoveRecentDatabase},
        {"RecentMyHomeLibLibraries1", "RemovefromRecentMyHomeLibLibraries1", LibraryOptions::kIdRecentMyHomeLib,
         &TAA_Library::OpenRecentMyHomeLib, &TAA_Library::RemoveRecentMyHomeLib},
    };
    for (const Row& row : rows) {
        FillRecentMenu(MainMenu1->findChild<QMenu*>(row.connect), row.record, row.open);
        FillRecentMenu(MainMenu1->findChild<QMenu*>(row.remove), row.record, row.drop);
    }
    UpdateDisconnectItems();
}

void TAA_Library::FillRecentMenu(QMenu* menu, uint32_t record, RecentHandler handler) {
    if (!menu) return;
    menu->clear();
    if (const QivOpt* list = library.libraryOptions.FindChild(record)) {
        std::vector<const QivOpt*> entries;
        for (const QivOpt* entry = list->FirstChild(); entry; entry = list->NextChild(entry)) entries.push_back(entry);
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            const std::u16string text = (*entry)->GetTextWide();
            const size_t first = text.find(u'\n');
            if (first == text.npos) continue;
            const size_t second = text.find(u'\n', first + 1);
            std::u16string caption = text.substr(first + 1, second == text.npos ? text.npos : second - first - 1) +
                                     u" - " + text.substr(0, first);
            if (second != text.npos) caption += u" - " + text.substr(second + 1);
            QAction* item = menu->addAction(QString::fromStdU16String(caption));
            const int32_t tag = int32_t((*entry)->Id());
            item->setData(tag);
            connect(item, &QAction::triggered, this, [this, handler, tag] { (this->*handler)(tag); });
        }
    }
    menu->setEnabled(!menu->actions().isEmpty());
    menu->menuAction()->setEnabled(menu->isEnabled());
}

void TAA_Library::OpenRecentLibrary(int32_t tag) { OpenRecent(LibraryOptions::kIdRecentLibraries, tag); }
void TAA_Library::OpenRecentDatabase(int32_t tag) { OpenRecent(LibraryOptions::kIdRecentIndexes, tag); }
void TAA_Library::OpenRecentMyHomeLib(int32_t tag) { OpenRecent(LibraryOptions::kIdRecentMyHomeLib, tag); }
void TAA_Library::RemoveRecentLibrary(int32_t tag) { RemoveRecent(LibraryOptions::kIdRecentLibraries, tag); }
void TAA_Library::RemoveRecentDatabase(int32_t tag) { RemoveRecent(LibraryOptions::kIdRecentIndexes, tag); }
void TAA_Library::RemoveRecentMyHomeLib(int32_t tag) { RemoveRecent(LibraryOptions::kIdRecentMyHomeLib, tag); }

void TAA_Library::OpenRecent(uint32_t record, int32_t tag) {
    if (LongJobRunning() || closingMark != 0 || tag < 0) return;
    QivOpt* list = library.libraryOptions.FindChild(record);
    const QivOpt* entry = list ? list->FindChild(uint32_t(tag)) : nullptr;
    if (!entry) return;
    const bool myHomeLib = record == LibraryOptions::kIdRecentMyHomeLib;
    const std::vector<std::u16string> lines = RecentEntryLines(entry->GetText());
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
    delete list->FindChild(uint32_t(tag));
    AddRecentEntry(*list, QivWideString(lines[0] + u'\n' + lines[1] + u'\n' + name));
    RememberConnectedCollections();
    BuildRecentMenus();
}

void TAA_Library::RemoveRecent(uint32_t record, int32_t tag) {
    if (QivOpt* list = library.libraryOptions.FindChild(record); list && tag >= 0) delete list->FindChild(uint32_t(tag));
    BuildRecentMenus();
}

// ---- collection nodes -------------------------------------------------------------------------

void TAA_Library::OnCollectionAdded(void* window, QivLibraryCollection* collection) {
    auto* self = static_cast<TAA_Library*>(window);
    auto* parent = static_cast<QTreeWidgetItem*>(self->FixedEntry(kNodeCollections).treeNode);
    if (!parent || !parent->treeWidget()) return;
    auto* node = new QTreeWidgetItem(parent);
    node->setText(0, QString::fromStdU16String(collection->name.ToWideString()));
    SetNodeEntry(node, &collection->treeEntry);
    collection->treeEntry.treeNode = node;
    collection->treeEntry.secondSlot = parent->treeWidget();
}

void TAA_Library::OnCollectionRemoved(void* /*window*/, QivLibraryCollection* collection) {
    auto* node = static_cast<QTreeWidgetItem*>(collection->treeEntry.treeNode);
    if (!node || !collection->treeEntry.secondSlot) return;
    collection->treeEntry.treeNode = nullptr;
    collection->treeEntry.secondSlot = nullptr;
    delete node;
}
