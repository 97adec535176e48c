#pragma once
// What the import tests share: an engine item list built by hand (as the markup pipeline leaves
// it), a filing table that records what it was given, and the entries and paragraphs of a new
// book file read back through the library's own readers.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "book/book_object.h"
#include "book/text_atom.h"
#include "common/records/property_record.h"
#include "import/new_book_writer.h"
#include "markup/import_engine.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "tests/support/book_file_fixture.h"
#include "tests/support/book_files.h"
#include "tests/support/test_files.h"

namespace importtest {

using testsupport::Bytes;

// Limits the size of files this process writes while it lives; SIGXFSZ, which would end the
// test, is ignored, so a write past the limit fails as a full disk does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        handler_ = signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit saved_{};
    sighandler_t handler_ = SIG_DFL;
};

// A paragraph of 2000 letters that the compression cannot shrink much.
inline std::u16string UnevenLetters() {
    std::u16string line;
    for (int i = 0; i < 2000; i++) line += char16_t(u'a' + (i * 7919) % 26);
    return line;
}

// Appends items to an engine the way the pipeline leaves them.
struct Items {
    QivImport& engine;

    QivImportItem* Add(uint8_t kind) { return engine.AppendItem(kind); }
    Items& Text(const char16_t* text) {
        Add(kItemText)->text = QivWideString(text);
        return *this;
    }
    Items& Blanks(int count) {
        Add(kItemBlanks)->value = count;
        return *this;
    }
    Items& Break() {
        Add(kItemLineEnd);
        return *this;
    }
    Items& End() {
        Add(kItemDocumentEnd);
        return *this;
    }
    Items& Marker(uint8_t code, const char16_t* text = u"") {
        QivImportItem* item = Add(kItemMarker);
        item->value = code;
        item->text = QivWideString(text);
        return *this;
    }
    // A line start; starts a block when paragraphStart.
    Items& Line(bool paragraphStart, bool heading = false, bool verse = false) {
        auto* line = new QivImportLine;
        line->owner = &engine;
        line->number = engine.lastLine ? engine.lastLine->number + 1 : 0;
        line->previous = engine.lastLine;
        (engine.lastLine ? engine.lastLine->next : engine.firstLine) = line;
        engine.lastLine = line;
        line->paragraphStart = paragraphStart;
        line->heading = heading;
        line->verse = verse;
        QivImportItem* item = Add(kItemLineStart);
        item->line = line;
        line->startItem = item;
        return *this;
    }
    // A paragraph: a block start, the runs separated by blanks, a break.
    Items& Paragraph(std::initializer_list<const char16_t*> runs, bool heading = false) {
        Line(true, heading);
        bool first = true;
        for (const char16_t* run : runs) {
            if (!first) Blanks(1);
            Text(run);
            first = false;
        }
        return Break();
    }
    Items& Anchor(const char16_t* name) {
        QivImportItem* item = Add(kItemAnchor);
        item->text = QivWideString(name);
        engine.RegisterUrl(item);
        return *this;
    }
    Items& Picture(QivImportImage* image) {
        Add(kItemPicture)->image = image;
        return *this;
    }
};

inline QivImportImage* AddPicture(QivImport& engine, const char16_t* name, const Bytes& bytes, uint8_t kind = 0) {
    QivImportImage* image = engine.AddImage(QivWideString(name), true);
    if (!bytes.empty()) image->bytes.Assign(bytes.data(), int64_t(bytes.size()));
    image->kind = kind;
    return image;
}

// Records every filing and every error line.
struct Filing {
    struct Call {
        bool existing;
        bool keepAmpersands;
        std::u16string path, authors, title, comments, language, series;
        bool saveNow;
    };
    std::vector<Call> calls;
    std::vector<std::string> errors;  // key and path
    bool refuse = false;
    char token = 0;

