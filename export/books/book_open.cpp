// Opening a book of the library for export, exporting it into the export folder, and handing it
// to the e-book compiler.
#include "export/books/book_export.h"

#include "book/reading_state.h"
#include "book/text_atom.h"
#include "common/containers/container.h"
#include "common/containers/container_entry_hold.h"
#include "common/containers/option_container.h"
#include "common/files/file_system.h"
#include "import/documents/import_converters.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "platform/automation/automation.h"
#include "platform/files.h"
#include "platform/native_path.h"

namespace {

const QivWideString kNoGroup;

// Closes the handle at the end of the scope, which covers the early returns and the exceptions of
// the automation calls. It can't be copied, since two holders would close one handle twice.
struct HandleHold {
    explicit HandleHold(platform::FileHandle h) : handle(h) {}
    ~HandleHold() {
        if (handle != platform::kInvalidHandle) platform::CloseFile(handle);
    }
    HandleHold(const HandleHold&) = delete;
    HandleHold& operator=(const HandleHold&) = delete;
    platform::FileHandle handle;
};

// Reads an index entry; false when it is missing or cannot describe the text.
bool ReadIndex(QivContainer& container, QivContainerSecurity* security, const char16_t* name, QivParagInfo& list,
               uint64_t textSize) {
    // The hold keeps the entry open until LoadParagIndex has finished and lets go of it on return,
    // also when the load fails.
    ContainerEntryHold entry(&container, container.OpenFile(security, name, kNoGroup));
    return LoadParagIndex(list, entry.Get(), textSize);
}

}  // namespace

bool BookExport::OpenBookFailed() {
    // An earlier book is closed first, so indexes, options and bookmarks of two books never mix.
    CloseBook();
    if (!Book || Book->unavailable) return true;
    Book->OpenContainer();
    // Kept apart from Book, which callers may change: CloseBook must close the container that was
    // opened here. It is set before the checks below, so that their failures close it too.
    openedBook_ = Book;
    Book->AddCloseNotify(nullptr, nullptr);
    QivContainer* container = Book->container;
    if (!container || !Book->textSecurity) {
        CloseBook();
        return true;
    }
    try {
        TextFile = container->OpenFile(Book->textSecurity, u"Text", kNoGroup);
        TextPosition = 0;
        // A negative size counts as 0. This size is then the bound against which both indexes are
        // checked, so the text has to be opened before them.
        TextSize = uint64_t(std::max<int64_t>(TextFile->Size(), 0));
        // Index values of a damaged file are checked against the text before any is used.
        if (!ReadIndex(*container, Book->textSecurity, u"Index", IndexList, TextSize) ||
            !ReadIndex(*container, Book->textSecurity, u"IndexRaw", IndexRawList, TextSize)) {
            CloseBook();
            return true;
        }
        BookOptions = std::make_unique<QivOpt>();
        {
            ContainerEntryHold options(container, container->OpenFile(Book->textSecurity, u"Options", kNoGroup));
            ReadOptFromContainerFile(BookOptions.get(), options.Get(), 0);
        }
        // Points into the tree owned by BookOptions and is valid only as long as that lives; null
        // when the book has no patches.
        PatchRecord = BookOptions->FindChild(kPatchRecordId);
        TakeBookmarks(*BookOptions, Bookmarks);
        Authors = Book->authors;
        Title = Book->title;
        return false;
    } catch (...) {
        // A read that throws halfway ends like the other failures, with nothing left open.
        CloseBook();
        return true;
    }
}

// Also runs from the destructor, so an exception from releasing the entry is swallowed. The text
// entry is released before its container is closed. With openedBook_ null both steps are skipped,
// which makes a second call harmless.
void BookExport::CloseBook() {
    if (TextFile && openedBook_ && openedBook_->container) {
        try {
            openedBook_->container->ReleaseOpenedFile(TextFile);
        } catch (...) {
        }
    }
    TextFile = nullptr;
    if (openedBook_) openedBook_->CloseContainer();
    openedBook_ = nullptr;
    Lines.Clear();
    Bookmarks.Clear();
    BookmarkCursor = nullptr;
    // Cleared together with BookOptions, whose tree it points into.
    PatchRecord = nullptr;
    BookOptions.reset();
    IndexList.Clear();
    IndexRawList.Clear();
    TextPosition = 0;
    TextSize = 0;
}

