// The library window's connect and disconnect commands for outside libraries and indexes.

#include "library/window/library_mounts.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenuBar>

#include <string>
#include <utility>
#include <vector>

#include "catalogue/book_folder_scan.h"
#include "app/program_values.h"
#include "app/upper_windows.h"
#include "common/containers/option_file.h"
#include "common/files/file_system.h"
#include "common/threads/progress.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "library/window/bulk_services.h"
#include "library/window/library_component_host.h"
#include "library/window/library_services.h"
#include "library/window/outside_collections.h"
#include "platform/forms/form.h"

namespace {

// The texts of the outside collections' commands.
constexpr platform::TextRow kMountTexts[] = {
    {"Text10", u"Disconnecting External Library", u"Отключение внешней библиотеки"},
    {"Text11", u"Disconnecting External Index", u"Отключение внешней базы"},
    {"TextFolderMissing", u"The folder does not exist or cannot be read; nothing was connected:",
     u"Папка не существует или недоступна, ничего не подключено:"},
    {"TextFolderNoBooks",
     u"The folder holds no book file of the library (*.ibk), so nothing was connected. Books of other formats "
     u"come into the library through \"Import the Book from the File\".",
     u"В папке нет файлов книг библиотеки (*.ibk), ничего не подключено. Книги других форматов добавляются в "
     u"библиотеку командой «Импорт книги из файла»."},
    {"TextIndexNoBooks", u"The file is no library index file or lists no book; nothing was connected:",
     u"Файл не является списком книг библиотеки или не содержит ни одной книги, ничего не подключено:"},
    {"TextReconnectFailed", u"These outside collections could not be connected again; they stay in the recent lists:",
     u"Эти внешние коллекции не удалось подключить снова; они остались в списках недавних:"},
    {"Text12", u"Loading Catalog", u"Загрузка каталога"},
    {"Text13", u"Disconnecting MyHomeLib Library", u"Отключение библиотеки MyHomeLib"},
    {"TextCatalogEmpty",
     u"The MyHomeLib catalogue lists no book whose archive is in the library folder; nothing was connected:",
     u"В каталоге MyHomeLib нет ни одной книги, архив которой лежит в папке библиотеки, ничего не подключено:"},
    {"TextCatalogFailed", u"The MyHomeLib catalogue could not be read to its end; nothing was connected:",
     u"Каталог MyHomeLib не удалось прочитать до конца, ничего не подключено:"},
    {"TextCatalogTooLarge",
     u"The MyHomeLib catalogue holds more books or text than a catalogue of its size can; nothing was connected:",
     u"В каталоге MyHomeLib больше книг или текста, чем может вместить каталог такого размера, ничего не "
     u"подключено:"},
    {"TextCatalogDamaged",
     u"The MyHomeLib catalogue is damaged: these members have no name or name another member's data and were "
     u"passed over; the rest was connected:",
     u"Каталог MyHomeLib повреждён: эти файлы не имеют имени или указывают на данные другого файла и пропущены, "
     u"остальное подключено:"},
};

// The child of an entry of the connected collections that holds its collection's kind.
constexpr uint32_t kIdEntryKind = 1;

// Gives the folder a separator at its end so that a file name can be appended directly. Both kinds
// of slash count as one: "D:\Books" becomes "D:\Books/", while "D:\Books\" stays as it is. The
// test for empty text has to come first, since back() must not be called on an empty string.
QivWideString WithTrailingSeparator(const QivWideString& folder) {
    std::u16string text(folder.View());
    if (text.empty() || (text.back() != u'/' && text.back() != u'\\')) text += u'/';
    return QivWideString(text);
}

// The catalogue's kind for a connection mode. Only folders and index files pass through here; a
// book list collection has no mode and is handled by its kind directly.
int32_t KindOf(ExternalIndexMode mode) {
    return mode == ExternalIndexMode::Library ? QivLibraryCollection::kMountedFolder
                                              : QivLibraryCollection::kMountedIndex;
}

}  // namespace

// Returns the first candidate that loads, and never null: when none does, the caller gets an empty
// tree and can go on to scan with it. A folder is tried under its current config name first and
// its old one second, an index only under the path given.
std::unique_ptr<QivOpt> LoadExternalIndexFile(ExternalIndexMode mode, const QivWideString& path) {
    std::vector<QivWideString> candidates;
    if (mode == ExternalIndexMode::Library) {
        const std::u16string folder(WithTrailingSeparator(path).View());
        candidates = {QivWideString(folder + kGlobalConfigName), QivWideString(folder + kGlobalOldConfigName)};
    } else {
        candidates = {path};
    }
    // Each candidate gets a tree of its own, so nothing a failed load may have left behind reaches
    // the next attempt or the empty result.
    for (const QivWideString& candidate : candidates) {
        // A candidate that is missing, cannot be read, is too short or carries neither seal
        // counts as absent: the next one is tried.
        auto tree = std::make_unique<QivOpt>();
        if (LoadSealedOptFile(tree.get(), candidate)) return tree;
    }
    return std::make_unique<QivOpt>();
}

