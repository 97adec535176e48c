// Book file names made from the catalogue fields by a template such as "%A - %T - %F", the
// field lengths tried until a name fits, the suffixes that keep it from hitting another file,
// and the renaming of a library book by the library's template.
//
// Book fields come from imported files and other people's indexes, so a name built from them
// must never leave the target folder: separators come only from the template ('\' there
// starts a sub-folder, "/" on disk), a field's own '\' becomes "-", and a segment that ends up
// empty or made of dots only becomes "-". Every segment, with its suffix and extension, fits
// the 255-byte name limit of Linux file systems in UTF-8.
//
// A library book's template is applied from the books folder, so renaming twice gives one path.
// No folder is made: a template's sub-folder must exist already, or the book keeps its name (the
// folder scan at start-up looks only in the books folder itself).

#include <string>
#include <string_view>
#include <vector>

#include "common/files/file_search.h"
#include "common/files/path_names.h"
#include "common/text/text_conversions.h"
#include "common/text/wide_text.h"
#include "catalogue/library_file.h"
#include "catalogue/library_options.h"
#include "platform/files.h"
#include "platform/native_path.h"

namespace {

using View = std::u16string_view;

constexpr char16_t kSubFolder = u'\\';
constexpr char16_t kQuote = u'"';
// The field limits MakeFileName tries, longest first.
constexpr int32_t kLengthTable[] = {192, 128, 96, 64, 48, 32, 24, 16, 12, 8, 6, 4};
constexpr int kLengthSteps = int(sizeof kLengthTable / sizeof kLengthTable[0]);
constexpr int kMaxPathUnits = 250;  // a whole path must stay below this
constexpr int kNameSlack = 4;       // a file name may exceed the maximum by its suffix and so on
constexpr size_t kMaxNameBytes = 255;  // NAME_MAX of the usual Linux file systems
// Room an export name leaves for the numbers and the extension its callers add.
constexpr size_t kExportTailBytes = 32;
constexpr int32_t kShortenWithMarkFrom = 12;
constexpr View kShortenMark = u"...";
constexpr View kNoName = u"Book";
constexpr View kEmptySegment = u"-";

constexpr const char16_t* kBookExtension = u".ibk";

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsPairAt(View text, size_t i) { return i + 1 < text.size() && IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1]); }

// The UTF-8 length of the character at i and its UTF-16 units (a lone surrogate counts as the
// three bytes of the replacement character the native path gives it).
size_t CharBytes(View text, size_t i, size_t& units) {
    units = 1;
    const char16_t unit = text[i];
    if (unit < 0x80) return 1;
    if (unit < 0x800) return 2;
    if (IsPairAt(text, i)) {
        units = 2;
        return 4;
    }
    return 3;
}

size_t Utf8Bytes(View text) {
    size_t bytes = 0, units = 0;
    for (size_t i = 0; i < text.size(); i += units) bytes += CharBytes(text, i, units);
    return bytes;
}

// The longest start of text that takes at most maxBytes in UTF-8, ending at a character boundary.
View CutToBytes(View text, size_t maxBytes) {
    size_t bytes = 0, units = 0, i = 0;
    for (; i < text.size(); i += units) {
        const size_t add = CharBytes(text, i, units);
        if (bytes + add > maxBytes) break;
        bytes += add;
    }
    return text.substr(0, i);
}

bool IsDotsOnly(View segment) { return segment.find_first_not_of(u'.') == View::npos; }

void TrimSegmentEnd(std::u16string& segment) {
    while (!segment.empty() && (segment.back() == u' ' || segment.back() == u'-' || segment.back() == u'_'))
        segment.pop_back();
}

// A segment that fits maxBytes and names no folder of its own: cut at a character boundary
// when too long, "-" when empty or dots only ("." and ".." would climb).
std::u16string FinishSegment(View segment, size_t maxBytes) {
    std::u16string out(segment);
    if (Utf8Bytes(out) > maxBytes) {
        out = std::u16string(CutToBytes(out, maxBytes));
        TrimSegmentEnd(out);
    }
    if (IsDotsOnly(out)) out = kEmptySegment;
    return out;
}

