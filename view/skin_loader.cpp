/*
 * Reads skin packages: zip files with a CONFIG.INI description and one picture.
 * ReadSkinDescription gets the description, and LoadBookSkin or LoadScrollSkin then checks it,
 * decodes the picture into the skin and, when applyFont is set, stores the font values in the
 * options. The helpers return an error text, empty for success, and ShowSkinError paints that text
 * as the skin's picture, so a skin that fails still has something to show. skin.state ends as 2
 * for a loaded skin and 1 for an error picture.
 */
#include "view/skin_loader.h"

#include "book/options.h"
#include "book/skin_column.h"
#include "common/base/byte_buffer.h"
#include "common/base/little_endian.h"
#include "common/base/primitives.h"
#include "common/containers/zip_reader.h"
#include "common/files/file_search.h"
#include "common/files/file_system.h"
#include "common/records/ini_tree.h"
#include "common/text/text_conversions.h"
#include "common/text/text_utils.h"
#include "common/text/wide_text.h"
#include "platform/gfx/canvas.h"
#include "view/page_painters.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

using Id = QivOptionId;
constexpr Id kNotStored = Id::Count;  // checked, never stored

// The smallest side holds for the decoded picture and for the design sizes that a description
// states.
constexpr int kMinPictureSide = 128;
constexpr int kMaxPictureSideRead = 16384;
constexpr size_t kMaxErrorText = 256;
constexpr int kMaxColumns = 16;

// A description's error text; empty when there was none.
using SkinError = std::u16string;

// Each char is widened as it is, so the text must be plain ASCII; names from a package go through
// AnsiToWide instead.
std::u16string Ascii(const char* text) {
    return std::u16string(text, text + std::strlen(text));
}

// A decimal integer value; fallback for one that is not.
int64_t IntegerOr(const std::string& value, int64_t fallback) {
    int64_t n = 0;
    // Callers pass a fallback outside their accepted range, so a missing number and a wrong one
    // fail the same check.
    return ParseDecimalInt64(value, n) ? n : fallback;
}

bool SameWordNoCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    // The casts matter: std::tolower is undefined for a negative char, which a byte above 127 can
    // be.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// ---- the picture

// The decoded picture as 24-bit rows; false when Qt cannot read it.
bool DecodeSkinPicture(const QivMem& bytes, bool jpeg, platform::Bitmap& picture) {
    // fromRawData does not copy, so bytes must stay alive and unchanged until the reader is done.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.Data()), qsizetype(bytes.Size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, jpeg ? "jpeg" : "bmp");
    // The size comes from the header, which lets an oversized picture be refused before its pixels
    // are decoded. Where the reader cannot tell it in advance, the check after the decoding
    // decides.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxPictureSideRead || size.height() > kMaxPictureSideRead))
        return false;
    const QImage image = reader.read();
    if (image.isNull() || image.width() > kMaxPictureSideRead || image.height() > kMaxPictureSideRead)
        return false;
    // BGR888 puts blue first in memory, three bytes a pixel.
    const QImage rows = image.convertToFormat(QImage::Format_BGR888);
    if (rows.isNull())
        return false;
    picture.SetPixelFormat(platform::PixelFormat::Bits24);
    picture.SetSize(rows.width(), rows.height());
    // Copied row by row because QImage pads its rows to 4 bytes: 130 pixels take 390 bytes, but
    // the next row starts at 392.
    for (int y = 0; y < rows.height(); ++y)
        std::memcpy(picture.ScanLine(y), rows.constScanLine(y), size_t(rows.width()) * 3);
    return true;
}

void EmptyPicture(platform::Bitmap& picture) {
    if (picture.Width() != 0)
        picture.SetWidth(0);
    if (picture.Height() != 0)
        picture.SetHeight(0);
}

