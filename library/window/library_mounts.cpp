// The library window's connect and disconnect commands for outside libraries and indexes.

#include "library/window/library_mounts.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenuBar>

#include "app/book_folder_scan.h"
#include "app/program_values.h"
#include "common/containers/option_file.h"
#include "common/threads/progress.h"
#include "library/model/library_file.h"
#include "library/model/library_options.h"
#include "library/window/library_window.h"

namespace {

constexpr platform::TextRow kMountTexts[] = {
    {"Text10", u"Disconnecting External Library", u"Отключение внешней библиотеки"},
    {"Text11", u"Disconnecting External Index", u"Отключение внешней базы"},
};

QivWideString WithTrailingSeparator(const QivWideString& folder) {
    std::u16string text(folder.View());
    if (text.empty() || (text.back() != u'/' && text.back() != u'\\')) text += u'/';
    return QivWideString(text);
}

int32_t KindOf(ExternalIndexMode mode) {
    return mode == ExternalIndexMode::Library ? QivLibraryCollection::kMountedFolder
                                              : QivLibraryCollection::kMountedIndex;
}

}  // namespace

std::unique_ptr<QivOpt> LoadExternalIndexFile(ExternalIndexMode mode, const QivWideString& path) {
    std::vector<QivWideString> candidates;
    if (mode == ExternalIndexMode::Library) {
        const std::u16string folder(WithTrailingSeparator(path).View());
        candidates = {QivWideString(folder + kGlobalConfigName), QivWideString(folder + kGlobalOldConfigName)};
    } else {
        candidates = {path};
    }
    for (const QivWideString& candidate : candidates) {
        // A candidate that is missing, cannot be read, is too short or carries neither seal
        // counts as absent: the next one is tried.
        auto tree = std::make_unique<QivOpt>();
        if (LoadSealedOptFile(tree.get(), candidate)) return tree;
    }
    return std::make_unique<QivOpt>();
}

void AddRecentEntry(QivOpt& list, const QivWideString& text) {
    while (list.ChildCount() >= kRecentListLimit) delete list.FirstChild();
    const QivOpt* last = nullptr;
    for (const QivOpt* entry = list.FirstChild(); entry; entry = list.NextChild(entry)) last = entry;
    list.SetChildText(last ? last->Id() + 1 : 0, text);
}

void TAA_Library::MountExternalLibrary1Click() { MountOutside(ExternalIndexMode::Library); }
void TAA_Library::MountExternalIndex1Click() { MountOutside(ExternalIndexMode::Index); }
void TAA_Library::UnMountExternalLibrary1Click() { UnmountOutside(ExternalIndexMode::Library); }
void TAA_Library::UnMountExternalIndex1Click() { UnmountOutside(ExternalIndexMode::Index); }

void TAA_Library::ConnectMountCommands() {
    Texts().Set(kMountTexts);
    const auto bind = [this](const char* name, void (TAA_Library::*handler)()) {
        auto* action = MainMenu1->findChild<QAction*>(name);
        if (!action) return;
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, handler);
    };
    bind("ConnectExternalLibrary1", &TAA_Library::MountExternalLibrary1Click);
    bind("ConnectExternalDatabase1", &TAA_Library::MountExternalIndex1Click);
    bind("DisconnectExternalLibrary1", &TAA_Library::UnMountExternalLibrary1Click);
    bind("DisconnectExternalDatabase1", &TAA_Library::UnMountExternalIndex1Click);
    UpdateDisconnectItems();
}

void TAA_Library::UpdateDisconnectItems() {
    bool kinds[4] = {};
    for (const QivLibraryCollection* c = library.firstCollection; c; c = c->next)
        if (c->kind >= 0 && c->kind < 4) kinds[c->kind] = true;
    if (auto* item = MainMenu1->findChild<QAction*>("DisconnectExternalLibrary1"))
        item->setEnabled(kinds[QivLibraryCollection::kMountedFolder]);
    if (auto* item = MainMenu1->findChild<QAction*>("DisconnectExternalDatabase1"))
        item->setEnabled(kinds[QivLibraryCollection::kMountedIndex]);
    if (auto* item = MainMenu1->findChild<QAction*>("DisconnectMyHomeLibLibrary1"))
        item->setEnabled(kinds[QivLibraryCollection::kBookList]);
}