// A segment of a raw name as a file name: lines joined by ';', the characters no file name
// takes and lone surrogates removed, no blank, '-' or '_' at its end and no blank at its start.
std::u16string CleanSegment(View segment) {
    std::u16string lines;
    for (char16_t unit : segment) {
        if (unit == u'\r')
            lines += u';';
        else if (unit != u'\n')
            lines += unit;
    }
    const std::u16string valid = MakeValidFileNameWide(lines);
    std::u16string out;
    for (size_t i = 0; i < valid.size(); ++i) {
        if (IsPairAt(valid, i))
            out += valid.substr(i++, 2);
        else if (!IsHighSurrogate(valid[i]) && !IsLowSurrogate(valid[i]))
            out += valid[i];
    }
    TrimSegmentEnd(out);
    const size_t start = out.find_first_not_of(u' ');
    return start == std::u16string::npos ? std::u16string() : out.substr(start);
}

std::vector<View> SplitSegments(View name) {
    std::vector<View> segments;
    for (size_t start = 0;;) {
        const size_t end = name.find(kSubFolder, start);
        segments.push_back(name.substr(start, end == View::npos ? View::npos : end - start));
        if (end == View::npos) return segments;
        start = end + 1;
    }
}

// Every segment cleaned and finished, joined by '\\'.
std::u16string CleanSegments(View raw) {
    std::u16string out;
    const std::vector<View> segments = SplitSegments(raw);
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) out += kSubFolder;
        out += FinishSegment(CleanSegment(segments[i]), kMaxNameBytes);
    }
    return out;
}

// Characters of the template's own text that no name takes ('*' and '"' have their own rules).
bool DroppedFromTemplate(char16_t unit) {
    return unit < 0x20 || unit == 0x7F || View(u"/:<>?@|").find(unit) != View::npos;
}

// The index after the closing quote of a quoted text that starts at i, counting the quotes
// that nested star forms bring; the end of the template when it has none.
size_t SkipQuotedText(View pattern, size_t i) {
    int depth = 1;
    for (; i < pattern.size(); ++i) {
        if (pattern[i] == kQuote) {
            if (--depth <= 0) return i + 1;
        } else if (pattern[i] == u'*') {
            depth += 2;
        }
    }
    return pattern.size();
}

// The name part from its last "/" on: the file name of a path.
View LastSegmentOf(View name, View& folderPart) {
    const size_t slash = name.rfind(kPathSeparator);
    folderPart = slash == View::npos ? View() : name.substr(0, slash + 1);
    return slash == View::npos ? name : name.substr(slash + 1);
}

// The name with its last segment cut so that it leaves tailBytes of a file name free.
std::u16string FitLastSegment(View name, size_t tailBytes) {
    View folderPart;
    const View last = LastSegmentOf(name, folderPart);
    const size_t room = tailBytes < kMaxNameBytes ? kMaxNameBytes - tailBytes : 0;
    return std::u16string(folderPart) + FinishSegment(last, room);
}

