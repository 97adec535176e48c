#include "import/documents/epub_reader.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "common/containers/passed_over_entries.h"
#include "common/text/wide_text.h"
#include "common/containers/zip_reader.h"
#include "markup/import_engine.h"
#include "markup/reference_tables.h"
#include "platform/codepage.h"

namespace {

constexpr const char16_t* kFrontMatter[] = {u"text",     u"preface",        u"notes",    u"foreword",
                                            u"epigraph", u"dedication",     u"copyright-page",
                                            u"colophon", u"acknowledgements", u"toc", u"title-page", u"cover"};
constexpr const char16_t* kBackMatter[] = {u"loi", u"lot", u"bibliography", u"glossary", u"index"};
constexpr int kUtf8Codepage = -3;  // the detector's number for UTF-8

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    return WideCompareNoCase(a.data(), int(a.size()), b.data(), int(b.size())) == 0;
}

// The engine decodes "%XX" escapes in attributes into one unit each, so the UTF-8 bytes of a
// name written with escapes ("caf%C3%A9") arrive as units up to 0xFF: read them as UTF-8 again.
// Null when the text has no such units or they are no valid UTF-8.
QivWideString EscapedUtf8(std::u16string_view text) {
    bool high = false;
    for (char16_t unit : text) {
        if (unit > 0xFF)
            return QivWideString();
        high = high || unit >= 0x80;
    }
    if (!high)
        return QivWideString();
    const std::string bytes(text.begin(), text.end());  // each unit one byte
    QivWideString decoded = QivWideString::FromCodePage(bytes.data(), int(bytes.size()), platform::CP_UTF8);
    return decoded.View().find(u'\uFFFD') == std::u16string_view::npos ? decoded : QivWideString();
}

bool IsEntry(const QivImportOEB* node, int32_t mode) { return node->kind == kNodeEntry && node->value == mode; }

// The archive's walk polls the budget between records, also where it passes over many entries.
bool PollBudget(void* engine) {
    static_cast<QivImport*>(engine)->budget.Poll();
    return true;
}

// Between the pieces of a member being unpacked: the budget's poll. What it throws is kept and
// thrown again once the reader has let the member go (a throw would leave its inflater open).
struct MemberPoll {
    QivImport* engine = nullptr;
    std::exception_ptr thrown;
};

bool PollMemberPiece(void* poll, int64_t, int64_t) {
    auto& state = *static_cast<MemberPoll*>(poll);
    try {
        state.engine->budget.Poll();
    } catch (...) {
        state.thrown = std::current_exception();
        return false;
    }
    return true;
}

// Names that differ only in case are one name to the damage notes.
std::u16string NoteKey(std::u16string_view name) {
    return WideUpperCase(std::u16string(name));
}

// What a note of that many units holds: the set's node, its bucket and the key's units.
uint64_t NoteBytes(size_t units) {
    return 64 + 2 * uint64_t(units);
}

}  // namespace

// Each ".." cuts the last segment off what is resolved so far, so no segment is kept apart.
void AppendResolvedDots(std::u16string& resolved, std::u16string_view path) {
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find_first_of(u"/\\", start);
        if (end == std::u16string_view::npos)
            end = path.size();
        const std::u16string_view segment = path.substr(start, end - start);
        if (segment == u"..") {
            const size_t slash = resolved.rfind(u'/');
            resolved.resize(slash == std::u16string::npos ? 0 : slash);
        } else if (!segment.empty() && segment != u".") {
            if (!resolved.empty())
                resolved += u'/';
            resolved += segment;
        }
        start = end + 1;
    }
}

std::u16string ResolveDots(std::u16string_view path) {
    std::u16string resolved;
    resolved.reserve(path.size());
    AppendResolvedDots(resolved, path);
    return resolved;
}

void Qiv_ePub::Clear() {
    readingOrder_.clear();
    hrefs_.clear();
    resolvedFolder_.clear();
    index_.clear();
    members_.clear();
    wanted_.clear();
    held_ = 0;
    noted_.clear();
    packageFolder_ = QivWideString();
    damage_ = Qiv_ePub_Damage();
}

int Qiv_ePub::CompareFiles(const Qiv_ePub_File* a, const Qiv_ePub_File* b) {
    const int byName = WideCompareNoCase(a->name.CStr(), a->name.Length(), b->name.CStr(), b->name.Length());
    if (byName != 0)
        return byName;
    return a->ordinal < b->ordinal ? -1 : a->ordinal > b->ordinal ? 1 : 0;
}