// The package's picture entry into the skin's picture; the error text, or empty. The picture is
// only ever held in memory, whatever its entry's name.
SkinError LoadSkinPicture(ViewSkin& skin, const SkinLoadContext& context, const QivWideString& path,
                          const QivOptIni& description) {
    const QivOptIni* image = description.Find("Image[0]");
    if (image == nullptr)
        return u"Section <Image[0]> is not found";
    const std::string fileName = image->GetValue("FileName");
    if (fileName.empty())
        return u"Wrong <Image[0]><FileName>";
    // Only the part from the last dot counts, so "a.bmp.jpg" is a JPEG. The extension picks the
    // decoder as well as the way the bit count is read.
    const size_t dot = fileName.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot);
    const bool jpeg = SameWordNoCase(extension, ".JPG") || SameWordNoCase(extension, ".JPEG");
    if (!jpeg && !SameWordNoCase(extension, ".BMP"))
        return u"Unknown image format FileName";
    const std::u16string name = AnsiToWide(fileName);
    int bits = 0;
    bool found = false;
    // Whatever the zip reader or the decoding throws becomes the same error text, so no exception
    // leaves this function.
    try {
        QivZIP zip;
        if (!zip.Open(path, context.tempFolder))
            return u"File " + name + u" is corrupted";
        int64_t size = 0;
        // An empty name marks the end of the archive. Each entry passed over must be skipped
        // explicitly before the next one is asked for.
        for (QivWideString entry = zip.NextEntry(size); !entry.IsEmpty(); entry = zip.NextEntry(size)) {
            const std::u16string entryName = entry.ToWideString();
            if (WideCompareNoCase(entryName.data(), int(entryName.size()), name.data(), int(name.size())) != 0) {
                zip.SkipEntry();
                continue;
            }
            found = true;
            // The size the archive reports is checked before the entry is unpacked into memory.
            if (size < 0 || size > kMaxSkinPictureBytes)
                return u"File " + name + u" is corrupted";
            QivMem bytes;
            zip.ExtractToBuffer(bytes);
            if (bytes.IsEmpty() || !DecodeSkinPicture(bytes, jpeg, skin.picture))
                return u"File " + name + u" is corrupted";
            // The depth has to come from the file's own bytes, since the decoded picture is 24-bit
            // whatever it was before.
            bits = SkinPictureBitCount(bytes.Data(), bytes.Size(), jpeg);
            break;
        }
        zip.Close();
    } catch (...) {
        return u"File " + name + u" is corrupted";
    }
    if (!found) {
        // Leaves no picture from an earlier skin behind when the package has none of that name.
        EmptyPicture(skin.picture);
        return u"File " + name + u" is not found";
    }
    // A grey JPEG has one component and counts as 8 bits, so it is refused here even though it was
    // decoded.
    if (bits != 24)
        return u"Image " + name + u" is not true color image";
    if (skin.picture.Width() < kMinPictureSide || skin.picture.Height() < kMinPictureSide)
        return u"Image " + name + u" is too small";
    return {};
}

// ---- the font sections

// Where a font section's values go; kNotStored for a value that is checked only.
struct SkinFontIds {
    // One table for each kind of font section lets ReadSkinFont serve them all. An empty optional
    // means that the key is not looked at; kNotStored means that a bad value is still an error,
    // but a good one goes nowhere.
    Id name, size, bold, italic, kerning, parag, interval, indent, antialias, align, textFormat;
    std::optional<Id> fontWidth;  // the book's "FontWidth"; scroll skins read theirs elsewhere
    Id spaces, hyphen;
    std::optional<Id> background;  // scroll skins only
    Id text, firstLetter, marked, selected;
};

// The tables are filled by position, so their order must follow the fields of SkinFontIds. A swap
// would compile and store values under the wrong option.
constexpr SkinFontIds kBookFont{Id::BookFontName,        Id::BookFontSize,     Id::BookBold,
                                Id::BookItalic,          Id::BookKerning,      Id::BookParagInterval,
                                Id::BookInterval,        Id::BookFirstLineIndent, Id::BookAntialiasing,
                                Id::BookAlign,           Id::BookTextFormat,   Id::BookProportional,
                                Id::BookSpaces,          Id::BookHyphen,       std::nullopt,
                                Id::BookFontColor,       Id::BookFontColorFirstLetter, Id::BookFontColorHeader,
                                Id::BookBackColorSelected};
// Antialiasing, alignment, text format, spaces and hyphenation use the same options here as in
// kFixFont. When a scroll skin sets them in both sections, the fixed-width section, read second,
// wins.
constexpr SkinFontIds kPropFont{Id::PropFontName,        Id::PropFontSize,     Id::PropBold,
                                Id::PropItalic,          Id::PropKerning,      Id::PropParagInterval,
                                Id::PropInterval,        Id::PropFirstLineIndent, Id::ScrollAntialiasing,
                                Id::ScrollAlign,         Id::ScrollTextFormat, std::nullopt,
                                Id::ScrollSpaces,        Id::ScrollHyphen,     Id::PropBackColor,
                                Id::PropFontColor,       Id::PropFontColorFirstLetter, Id::PropFontColorHeader,
                                Id::PropBackColorSelected};
