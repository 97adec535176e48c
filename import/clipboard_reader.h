#pragma once
// QivClipboard: a snapshot of what the clipboard offers: its formats (each with a format number
// and, for registered formats, a registered name), the data of any one of them as bytes, and
// the best plain text it can find.
//
// On Qt the registered names are the MIME types the clipboard offers, except that "text/rtf"
// answers to "Rich Text Format" (the name the rich-text row of the import looks for). Qt's own
// text of the clipboard is the Unicode text (format 13). The data of a format is read when it is
// asked for, from the clipboard's data of the moment the formats were listed.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/base/byte_buffer.h"
#include "common/text/wide_string.h"
#include "import/import_queue.h"

class QivClipboard;

// Predefined clipboard formats.
enum : uint32_t {
    CF_TEXT = 1,
    CF_OEMTEXT = 7,
    CF_UNICODETEXT = 13,
    CF_LOCALE = 16,
};

// Registered formats are numbered from here, in the order they are listed.
inline constexpr uint32_t kFirstRegisteredFormat = 0xC000;
// The import reads no more than this of one format, as it reads no larger file.
inline constexpr int64_t kClipboardDataLimit = kImportWholeFileLimit;

// The ANSI code page of a Windows language identifier (CF_LOCALE); 0 when none is known.
unsigned CodePageOfLocale(uint32_t languageId);

// Where a snapshot reads a format's bytes: the Qt clipboard, or a test's table.
using ClipboardDataFn = std::function<void(uint32_t format, const QivWideString& name, QivMem& data)>;

// One offered format. The snapshot owns its items.
class QivClipboardItem {
public:
    // Empties the buffer and fills it with the format's bytes; data over the limit is refused
    // (the buffer stays empty).
    void ReadData(QivMem& data) const;
    // The bytes decoded as UTF-8: supplementary characters as surrogate pairs, each bad byte as
    // U+FFFD.
    QivWideString ReadUtf8Text() const;

    const QivClipboard* owner = nullptr;
    uint32_t format = 0;
    QivWideString name;  // empty for the predefined formats
};

class QivClipboard {
public:
    QivClipboard() = default;
    QivClipboard(const QivClipboard&) = delete;
    QivClipboard& operator=(const QivClipboard&) = delete;

    // Deletes every item and forgets the data source.
    void Clear();
    // Starts a snapshot over a data source (the formats are then appended with AddFormat).
    void Open(ClipboardDataFn dataSource);
    void AddFormat(uint32_t format, const QivWideString& name);

    QivClipboardItem* FindFormatById(uint32_t format) const;
    // By registered name, exactly (case-sensitive).
    QivClipboardItem* FindFormat(const QivWideString& name) const;
    // The Unicode text, else the 8-bit text (by its locale's code page, else the ANSI one),
    // else the OEM text; empty when none gives any.
    QivWideString ReadText() const;

    // In the order the clipboard listed them.
    std::vector<std::unique_ptr<QivClipboardItem>> items;
    ClipboardDataFn source;
    // Data of this size or more is refused.
    int64_t dataLimit = kClipboardDataLimit;
};

// Clears the snapshot and lists the formats of the system clipboard into it (nothing when there
// is no clipboard or it offers nothing).
void ClipboardReadFormats(QivClipboard& clipboard);
