#pragma once
// Qiv_ePub reads an ePub book (a ZIP archive) into memory, lets the markup import engine parse its
// container and package documents, works out the reading order from the package's spine and
// guide, and then hands the engine every document, picture and style sheet of the book.
//
// Typical use: EPubReadFailed; when it succeeded, FeedAll; then the markup pipeline with the
// UTF-8 code page. Nothing is written to disk. The read lists the archive's members and unpacks
// only those something names ("mimetype", the container and package documents, what the
// reading order and the manifest name), which stay in memory until Clear: a member no item
// names costs nothing however large. What the reader unpacks is charged to the engine's budget,
// and each member is handed over once however often the package names it. Each href is resolved
// once however many items write it, and each item the spine names again is passed over before
// anything of it is looked at again; each path's share of the package folder is charged too.
// The read and the feeding poll the budget (the import's Cancel).

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/base/byte_buffer.h"
#include "common/text/wide_string.h"

class QivImport;
struct QivImportOEB;

// One member of the archive.
struct Qiv_ePub_File {
    int32_t ordinal = 0;   // position in the archive among the members kept
    int32_t useCount = 0;  // 1 once the book hands it over (a reading-order entry refers to it)
    QivWideString name;    // the path as the archive lists it
    int64_t size = 0;      // as the archive lists it; negative from 2 GiB on
    bool unread = false;   // its data failed its check: the book has no bytes of it
    QivMem data;           // its bytes, once something named it (a document's until it is fed)
};

// One entry of the reading order.
struct Qiv_ePub_File_Spine {
    Qiv_ePub_File* member = nullptr;  // not owned
    uint8_t kind = 0;                 // the engine's picture kinds: 12 document, 14 style sheet, ...
    QivWideString relativePath;       // the href as the package document writes it
    QivWideString fullPath;           // the member's path the href resolves to
    uint8_t fromSpine = 0;
};

// What an href of the package names: the member of the path it resolves to (null: none), and,
// when the look-up resolved it, that path.
struct Qiv_ePub_Href {
    Qiv_ePub_File* member = nullptr;  // not owned
    bool resolvedNow = false;
    QivWideString path;  // only when resolvedNow
};

// What of the archive could not be read; the book keeps the rest.
struct Qiv_ePub_Damage {
    bool archiveDamaged = false;              // cut short, or a record that could not be read
                                              // (of a ZIP archive: of anything else, nothing is)
    QivWideString brokenMember;               // where the archive broke, when its name could be read
    // Members whose data failed their check, entries passed over because their bytes are
    // another member's, and entries passed over for want of a name (by their place, "#2"): the
    // first few of those passed over, and how many more of them there were.
    std::vector<QivWideString> unreadMembers;
    int64_t moreUnread = 0;
    // In a damaged archive: documents the spine names that the archive no longer holds.
    std::vector<QivWideString> missingMembers;
};

class Qiv_ePub {
public:
    // Members held in memory at once may not pass this many bytes in all.
    static constexpr int64_t kMemoryLimit = int64_t(1) << 30;

    Qiv_ePub() = default;
    Qiv_ePub(const Qiv_ePub&) = delete;
    Qiv_ePub& operator=(const Qiv_ePub&) = delete;

    void Clear();
    // Hands the book to the engine after a successful read: the reading order, then what only
    // the manifest names (style sheets, pictures, documents neither spine nor guide lists), each
    // member once.
    void FeedAll();
    // role 2 for reading-order entries, 1 for the others.
    void FeedEntry(const Qiv_ePub_File_Spine& entry, int role);
    // The member whose name equals the path ignoring case (the first in archive order), or null.
    Qiv_ePub_File* FindFile(const QivWideString& path) const;
    // By name ignoring case, then by ordinal.
    static int CompareFiles(const Qiv_ePub_File* a, const Qiv_ePub_File* b);
    // The member path an href of the package document names: the package folder and the href
    // cut at "#", with "." and ".." resolved (never above the archive's root); the engine has
    // decoded its "%XX" escapes already. The folder's part of the path is charged to the
    // engine's budget.
    QivWideString ResolveHref(const QivWideString& href) const;