    static QivLibraryFile* Store(void* userData, bool existing, bool keepAmpersands, const QivWideString& path,
                                 const QivWideString& authors, const QivWideString& title,
                                 const QivWideString& comments, const QivWideString& language,
                                 const QivWideString& series, bool saveNow) {
        auto* self = static_cast<Filing*>(userData);
        self->calls.push_back({existing, keepAmpersands, path.ToWideString(), authors.ToWideString(),
                               title.ToWideString(), comments.ToWideString(), language.ToWideString(),
                               series.ToWideString(), saveNow});
        // Only compared, never used as a record.
        return self->refuse ? nullptr : reinterpret_cast<QivLibraryFile*>(&self->token);
    }
    static void Error(void* userData, const char* key, const QivWideString& path, const std::u16string&) {
        static_cast<Filing*>(userData)->errors.push_back(std::string(key) + path.ToAnsiString());
    }
    ImportedBookStore StoreTable() { return {this, &Store}; }
    ImportLog Log() { return {this, &Error}; }
};

// A property record read from its stored bytes.
inline void ReadRecordBytes(QivOpt& record, const Bytes& bytes) {
    struct Source {
        const Bytes& bytes;
        size_t position = 0;
        // True when the count passes the end, as a byte source answers; a null buffer only asks.
        static bool Read(void* userData, void* buffer, uint32_t count) {
            auto* self = static_cast<Source*>(userData);
            if (self->position + count > self->bytes.size()) return true;
            if (buffer == nullptr) return false;
            if (count > 0) std::memcpy(buffer, self->bytes.data() + self->position, count);
            self->position += count;
            return false;
        }
    } source{bytes};
    record.ReadBinary(&Source::Read, &source);
}

// A new book file opened through the library's readers.
class OpenedBook {
public:
    explicit OpenedBook(const std::string& native)
        : own_(&library_, QivLibraryCollection::kOwnLibrary, u"Library"),
          book_(&library_, nullptr, &own_, "", testsupport::WidePath(native)) {
        book_.OpenContainer();
        book_.AddCloseNotify(nullptr, nullptr);
    }
    ~OpenedBook() { book_.CloseContainer(); }

    bool Opened() const { return book_.unavailable == 0 && book_.container != nullptr; }
    std::vector<std::u16string> EntryNames() {
        std::vector<std::u16string> names;
        for (QivContainerFile* e : book_.container->Entries()) names.push_back(e->fileName.ToWideString());
        return names;
    }
    bool Has(const char16_t* name) { return book_.container->FileExists(QivWideString(name), QivWideString()); }
    Bytes Entry(const char16_t* name) { return bookfiles::EntryBytes(book_, name); }
    std::unique_ptr<QivOpt> Record(const char16_t* name) {
        auto record = std::make_unique<QivOpt>();
        const Bytes bytes = Entry(name);
        ReadRecordBytes(*record, bytes);
        return record;
    }
    // The atoms of "Text" in one line: text as it stands, "_N" for N spaces, "<sC>" for style
    // code C, "<bT:N>" for a block of type T holding number N, "|" for a break.
    std::u16string Atoms() { return Walk(false); }
    // The text as a reader sees it: runs, a blank per space, a line end per break.
    std::u16string PlainText() { return Walk(true); }
    // The paragraphs as the reading view reads them; empty when the book does not open.
    std::vector<std::u16string> Paragraphs() {
        QivBookObject b(&LibraryBookFileServices);
        if (b.OpenFailed(&book_) || b.LoadIndexesFailed()) return {};
        return bookfile::ReadParagraphs(b, false);
    }

private:
    static std::u16string ToU16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

    std::u16string Walk(bool plain) {
        const Bytes text = Entry(u"Text");
        QivTextAtomRead r;
        r.memoryText = text.data();
        r.memoryTextSize = text.size();
        r.Start(0, text.size());
        std::u16string all;
        for (int32_t kind; (kind = r.Next(false)) != kAtomEnd;) {
            if (kind == kAtomText) all += r.text.View();
            if (kind == kAtomSpaces)
                all += plain ? std::u16string(size_t(r.count), u' ') : u"_" + ToU16(std::to_string(r.count));
            if (kind == kAtomBreak) all += plain ? u"\n" : u"|";
            if (plain) continue;
            if (kind == kAtomStyle) all += u"<s" + ToU16(std::to_string(r.value)) + u">";
            if (kind == kAtomBlock)
                all += u"<b" + ToU16(std::to_string(r.value)) + u":" + ToU16(std::to_string(BlockNumber(r.block))) + u">";
        }
        return all;
    }

    QivLibrary library_;
    QivLibraryCollection own_;
    QivLibraryFile book_;
};

}  // namespace importtest