// The first of the names equal to the path ignoring case, by their order (CompareFiles), with no
// copy of the path: a path can be as long as the package.
Qiv_ePub_File* Qiv_ePub::FindFile(const QivWideString& path) const {
    const auto found = std::lower_bound(index_.begin(), index_.end(), path.View(), [](const Qiv_ePub_File* a, std::u16string_view key) {
        return WideCompareNoCase(a->name.CStr(), a->name.Length(), key.data(), int(key.size())) < 0;
    });
    if (found == index_.end() || !EqualNoCase((*found)->name.View(), path.View()))
        return nullptr;
    return *found;
}

QivWideString Qiv_ePub::ResolveHref(const QivWideString& href) const {
    Qiv_ePub_File* member = nullptr;
    return ResolveHref(href, member);
}

QivWideString Qiv_ePub::ResolveHref(const QivWideString& href, Qiv_ePub_File*& member) const {
    std::u16string_view written = href.View();
    written = written.substr(0, written.find(u'#'));
    // The path is the package folder, resolved when the package was read, with the href read
    // after it. An href is resolved once (and once more where its member becomes an entry), so
    // the work on its own units is bounded by the package that holds them; but each path holds
    // the folder again, which can be as long as a member's name: that part of the path is charged
    // to the budget as decoded bytes (two a unit). An href can be as long as the package: the
    // room for what is held at once is asked first, two bytes a unit each: the path as it is
    // resolved and as the result, then beside the result its bytes read as UTF-8 again (one byte
    // a unit) and their decoding.
    const uint64_t folder = uint64_t(resolvedFolder_.size()) + 1;
    const uint64_t units = folder + written.size();
    engine_->budget.ChargeDecoded(2 * folder);
    engine_->budget.CheckRoomFor(4 * 2 * units);
    QivWideString path;
    {
        std::u16string resolved;
        resolved.reserve(size_t(units));
        resolved = resolvedFolder_;
        AppendResolvedDots(resolved, written);
        path = QivWideString(std::u16string_view(resolved));
    }
    member = FindFile(path);
    if (member)
        return path;
    QivWideString utf8 = EscapedUtf8(path.View());
    if (!utf8.IsNull())
        member = FindFile(utf8);
    return member ? std::move(utf8) : std::move(path);
}

Qiv_ePub_Href Qiv_ePub::LookUpHref(const QivWideString& href) {
    std::u16string_view written = href.View();
    written = written.substr(0, written.find(u'#'));
    Qiv_ePub_Href found;
    if (const auto known = hrefs_.find(written); known != hrefs_.end()) {
        found.member = known->second;
        return found;
    }
    engine_->budget.CheckRoomFor(2 * uint64_t(written.size()));  // the key
    found.resolvedNow = true;
    found.path = ResolveHref(href, found.member);
    hrefs_.emplace(std::u16string(written), found.member);
    return found;
}

QivWideString Qiv_ePub::EntryPath(const QivWideString& href, Qiv_ePub_Href& found) const {
    if (found.resolvedNow)
        return std::move(found.path);
    Qiv_ePub_File* member = nullptr;
    return ResolveHref(href, member);
}

// The members by name and size; nothing is unpacked. Entries of size 0 are no members.
bool Qiv_ePub::ListMembers() {
    QivZIP zip;
    if (!zip.Open(path_, QivWideString()))
        return false;
    zip.SetWalkPoll(PollBudget, engine_);
    // Every entry passed over for sharing a member's bytes is noted, also those past the few the
    // damage names: one that the spine names is then no missing document, counted once.
    zip.SetSharedFilter(
        [](void* reader, std::u16string_view name) {
            Qiv_ePub& self = *static_cast<Qiv_ePub*>(reader);
            self.engine_->budget.CheckRoomFor(NoteBytes(name.size()));
            self.noted_.insert(NoteKey(name));
            return true;
        },
        this);
    for (;;) {
        engine_->budget.Poll();
        int64_t size = 0;
        QivWideString name = zip.NextEntry(size);
        if (name.IsEmpty())
            break;
        zip.SkipEntry();
        if (size == 0)
            continue;
        Qiv_ePub_File& member = members_.emplace_back();
        member.ordinal = int32_t(members_.size() - 1);
        member.name = std::move(name);
        member.size = size;
    }
    wanted_.assign(members_.size(), false);
    for (const PassedOverEntries* entries : {&zip.SharedEntries(), &zip.NamelessEntries()}) {
        for (const QivWideString& name : entries->Named())
            NoteUnread(name);
        damage_.moreUnread += entries->Count() - int64_t(entries->Named().size());
    }
    // A file that holds no ZIP record at all is no damaged ePub: its read fails with its own line.
    damage_.brokenMember = zip.DamagedMemberName();
    damage_.archiveDamaged = zip.EndedOnDamage() && (!members_.empty() || !zip.SharedEntries().Empty() ||
                                                     !zip.NamelessEntries().Empty() || !damage_.brokenMember.IsEmpty());
    if (!damage_.brokenMember.IsEmpty())
        noted_.insert(NoteKey(damage_.brokenMember.View()));
    zip.Close();
    return true;
}

