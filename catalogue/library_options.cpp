/*
 * Reads the library settings out of a record tree and fills in what the tree lacks. The first part
 * holds constant tables: the grid columns with their widths, and the default sets and import
 * values. The LibraryOptions methods are the read side and change nothing in the record, while the
 * free functions below them add set entries and rebuild the languages list.
 * InitLibraryDefaultSettings ties the write side together, sending the tables through AddSetEntry
 * and ending with LoadLanguageFiles. Both sides read a set through ReadSetEntries, so they agree
 * on which entries count.
 */
#include "catalogue/library_options.h"

#include <algorithm>
#include <initializer_list>

#include "common/files/file_search.h"
#include "common/text/wide_text.h"
#include "platform/files.h"

// The numbers have gaps (13 and 17 to 19 are absent), so a position here is not a column number.
// MakeDefaultWidths uses each number as an unchecked index into 32 bytes and stores the width in
// one byte: a number must stay within 0 to 31 and a width within 255.
const std::array<LibraryColumn, 24> kLibraryColumns = {{
    {1, "Column_1", u"FileName", u"Имя файла", 80},
    {2, "Column_2", u"Book FileName", u"Файл книги", 80},
    {3, "Column_3", u"Author", u"Автор", 150},
    {4, "Column_4", u"Title", u"Название", 150},
    {5, "Column_5", u"Category", u"Категория", 100},
    {6, "Column_6", u"Language", u"Язык", 60},
    {7, "Column_7", u"Comments", u"Комментарии", 60},
    {8, "Column_8", u"Book created by", u"Кем создана", 60},
    {9, "Column_9", u"Series", u"Серия", 100},
    {10, "Column_10", u"Source file date", u"Дата исходного файла", 80},
    {11, "Column_11", u"Date of import", u"Дата импорта", 80},
    {12, "Column_12", u"Last Access", u"Последний доступ", 80},
    {14, "Column_14", u"Last Read", u"Последнее чтение", 80},
    {15, "Column_15", u"Last Modified", u"Последнее изменение", 80},
    {16, "Column_16", u"Read Time", u"Время чтения", 80},
    {20, "Column_20", u"Book Size", u"Размер книги", 60},
    {21, "Column_21", u"File Size", u"Размер файла", 60},
    {22, "Column_22", u"Number of letters", u"Число букв", 60},
    {23, "Column_23", u"Percent", u"Процент", 50},
    {24, "Column_24", u"Compression", u"Сжатие", 50},
    {25, "Column_25", u"State", u"Состояние", 80},
    {26, "Column_26", u"NegativeTime", u"Осталось читать", 60},
    {27, "Column_27", u"Collection", u"Коллекция", 80},
    {28, "Column_28", u"Original", u"Оригинал", 80},
}};

namespace {

constexpr int32_t kNoColumnWidth = 40;
constexpr int32_t kLastGridColumn = 31;

// Column 3 gets 150 from the catalogue, while 13, which has no row there, keeps the 40 of the
// fill.
std::array<uint8_t, 32> MakeDefaultWidths() {
    std::array<uint8_t, 32> widths;
    widths.fill(uint8_t(kNoColumnWidth));
    for (const LibraryColumn& column : kLibraryColumns)
        widths[size_t(column.number)] = uint8_t(column.defaultWidth);
    return widths;
}

// The six default sets, in the order they are filled in.
struct DefaultSet {
    uint32_t id;
    // Only refers to its numbers; they live as long as the static kDefaultSets does.
    std::initializer_list<int32_t> columns;
};

// The order of the numbers matters: AddSetEntry gives them the entry IDs 0, 1, 2 and so on, and
// readers walk the entries in that order.
const DefaultSet kDefaultSets[] = {
    {LibraryOptions::kIdColumnSet1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 20, 21, 22, 23, 24, 25, 26, 27, 28}},
    {LibraryOptions::kIdSortSet1, {3, 9, 4, 1}},
    {LibraryOptions::kIdColumnSet1 + 1, {25, 2, 3, 9, 4, 21, 10}},
    {LibraryOptions::kIdSortSet1 + 1, {3, 9, 4, 1}},
    {LibraryOptions::kIdColumnSet1 + 2, {5, 3, 9, 4}},
    {LibraryOptions::kIdSortSet1 + 2, {5, 3, 9, 4}},
};