constexpr SkinFontIds kFixFont{Id::FixFontName,          Id::FixFontSize,      Id::FixBold,
                               Id::FixItalic,            Id::FixKerning,       kNotStored,
                               Id::FixInterval,          Id::FixFirstLineIndent, Id::ScrollAntialiasing,
                               Id::ScrollAlign,          Id::ScrollTextFormat, std::nullopt,
                               Id::ScrollSpaces,         Id::ScrollHyphen,     Id::FixBackColor,
                               Id::FixFontColor,         Id::FixFontColorFirstLetter, Id::FixFontColorHeader,
                               Id::FixBackColorSelected};

void Store(QivOptions& options, Id id, int64_t value) {
    if (id != kNotStored)
        options.SetInt(id, value);
}

// An integer key: a missing or empty value changes nothing; one that is not an integer counts as
// notInteger. In range, value + shift is stored.
bool ReadInteger(QivOptions& options, const QivOptIni& section, const char* key, int64_t notInteger, int64_t low,
                 int64_t high, Id id, int64_t shift = 0) {
    const std::string value = section.GetValue(key);
    if (value.empty())
        return true;
    // notInteger must lie outside low .. high to make a non-number fail. The range is checked
    // before the shift: "AntiAlias" 3 passes 1 .. 4 and is stored as 2.
    const int64_t n = IntegerOr(value, notInteger);
    if (n < low || n > high)
        return false;
    Store(options, id, n + shift);
    return true;
}

// A word key: the words compared without case, the first stored as values[0], the second as values[1]
// and so on. A missing or empty value changes nothing.
bool ReadWord(QivOptions& options, const QivOptIni& section, const char* key, std::initializer_list<const char*> words,
              std::initializer_list<int> values, Id id) {
    const std::string value = section.GetValue(key);
    if (value.empty())
        return true;
    // The two lists are walked in step, so values needs an entry for every word.
    auto value_it = values.begin();
    for (const char* word : words) {
        if (SameWordNoCase(value, word)) {
            Store(options, id, *value_it);
            return true;
        }
        ++value_it;
    }
    return false;
}

// A colour key of the "Color" section; applies only when present.
SkinError ReadColorKey(QivOptions& options, const QivOptIni& colors, const char* key, Id id) {
    // Here a key that is present but empty is an error, unlike the integer and word keys, where
    // empty means unchanged.
    const QivOptIni* item = colors.Find(key);
    if (item == nullptr)
        return {};
    uint32_t color = 0;
    const std::u16string where = u"<Font><Color><" + Ascii(key) + u">";
    switch (ReadSkinColor(item->Value(), color)) {
    case SkinColorRead::Empty: return u"Empty color code in " + where;
    case SkinColorRead::OddLength: return u"Wrong " + where;
    case SkinColorRead::Unreadable: return u"Wrong color code in " + where;
    case SkinColorRead::Ok: break;
    }
    // Reached only after a successful read, so a faulty code never replaces the colour in the
    // options.
    Store(options, id, color);
    return {};
}