bool Qiv_ePub::UnpackWanted() {
    const auto last = std::find(wanted_.rbegin(), wanted_.rend(), true);
    if (last == wanted_.rend())
        return true;
    const int32_t lastWanted = int32_t(wanted_.rend() - last - 1);
    QivZIP zip;
    if (!zip.Open(path_, QivWideString()))
        return false;
    zip.SetWalkPoll(PollBudget, engine_);
    MemberPoll poll{engine_, nullptr};
    zip.SetProgress(PollMemberPiece, &poll);
    for (int32_t ordinal = 0; ordinal <= lastWanted;) {
        engine_->budget.Poll();
        int64_t size = 0;
        const QivWideString name = zip.NextEntry(size);
        if (name.IsEmpty())
            break;  // the archive changed since it was listed: what is left unpacked is unread
        if (size == 0) {
            zip.SkipEntry();
            continue;
        }
        Qiv_ePub_File& member = members_[size_t(ordinal)];
        // Another name or size: the archive changed since it was listed (left unread below).
        const bool listed = name == member.name && size == member.size;
        if (!wanted_[size_t(ordinal++)] || !member.data.IsEmpty() || member.unread || !listed) {
            zip.SkipEntry();
            continue;
        }
        // The reader gives sizes from 2 GiB on as negative numbers.
        if (size < 0 || size > memoryLimit - held_)
            return false;
        engine_->budget.ChargeDecoded(uint64_t(size));
        engine_->budget.CheckRoomFor(uint64_t(size));
        zip.ExtractToBuffer(member.data);
        if (poll.thrown)
            std::rethrow_exception(poll.thrown);
        held_ += member.data.Size();
    }
    // What is still wanted failed its check, or was not found where the listing had it.
    for (size_t ordinal = 0; ordinal < wanted_.size(); ++ordinal) {
        Qiv_ePub_File& member = members_[ordinal];
        if (wanted_[ordinal] && member.data.IsEmpty() && !member.unread) {
            member.unread = true;
            NoteUnread(member.name);
        }
    }
    std::fill(wanted_.begin(), wanted_.end(), false);
    return true;
}

// Unpacks one member now (null: nothing); false as UnpackWanted.
bool Qiv_ePub::UnpackMember(Qiv_ePub_File* member) {
    if (!member)
        return true;
    wanted_[size_t(member->ordinal)] = true;
    return UnpackWanted();
}

void Qiv_ePub::NoteUnread(const QivWideString& name) {
    noted_.insert(NoteKey(name.View()));
    damage_.unreadMembers.push_back(name);
}

void Qiv_ePub::BuildIndex() {
    index_.clear();
    for (Qiv_ePub_File& member : members_)
        index_.push_back(&member);
    std::sort(index_.begin(), index_.end(), [](const Qiv_ePub_File* a, const Qiv_ePub_File* b) {
        return CompareFiles(a, b) < 0;
    });
}

bool Qiv_ePub::HasEpubMimetype() const {
    const Qiv_ePub_File* mimetype = FindFile(u"mimetype");
    if (!mimetype || mimetype->data.IsEmpty())
        return false;
    const auto* bytes = reinterpret_cast<const char*>(mimetype->data.Data());
    const size_t length = strnlen(bytes, size_t(mimetype->data.Size()));
    const QivWideString text = QivWideString::FromAnsiBuffer(bytes, int(length)).Trim();
    static constexpr std::u16string_view kType = u"application/epub+zip";
    return text.Length() >= int(kType.size()) && EqualNoCase(text.View().substr(0, kType.size()), kType);
}

