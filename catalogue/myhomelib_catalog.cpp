// The reader of MyHomeLib ".inpx" catalogues.

#include "catalogue/myhomelib_catalog.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>

#include "common/base/byte_buffer.h"
#include "common/containers/zip_reader.h"
#include "common/files/folder_resolver.h"
#include "common/text/text_utils.h"
#include "common/text/wide_text.h"
#include "markup/reference_tables.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_record_ids.h"
#include "catalogue/library_file.h"
#include "platform/date_time.h"
#include "platform/files.h"
#include "platform/native_path.h"

namespace {

using namespace catalogue_record;

constexpr size_t kFieldCount = 14;
constexpr char16_t kFieldSeparator = u'\x0004';
// A member is read whole; real ones hold a few MiB. Beyond this the catalogue is not one.
constexpr int64_t kMaxInpMember = int64_t(64) << 20;

// Runs of blanks made one, the ends trimmed of blanks.
std::u16string Collapsed(std::u16string_view text) {
    std::u16string out;
    for (char16_t c : text) {
        if (c == u' ' && (out.empty() || out.back() == u' ')) continue;
        out += c;
    }
    if (!out.empty() && out.back() == u' ') out.pop_back();
    return out;
}

bool EqualsNoCaseAscii(std::u16string_view a, std::u16string_view lowerB) {
    if (a.size() != lowerB.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        const char16_t c = (a[i] >= u'A' && a[i] <= u'Z') ? char16_t(a[i] + 32) : a[i];
        if (c != lowerB[i]) return false;
    }
    return true;
}

// "yyyy-mm-dd" or "yyyy-mm-dd  hh:nn:ss" from a date text with an optional time; empty when the
// text holds no date.
std::string CatalogueDate(std::u16string_view text) {
    bool dateFound = false;
    bool timeFound = false;
    const TDateTime value = QivWideString(text).ToDateTime(dateFound, timeFound);
    SYSTEMTIME st{};
    if (!dateFound || !platform::DateTimeToSystemTime(value, st)) return {};
    const std::string full = CatalogueDateText(st);
    return timeFound ? full : full.substr(0, 10);
}

// 8-bit text of a field that should hold digits: other units are kept as their low byte would
// mislead, so they become "?".
std::string AnsiDigits(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) out += c < 0x80 ? char(c) : '?';
    return out;
}

}  // namespace

QivWideString SplitInpList(std::u16string_view authors) {
    std::u16string result;
    size_t i = 0;
    while (i < authors.size()) {
        if (authors[i] == u':') {
            i++;
            continue;
        }
        const size_t surnameEnd = authors.find_first_of(u",:", i);
        std::u16string surname = Collapsed(WideTrim(std::u16string(authors.substr(i, surnameEnd - i))));
        const size_t entryEnd = authors.find(u':', i);
        std::u16string given;
        if (surnameEnd != authors.npos && surnameEnd < entryEnd) {
            std::u16string rest(authors.substr(surnameEnd, entryEnd - surnameEnd));
            for (char16_t& c : rest)
                if (c == u',') c = u' ';
            given = Collapsed(WideTrim(rest));
        }
        i = entryEnd == authors.npos ? authors.size() : entryEnd;
        if (!surname.empty()) surname = u"&" + WideReplaceChar(surname, u' ', u" &");
        std::u16string line = surname;
        if (!surname.empty() && !given.empty()) line += u' ';
        line += given;
        // An entry of commas and blanks names nobody: it gives no empty author line.
        if (line.empty()) continue;
        if (!result.empty()) result += u"\r\n";
        result += line;
    }
    return QivWideString(result);
}

bool InpLineRecord(std::u16string_view line, std::u16string_view archive, QivHTML_Check_LangCode& languages,
                   QivOpt& record) {
    std::array<std::u16string_view, kFieldCount> f{};
    size_t start = 0;
    for (size_t n = 0; n < kFieldCount && start <= line.size(); n++) {
        const size_t end = line.find(kFieldSeparator, start);
        f[n] = line.substr(start, end == line.npos ? line.npos : end - start);
        if (end == line.npos) break;
        start = end + 1;
    }
    record.Clear();
    if (f[5].empty() || f[9].empty()) return false;
    std::u16string sources(archive);
    sources += u" | ";
    sources += f[5];
    sources += u'.';
    sources += f[9];
    record.SetChildTextWide(kIdSourceNames, sources);
    if (!f[0].empty()) record.SetChildText(kIdAuthors, SplitInpList(f[0]));
    if (!f[2].empty()) record.SetChildTextWide(kIdTitle, std::u16string(f[2]));
    if (!f[6].empty()) record.SetChildTextAnsi(kIdSourceSize, AnsiDigits(f[6]));
    const std::u16string_view number = f[4] == u"0" ? std::u16string_view() : f[4];
    if (!f[3].empty() || !number.empty()) {
        std::u16string series(f[3]);
        if (!number.empty()) series += u"\\" + std::u16string(number);
        record.SetChildTextWide(kIdFullSeries, series);
    }
    if (!f[10].empty()) {
        const std::string date = CatalogueDate(f[10]);
        if (!date.empty()) record.SetChildTextAnsi(kIdSourceDate, date);
    }
    if (!f[11].empty()) {
        QivWideString name;
        languages.FindLanguage(QivWideString(f[11]), name);
        if (!name.IsEmpty()) record.SetChildText(kIdLanguage, name);
    }
    return true;
}

