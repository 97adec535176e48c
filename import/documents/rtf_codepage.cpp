// Bytes of an RTF document into UTF-16 units through cached tables.

#include "import/documents/rtf_codepage.h"

#include "platform/codepage.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr int32_t kSymbolCodePage = 42;

// Windows' lead-byte ranges of the double-byte ANSI pages.
bool IsLeadByte(int32_t codePage, uint8_t byte) {
    switch (codePage) {
    case 932:
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950:
        return byte >= 0x81 && byte <= 0xFE;
    default:
        return false;
    }
}

// The character of a lead and a trail byte; false when they make none.
bool DecodePair(int32_t codePage, uint8_t lead, uint8_t trail, char16_t& unit) {
    const char bytes[2] = {char(lead), char(trail)};
    char16_t units[2] = {};
    // Anything but exactly one unit counts as no character, and Feed then gives U+FFFD for the
    // lead byte.
    if (platform::MultiByteToWideChar(unsigned(codePage), bytes, 2, units, 2) != 1)
        return false;
    unit = units[0];
    return true;
}

}  // namespace

// One code page's answers for every byte value. Feed looks at lead first, so the unit stored for a
// lead byte is not used.
struct RtfByteDecoder::Table {
    char16_t units[256] = {};
    bool lead[256] = {};
};

RtfByteDecoder::RtfByteDecoder() = default;
// Defined here, where Table is complete, because destroying the map's unique_ptr elements needs
// the full type.
RtfByteDecoder::~RtfByteDecoder() = default;

void RtfByteDecoder::Clear() {
    tables_.clear();
    // last_ points into the map just emptied, so it has to go with it.
    last_ = nullptr;
    lastCodePage_ = -1;
    pending_ = false;
}

const RtfByteDecoder::Table& RtfByteDecoder::TableFor(int32_t codePage) {
    if (last_ && codePage == lastCodePage_)
        return *last_;
    // The map holds pointers, so a table stays where it is when others are added and last_ remains
    // valid.
    std::unique_ptr<Table>& slot = tables_[codePage];
    if (!slot) {
        slot = std::make_unique<Table>();
        const bool known = platform::IsValidCodePage(unsigned(codePage));
        for (int b = 0; b < 256; ++b) {
            char16_t& unit = slot->units[b];
            if (codePage == kSymbolCodePage) {
                unit = char16_t(0xF000 + b);
                continue;
            }
            if (!known) {
                unit = b < 0x80 ? char16_t(b) : kReplacement;
                continue;
            }
            slot->lead[b] = IsLeadByte(codePage, uint8_t(b));
            const char byte = char(b);
            char16_t units[2] = {};
            unit = platform::MultiByteToWideChar(unsigned(codePage), &byte, 1, units, 2) == 1 ? units[0] : kReplacement;
        }
    }
    last_ = slot.get();
    lastCodePage_ = codePage;
    return *last_;
}

int RtfByteDecoder::Feed(int32_t codePage, uint8_t byte, char16_t units[2]) {
    // Settled before the comparison below, so that 0 and the ANSI page's own number count as the
    // same page.
    if (codePage <= 0)
        codePage = int32_t(platform::kAnsiCodePage);
    int count = 0;
    if (pending_) {
        pending_ = false;
        // The pair must lie in one code page: 0x81 in page 932 followed by "A" in page 1252 gives
        // U+FFFD and "A". The second byte is then handled afresh and may itself be a lead byte
        // that waits.
        if (codePage == leadCodePage_ && DecodePair(codePage, lead_, byte, units[0]))
            return 1;
        units[count++] = kReplacement;
    }
    const Table& table = TableFor(codePage);
    if (table.lead[byte]) {
        pending_ = true;
        lead_ = byte;
        leadCodePage_ = codePage;
        return count;
    }
    units[count++] = table.units[byte];
    return count;
}

// The reader calls this at group braces, at the end and before characters that come from no byte,
// so a lead byte never pairs across them.
bool RtfByteDecoder::Flush(char16_t& unit) {
    if (!pending_)
        return false;
    pending_ = false;
    unit = kReplacement;
    return true;
}