    const std::deque<Qiv_ePub_File_Spine>& ReadingOrder() const { return readingOrder_; }
    const std::deque<Qiv_ePub_File>& Members() const { return members_; }
    const QivWideString& PackageFolder() const { return packageFolder_; }
    const Qiv_ePub_Damage& Damage() const { return damage_; }

    // The bytes members may take in all; a book that needs more fails.
    int64_t memoryLimit = kMemoryLimit;

private:
    friend bool EPubReadFailed(Qiv_ePub& reader, const QivWideString& path, QivImport* engine);

    bool ListMembers();
    // Unpacks the members marked wanted that hold no bytes yet, in one walk of the archive;
    // false when one of them would take the members held past memoryLimit.
    bool UnpackWanted();
    bool UnpackMember(Qiv_ePub_File* member);
    // Marks what the reading order and the manifest name for unpacking.
    void WantNamedMembers();
    void NoteUnread(const QivWideString& name);
    void BuildIndex();
    bool HasEpubMimetype() const;
    bool ParseContainer();
    bool ParsePackage(const Qiv_ePub_File* package);
    void AddSpineEntries();
    void NoteMissing(const QivWideString& path);
    void AddGuideEntries(const char16_t* const* types, int count, bool atFront);
    // An entry of the member found, under the path of the href (resolved again unless found now;
    // the path found is taken).
    Qiv_ePub_File_Spine MakeEntry(const QivWideString& href, Qiv_ePub_Href& found, uint8_t kind,
                                  uint8_t fromSpine) const;
    QivWideString EntryPath(const QivWideString& href, Qiv_ePub_Href& found) const;
    // ResolveHref, and the member of the path (null: none).
    QivWideString ResolveHref(const QivWideString& href, Qiv_ePub_File*& member) const;
    // The member an href names: resolved the first time the href (up to its "#") is asked for,
    // then kept (the member, not the path).
    Qiv_ePub_Href LookUpHref(const QivWideString& href);

    QivImport* engine_ = nullptr;
    QivWideString path_;
    QivWideString packageFolder_;
    std::deque<Qiv_ePub_File> members_;
    std::vector<bool> wanted_;  // by ordinal: to be unpacked by the next UnpackWanted
    int64_t held_ = 0;          // bytes of the members unpacked
    // The names the damage notes hold and those of every entry passed over for sharing another
    // member's bytes, in upper case: each is noted once.
    std::unordered_set<std::u16string> noted_;
    std::vector<Qiv_ePub_File*> index_;
    std::deque<Qiv_ePub_File_Spine> readingOrder_;
    std::u16string resolvedFolder_;  // the package folder, its dots resolved
    // The member each href resolved names (null: none), by the href up to its "#".
    struct HrefHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view href) const { return std::hash<std::u16string_view>()(href); }
    };
    std::unordered_map<std::u16string, Qiv_ePub_File*, HrefHash, std::equal_to<>> hrefs_;
    Qiv_ePub_Damage damage_;
};

// The path with its "." segments and empty segments dropped and each ".." taking the segment
// before it (nothing at the root): "/" and "\" both end a segment, "/" joins those kept.
std::u16string ResolveDots(std::u16string_view path);
// Goes on resolving with the segments of path after those resolved (a result of ResolveDots):
// resolved becomes ResolveDots(resolved + "/" + path). It holds nothing but resolved.
void AppendResolvedDots(std::u16string& resolved, std::u16string_view path);

// Reads the archive and works out the reading order; true when it failed (no ePub, no package
// document, an empty reading order, named members past kMemoryLimit). A damaged archive or
// member is noted in Damage(), failed or not, and the book keeps what could be read. The members
// unpacked are charged to engine->budget as decoded bytes; ImportBudgetExceeded, what the
// budget's poll throws, and QivFileError pass through.
bool EPubReadFailed(Qiv_ePub& reader, const QivWideString& path, QivImport* engine);