struct DefaultValue {
    uint32_t id;
    int32_t value;
};

const DefaultValue kImportDefaults[] = {
    {LibraryOptions::kIdDetectionLength, 32768}, {LibraryOptions::kIdMaxParagraphSize, 16384},
    {LibraryOptions::kIdMinImageWidth, 64},      {LibraryOptions::kIdMinImageHeight, 64},
    {LibraryOptions::kIdCompressionLevel, 1},
};

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    return WideCompareNoCase(a.data(), int(a.size()), b.data(), int(b.size())) == 0;
}

// The "*.lng" files of folder, sorted without case (then by case, so the order is fixed).
std::vector<QivWideString> ListLanguageFiles(const QivWideString& folder) {
    std::vector<QivWideString> names;
    if (folder.IsEmpty()) return names;  // not the root folder
    QivFileSearchW search;
    for (bool found = search.First(folder, u"*.lng", false); found; found = search.Next()) {
        if (search.findData.attributes & platform::kAttrDirectory) continue;  // also "." and ".."
        names.push_back(search.currentName);
    }
    std::sort(names.begin(), names.end(), [](const QivWideString& a, const QivWideString& b) {
        const int order = WideCompareNoCase(a.CStr(), a.Length(), b.CStr(), b.Length());
        return order != 0 ? order < 0 : a.View() < b.View();
    });
    return names;
}

}  // namespace

const std::array<uint8_t, 32>& DefaultColumnWidths() {
    static const std::array<uint8_t, 32> widths = MakeDefaultWidths();
    return widths;
}

int32_t DefaultColumnWidth(int32_t column) {
    if (column < 0 || column >= int32_t(DefaultColumnWidths().size())) return kNoColumnWidth;
    return DefaultColumnWidths()[size_t(column)];
}

// ---- the record's view ---------------------------------------------------------------------------

int32_t LibraryOptions::InRange(uint32_t id, int32_t fallback, int32_t low, int32_t high) const {
    // An outside value is replaced, not clamped: a stored compression level of 12 reads as 1, not
    // as 9.
    const int32_t value = record_.GetChildInt(id, fallback);
    return value < low || value > high ? fallback : value;
}

const QivOpt* LibraryOptions::SetNode(uint32_t first, int set) const {
    // The three kinds of set have adjacent IDs, so without this check column set 4 would be 256 +
    // 3 = 259, which is sort set 1.
    if (set < 1 || set > 3) return nullptr;
    return record_.FindChild(first + uint32_t(set - 1));
}

int32_t LibraryOptions::ColumnWidth(int set, int32_t column) const {
    const QivOpt* widths = WidthSet(set);
    // 0 stands for "no width stored" and falls through to the default below. A negative column
    // must not reach the cast, which would turn it into a huge child ID.
    const int32_t width = widths && column >= 0 ? widths->GetChildInt(uint32_t(column), 0) : 0;
    return width >= 1 ? width : DefaultColumnWidth(column);
}

std::vector<int32_t> LibraryOptions::GridColumns(int set) const {
    std::vector<int32_t> columns;
    // Only the range is checked, not the catalogue, so a stored 13 passes.
    for (const LibrarySetEntry& entry : ReadSetEntries(ColumnSet(set)))
        if (entry.column >= 1 && entry.column <= kLastGridColumn) columns.push_back(entry.column);
    if (columns.empty()) columns.push_back(1);
    return columns;
}

std::vector<LanguageListEntry> LibraryOptions::LanguageList() const {
    std::vector<LanguageListEntry> list;
    const QivOpt* languages = record_.FindChild(kIdLanguages);
    if (!languages) return list;
    for (const QivOpt* entry = languages->FirstChild(); entry; entry = languages->NextChild(entry))
        list.push_back({entry->GetChildText(kIdLanguageFileName, QivWideString()),
                        entry->GetChildBool(kIdLanguageEnabled, 0) != 0});
    return list;
}

std::vector<QivWideString> LibraryOptions::EnabledLanguageFiles() const {
    std::vector<QivWideString> names;
    // An entry stored without a file name comes out of LanguageList with an empty one and is
    // dropped here.
    for (const LanguageListEntry& entry : LanguageList())
        if (entry.enabled && !entry.fileName.IsEmpty()) names.push_back(entry.fileName);
    return names;
}