// The keys of one font section in their order; the first error ends it, what was stored before
// stays.
SkinError ReadSkinFont(QivOptions& options, const QivOptIni& s, const SkinFontIds& ids) {
    if (const std::string name = s.GetValue("Name"); !name.empty())
        options.SetAnsi(ids.name, name);
    if (!ReadInteger(options, s, "Size", -1, 8, INT32_MAX, ids.size))
        return u"Wrong <Font><Size>";
    if (!ReadWord(options, s, "Bold", {"yes", "no"}, {1, 0}, ids.bold))
        return u"Wrong <Font><Bold>";
    if (!ReadWord(options, s, "Italic", {"yes", "no"}, {1, 0}, ids.italic))
        return u"Wrong <Font><Italic>";
    // -1 is a valid kerning, so a non-number is turned into 10000, which no range below accepts.
    if (!ReadInteger(options, s, "Kerning", 10000, -100, 100, ids.kerning))
        return u"Wrong <Font><Kerning>";
    if (!ReadInteger(options, s, "ParagSize", 10000, 0, 100, ids.parag))
        return u"Wrong <Font><ParagSize>";
    if (!ReadInteger(options, s, "Interval", 10000, -100, 100, ids.interval))
        return u"Wrong <Font><Interval>";
    if (!ReadInteger(options, s, "FirstLineIndent", 10000, 0, 32, ids.indent))
        return u"Wrong <Font><FirstLineIndent>";
    if (!ReadInteger(options, s, "AntiAlias", -1, 1, 4, ids.antialias, -1))
        return u"Wrong <Font><AntiAlias>";
    if (!ReadWord(options, s, "Alingment", {"Full", "Left", "Center"}, {0, 1, 2}, ids.align))
        return u"Wrong <Font><Alingment>";
    if (!ReadWord(options, s, "TextFormat", {"Reformat", "Original"}, {0, 1}, ids.textFormat))
        return u"Wrong <Font><TextFormat>";
    if (ids.fontWidth && !ReadWord(options, s, "FontWidth", {"Proportional", "FixedWidth"}, {1, 0}, *ids.fontWidth))
        return u"Wrong <Font><FontWidth>";
    if (!ReadWord(options, s, "Spaces", {"Reformat", "Original"}, {1, 0}, ids.spaces))
        return u"Wrong <Font><Spaces>";
    if (!ReadWord(options, s, "Hyphenations", {"Remove", "DoNotRemove"}, {1, 0}, ids.hyphen))
        return u"Wrong <Font><Hyphenations>";
    // The colours sit in a section nested in the font section; without it the font's other values
    // stand alone.
    const QivOptIni* colors = s.Find("Color");
    if (colors == nullptr)
        return {};
    SkinError error;
    if (ids.background && !(error = ReadColorKey(options, *colors, "Background", *ids.background)).empty())
        return error;
    // Read in this order, and the first faulty colour ends the section with the earlier ones
    // already stored.
    for (const auto& [key, id] : {std::pair{"Text", ids.text}, std::pair{"FirstLetter", ids.firstLetter},
                                  std::pair{"Marked", ids.marked}, std::pair{"Selected", ids.selected}})
        if (!(error = ReadColorKey(options, *colors, key, id)).empty())
            return error;
    return {};
}

// "Mode" of the description is the kind's.
bool IsMode(const QivOptIni& description, int mode) {
    // A missing or unreadable mode becomes -1, which matches neither the book kind (0) nor the
    // scroll kind (1).
    return IntegerOr(description.GetValue("Mode"), -1) == mode;
}

// The design size, the column width and the columns of a book skin into columns.
SkinError ReadBookColumns(const QivOptIni& d, QivSkinColumn& columns) {
    // Cleared before the first check, so columns of the previous skin never mix with the new ones,
    // not even after an error.
    columns.Clear();
    const int64_t width = IntegerOr(d.GetValue("ImageWidth"), -1);
    if (width < kMinPictureSide || width > INT32_MAX)
        return u"Wrong <ImageWidth>";
    const int64_t height = IntegerOr(d.GetValue("ImageHeight"), -1);
    if (height < kMinPictureSide || height > INT32_MAX)
        return u"Wrong <ImageHeight>";
    // Bounded by the width, which is itself within 32 bits, so the casts below keep the value.
    const int64_t textWidth = IntegerOr(d.GetValue("TextWidth"), -1);
    if (textWidth < 16 || textWidth > width)
        return u"Wrong <TextWidth>";
    columns.DesignWidth = int32_t(width);
    columns.DesignHeight = int32_t(height);
    columns.ColumnWidth = int32_t(textWidth);
    int count = 0;
    // Columns are numbered without gaps from 0. The first missing number ends the list, so with
    // Column[0] and Column[2] only the first is read, and from Column[16] on they are ignored.
    for (; count < kMaxColumns; ++count) {
        const std::string section = "Column[" + std::to_string(count) + "]";
        const QivOptIni* c = d.Find(section);
        if (c == nullptr)
            break;
        // Summed in 64 bits: crafted values near the 32-bit limits must not wrap past the checks.
        const int64_t left = IntegerOr(c->GetValue("Left"), -1);
        const int64_t top = IntegerOr(c->GetValue("Top"), -1);
        const int64_t columnHeight = IntegerOr(c->GetValue("Height"), -1);
        // A missing value is -1 and fails here too. In a design 800 wide with text 300 wide, left
        // 500 is the last that fits; 501 is refused.
        if (left < 0 || top < 0 || columnHeight < 16 || left + textWidth > width || top + columnHeight > height)
            return u"Wrong " + Ascii(section.c_str());
        new QivSkinColumnObject(&columns, int32_t(left), int32_t(columnHeight), int32_t(top));
    }
    if (count == 0)
        return u"At least one column should exist";
    return {};
}