bool Qiv_ePub::ParseContainer() {
    const Qiv_ePub_File* container = FindFile(u"META-INF/container.xml");
    QivSpellCheckCodepage* utf8 = engine_->spellCheck.FindCodepage(kUtf8Codepage);
    if (!container || container->data.IsEmpty() || !utf8)
        return false;
    engine_->AppendBytes(container->data.Data(), int(container->data.Size()));
    engine_->DecodeXmlChunks(utf8);
    engine_->ExpandXmlTabs();
    engine_->ParsePackageXml();
    engine_->ClearChunks();
    return true;
}

bool Qiv_ePub::ParsePackage(const Qiv_ePub_File* package) {
    const int slash = int(package->name.View().rfind(u'/'));
    if (slash >= 0)
        packageFolder_ = package->name.SubString(0, slash + 1);
    resolvedFolder_ = ResolveDots(packageFolder_.View());
    engine_->ClearXmlNodes();
    engine_->AppendBytes(package->data.Data(), int(package->data.Size()));
    engine_->DecodeXmlChunks(engine_->spellCheck.FindCodepage(kUtf8Codepage));
    engine_->ExpandXmlTabs();
    engine_->ParsePackageXml();
    engine_->ClearChunks();
    return true;
}

Qiv_ePub_File_Spine Qiv_ePub::MakeEntry(const QivWideString& href, Qiv_ePub_Href& found, uint8_t kind,
                                        uint8_t fromSpine) const {
    Qiv_ePub_File_Spine entry;
    entry.kind = kind;
    entry.relativePath = href;
    entry.fullPath = EntryPath(href, found);
    entry.member = found.member;
    entry.fromSpine = fromSpine;
    return entry;
}

// A member the spine names again keeps its first place: the book holds each document once. So
// an item the spine named before is passed over before anything of it is looked at again, and
// an href is resolved once however many items write it: a taken member, or a missing one noted
// when its href was resolved, costs a look-up.
void Qiv_ePub::AddSpineEntries() {
    std::unordered_set<const QivImportOEB*> named;
    for (QivImportOEB* node = engine_->firstNode; node; node = node->next) {
        if (!IsEntry(node, kEntrySpineItem))
            continue;
        engine_->budget.Poll();
        const QivImportOEB* item = engine_->ResolveOebFallback(node);
        if (!item || item->text[0].IsEmpty() || !named.insert(item).second)
            continue;
        const uint8_t kind = QivImport::PictureKindFromMime(item->text[1]);
        if (kind == 0)
            continue;
        Qiv_ePub_Href found = LookUpHref(item->text[2]);
        if (!found.member && found.resolvedNow)
            NoteMissing(found.path);
        if (!found.member || found.member->useCount >= 1)
            continue;
        found.member->useCount = 1;
        readingOrder_.push_back(MakeEntry(item->text[2], found, kind, 1));
    }
}

// A document the spine names but a damaged archive lacks, unless it is noted already.
void Qiv_ePub::NoteMissing(const QivWideString& path) {
    if (!damage_.archiveDamaged)
        return;  // a sound archive's book names a member it never held: skipped without a word
    if (noted_.insert(NoteKey(path.View())).second)
        damage_.missingMembers.push_back(path);
}

void Qiv_ePub::WantNamedMembers() {
    for (const Qiv_ePub_File_Spine& entry : readingOrder_)
        wanted_[size_t(entry.member->ordinal)] = true;
    for (const QivImportOEB* node = engine_->firstNode; node; node = node->next) {
        if (!IsEntry(node, kEntryManifestItem) || QivImport::PictureKindFromMime(node->text[1]) == 0)
            continue;
        engine_->budget.Poll();
        if (const Qiv_ePub_File* member = LookUpHref(node->text[2]).member)
            wanted_[size_t(member->ordinal)] = true;
    }
}

void Qiv_ePub::AddGuideEntries(const char16_t* const* types, int count, bool atFront) {
    for (int i = 0; i < count; ++i) {
        const QivImportOEB* reference = engine_->FindOebEntry(kEntryGuideReference, types[i]);
        if (!reference)
            continue;
        Qiv_ePub_Href found = LookUpHref(reference->text[2]);
        if (!found.member || found.member->useCount >= 1)
            continue;
        Qiv_ePub_File_Spine entry = MakeEntry(reference->text[2], found, 0, 0);
        entry.kind = uint8_t(PictureKindFromExtension(entry.fullPath));
        if (entry.kind == 0)
            continue;
        entry.member->useCount = 1;
        if (atFront)
            readingOrder_.push_front(std::move(entry));
        else
            readingOrder_.push_back(std::move(entry));
    }
}