std::u16string Number(int n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// -01 to -09, then -10, -11 ...; nothing for 0.
std::u16string UniqueSuffix(int n) {
    if (n == 0) return std::u16string();
    return (n < 10 ? u"-0" : u"-") + Number(n);
}

// True when some entry of folder other than "." and ".." begins with prefix.
bool AnyEntryBeginsWith(const QivWideString& folder, const std::u16string& prefix) {
    QivFileSearchW search;
    for (bool found = search.First(folder, QivWideString(prefix + u"*.*"), false); found; found = search.Next()) {
        const View name = search.currentName.View();
        if (name != u"." && name != u"..") return true;
    }
    return false;
}

// True when path is folder followed by names that are neither empty nor "." nor "..".
bool LiesInside(const QivWideString& folder, const QivWideString& path) {
    const std::u16string base = AddTrailingBackslashWide(folder.ToWideString());
    const View whole = path.View();
    if (whole.size() <= base.size() || whole.substr(0, base.size()) != base) return false;
    View rest = whole.substr(base.size());
    for (;;) {
        size_t end = 0;
        while (end < rest.size() && !IsPathSeparator(rest[end])) ++end;
        const View name = rest.substr(0, end);
        if (name.empty() || name == u"." || name == u"..") return false;
        if (end == rest.size()) return true;
        rest.remove_prefix(end + 1);
    }
}

// The folder the library files its books into, from which a template's sub-folders start: the
// own library's books folder, or, where the library knows none, the book's own folder.
QivWideString BooksFolderOf(const QivLibraryFile& book) {
    if (book.collection && !book.collection->folder.IsEmpty()) return book.collection->folder;
    return ExtractFolder(book.path);
}

// The value a field letter stands for; empty for any other character. The source name is a
// path of its own, so its '/' counts as a separator like '\'.
QivWideString FieldValue(const QivLibraryFile& book, char16_t letter) {
    switch (letter) {
        case u'A': return book.treeAuthors;
        case u'T': return book.title;
        case u'C': return book.categories;
        case u'L': return book.language;
        case u'F': return book.fullSeries;
        case u'S': return book.seriesPath;
        case u'N': return book.lastSeriesLevel;
        case u'O': return StrReplaceChar(book.GetSourceName(), kPathSeparator, QivWideString(u"\\"));
        default: return QivWideString();
    }
}

struct RawName {
    std::u16string text;
    bool anyField = false;  // some % field had a value
};

// A field value in a raw name: no '\' of its own (one at its end goes, the others become "-").
void AppendField(RawName& raw, const QivWideString& value, int32_t limit) {
    if (value.IsEmpty()) return;
    std::u16string text = value.ToWideString();
    if (text.back() == kSubFolder) text.pop_back();
    for (char16_t& unit : text)
        if (unit == kSubFolder) unit = u'-';
    const QivWideString shortened = QivLibraryFile::ShortenField(limit, QivWideString(text));
    raw.text += shortened.View();
    if (!shortened.IsEmpty()) raw.anyField = true;
}

RawName ScanTemplate(const QivLibraryFile& book, View pattern, int32_t limit) {
    RawName raw;
    size_t i = 0;
    while (i < pattern.size()) {
        const char16_t unit = pattern[i];
        if (unit == u'%' || unit == u'*') {
            if (i + 1 >= pattern.size()) break;
            const QivWideString value = FieldValue(book, pattern[i + 1]);
            i += 2;
            if (unit == u'%') {
                AppendField(raw, value, limit);
            } else if (i < pattern.size() && pattern[i] == kQuote) {
                // The quoted text is kept, and expanded, only when the field has a value.
                ++i;
                if (value.IsEmpty()) i = SkipQuotedText(pattern, i);
            }
            continue;
        }
        if (unit == kSubFolder || (unit != kQuote && !DroppedFromTemplate(unit))) raw.text += unit;
        ++i;
    }
    return raw;
}

// The name used when no field had a value: the source name without its extension, its
// separators turned into "-" like those of %O, cleaned as one segment; empty when there is none.
std::u16string SourceNameFallback(const QivLibraryFile& book) {
    std::u16string name = ReplaceExt(book.GetSourceName(), QivWideString()).ToWideString();
    for (char16_t& unit : name)
        if (IsPathSeparator(unit)) unit = u'-';
    name = CleanSegment(name);
    return name.empty() ? name : FinishSegment(name, kMaxNameBytes);
}

}  // namespace

QivWideString QivLibraryFile::ExpandTemplate(const QivWideString& pattern, int32_t limit, bool blanksToUnderscore,
                                             bool transliterate) const {
    const RawName raw = ScanTemplate(*this, pattern.View(), limit);
    std::u16string name = raw.anyField ? CleanSegments(raw.text) : SourceNameFallback(*this);
    if (transliterate) {
        // Latin letters only, and no sub-folders: MakeValidFileName turns '\' into '_'.
        name = MakeValidFileName(QivWideString::FromAnsiString(StrTransliterate(QivWideString(name)))).ToWideString();
        if (!name.empty()) name = FinishSegment(name, kMaxNameBytes);
    }
    if (blanksToUnderscore)
        for (char16_t& unit : name)
            if (unit == u' ') unit = u'_';
    if (name.empty()) name = kNoName;
    for (char16_t& unit : name)
        if (unit == kSubFolder) unit = kPathSeparator;
    return QivWideString(name);
}