// The files of folder named "*.zip" without case, in the order the system lists them.
std::vector<QivWideString> ZipFilesOf(const QivWideString& folder) {
    std::vector<QivWideString> names;
    QivFileSearchW search;
    for (bool found = search.First(folder, u"*.zip", false); found; found = search.Next()) {
        const std::u16string name = search.currentName.ToWideString();
        // A folder can also be named like a package, so directories are dropped by their
        // attribute.
        if ((search.findData.attributes & platform::kAttrDirectory) != 0 || name == u"." || name == u"..")
            continue;
        names.push_back(search.currentName);
    }
    return names;
}

bool SameNameNoCase(const std::u16string& a, const std::u16string& b) {
    return WideCompareNoCase(a.data(), int(a.size()), b.data(), int(b.size())) == 0;
}

}  // namespace

int CompareSkinItems(void*, const void* a, const void* b) {
    // The sort hands over its entries untyped; they must be pointers to QivWideString, as
    // ListSkinPackages stores them.
    const std::u16string_view x = static_cast<const QivWideString*>(a)->View();
    const std::u16string_view y = static_cast<const QivWideString*>(b)->View();
    return WideCompareNoCase(x.data(), int(x.size()), y.data(), int(y.size()));
}

std::vector<QivWideString> ListSkinPackages(const QivWideString& folder) {
    std::vector<QivWideString> names;
    for (const QivWideString& file : ZipFilesOf(folder)) {
        const std::u16string name = file.ToWideString();
        // Cuts the four characters of the extension, whatever their case: "Wood.ZIP" is listed as
        // "Wood". SkinPackagePath puts ".zip" back to find the file.
        names.push_back(QivWideString::FromWideString(name.substr(0, name.size() - 4)));
    }
    QivSort sort;
    // The sort moves pointers into names, so names must not grow or be reordered until the sorted
    // copy is made.
    for (QivWideString& name : names)
        sort.entries.push_back(&name);
    MergeSortPointers(sort, CompareSkinItems, nullptr);
    std::vector<QivWideString> sorted;
    for (void* entry : sort.entries)
        sorted.push_back(*static_cast<QivWideString*>(entry));
    return sorted;
}

QivWideString SkinPackagePath(const QivWideString& folder, const QivWideString& name) {
    const std::u16string wanted = name.ToWideString() + u".zip";
    // The folder and the name are joined as they are, so folder must end with its separator.
    const QivWideString exact = QivWideString::FromWideString(folder.ToWideString() + wanted);
    if (IsExistingFile(exact))
        return exact;
    // On a file system that tells case apart, "Wood.ZIP" is missed by the exact path, so the
    // folder is searched without case and the name as found on disk is used. No match gives an
    // empty path.
    for (const QivWideString& file : ZipFilesOf(folder))
        if (SameNameNoCase(file.ToWideString(), wanted))
            return QivWideString::FromWideString(folder.ToWideString() + file.ToWideString());
    return {};
}

SkinColorRead ReadSkinColor(const std::string& value, uint32_t& color) {
    if (value.empty())
        return SkinColorRead::Empty;
    if (value.size() % 2 != 0)
        return SkinColorRead::OddLength;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    // The first pair becomes the lowest byte: "FF8000" gives 0x0080FF, red lowest, as the
    // platform's colours have it.
    uint32_t result = 0;
    // At most four pairs fit the 32 bits; digits after them are not looked at.
    const size_t pairs = std::min<size_t>(value.size() / 2, 4);
    size_t read = 0;
    // Stops at the first pair that is not hexadecimal and keeps the pairs before it, so "FFzz"
    // reads as 0xFF. Only a bad first pair makes the value unreadable, and color is then left as
    // it was.
    for (; read < pairs; ++read) {
        const int high = digit(value[2 * read]);
        const int low = digit(value[2 * read + 1]);
        if (high < 0 || low < 0)
            break;
        result |= uint32_t(high * 16 + low) << (8 * read);
    }
    if (read == 0)
        return SkinColorRead::Unreadable;
    color = result;
    return SkinColorRead::Ok;
}