// Splits an entry's text at each line feed and keeps empty pieces, so the number of lines is
// always the number of line feeds plus one: "D:/Books/\nNovels" gives two lines, empty text gives
// one empty line. ReconnectCollections relies on that count to tell whether an entry is well
// formed.
std::vector<std::u16string> RecentEntryLines(const QivWideString& text) {
    std::vector<std::u16string> lines;
    const std::u16string_view view = text.View();
    size_t start = 0;
    for (;;) {
        const size_t end = view.find(u'\n', start);
        // Without a further line feed the length is npos, which takes the rest of the text as the
        // last line.
        lines.emplace_back(view.substr(start, end == view.npos ? view.npos : end - start));
        if (end == view.npos) return lines;
        start = end + 1;
    }
}

// Appends an entry, first deleting from the front until there is room for one more, so the list
// stays within its limit and the oldest entries go first.
void AddRecentEntry(QivOpt& list, const QivWideString& text) {
    while (list.ChildCount() >= kRecentListLimit) delete list.FirstChild();
    const QivOpt* last = nullptr;
    for (const QivOpt* entry = list.FirstChild(); entry; entry = list.NextChild(entry)) last = entry;
    // The new id follows the last entry's rather than the count, because deletions leave gaps:
    // after entries 3, 4 and 5 comes 6, where the count of three would give an id already in use.
    list.SetChildText(last ? last->Id() + 1 : 0, text);
}

// Registers this object as the receiver of the catalogue's notices about added and removed
// collections. The catalogue keeps a bare pointer to it, so the destructor has to withdraw the
// callbacks.
OutsideCollections::OutsideCollections(LibraryComponentHost& host) : host_(host) {
    host_.Owner().Texts().Set(kMountTexts);
    QivLibrary& library = host_.Library();
    library.collectionAdded = &OutsideCollections::OnCollectionAdded;
    library.collectionAddedData = this;
    library.collectionRemoved = &OutsideCollections::OnCollectionRemoved;
    library.collectionRemovedData = this;
}

OutsideCollections::~OutsideCollections() {
    // The collections go with the catalogue, after the tree nodes that show them.
    QivLibrary& library = host_.Library();
    // The catalogue outlives this object and deletes its collections later; a callback left in
    // place would then be run with the address of a destroyed object.
    library.collectionAdded = nullptr;
    library.collectionRemoved = nullptr;
}

// Enables each disconnect item only while a collection of its kind is connected. The items are
// looked up by object name, and one that is not in the menu is passed over.
void OutsideCollections::UpdateDisconnectItems() {
    bool kinds[4] = {};
    for (const QivLibraryCollection* c = host_.Library().firstCollection; c; c = c->next)
        if (c->kind >= 0 && c->kind < 4) kinds[c->kind] = true;
    QMenuBar& menu = host_.MenuBar();
    if (auto* item = menu.findChild<QAction*>("DisconnectExternalLibrary1"))
        item->setEnabled(kinds[QivLibraryCollection::kMountedFolder]);
    if (auto* item = menu.findChild<QAction*>("DisconnectExternalDatabase1"))
        item->setEnabled(kinds[QivLibraryCollection::kMountedIndex]);
    if (auto* item = menu.findChild<QAction*>("DisconnectMyHomeLibLibrary1"))
        item->setEnabled(kinds[QivLibraryCollection::kBookList]);
}

