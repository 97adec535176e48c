#pragma once
// The two keyboard-shortcut tables: 34 reader actions that the main window carries out and 50
// library actions that the library window carries out, each with two codes of equal rank, and
// their built-in copies. A code is a virtual-key code (low byte) with the modifier bits 0x2000
// Shift, 0x4000 Ctrl, 0x8000 Alt; 0 means no shortcut.

#include <array>
#include <cstdint>

class QivOpt;

struct ShortcutEntry {
    uint16_t first = 0;
    uint16_t second = 0;
    bool operator==(const ShortcutEntry&) const = default;
};

inline constexpr int kReaderActionCount = 34;
inline constexpr int kLibraryActionCount = 50;
using ReaderShortcutTable = std::array<ShortcutEntry, kReaderActionCount>;
using LibraryShortcutTable = std::array<ShortcutEntry, kLibraryActionCount>;

inline constexpr uint16_t kShortcutShift = 0x2000;
inline constexpr uint16_t kShortcutCtrl = 0x4000;
inline constexpr uint16_t kShortcutAlt = 0x8000;

extern const ReaderShortcutTable DefaultReaderShortcuts;
extern const LibraryShortcutTable DefaultLibraryShortcuts;

// The live tables; both start as the built-in copies.
struct ShortcutTables {
    ReaderShortcutTable reader = DefaultReaderShortcuts;
    LibraryShortcutTable library = DefaultLibraryShortcuts;
};

// The child IDs of a shortcut record: reader action i keeps its codes in 1024 + 2i and
// 1025 + 2i, library action i in 1154 + 2i and 1155 + 2i.
inline constexpr uint32_t kReaderShortcutFirstId = 1024;
inline constexpr uint32_t kLibraryShortcutFirstId = 1154;

// Resets both tables from the built-in copies, then takes every child of record whose ID
// names a half entry (its int cut to 16 bits); other children are ignored.
void ReadShortcutRecord(const QivOpt& record, ShortcutTables& tables);
// Writes all 68 reader and all 100 library children, zeros included.
void WriteShortcutRecord(const ShortcutTables& tables, QivOpt& record);