bool EPubReadFailed(Qiv_ePub& reader, const QivWideString& path, QivImport* engine) {
    reader.engine_ = engine;
    engine->Reset();
    reader.Clear();
    reader.path_ = path;
    const auto failed = [&reader] {
        reader.Clear();
        return true;
    };
    if (!reader.ListMembers())
        return failed();
    reader.BuildIndex();
    for (const char16_t* name : {u"mimetype", u"META-INF/container.xml"})
        if (const Qiv_ePub_File* member = reader.FindFile(name))
            reader.wanted_[size_t(member->ordinal)] = true;
    if (!reader.UnpackWanted())
        return failed();
    if (!reader.HasEpubMimetype() || !reader.ParseContainer())
        return true;
    // The first root file of the package type whose member holds bytes.
    Qiv_ePub_File* package = nullptr;
    for (const QivImportOEB* node = engine->firstNode; node && !package; node = node->next) {
        if (!IsEntry(node, kEntryRootFile) || !EqualNoCase(node->text[0].View(), u"application/oebps-package+xml") ||
            node->text[2].IsEmpty())
            continue;
        package = reader.FindFile(node->text[2]);
        if (!reader.UnpackMember(package))
            return failed();
        if (package && package->data.IsEmpty())
            package = nullptr;
    }
    if (!package)
        return true;
    reader.ParsePackage(package);
    reader.AddSpineEntries();
    reader.AddGuideEntries(kFrontMatter, int(std::size(kFrontMatter)), true);
    // Back matter goes to the end of the book, in table order.
    reader.AddGuideEntries(kBackMatter, int(std::size(kBackMatter)), false);
    reader.WantNamedMembers();
    if (!reader.UnpackWanted())
        return failed();
    // A member whose data failed its check is not in the book.
    std::erase_if(reader.readingOrder_, [](const Qiv_ePub_File_Spine& entry) { return entry.member->unread; });
    return reader.readingOrder_.empty();
}

void Qiv_ePub::FeedAll() {
    for (const Qiv_ePub_File_Spine& entry : readingOrder_) {
        engine_->budget.Poll();
        FeedEntry(entry, 2);
    }
    // A member that many manifest items name is handed over for the first that gives it a kind.
    for (QivImportOEB* node = engine_->firstNode; node; node = node->next) {
        if (!IsEntry(node, kEntryManifestItem))
            continue;
        engine_->budget.Poll();
        const uint8_t kind = QivImport::PictureKindFromMime(node->text[1]);
        if (kind == 0)
            continue;
        Qiv_ePub_Href found = LookUpHref(node->text[2]);
        if (!found.member || found.member->useCount != 0 || found.member->unread)
            continue;
        FeedEntry(MakeEntry(node->text[2], found, kind, 0), 1);
        found.member->useCount = 1;
    }
}

// A member is fed once: a document's bytes are handed over, not copied, and the member is left
// empty (the engine holds them from then on).
void Qiv_ePub::FeedEntry(const Qiv_ePub_File_Spine& entry, int role) {
    QivMem& data = entry.member->data;
    switch (entry.kind) {
    case 12:
    case 13: {
        engine_->AppendChunk(kChunkMarker, kItemDocumentName, 0, entry.fullPath);
        engine_->AppendMarker(entry.kind == 12 ? 11 : 12);
        const QivImportOEB* site =
            entry.fromSpine && !entry.relativePath.IsEmpty() ? engine_->FindOebEntry(kEntrySite, entry.relativePath) : nullptr;
        if (site && !site->text[1].IsEmpty()) {
            engine_->AppendMarker(15);
            engine_->AppendWideText(site->text[1]);
            engine_->AppendWideText(u"<br><br>");
            engine_->AppendMarker(16);
        }
        engine_->AppendBytes(std::move(data));
        engine_->AppendChunk(kChunkMarker, kItemDocumentEnd, 0, QivWideString());
        break;
    }
    case 1:
    case 2:
    case 3:
    case 10:
        engine_->AppendPicture(entry.kind, role, entry.fullPath, data.Data(), data.Size());
        break;
    case 14:
        engine_->ParseStyleSheet(data.Data(), int(data.Size()));
        break;
    default:
        break;
    }
}