int SkinPictureBitCount(const uint8_t* bytes, int64_t size, bool jpeg) {
    if (!jpeg) {
        // BITMAPFILEHEADER (14 bytes), then the info header: a 12-byte core header keeps its bit
        // count at offset 10, the longer ones at offset 14.
        if (size < 14 + 16 || bytes[0] != 'B' || bytes[1] != 'M')
            return 0;
        const uint32_t headerSize = uint32_t(GetLE16(bytes + 14)) | uint32_t(GetLE16(bytes + 16)) << 16;
        // Counted from the file's start the field is at byte 24 or 28. The two bytes at 28 end at
        // 30, the size asked for above.
        return GetLE16(bytes + 14 + (headerSize == 12 ? 10 : 14));
    }
    // The frame header (any SOFn marker but DHT C4, JPG C8 and DAC CC) holds the component count.
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return 0;
    // Walks the segments from just after the two-byte start marker. Whatever breaks the chain
    // before a frame header gives 0, which the caller takes as not true colour.
    int64_t at = 2;
    while (at + 4 <= size) {
        if (bytes[at] != 0xFF)
            return 0;
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // JPEG lengths are big-endian and count their own two bytes but not the marker.
        const int64_t length = int64_t(bytes[at + 2]) << 8 | bytes[at + 3];
        // After the marker and length come one byte of precision, two each of height and width,
        // then the component count at offset 9. Three components give 24, a grey picture's one
        // gives 8.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return at + 10 <= size ? 8 * bytes[at + 9] : 0;
        // The image data or the end came before a frame header, or the length is too short to hold
        // itself.
        if (marker == 0xD9 || marker == 0xDA || length < 2)
            return 0;
        // Two for the marker plus the length: a segment at 2 with length 16 is followed by one at
        // 20.
        at += 2 + length;
    }
    return 0;
}

bool ReadSkinDescription(const QivWideString& path, const QivWideString& tempFolder, QivOptIni& description) {
    try {
        QivZIP zip;
        if (!zip.Open(path, tempFolder))
            return false;
        QivMem bytes;
        bool found = false;
        int64_t size = 0;
        for (QivWideString name = zip.NextEntry(size); !name.IsEmpty(); name = zip.NextEntry(size)) {
            const std::u16string entryName = name.ToWideString();
            // The whole entry name is compared, so a CONFIG.INI inside a folder of the archive
            // does not count.
            if (!SameNameNoCase(entryName, u"CONFIG.INI")) {
                zip.SkipEntry();
                continue;
            }
            // A description over the limit is treated as not found, and the search ends at the
            // first match either way.
            found = size <= kMaxSkinDescription;
            if (found)
                zip.ExtractToBuffer(bytes);
            break;
        }
        zip.Close();
        if (!found || bytes.Size() < 1)
            return false;
        // Reached only with at least one byte read, so a failure before this point leaves
        // description as the caller gave it.
        ReadOptIniFromMemory(&description, bytes.Data(), bytes.Size());
        return true;
    } catch (...) {
        return false;
    }
}

void ShowSkinError(ViewSkin& skin, const std::u16string& message) {
    const auto cut = [](std::u16string text) {
        // Both lines are limited because the bitmap below is made as wide as the longer one.
        if (text.size() > kMaxErrorText)
            text.resize(kMaxErrorText);
        return text;
    };
    const std::u16string nameLine = cut(u"Skin filename - " + skin.name.ToWideString());
    const std::u16string text = cut(message);
    platform::Bitmap& picture = skin.picture;
    picture.SetPixelFormat(platform::PixelFormat::Bits24);
    platform::Canvas& canvas = picture.GetCanvas();
    // The texts are measured first, since the picture's size follows from them. The extent of four
    // letters adds room at the right and one more line's height below.
    const platform::Size name = canvas.TextExtent(nameLine);
    const platform::Size line = canvas.TextExtent(text);
    const platform::Size spare = canvas.TextExtent(u"AAAA");
    picture.SetSize(std::max(name.cx, line.cx) + spare.cx, name.cy + line.cy + spare.cy);
    canvas.SetBrushColor(0x000000);
    canvas.SetBrushStyle(platform::BrushStyle::Solid);
    canvas.FillRect({0, 0, picture.Width(), picture.Height()});
    canvas.SetBrushStyle(platform::BrushStyle::Clear);
    canvas.SetFontColor(0xFFFFFF);
    // The package name is kept within its own line, and the message starts right under it.
    canvas.TextOutClipped(0, 0, {0, 0, name.cx, name.cy}, nameLine);
    canvas.TextOut(0, name.cy, text);
    canvas.Release();
    skin.state = 1;
}

