#pragma once
// A book opened for reading its text outside the reading view: the opened "Text" entry, the
// book's "Options" record with its edited paragraphs, and the two paragraph indexes.
//
// The book file object (QivLibraryFile) belongs to the library data layer, which stands above
// the book engine; the engine reaches it only through the table of services that the library
// data layer provides (LibraryBookFileServices) and that the owner passes in.

#include <cstdint>
#include "book/parag_info.h"
#include "book/text_atom.h"
#include "common/records/property_record.h"

class QivContainer;
class QivContainerSecurity;
class QivLibraryFile;

// What the book engine asks of the book file object.
struct QivBookFileServices {
    // Set when the book file cannot be used.
    bool (*isUnavailable)(const QivLibraryFile* book);
    // The kind of the book's collection (2: a mounted outside index, without book files).
    int32_t (*collectionKind)(const QivLibraryFile* book);
    // Takes one reference on the book's container; the container stays null when it fails.
    void (*openContainer)(QivLibraryFile* book);
    // Makes the text entries readable; the text security stays null when it fails.
    void (*prepareEntries)(QivLibraryFile* book);
    // Drops one reference on the book's container.
    void (*closeContainer)(QivLibraryFile* book);
    QivContainer* (*container)(const QivLibraryFile* book);
    QivContainerSecurity* (*textSecurity)(const QivLibraryFile* book);
    // Takes a book whose data is damaged out of service (closes its container for everyone).
    void (*markUnavailable)(QivLibraryFile* book);
};

class QivBookObject {
public:
    explicit QivBookObject(const QivBookFileServices* services);
    ~QivBookObject() { Close(); }
    QivBookObject(const QivBookObject&) = delete;
    QivBookObject& operator=(const QivBookObject&) = delete;

    // Binds the book, opens "Text" and reads "Options". True when it failed: the book
    // is unavailable, in a mounted index, its container or entries cannot be had, or its
    // "Options" record is damaged (the book is then marked unavailable). Failures of the
    // container layer raise QivContainerError after the object has closed itself.
    bool OpenFailed(QivLibraryFile* newBook);
    // Loads "Index" into sections and "IndexRaw" into paragraphs. True when it failed:
    // nothing is open, or when an index does not fit the text (the object closes and the book
    // is marked unavailable).
    bool LoadIndexesFailed();
    // Clears both lists, releases "Text" and the container reference, and forgets the book.
    void Close();

    const QivBookFileServices* services;
    QivLibraryFile* book = nullptr;
    QivContainerOpenedFile* textStream = nullptr;
    uint64_t readPosition = 0;
    uint64_t textLength = 0;
    QivOpt options;
    QivOpt* patches = nullptr;  // child 2049 of options, or null
    QivParagInfo sections;      // "Index"
    QivParagInfo paragraphs;    // "IndexRaw"

private:
    // Closes and takes the book out of service.
    void CloseDamaged();
    bool LoadIndex(const char16_t* name, QivParagInfo& list);

    bool holdsContainer_ = false;  // Open took a container reference
};