// ---- sets ----------------------------------------------------------------------------------------

std::vector<LibrarySetEntry> ReadSetEntries(const QivOpt* set) {
    std::vector<LibrarySetEntry> entries;
    if (!set) return entries;
    for (const QivOpt* entry = set->FirstChild(); entry; entry = set->NextChild(entry)) {
        const QivOpt* column = entry->FindChild(LibraryOptions::kIdEntryColumn);
        if (!column || column->GetInt() < 0) continue;
        entries.push_back({entry->Id(), column->GetInt(), entry->GetChildBool(LibraryOptions::kIdEntryReverse, 0) != 0});
    }
    return entries;
}

uint32_t NextSetEntryId(const QivOpt& set) {
    const QivOpt* last = nullptr;
    for (const QivOpt* entry = set.FirstChild(); entry; entry = set.NextChild(entry)) last = entry;
    // IDs freed in the middle are not used again: entries 0, 1 and 4 give 5, which keeps a new
    // entry last in ID order.
    return last ? last->Id() + 1 : 0;
}

QivOpt* AddSetEntry(QivOpt& set, int32_t column, bool reverse) {
    // The check comes before anything is created, so a refused column leaves the set as it was.
    for (const LibrarySetEntry& entry : ReadSetEntries(&set))
        if (entry.column == column) return nullptr;
    QivOpt* entry = set.FindOrAddChild(NextSetEntryId(set));
    entry->SetChildInt(LibraryOptions::kIdEntryColumn, column);
    // The flag is stored only when set; ReadSetEntries takes a missing one as false.
    if (reverse) entry->SetChildBool(LibraryOptions::kIdEntryReverse, 1);
    return entry;
}

// ---- defaults and the languages list -------------------------------------------------------------

void InitLibraryDefaultSettings(QivOpt& record, const QivWideString& languagesFolder) {
    for (const DefaultSet& set : kDefaultSets) {
        // Must come before FindOrAddChild, after which a missing set could not be told from an
        // existing empty one.
        if (record.FindChild(set.id)) continue;
        QivOpt* node = record.FindOrAddChild(set.id);
        for (const int32_t column : set.columns) AddSetEntry(*node, column);
    }
    for (const DefaultValue& value : kImportDefaults)
        if (!record.FindChild(value.id)) record.SetChildInt(value.id, value.value);
    // Unlike the defaults above, this runs on every call, so the list follows the folder even in a
    // complete record.
    LoadLanguageFiles(*record.FindOrAddChild(LibraryOptions::kIdLanguages), languagesFolder);
}

void LoadLanguageFiles(QivOpt& languages, const QivWideString& folder) {
    const std::vector<QivWideString> names = ListLanguageFiles(folder);
    // Runs parallel to names: enabled[i] belongs to names[i].
    std::vector<bool> enabled(names.size(), false);
    bool anyFound = false;
    for (const QivOpt* entry = languages.FirstChild(); entry; entry = languages.NextChild(entry)) {
        if (!entry->GetChildBool(LibraryOptions::kIdLanguageEnabled, 0)) continue;
        const QivWideString name = entry->GetChildText(LibraryOptions::kIdLanguageFileName, QivWideString());
        for (size_t i = 0; i < names.size(); ++i)
            if (EqualNoCase(names[i].View(), name.View())) {
                enabled[i] = true;
                anyFound = true;
            }
    }
    // The old marks have to be collected by now, because this drops the entries they were read
    // from.
    languages.Clear();
    for (size_t i = 0; i < names.size(); ++i) {
        // The position becomes the ID, so the sorted order of the names is also the order of the
        // entries.
        QivOpt* entry = languages.FindOrAddChild(uint32_t(i));
        entry->SetChildText(LibraryOptions::kIdLanguageFileName, names[i]);
        // With de, en and ru in the folder and only en enabled before, the marks become 0, 1, 0.
        // If the only enabled file is gone, or none was enabled, anyFound stays false and all
        // three get 1.
        entry->SetChildBool(LibraryOptions::kIdLanguageEnabled, !anyFound || enabled[i] ? 1 : 0);
    }
}