// The checks run in a fixed order, mode, picture, columns, then font, and the first fault replaces
// the picture with its text. The skin counts as loaded before the font is read, so a font fault
// turns an already loaded skin back into an error picture.
void LoadBookSkin(ViewSkin& skin, SkinLoadContext& context, const QivWideString& path, const QivOptIni& description) {
    if (!IsMode(description, 0))
        return ShowSkinError(skin, u"Wrong <Mode>");
    if (SkinError error = LoadSkinPicture(skin, context, path, description); !error.empty())
        return ShowSkinError(skin, error);
    if (SkinError error = ReadBookColumns(description, context.columns); !error.empty())
        return ShowSkinError(skin, error);
    skin.state = 2;
    if (!skin.applyFont)
        return;
    // Cleared before the section is even looked for, so the font is applied once for each request
    // and a later reload does not overwrite what the options hold by then.
    skin.applyFont = false;
    const QivOptIni* font = description.Find("Font");
    if (font == nullptr)
        return;
    // The error picture is in place before the held changes lay the book out again.
    QivOptionsHold hold(context.options);
    if (SkinError error = ReadSkinFont(context.options, *font, kBookFont); !error.empty())
        ShowSkinError(skin, error);
}

void LoadScrollSkin(ViewSkin& skin, SkinLoadContext& context, const QivWideString& path,
                    const QivOptIni& description) {
    if (!IsMode(description, 1))
        return ShowSkinError(skin, u"Wrong <Mode>");
    if (SkinError error = LoadSkinPicture(skin, context, path, description); !error.empty())
        return ShowSkinError(skin, error);
    // Used only as the base of the margins' proportion, so it need not equal the real width of the
    // picture.
    const int64_t width = IntegerOr(description.GetValue("ImageWidth"), -1);
    if (width < kMinPictureSide)
        return ShowSkinError(skin, u"Wrong <ImageWidth>");
    skin.state = 2;
    if (!skin.applyFont)
        return;
    skin.applyFont = false;
    const int64_t margins = IntegerOr(description.GetValue("Margins"), -1);
    // Margins are in the design's pixels and may take up to 45 percent of its width: at 1000, a
    // value of 400 passes and 451 does not.
    if (margins < 0 || double(margins) > double(width) * 0.45)
        return ShowSkinError(skin, u"Wrong <Margins>");
    // Scales the margins to the present text width and rounds to the nearest pixel: 50 of 1000 at
    // a text width of 800 gives 40.
    const auto pixels = int32_t(std::floor(double(margins) / double(width) * context.textWidth + 0.5));
    QivOptions& options = context.options;
    const QivOptIni* image = description.Find("Image[0]");
    // A scroll skin names its font width in the picture's section, not in a font section. A
    // missing or empty value counts as proportional.
    const std::string fontWidth = image ? image->GetValue("FontWidth") : std::string();
    const bool fixedWidth = SameWordNoCase(fontWidth, "FixedWidth");
    if (!fontWidth.empty() && !fixedWidth && !SameWordNoCase(fontWidth, "Proportional"))
        return ShowSkinError(skin, u"Wrong <Font><FontWidth>");
    QivOptionsHold hold(options);
    options.SetScrollProportional(fixedWidth ? 0 : 1);
    // A fault in the proportional section still lets the fixed-width one be read; the picture
    // tells the last fault, in place before the held changes lay the book out again.
    if (const QivOptIni* prop = description.Find("FontProp")) {
        // The same pixel margins go to whichever of the two font sections exist. They are set
        // before the section is read, so they stay even if one of its keys is faulty.
        options.SetPropMargins(pixels);
        if (SkinError error = ReadSkinFont(options, *prop, kPropFont); !error.empty())
            ShowSkinError(skin, error);
    }
    if (const QivOptIni* mono = description.Find("FontMono")) {
        options.SetFixMargins(pixels);
        if (SkinError error = ReadSkinFont(options, *mono, kFixFont); !error.empty())
            ShowSkinError(skin, error);
    }
}