// Checks the book and the folder, builds the name rule from the library's options, then writes by
// FileFormat. NotOpened here means only that Book or its library is null; the method doesn't call
// OpenBookFailed itself.
ExportOutcome BookExport::ExportBookToFile() {
    if (!Book || !Book->library) return ExportOutcome::NotOpened;
    if (!IsExistingFolder(ExportFolder) && !ForceFolders(ExportFolder)) return ExportOutcome::FolderFailed;
    const LibraryOptions options(Book->library->libraryOptions);
    const QivWideString pattern = options.ExportNameTemplate();
    const int32_t maximum = options.ExportNameMaxLength();
    const bool transliterate = options.ExportNameTransliterate();
    const bool underscores = options.ExportNameUnderscores();
    // The naming options are read once and shared, so the text file and the document made from it
    // differ only in the extension passed.
    auto name = [&](const char16_t* extension) {
        return Book->MakeFileName(ExportFolder, extension, underscores, transliterate, maximum, pattern);
    };
    switch (settings.FileFormat) {
    case 1:
        return WriteHtmlFileFailed(HtmlPageTitle(Book->authors, Book->displayAuthors, Book->title), name(u".htm"))
                   ? ExportOutcome::WriteFailed
                   : ExportOutcome::Exported;
    // The text file is a step on the way: it is written as UTF-16 whatever code page is selected,
    // converted, and erased only once the document was made.
    case 2: {
        const QivWideString text = name(u".txt");
        if (WriteTextFileFailed(true, true, text)) return ExportOutcome::WriteFailed;
        const QivWideString document = name(u".doc");
        bool failed;
        if (OpenDocOfficeInstalled()) {
            // office is a member and serves later books too, while the Word converter below lives
            // for this one book.
            failed = OpenDocToRtfFailed(office, u"MS Word 97", text, document);
        } else {
            QivDocConverter converter;
            failed = ConvertWithWordToDocFailed(converter, text, document);
        }
        if (failed) return ExportOutcome::WordUnavailable;
        EraseFile(text);
        return ExportOutcome::Exported;
    }
    case 3: {
        const QivWideString text = name(u".txt");
        if (WriteTextFileFailed(true, true, text)) return ExportOutcome::WriteFailed;
        // Unlike the Word export, the text file stays here on success as well.
        return ExportToEBookCompilerFailed(Book->title, Book->authors, text) ? ExportOutcome::NoCompiler
                                                                              : ExportOutcome::Exported;
    }
    // Each other value of FileFormat gives plain text in the selected code page.
    default:
        return WriteTextFileFailed(false, true, name(u".txt")) ? ExportOutcome::WriteFailed : ExportOutcome::Exported;
    }
}

bool ExportToEBookCompilerFailed(const QivWideString& title, const QivWideString& author, const QivWideString& path) {
    using platform::AutomationValue;
    try {
        std::unique_ptr<platform::AutomationObject> compiler = platform::CreateAutomationObject(kEBookCompilerClass);
        const HandleHold file(platform::OpenFileExisting(platform::ToNativePath(path.View()), false));
        if (file.handle == platform::kInvalidHandle) return true;
        // Seeking to the end yields the size. The cap keeps the offsets passed to SetText within
        // 32 bits.
        const int64_t size = std::min<int64_t>(platform::SeekFile(file.handle, 0, 2), INT32_MAX);
        // The pieces start after the byte-order mark, at the offsets they are announced with.
        if (size <= 2 || platform::SeekFile(file.handle, 2, 0) != 2) return true;
        compiler->Invoke("SetProperty", {AutomationValue(u"AUTHOR"), AutomationValue(std::u16string(author.View()))});
        compiler->Invoke("SetProperty", {AutomationValue(u"NAME"), AutomationValue(std::u16string(title.View()))});
        compiler->Invoke("SetProperty", {AutomationValue(u"COMMENT"),
                                         AutomationValue(u"Book exported from Lumivexaranthos Professional "
                                                         u"(https://lumivexaranthos.example/)")});
        std::vector<char> bytes(8192);
        // With 10002 bytes, the first piece is 8192 bytes, announced as offset 0 and 4096 units;
        // the second is 1808 bytes, offset 4096 and 904 units. The file is read in sequence from
        // byte 2, so no further seek is needed, and a short read counts as failure.
        for (int64_t i = 2; i < size; i += 8192) {
            const int64_t end = std::min(size, i + 8192);
            // Clears the lowest bit: 7 bytes left over give 6, or three units. A single last byte
            // gives 0 and is skipped.
            const int64_t n = (end - i) & ~int64_t(1);  // whole UTF-16 units only
            if (n == 0) continue;
            if (platform::ReadFile(file.handle, bytes.data(), n) != n) return true;
            std::u16string piece(size_t(n / 2), u'\0');
            // Joins low byte and high byte: 0x41, 0x04 becomes 0x0441. The casts keep a char of
            // 0x80 or more from being sign-extended into the other half.
            for (size_t k = 0; k < piece.size(); ++k)
                piece[k] = char16_t(uint8_t(bytes[2 * k]) | uint8_t(bytes[2 * k + 1]) << 8);
            compiler->Invoke("SetText", {AutomationValue(int32_t((i - 2) / 2)), AutomationValue(std::move(piece)),
                                         AutomationValue(int32_t(n / 2))});
        }
        // Started last, when the properties and all pieces have been handed over.
        compiler->Invoke("RunWizard", {AutomationValue(int32_t(0))});
        return false;
    } catch (...) {
        return true;
    }
}
