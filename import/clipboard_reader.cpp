/*
 * Takes a snapshot of the formats a clipboard offers and reads their data on request.
 * ClipboardReadFormats fills the snapshot with items that hold only a number and a name; the bytes
 * come later, when ReadData calls the source function of the item's owner. ReadText builds on
 * this, trying the text formats from best to worst and decoding the first that yields something.
 * An item is of use only while its snapshot lives and has not been cleared or opened again.
 */
#include "import/clipboard_reader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <initializer_list>

#include "platform/codepage.h"

namespace {

struct LocaleCodePage {
    unsigned codePage;
    std::initializer_list<uint16_t> languages;
};

// Searched from the top, one row per code page. The arrays behind the language lists live as long
// as this table because they are part of its initializer; a list assigned to a row later would
// dangle.
const LocaleCodePage kLocaleCodePages[] = {
    {874, {1054}},
    {932, {1041}},
    {936, {2052, 4100}},
    {949, {1042}},
    {950, {1028, 3076, 5124}},
    {1250, {1029, 1038, 1045, 1048, 1050, 1051, 1052, 1060, 2074}},
    {1251, {1026, 1049, 1058, 1059, 1071, 1087, 1088, 1092, 1104, 2092, 2115, 3098}},
    {1252, {1027, 1030, 1031, 1033, 1034, 1035, 1036, 1039, 1040, 1043, 1044, 1046, 1053, 1057, 1069, 1078,
            1080, 1086, 1089, 1110, 2055, 2057, 2058, 2060, 2064, 2067, 2068, 2070, 2077, 2110, 3079, 3081,
            3082, 3084, 4103, 4105, 4106, 4108, 5127, 5129, 5130, 5132, 6153, 6154, 6156, 7177, 7178, 8201,
            8202, 9225, 9226, 10249, 10250, 11273, 11274, 12297, 12298, 13321, 13322, 14346, 15370, 16394,
            17418, 18442, 19466, 20490}},
    {1253, {1032}},
    {1254, {1055, 1068, 1091}},
    {1255, {1037}},
    {1256, {1025, 1056, 1065, 2049, 3073, 4097, 5121, 6145, 7169, 8193, 9217, 10241, 11265, 12289, 13313,
            14337, 15361, 16385}},
    {1257, {1061, 1062, 1063}},
    {1258, {1066}},
};

// The MIME type Qt offers rich text under, and the name the import asks for.
constexpr char kRtfMimeType[] = "text/rtf";
constexpr char16_t kRtfFormatName[] = u"Rich Text Format";

QivWideString FromBytes(const QivMem& data, unsigned codePage) {
    return QivWideString::FromCodePage(data.Data(), int(data.Size()), codePage);
}

// UTF-16LE units up to the first zero unit; a trailing odd byte is dropped.
QivWideString FromUtf16Bytes(const QivMem& data) {
    std::u16string text(size_t(data.Size() / 2), u'\0');
    for (size_t i = 0; i < text.size(); i++)
        text[i] = char16_t(data.Data()[2 * i] | data.Data()[2 * i + 1] << 8);
    // Without a zero unit find gives npos, the largest size_t, and min keeps the whole text. The
    // bytes 41 00 42 00 00 00 43 make 3 units, the zero is at 2, and "AB" remains.
    text.resize(std::min(text.size(), text.find(u'\0')));
    return QivWideString(text);
}

void Assign(QivMem& data, const QByteArray& bytes) { data.Assign(bytes.constData(), bytes.size()); }

// Reads a format of the system clipboard as it stands now.
void ReadSystemFormat(uint32_t format, const QivWideString& name, QivMem& data) {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime) return;
    if (format == CF_UNICODETEXT) {
        const QString text = mime->text();
        // The size is in bytes, two per unit, and no closing zero is included; FromUtf16Bytes
        // copes without one.
        Assign(data, QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
        return;
    }
    // Undoes the renaming done in ClipboardReadFormats, as Qt knows the data only by its MIME
    // type. Any other name already is the MIME type.
    const QString mimeType = name.View() == kRtfFormatName
                                 ? QString(kRtfMimeType)
                                 : QString::fromUtf16(name.Data(), name.Length());
    Assign(data, mime->data(mimeType));
}

}  // namespace

// Example: 1049 is in the row of 1251. A result of 0 makes ReadText go straight to the ANSI code
// page.
unsigned CodePageOfLocale(uint32_t languageId) {
    for (const LocaleCodePage& row : kLocaleCodePages)
        if (std::find(row.languages.begin(), row.languages.end(), languageId) != row.languages.end())
            return row.codePage;
    return 0;
}