std::u16string InpMemberStem(std::u16string_view memberName) {
    if (memberName.size() < 4 || !EqualsNoCaseAscii(memberName.substr(memberName.size() - 4), u".inp")) return {};
    const std::u16string_view stem = memberName.substr(0, memberName.size() - 4);
    // The stem names a file of the library folder: a path or a step out of the folder is no
    // catalogue member of ours.
    if (stem.empty() || stem == u"." || stem == u".." || stem.find_first_of(u"/\\") != stem.npos) return {};
    return std::u16string(stem);
}

namespace {

bool IsInpName(std::u16string_view name) {
    return name.size() >= 4 && EqualsNoCaseAscii(name.substr(name.size() - 4), u".inp");
}

bool IsInpEntry(void*, std::u16string_view name) {
    return IsInpName(name);
}

// Counts the ".inp" members (by extension alone, as the progress does); -1 when the catalogue
// cannot be opened.
int32_t CountInpMembers(const QivWideString& catalogue) {
    QivZIP zip;
    if (!zip.Open(catalogue, QivWideString())) return -1;
    int32_t count = 0;
    int64_t size = 0;
    for (QivWideString name = zip.NextEntry(size); !name.IsEmpty(); name = zip.NextEntry(size)) {
        if (IsInpName(name.View())) count++;
        zip.SkipEntry();
    }
    zip.Close();
    return count;
}

// What a catalogue of its size may make (see kCatalogueBytesPerBook): books and decoded text.
struct CatalogueAllowance {
    int64_t books = 0;
    int64_t text = 0;
};

CatalogueAllowance AllowanceOf(const QivWideString& catalogue) {
    platform::FolderEntryInfo info;
    if (!platform::DescribePath(platform::ToNativePath(catalogue.View()), info)) return {};
    const int64_t size = int64_t(std::min<uint64_t>(info.size, uint64_t(INT64_MAX) / kMostCatalogueExpansion));
    return {size / kCatalogueBytesPerBook, size * kMostCatalogueExpansion};
}

// Makes the books of one decoded member, at most allowance.books of them; false (and the books
// made so far) when the member holds more.
bool AddMemberBooks(QivLibraryCollection& collection, std::u16string_view text, std::u16string_view archive,
                    QivHTML_Check_LangCode& languages, CatalogueAllowance& allowance, int32_t& books) {
    QivOpt record;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(u"\r\n", start);
        if (end == text.npos) end = text.size();
        const std::u16string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || !InpLineRecord(line, archive, languages, record)) continue;
        if (allowance.books <= 0) return false;
        new QivLibraryFile(collection.library, &record, &collection, std::string(), QivWideString());
        allowance.books--;
        books++;
    }
    return true;
}

MyHomeLibReadResult ReadMembers(QivLibraryCollection& collection, const MyHomeLibReadSteps& steps) {
    MyHomeLibReadResult result;
    const QivWideString catalogue = collection.sourceFile;
    const int32_t members = CountInpMembers(catalogue);
    if (members <= 0) return result;
    if (steps.begin) steps.begin(members);
    QivZIP zip;
    if (!zip.Open(catalogue, QivWideString())) return result;
    zip.SetSharedFilter(&IsInpEntry, nullptr);
    FolderResolver folder(collection.folder.View());
    // The language code table is the same for every catalogue: built once a thread, not once a
    // catalogue (a thread of its own, as its lookups write the table's search key).
    thread_local QivHTML_Check_LangCode languages;
    CatalogueAllowance allowance = AllowanceOf(catalogue);
    QivMem bytes;
    int32_t done = 0;
    int64_t size = 0;
    for (QivWideString name = zip.NextEntry(size); !name.IsEmpty(); name = zip.NextEntry(size)) {
        const std::u16string_view view = name.View();
        const std::u16string stem = InpMemberStem(view);
        std::string archive;
        if (stem.empty() || folder.Resolve(stem + u".zip", archive) != FolderFileResult::kFound) {
            zip.SkipEntry();
        } else if (size > kMaxInpMember || size > allowance.text) {
            result.failed = true;
            result.tooLarge = size <= kMaxInpMember;
            result.failure = name;
            break;
        } else {
            allowance.text -= size;
            zip.ExtractToBuffer(bytes);
            if (bytes.IsEmpty() && size > 0) {
                result.failed = true;
                result.failure = name;
                break;
            }
            const QivWideString text = DecodeUtf8Text(bytes.Data(), int(bytes.Size()));
            bytes.Clear();
            if (!AddMemberBooks(collection, text.View(), platform::FromNativePath(archive), languages, allowance,
                                result.books)) {
                result.failed = result.tooLarge = true;
                result.failure = name;
                break;
            }
        }
        if (IsInpName(view) && steps.step) steps.step(++done);
    }
    // A member without a name may have been any part of the catalogue.
    for (const PassedOverEntries* entries : {&zip.SharedEntries(), &zip.NamelessEntries()}) {
        for (const QivWideString& name : entries->Named())
            if (result.damaged.size() < PassedOverEntries::kNamed) result.damaged.push_back(name);
        result.damagedCount += entries->Count();
    }
    if (!result.failed && zip.EndedOnDamage()) {
        result.failed = true;
        result.failure = zip.DamagedMemberName();
        if (result.failure.IsEmpty()) result.failure = catalogue;
    }
    zip.Close();
    return result;
}

}  // namespace

MyHomeLibReadResult ReadMyHomeLibCatalog(QivLibraryCollection& collection, const MyHomeLibReadSteps& steps) {
    MyHomeLibReadResult partial;
    try {
        // The indexes take the new books' entries in one sorted pass at the end.
        QivLibraryIndexHold hold(*collection.library);
        return ReadMembers(collection, steps);
    } catch (const std::exception& error) {
        // A read error of the catalogue's file, or memory refused for a member.
        partial.failed = true;
        partial.failure = QivWideString::FromAnsiString(error.what());
    }
    return partial;
}
