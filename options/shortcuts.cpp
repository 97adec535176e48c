/*
 * Builds the two built-in shortcut tables at compile time and moves live tables to and from the
 * child ints of an options record. Reading starts from the built-in tables and lays the record's
 * values over them. Writing stores every half entry. Both directions rest on the same numbering: a
 * table's first ID plus twice the action index, plus one for the second code.
 */
#include "options/shortcuts.h"

#include "common/records/property_record.h"

namespace {

constexpr uint16_t kInsert = 0x2D, kPageDown = 0x22, kPageUp = 0x21, kSpace = 0x20, kDown = 0x28,
                   kUp = 0x26, kHome = 0x24, kEnd = 0x23, kEscape = 0x1B, kBackspace = 0x08,
                   kEnter = 0x0D, kDelete = 0x2E, kF3 = 0x72, kF5 = 0x74, kF6 = 0x75, kF7 = 0x76,
                   kF8 = 0x77, kNumDivide = 0x6F, kNumAdd = 0x6B, kNumSubtract = 0x6D,
                   kNumMultiply = 0x6A, kOem5 = 0xDC;

// The cast is needed because | promotes to int. Letters and digits can be passed as characters
// since their virtual-key codes equal their ASCII codes: Ctrl('F') is 0x4000 | 0x46 = 0x4046.
constexpr uint16_t Ctrl(uint16_t key) { return uint16_t(kShortcutCtrl | key); }
constexpr uint16_t Ctrl(char key) { return Ctrl(uint16_t(key)); }

constexpr ReaderShortcutTable MakeReaderDefaults() {
    // The empty braces zero the whole table, so an index not assigned below, such as 18, has no
    // shortcut.
    ReaderShortcutTable t{};
    t[0] = {kInsert, 0};
    t[1] = {kNumDivide, 0};
    t[2] = {kNumAdd, 0};
    t[3] = {kNumSubtract, 0};
    t[4] = {kOem5, 0};
    t[5] = {kNumMultiply, 0};
    t[6] = {kPageDown, kSpace};
    t[7] = {kPageUp, 0};
    t[8] = {kDown, 0};
    t[9] = {kUp, 0};
    t[10] = {kF5, 0};
    t[11] = {kF6, 0};
    t[12] = {kF7, 0};
    t[13] = {kF8, 0};
    t[14] = {Ctrl(kHome), 0};
    t[15] = {Ctrl(kEnd), 0};
    t[16] = {Ctrl('F'), 0};
    t[17] = {kF3, 0};
    t[19] = {Ctrl('E'), 0};
    t[20] = {Ctrl('S'), 0};
    t[24] = {Ctrl('H'), 0};
    t[25] = {Ctrl('C'), Ctrl(kInsert)};
    t[26] = {kEscape, 0};
    t[31] = {Ctrl('D'), 0};
    t[32] = {Ctrl(kBackspace), 0};
    t[33] = {Ctrl('B'), 0};
    return t;
}

constexpr LibraryShortcutTable MakeLibraryDefaults() {
    LibraryShortcutTable t{};
    t[1] = {Ctrl('P'), 0};
    t[2] = {kEnter, 0};
    t[3] = {kSpace, 0};
    t[11] = {kDelete, Ctrl(kDelete)};
    t[12] = {Ctrl('F'), 0};
    t[13] = {Ctrl('Z'), 0};
    t[15] = {Ctrl('S'), 0};
    t[16] = {Ctrl('D'), 0};
    t[17] = {Ctrl('E'), 0};
    t[18] = {Ctrl('1'), 0};
    t[19] = {Ctrl('2'), 0};
    t[20] = {Ctrl('3'), 0};
    t[30] = {kEscape, 0};
    t[31] = {uint16_t(kShortcutAlt | 'X'), 0};
    t[46] = {kF3, 0};
    return t;
}

template <size_t N>
void SetHalf(std::array<ShortcutEntry, N>& table, uint32_t offset, int32_t value) {
    // An even offset is the first code, an odd one the second: ID 1037 gives offset 13, the second
    // code of reader action 6. The index is not checked here, so the caller must test the range.
    ShortcutEntry& entry = table[offset / 2];
    (offset % 2 == 0 ? entry.first : entry.second) = uint16_t(value);
}

template <size_t N>
void WriteTable(const std::array<ShortcutEntry, N>& table, uint32_t firstId, QivOpt& record) {
    // Zeros must be written too: ReadShortcutRecord starts from the built-in tables, so a cleared
    // shortcut without a child would come back.
    for (uint32_t i = 0; i < N; ++i) {
        record.SetChildInt(firstId + 2 * i, table[i].first);
        record.SetChildInt(firstId + 2 * i + 1, table[i].second);
    }
}

}  // namespace

const ReaderShortcutTable DefaultReaderShortcuts = MakeReaderDefaults();
const LibraryShortcutTable DefaultLibraryShortcuts = MakeLibraryDefaults();

void ReadShortcutRecord(const QivOpt& record, ShortcutTables& tables) {
    tables = ShortcutTables{};
    // Both ends are exclusive: 1024 + 68 = 1092 and 1154 + 100 = 1254. IDs 1092 to 1153 belong to
    // neither table.
    constexpr uint32_t readerEnd = kReaderShortcutFirstId + 2 * kReaderActionCount;
    constexpr uint32_t libraryEnd = kLibraryShortcutFirstId + 2 * kLibraryActionCount;
    // If an ID occurs twice, the later child wins.
    for (QivOpt* child = record.FirstChild(); child; child = record.NextChild(child)) {
        const uint32_t id = child->Id();
        if (id >= kReaderShortcutFirstId && id < readerEnd)
            SetHalf(tables.reader, id - kReaderShortcutFirstId, child->GetInt());
        else if (id >= kLibraryShortcutFirstId && id < libraryEnd)
            SetHalf(tables.library, id - kLibraryShortcutFirstId, child->GetInt());
    }
}

void WriteShortcutRecord(const ShortcutTables& tables, QivOpt& record) {
    WriteTable(tables.reader, kReaderShortcutFirstId, record);
    WriteTable(tables.library, kLibraryShortcutFirstId, record);
}