int32_t TAA_Library::MountOutside(ExternalIndexMode mode, const MountChoice& choice, int32_t replacedEntry) {
    if (LongJobRunning()) return 0;
    QCoreApplication::processEvents();
    const bool isLibrary = mode == ExternalIndexMode::Library;
    const QivWideString folder = isLibrary ? WithTrailingSeparator(choice.path) : QivWideString();
    std::unique_ptr<QivOpt> saved = LoadExternalIndexFile(mode, choice.path);
    // The catalogue owns the collection; it is deleted below when it brought no book.
    auto* collection = new QivLibraryCollection(&library, KindOf(mode), choice.name);
    if (isLibrary)
        collection->folder = folder;
    else
        collection->sourceFile = choice.path;
    BookFolderScanSetting setting;
    setting.library = &library;
    setting.window = this;
    setting.owner = this;
    setting.texts.find01 = GetText("Find01");
    setting.texts.find02 = GetText("Find02");
    setting.texts.saving = mainWindow->SavingCaption();
    const int32_t added = ScanBookFolder(setting, folder, *saved, collection);
    if (added <= 0) {
        delete collection;  // nothing was found: nothing is remembered
        RefreshCurrentTreeNode();
        UpdateDisconnectItems();
        return 0;
    }
    const uint32_t listId = isLibrary ? LibraryOptions::kIdRecentLibraries : LibraryOptions::kIdRecentIndexes;
    const std::u16string text = std::u16string((isLibrary ? folder : choice.path).View()) + u'\n' +
                                std::u16string(choice.name.View());
    QivOpt& recent = *library.libraryOptions.FindOrAddChild(listId);
    if (replacedEntry >= 0) delete recent.FindChild(uint32_t(replacedEntry));
    AddRecentEntry(recent, QivWideString(text));
    BuildRecentMenus();
    return added;
}

void TAA_Library::MountOutside(ExternalIndexMode mode) {
    const MountChoice choice = mountDialogs->Connect(mode);
    if (choice.ok) MountOutside(mode, choice);
}

void TAA_Library::UnmountOutside(ExternalIndexMode mode) {
    if (LongJobRunning()) return;
    const int32_t kind = KindOf(mode);
    std::vector<QivWideString> names;
    for (const QivLibraryCollection* c = library.firstCollection; c; c = c->next)
        if (c->kind == kind) names.push_back(c->name);
    QivWideString chosen;
    if (mountDialogs->Disconnect(mode, names, chosen)) {
        QCoreApplication::processEvents();
        QivLibraryCollection* collection = library.firstCollection;
        while (collection && !(collection->kind == kind && collection->name.View() == chosen.View()))
            collection = collection->next;
        if (collection) DisconnectCollection(*collection, mode);
    }
    BuildRecentMenus();
}

void TAA_Library::DisconnectCollection(QivLibraryCollection& collection, ExternalIndexMode mode) {
    QivProgress progress(this, library.bookCount,
                         GetText(mode == ExternalIndexMode::Library ? "Text10" : "Text11"));
    const LibraryTree trees[] = {LibraryTree::Category, LibraryTree::Author, LibraryTree::Other};
    for (LibraryTree tree : trees) BeginTreeUpdate(tree);
    {
        QivLibraryIndexHold hold(library);
        int index = 0;
        for (QivLibraryFile* book = library.firstBook; book; index++) {
            QivLibraryFile* following = book->next;
            progress.Step(index);
            if (book->collection == &collection) delete book;
            book = following;
        }
        delete &collection;
    }
    for (auto tree = std::rbegin(trees); tree != std::rend(trees); ++tree) EndTreeUpdate(*tree);
    RefreshCurrentTreeNode();
    PaintBoxPreview->update();
    ShowCurrentBook();
}