void QivClipboardItem::ReadData(QivMem& data) const {
    // Cleared before anything else, so a missing source, or one that returns without writing,
    // leaves an empty buffer and not the data of an earlier read.
    data.Clear();
    if (!owner || !owner->source) return;
    owner->source(format, name, data);
    if (data.Size() >= owner->dataLimit) data.Clear();
}

QivWideString QivClipboardItem::ReadUtf8Text() const {
    QivMem data;
    ReadData(data);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data.Data()), qsizetype(data.Size()));
    return QivWideString(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
}

void QivClipboard::Clear() {
    items.clear();
    source = nullptr;
}

void QivClipboard::Open(ClipboardDataFn dataSource) {
    // Clear also resets the source, so it has to come before the assignment. Formats must be added
    // after Open, which drops the items already there.
    Clear();
    source = std::move(dataSource);
}

void QivClipboard::AddFormat(uint32_t format, const QivWideString& name) {
    auto item = std::make_unique<QivClipboardItem>();
    // The item reads through this pointer, so the snapshot must stay at its address; that fits its
    // deleted copy operations.
    item->owner = this;
    item->format = format;
    item->name = name;
    items.push_back(std::move(item));
}

QivClipboardItem* QivClipboard::FindFormatById(uint32_t format) const {
    for (const auto& item : items)
        if (item->format == format) return item.get();
    return nullptr;
}

QivClipboardItem* QivClipboard::FindFormat(const QivWideString& name) const {
    // Items without a name are passed over, so an empty name finds nothing instead of the first
    // predefined format.
    for (const auto& item : items)
        if (!item->name.IsEmpty() && item->name == name) return item.get();
    return nullptr;
}

QivWideString QivClipboard::ReadText() const {
    QivMem data;
    if (const QivClipboardItem* unicode = FindFormatById(CF_UNICODETEXT)) {
        unicode->ReadData(data);
        // Only an empty buffer, as after a refused or failed read, moves on to the 8-bit formats.
        // Data that starts with a zero unit ends the search here with an empty text.
        if (!data.IsEmpty()) return FromUtf16Bytes(data);
    }
    // ClipboardReadFormats lists no predefined format but the Unicode text, so the steps from here
    // on serve snapshots filled from another source.
    if (const QivClipboardItem* ansi = FindFormatById(CF_TEXT)) {
        unsigned codePage = 0;
        if (const QivClipboardItem* locale = FindFormatById(CF_LOCALE)) {
            QivMem id;
            locale->ReadData(id);
            uint32_t language = 0;  // its first up to 4 bytes, little-endian
            // The bytes 19 04 00 00 give 0x0419, which is 1049 and leads to code page 1251. Fewer
            // than 4 bytes leave the upper part zero.
            for (int64_t i = 0; i < std::min<int64_t>(id.Size(), 4); i++) language |= uint32_t(id.Data()[i]) << (8 * i);
            codePage = CodePageOfLocale(language);
        }
        ansi->ReadData(data);
        QivWideString text;
        if (codePage != 0) text = FromBytes(data, codePage);
        // Reached when the locale is absent or unknown, and also when its code page decoded to
        // nothing.
        if (text.IsEmpty()) text = FromBytes(data, platform::CP_ACP);
        if (!text.IsEmpty()) return text;
    }
    if (const QivClipboardItem* oem = FindFormatById(CF_OEMTEXT)) {
        oem->ReadData(data);
        return FromBytes(data, platform::CP_OEMCP);
    }
    return QivWideString();
}

void ClipboardReadFormats(QivClipboard& clipboard) {
    clipboard.Clear();
    QClipboard* system = QGuiApplication::clipboard();
    const QMimeData* mime = system ? system->mimeData() : nullptr;
    if (!mime) return;
    clipboard.Open(&ReadSystemFormat);
    // Numbers follow the order of listing, so the third type gets 0xC002. They start far above the
    // predefined formats and cannot be mistaken for them.
    uint32_t number = kFirstRegisteredFormat;
    for (const QString& type : mime->formats()) {
        const QivWideString name = type == kRtfMimeType ? QivWideString(kRtfFormatName)
                                                        : QivWideString(type.toStdU16String());
        clipboard.AddFormat(number++, name);
    }
    // Added without a name, so it is found by its number alone, and ReadSystemFormat must test
    // that number before it looks at the name.
    if (mime->hasText()) clipboard.AddFormat(CF_UNICODETEXT, QivWideString());
}