QivWideString QivLibraryFile::ShortenField(int32_t limit, const QivWideString& value) {
    const View text = value.View();
    if (limit < 0) limit = 0;
    if (text.size() < size_t(limit)) return value;
    const bool withMark = limit >= kShortenWithMarkFrom;
    size_t keep = size_t(withMark ? limit - int32_t(kShortenMark.size()) : limit);
    if (keep > 0 && IsPairAt(text, keep - 1)) --keep;  // never half a pair
    std::u16string out(text.substr(0, keep));
    if (withMark) out += kShortenMark;
    return QivWideString(out);
}

// ---- unique names --------------------------------------------------------------------------------

QivWideString QivLibraryFile::MakeUniquePath(const QivWideString& folder, const QivWideString& extension,
                                             bool blanksToUnderscore, bool transliterate, int32_t limit,
                                             const QivWideString& pattern) const {
    const std::u16string name = ExpandTemplate(pattern, limit, blanksToUnderscore, transliterate).ToWideString();
    const std::u16string base = AddTrailingBackslashWide(folder.ToWideString());
    for (int n = 0;; ++n) {
        const std::u16string tail = UniqueSuffix(n) + extension.ToWideString();
        const QivWideString candidate(base + FitLastSegment(name, Utf8Bytes(tail)) + tail);
        // Anything standing there takes the name; only the book's own file is no obstacle.
        const std::string native = NativePath(candidate);
        if (!platform::EntryExists(native) || candidate == path || platform::SameEntry(native, NativePath(path)))
            return candidate;
    }
}

QivWideString QivLibraryFile::MakeFileName(const QivWideString& folder, const QivWideString& extension,
                                           bool blanksToUnderscore, bool transliterate, int32_t maximum,
                                           const QivWideString& pattern) const {
    QivWideString candidate;
    for (int k = 0; k < kLengthSteps; ++k) {
        if (k + 1 < kLengthSteps && kLengthTable[k + 1] >= maximum) continue;
        candidate = MakeUniquePath(folder, extension, blanksToUnderscore, transliterate, kLengthTable[k], pattern);
        if (int64_t(ExtractName(candidate).Length()) <= int64_t(maximum) + kNameSlack &&
            candidate.Length() < kMaxPathUnits)
            break;
    }
    return candidate;
}

QivWideString QivLibraryFile::MakeUniqueExportName(const QivWideString& folder, const QivWideString& pattern,
                                                   bool blanksToUnderscore, bool transliterate, int32_t limit) const {
    const std::u16string name = ExpandTemplate(pattern, limit, blanksToUnderscore, transliterate).ToWideString();
    View folderPart;
    LastSegmentOf(name, folderPart);
    const QivWideString searched(AddTrailingBackslashWide(folder.ToWideString()) + std::u16string(folderPart));
    for (int n = -1;; ++n) {
        const std::u16string suffix = n < 0 ? std::u16string() : u"-" + Number(n);
        // The callers add numbers and an extension: room is left for them.
        const std::u16string candidate = FitLastSegment(name, kExportTailBytes + Utf8Bytes(suffix)) + suffix;
        View ignored;
        if (!AnyEntryBeginsWith(searched, std::u16string(LastSegmentOf(candidate, ignored))))
            return QivWideString(candidate);
    }
}

// ---- renaming ------------------------------------------------------------------------------------

bool QivLibraryFile::RenameByTemplate(QivWideString* wanted) {
    if (!library || CollectionKind() != QivLibraryCollection::kOwnLibrary) return true;
    if (unavailable) return false;
    const LibraryOptions options(library->libraryOptions);
    const QivWideString pattern = options.BookNameTemplate();
    const int32_t maximum = options.BookNameMaxLength();
    const bool transliterate = options.BookNameTransliterate();
    const bool blanks = options.BookNameUnderscores();
    const QivWideString folder = BooksFolderOf(*this);
    if (folder.IsEmpty()) return false;  // a path without its folder would put the book at the root
    const QivWideString newPath =
        MakeFileName(folder, QivWideString(kBookExtension), blanks, transliterate, maximum, pattern);
    if (wanted) *wanted = newPath;
    // The name is built to stay inside the folder; a path that would not is never moved to.
    if (newPath.IsEmpty() || !LiesInside(folder, newPath)) return false;
    if (newPath == path) return true;
    MoveTo(newPath);  // a book that cannot have its new name keeps its old one
    return path == newPath;
}

void QivLibraryFile::RenameIfChanged() {
    if (changed) RenameByTemplate();
}