// Creates the collection and fills it by a scan, returning the number of books added. It leaves
// the recent lists, the record of connected collections and the error messages to its callers,
// which lets MountOutside and ReconnectCollections share it.
int32_t OutsideCollections::ConnectOutsideCollection(ExternalIndexMode mode, const QivWideString& path,
                                              const QivWideString& name) {
    const bool isLibrary = mode == ExternalIndexMode::Library;
    const QivWideString folder = isLibrary ? WithTrailingSeparator(path) : QivWideString();
    std::unique_ptr<QivOpt> saved = LoadExternalIndexFile(mode, path);
    QivLibrary& library = host_.Library();
    // The catalogue owns the collection; it is deleted below when it brought no book.
    auto* collection = new QivLibraryCollection(&library, KindOf(mode), name);
    if (isLibrary)
        collection->folder = folder;
    else
        collection->sourceFile = path;
    BookFolderScanSetting setting;
    setting.library = &library;
    setting.owner = &host_.Owner();
    setting.texts.find01 = host_.Owner().GetText("Find01");
    setting.texts.find02 = host_.Owner().GetText("Find02");
    setting.texts.saving = host_.MainWindow().SavingCaption();
    // The trees are held while the scan files the books and saves them, as the scan holds a
    // window's trees.
    const LibraryTree trees[] = {LibraryTree::Category, LibraryTree::Author, LibraryTree::Other};
    for (LibraryTree tree : trees) host_.BeginTreeUpdate(tree);
    const int32_t added = ScanBookFolder(setting, folder, *saved, collection);
    // The trees are released in the reverse of the order in which they were held.
    for (auto tree = std::rbegin(trees); tree != std::rend(trees); ++tree) host_.EndTreeUpdate(*tree);
    host_.RefreshCurrentTreeNode();
    // A count of zero or below means failure. The collection was already in the catalogue during
    // the refresh above, so the current node is refreshed once more after the deletion.
    if (added <= 0) {
        delete collection;  // nothing was found: nothing is remembered
        host_.RefreshCurrentTreeNode();
    }
    return added;
}

// Connects and, on success, remembers the collection. A replacedEntry of zero or more is the id of
// the recent entry that the new one takes the place of; a negative one replaces nothing. Returns 0
// while a long job runs or when no book was found.
int32_t OutsideCollections::MountOutside(ExternalIndexMode mode, const MountChoice& choice, int32_t replacedEntry) {
    if (host_.LongJobRunning()) return 0;
    QCoreApplication::processEvents();
    const bool isLibrary = mode == ExternalIndexMode::Library;
    const int32_t added = ConnectOutsideCollection(mode, choice.path, choice.name);
    if (added <= 0) {
        // Said in words: a folder of other books, a gone folder and a file that lists nothing
        // all leave the menu as it was.
        UpdateDisconnectItems();
        const char* reason = !isLibrary                     ? "TextIndexNoBooks"
                             : IsExistingFolder(choice.path) ? "TextFolderNoBooks"
                                                             : "TextFolderMissing";
        host_.Bulk().ShowError(host_.Owner().GetText(reason) + u"\r\n" + choice.path.ToWideString());
        return 0;
    }
    const QivWideString folder = isLibrary ? WithTrailingSeparator(choice.path) : QivWideString();
    const uint32_t listId = isLibrary ? LibraryOptions::kIdRecentLibraries : LibraryOptions::kIdRecentIndexes;
    // Path first, then name, with a line feed between them: the layout that RecentEntryLines takes
    // apart.
    const std::u16string text = std::u16string((isLibrary ? folder : choice.path).View()) + u'\n' +
                                std::u16string(choice.name.View());
    QivOpt& recent = *host_.Library().libraryOptions.FindOrAddChild(listId);
    // Removed only now that the connection has succeeded, so a failed attempt keeps its entry.
    // Removing it before the new one is added also frees its place: in a full list no other entry
    // is pushed out.
    if (replacedEntry >= 0) delete recent.FindChild(uint32_t(replacedEntry));
    AddRecentEntry(recent, QivWideString(text));
    RememberConnectedCollections();
    BuildRecentMenus();
    return added;
}

// Rewrites the whole record from the collections connected at this moment, so it must run after a
// collection has been added or deleted, not before.
void OutsideCollections::RememberConnectedCollections() {
    QivLibrary& library = host_.Library();
    QivOpt& record = *library.libraryOptions.FindOrAddChild(LibraryOptions::kIdConnectedCollections);
    record.Clear();
    uint32_t id = 0;
    for (const QivLibraryCollection* c = library.firstCollection; c; c = c->next) {
        std::u16string text;
        switch (c->kind) {
            case QivLibraryCollection::kMountedFolder: text = c->folder.ToWideString(); break;
            case QivLibraryCollection::kMountedIndex: text = c->sourceFile.ToWideString(); break;
            case QivLibraryCollection::kBookList:
                text = c->folder.ToWideString() + u'\n' + c->sourceFile.ToWideString();
                break;
            // Continues the loop over the collections, so other kinds are left out and use up no
            // id.
            default: continue;
        }
        QivOpt* entry = record.SetChildText(id++, QivWideString(text + u'\n' + c->name.ToWideString()));
        // The kind is stored beside the text because a folder and an index both have two lines and
        // could not be told apart by them.
        entry->SetChildInt(kIdEntryKind, c->kind);
    }
}

