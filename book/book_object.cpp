/*
 * Opens a book's text and options through the service table and loads its two paragraph indexes on
 * request. OpenFailed must succeed before LoadIndexesFailed, which needs the open text and its
 * length. Failures end in Close, and damaged data also takes the book out of service.
 */
#include "book/book_object.h"

#include "common/containers/container.h"
#include "common/containers/container_entry_hold.h"
#include "common/containers/option_container.h"

namespace {

constexpr int32_t kMountedIndex = 2;

}  // namespace

QivBookObject::QivBookObject(const QivBookFileServices* services) : services(services) {}

bool QivBookObject::OpenFailed(QivLibraryFile* newBook) {
    Close();
    book = newBook;
    readPosition = 0;
    textLength = 0;
    options.Clear();
    // Nothing has been opened yet, so forgetting the book is enough here.
    if (!book || services->isUnavailable(book) || services->collectionKind(book) == kMountedIndex) {
        book = nullptr;
        return true;
    }
    try {
        services->openContainer(book);
        // Set as soon as the reference is taken, so that each later exit through Close gives it
        // back.
        holdsContainer_ = true;
        QivContainer* container = services->container(book);
        if (!container) {
            Close();
            return true;
        }
        services->prepareEntries(book);
        QivContainerSecurity* security = services->textSecurity(book);
        if (!security) {
            Close();
            return true;
        }
        textStream = container->OpenFile(security, u"Text", QivWideString());
        textLength = uint64_t(textStream->Size());
        bool damaged = false;
        {
            // The inner block ends the hold on the entry before CloseDamaged can close the
            // container.
            ContainerEntryHold entry(container, container->OpenFile(security, u"Options", QivWideString()));
            try {
                // A thrown int counts as a damaged record; other exceptions reach the outer
                // handler, which closes and rethrows without marking the book.
                ReadOptFromContainerFile(&options, entry.Get(), 0);
            } catch (int) {
                damaged = true;
            }
        }
        if (damaged) {
            options.Clear();
            CloseDamaged();
            return true;
        }
        // Points into options, so it must not be used after options is cleared or read again.
        patches = options.FindChild(kPatchRecordId);
        return false;
    } catch (...) {
        Close();
        throw;
    }
}

bool QivBookObject::LoadIndex(const char16_t* name, QivParagInfo& list) {
    QivContainer* container = services->container(book);
    ContainerEntryHold entry(container, container->OpenFile(services->textSecurity(book), name, QivWideString()));
    return LoadParagIndex(list, entry.Get(), textLength);
}

bool QivBookObject::LoadIndexesFailed() {
    if (!book || !textStream) return true;
    try {
        if (!LoadIndex(u"Index", sections) || !LoadIndex(u"IndexRaw", paragraphs)) {
            CloseDamaged();
            return true;
        }
    } catch (...) {
        Close();
        throw;
    }
    return false;
}

void QivBookObject::CloseDamaged() {
    // Close forgets the book, so the pointer is kept for marking it afterwards.
    QivLibraryFile* damaged = book;
    Close();
    if (damaged) services->markUnavailable(damaged);
}

void QivBookObject::Close() {
    sections.Clear();
    paragraphs.Clear();
    patches = nullptr;
    if (!book) return;
    QivLibraryFile* closing = book;
    // Cleared before the calls below, so a nested Close returns at the check above.
    book = nullptr;
    if (textStream) {
        QivContainerOpenedFile* stream = textStream;
        textStream = nullptr;
        // The container may have been closed for every opener meanwhile (the book was taken out
        // of service); its entries went with it.
        if (QivContainer* container = services->container(closing)) {
            try {
                container->ReleaseOpenedFile(stream);
            } catch (...) {
                // Only read through: nothing of the entry is lost.
            }
        }
    }
    if (holdsContainer_) {
        holdsContainer_ = false;
        services->closeContainer(closing);
    }
}