// Connects the recorded collections again, one after another. A failure does not stop the rest;
// all failures are gathered into one message at the end.
void OutsideCollections::ReconnectCollections() {
    const QivOpt* record = host_.Library().libraryOptions.FindChild(LibraryOptions::kIdConnectedCollections);
    if (!record || record->ChildCount() == 0) return;
    // The entries are read first: each connection rewrites the record.
    std::vector<std::pair<int32_t, std::vector<std::u16string>>> entries;
    for (const QivOpt* entry = record->FirstChild(); entry; entry = record->NextChild(entry))
        entries.emplace_back(entry->GetChildInt(kIdEntryKind, -1), RecentEntryLines(entry->GetText()));
    std::u16string failed;
    for (const auto& [kind, lines] : entries) {
        int32_t books = 0;
        if ((kind == QivLibraryCollection::kMountedFolder || kind == QivLibraryCollection::kMountedIndex) &&
            lines.size() == 2) {
            const ExternalIndexMode mode =
                kind == QivLibraryCollection::kMountedFolder ? ExternalIndexMode::Library : ExternalIndexMode::Index;
            books = ConnectOutsideCollection(mode, QivWideString(lines[0]), QivWideString(lines[1]));
        } else if (kind == QivLibraryCollection::kBookList && lines.size() == 3) {
            books = ConnectCatalogue(QivWideString(lines[0]), QivWideString(lines[1]), QivWideString(lines[2]));
        } else {
            continue;  // not an entry this program writes
        }
        // The name is the last line and the path the one before it, which holds for both layouts;
        // for a book list that path is its source file, not its folder.
        if (books <= 0) failed += u"\r\n" + lines.back() + u" - " + lines[lines.size() - 2];
    }
    // Written from what is really connected now, so entries that failed or were skipped drop out
    // of the record and are not tried again next time.
    RememberConnectedCollections();
    BuildRecentMenus();
    if (!failed.empty()) host_.Bulk().ShowError(host_.Owner().GetText("TextReconnectFailed") + failed);
}

void OutsideCollections::MountOutside(ExternalIndexMode mode) {
    const MountChoice choice = host_.MountDialogs().Connect(mode);
    if (choice.ok) MountOutside(mode, choice);
}

// Offers the names of the connected collections of this kind and disconnects the chosen one. The
// menus are rebuilt even when the dialog is cancelled.
void OutsideCollections::UnmountOutside(ExternalIndexMode mode) {
    if (host_.LongJobRunning()) return;
    const int32_t kind = KindOf(mode);
    std::vector<QivWideString> names;
    for (const QivLibraryCollection* c = host_.Library().firstCollection; c; c = c->next)
        if (c->kind == kind) names.push_back(c->name);
    QivWideString chosen;
    if (host_.MountDialogs().Disconnect(mode, names, chosen)) {
        QCoreApplication::processEvents();
        QivLibraryCollection* collection = host_.Library().firstCollection;
        // The dialog hands back only a name, so kind and name are compared together; of two
        // collections alike in both, the first in the catalogue's list is taken.
        while (collection && !(collection->kind == kind && collection->name.View() == chosen.View()))
            collection = collection->next;
        if (collection) DisconnectCollection(*collection, mode == ExternalIndexMode::Library ? "Text10" : "Text11");
    }
    BuildRecentMenus();
}

// Deletes the collection's books and then the collection itself, so the caller's reference is dead
// on return. The progress runs over the whole catalogue's book count, since every book is visited
// to see whether it belongs here.
void OutsideCollections::DisconnectCollection(QivLibraryCollection& collection, const char* captionKey) {
    QivLibrary& library = host_.Library();
    QivProgress progress(&host_.Owner(), library.bookCount, host_.Owner().GetText(captionKey));
    const LibraryTree trees[] = {LibraryTree::Category, LibraryTree::Author, LibraryTree::Other};
    for (LibraryTree tree : trees) host_.BeginTreeUpdate(tree);
    {
        // The hold lasts for this block only and ends before the trees are released below.
        QivLibraryIndexHold hold(library);
        int index = 0;
        for (QivLibraryFile* book = library.firstBook; book; index++) {
            // The successor is read before the book may be deleted, as its next pointer is gone
            // afterwards.
            QivLibraryFile* following = book->next;
            progress.Step(index);
            if (book->collection == &collection) delete book;
            book = following;
        }
        // Comes after the loop because the books point to their collection and are compared with
        // its address.
        delete &collection;
    }
    for (auto tree = std::rbegin(trees); tree != std::rend(trees); ++tree) host_.EndTreeUpdate(*tree);
    RememberConnectedCollections();
    // The node, the preview and the current book may all have been showing books that were just
    // deleted.
    host_.RefreshCurrentTreeNode();
    host_.RepaintPreview();
    host_.ShowCurrentBook();
}
