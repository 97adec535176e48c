// The e-book text format's blocks, the encodings of its code pages, and the text and HTML writers.
#include "export/books/book_export.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "common/files/cached_file.h"
#include "common/files/file_system.h"
#include "common/records/shared_lists.h"
#include "common/text/text_utils.h"
#include "markup/reference_tables.h"
#include "library/window/grid_logic.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/native_path.h"

namespace {

// BuildTextHeader sets these two marks on lines of their own around the AUTHOR, TITLE and CODEPAGE
// lines. They belong to the file format, so a changed letter would make new files differ from
// those already written.
constexpr char16_t kHeaderStart[] = u"_###LUMIVEXARANTHOS#PROFESSIONAL#HEADER#START###_";
constexpr char16_t kHeaderFinish[] = u"_###LUMIVEXARANTHOS#PROFESSIONAL#HEADER#FINISH###_";

// Numbers below 0 stand for the Unicode forms of EncodeText, not for code pages of the platform.
// The names must stay plain ASCII, since Ascii widens them byte by byte for the HTML head.
struct CharsetRow {
    int32_t codePage;
    const char* name;
};

// Searched from the top; the first row of a number wins (1143 stands twice).
constexpr CharsetRow kCharsets[] = {
    {708, "ASMO-708"}, {720, "DOS-720"}, {28596, "iso-8859-6"}, {10004, "x-mac-arabic"},
    {1256, "windows-1256"}, {775, "ibm775"}, {28594, "iso-8859-4"}, {1257, "windows-1257"},
    {852, "ibm852"}, {28592, "iso-8859-2"}, {10029, "x-mac-ce"}, {1250, "windows-1250"},
    {51936, "EUC-CN"}, {936, "gb2312"}, {52936, "hz-gb-2312"}, {10008, "x-mac-chinesesimp"},
    {950, "big5"}, {20000, "x-Chinese-CNS"}, {20002, "x-Chinese-Eten"}, {10002, "x-mac-chinesetrad"},
    {866, "cp866"}, {28595, "iso-8859-5"}, {20866, "koi8-r"}, {21866, "koi8-u"},
    {10007, "x-mac-cyrillic"}, {1251, "windows-1251"}, {29001, "x-Europa"}, {20106, "x-IA5-German"},
    {737, "ibm737"}, {28597, "iso-8859-7"}, {10006, "x-mac-greek"}, {1253, "windows-1253"},
    {869, "ibm869"}, {862, "DOS-862"}, {38598, "iso-8859-8-i"}, {28598, "iso-8859-8"},
    {10005, "x-mac-hebrew"}, {1255, "windows-1255"}, {20420, "x-EBCDIC-Arabic"},
    {20880, "x-EBCDIC-CyrillicRussian"}, {21025, "x-EBCDIC-CyrillicSerbianBulgarian"},
    {20277, "x-EBCDIC-DenmarkNorway"}, {1142, "x-ebcdic-denmarknorway-euro"}, {20278, "x-EBCDIC-FinlandSweden"},
    {1143, "x-ebcdic-finlandsweden-euro"}, {1143, "x-ebcdic-finlandsweden-euro"}, {1147, "x-ebcdic-france-euro"},
    {20273, "x-EBCDIC-Germany"}, {1141, "x-ebcdic-germany-euro"}, {875, "x-EBCDIC-GreekModern"},
    {20423, "x-EBCDIC-Greek"}, {20424, "x-EBCDIC-Hebrew"}, {20871, "x-EBCDIC-Icelandic"},
    {1149, "x-ebcdic-icelandic-euro"}, {1148, "x-ebcdic-international-euro"}, {20280, "x-EBCDIC-Italy"},
    {1144, "x-ebcdic-italy-euro"}, {50930, "x-EBCDIC-JapaneseAndKana"}, {50939, "x-EBCDIC-JapaneseAndJapaneseLatin"},
    {50931, "x-EBCDIC-JapaneseAndUSCanada"}, {20290, "x-EBCDIC-JapaneseKatakana"},
    {50933, "x-EBCDIC-KoreanAndKoreanExtended"}, {20833, "x-EBCDIC-KoreanExtended"}, {870, "CP870"},
    {50935, "x-EBCDIC-SimplifiedChinese"}, {20284, "X-EBCDIC-Spain"}, {1145, "x-ebcdic-spain-euro"},
    {20838, "x-EBCDIC-Thai"}, {50937, "x-EBCDIC-TraditionalChinese"}, {1026, "CP1026"},
    {20905, "x-EBCDIC-Turkish"}, {20285, "x-EBCDIC-UK"}, {1146, "x-ebcdic-uk-euro"}, {37, "ebcdic-cp-us"},
    {1140, "x-ebcdic-cp-us-euro"}, {861, "ibm861"}, {10079, "x-mac-icelandic"}, {57006, "x-iscii-as"},
    {57003, "x-iscii-be"}, {57002, "x-iscii-de"}, {57010, "x-iscii-gu"}, {57008, "x-iscii-ka"},
    {57009, "x-iscii-ma"}, {57007, "x-iscii-or"}, {57011, "x-iscii-pa"}, {57004, "x-iscii-ta"},
    {57005, "x-iscii-te"}, {51932, "euc-jp"}, {50220, "iso-2022-jp"}, {50222, "iso-2022-jp"},
    {50221, "csISO2022JP"}, {10001, "x-mac-japanese"}, {932, "shift_jis"}, {949, "ks_c_5601-1987"},
    {51949, "euc-kr"}, {50225, "iso-2022-kr"}, {1361, "Johab"}, {10003, "x-mac-korean"},
    {28593, "iso-8859-3"}, {28605, "iso-8859-15"}, {20108, "x-IA5-Norwegian"}, {437, "IBM437"},
    {20107, "x-IA5-Swedish"}, {874, "windows-874"}, {857, "ibm857"}, {28599, "iso-8859-9"},
    {10081, "x-mac-turkish"}, {1254, "windows-1254"}, {1200, "unicode"}, {1201, "unicodeFFFE"},
    {65000, "utf-7"}, {65001, "utf-8"}, {20127, "us-ascii"}, {1258, "windows-1258"}, {850, "ibm850"},
    {20105, "x-IA5"}, {28591, "iso-8859-1"}, {10000, "macintosh"}, {1252, "Windows-1252"},
    {-1, "unicode"}, {-2, "unicodeFFFE"}, {-3, "UTF-8"},
};

// Turns each byte into one UTF-16 unit, which is right for 7-bit text such as numbers and charset
// names. It must not be given UTF-8 with letters beyond ASCII.
std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

void AppendUtf8(std::string& out, unsigned code) {
    unsigned char bytes[6];
    // A negative count has to become 0 before the cast to size_t, where it would turn into a huge
    // length.
    const int n = EncodeUtf8Char(bytes, sizeof bytes, code);
    out.append(reinterpret_cast<const char*>(bytes), size_t(std::max(n, 0)));
}

// The code point at i, which moves past it: a pair is one code point, a lone surrogate U+FFFD.
unsigned NextCodePoint(std::u16string_view text, size_t& i) {
    // The caller must keep i below the text's size. The index moves here in any case, so loops
    // that call this need no step of their own.
    const char16_t c = text[i++];
    // Worked example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The size test
    // comes before text[i], so a high surrogate at the very end is not read past.
    if (c >= 0xD800 && c < 0xDC00 && i < text.size() && text[i] >= 0xDC00 && text[i] < 0xE000)
        return 0x10000u + ((unsigned(c) - 0xD800u) << 10) + (unsigned(text[i++]) - 0xDC00u);
    // Just the one unit is used up, so whatever follows a lone surrogate is still read on its own.
    if (c >= 0xD800 && c < 0xE000) return 0xFFFDu;
    return c;
}

// The shift picks one byte per turn: 0x1F600 comes out as 00 01 F6 00 in big-endian order and as
// 00 F6 01 00 in little-endian order.
void AppendU32(std::string& out, unsigned code, bool bigEndian) {
    for (int k = 0; k < 4; ++k) {
        const int shift = bigEndian ? 24 - 8 * k : 8 * k;
        out += char((code >> shift) & 0xFF);
    }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// Whether a code page (0 or more) holds the unit: it comes back from its bytes unchanged. A
// surrogate stands for a character beyond any 8-bit page.
bool HoldsUnit(int32_t codePage, char16_t unit) {
    if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) return false;
    const std::string bytes = BookExport::EncodeText(codePage, std::u16string_view(&unit, 1));
    char16_t back[4] = {};
    // Room for four units lets a result longer than one show up in n and be refused. A unit
    // replaced by "?" comes back as a different unit and counts as not held, while a real "?"
    // passes.
    const int n = platform::MultiByteToWideChar(unsigned(codePage), bytes.data(), int(bytes.size()), back, 4);
    return n == 1 && back[0] == unit;
}

// Strips spaces at both ends, not tabs or line breaks. A text of spaces alone gives an empty one,
// which needs its own return because find_last_not_of would have nothing to find either.
std::u16string Trimmed(const std::u16string& text) {
    const size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string::npos) return {};
    return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

// A file written under a temporary name beside its target, which takes the target's name only
// when whole; never over an existing file. The temporary file goes on every other way out. The
// cache writes through a duplicate of the temporary file's handle: closing it raises a failed
// write-back before the name is given.
class ExportFile {
public:
    explicit ExportFile(const QivWideString& path) {
        // The folder is cut from the path's own units: the native path's byte positions differ
        // from them wherever a name has letters outside ASCII.
        const size_t slash = path.View().find_last_of(u"/\\");
        // "D:\Books\A.txt" asks for "D:\Books". A bare file name, or a path whose last slash is
        // its first character, has no folder to make. On failure open_ stays false, which the
        // writers check through IsOpen before they use file.
        if (slash != std::u16string_view::npos && slash > 0 && !ForceFolders(QivWideString(path.View().substr(0, slash))))
            return;
        replacement_.emplace(platform::ToNativePath(path.View()));
        const platform::FileHandle handle = platform::DuplicateHandle(replacement_->Handle());
        if (handle == platform::kInvalidHandle) return;
        file.Attach(handle, 18, 2);
        // Set last, so the destructor abandons the cache only when a handle was attached to it.
        open_ = true;
    }
    // Members are destroyed in reverse order, replacement_ before file. The cache is therefore
    // dropped here, while the temporary file still has its owner.
    ~ExportFile() {
        if (open_) file.Abandon();
    }
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    bool IsOpen() const { return open_; }
    // Writes back and closes the file (raising a failure), then gives it the target's name.
    bool Commit() {
        file.Close();
        // Call this only when IsOpen is true: replacement_ is empty if the folder could not be
        // made. The writers turn a false result into a failed export.
        return replacement_->CommitNoReplace();
    }

    QivFile file;

private:
    // Optional because it can be made only after the target's folder exists, which the
    // constructor's body sees to.
    std::optional<platform::ReplacementFile> replacement_;
    bool open_ = false;
};

void WriteByteOrderMark(QivFile& file, int64_t& position, int32_t codePage) {
    static const char kMarks[][4] = {{'\xFF', '\xFE'}, {'\xFE', '\xFF'}, {}, {'\xFF', '\xFE', 0, 0}, {0, 0, '\xFE', '\xFF'}};
    // The lengths stand apart because two of the marks contain zero bytes, so their ends could not
    // be found by searching for a zero.
    static const int kLengths[] = {2, 2, 0, 4, 4};
    // Keeps the index below within the five rows. Code pages of 0 and up have no mark.
    if (codePage > -1 || codePage < -5) return;
    // -1 gives row 0 and -5 gives row 4. Row 2 belongs to -3, UTF-8, whose length of 0 means that
    // no mark is written.
    const int k = -codePage - 1;
    file.WriteBytes(position, kMarks[k], kLengths[k]);  // advances position
}

}  // namespace

// Gives null for a number without a row, among them 0, -4 and -5. The HTML writer then leaves the
// charset out of its meta tag.
const char* HtmlCharsetName(int32_t codePage) {
    for (const CharsetRow& row : kCharsets)
        if (row.codePage == codePage) return row.name;
    return nullptr;
}

std::u16string HtmlPageTitle(const QivWideString& authors, const QivWideString& displayAuthors,
                             const QivWideString& title) {
    std::u16string text;
    // The authors field decides whether there is an author part, but the display form is what gets
    // shown. The dash needs both sides: "A" and "T" give "A - T", while either one alone stands
    // without it.
    if (!authors.View().empty()) text = displayAuthors.View();
    if (!text.empty() && !title.View().empty()) text += u" - ";
    text += title.View();
    return text;
}

std::u16string BookExport::BuildTextHeader() const {
    std::u16string text = kHeaderStart;
    text += u"\r\nAUTHOR: ";
    // Several authors stand on this one line ("A; B"): a bare line would end the header for the
    // import, which then loses the title and the code page.
    text += FlattenLineBreaks(Authors.View());
    text += u"\r\nTITLE: ";
    text += Title.View();
    text += u"\r\nCODEPAGE: ";
    // Written as the number itself, so a Unicode form shows its negative value, such as -3.
    // SetOutputCodePage must have run before, or the line names the page of an earlier run.
    text += Ascii(std::to_string(OutputCodePage));
    text += u"\r\n";
    text += kHeaderFinish;
    text += u"\r\n\r\n";
    return text;
}

std::u16string BookExport::BuildBookmarkBlock(const QivBookmarkObject& bookmark) const {
    // Worked example: TextPosition 100, TextSize 1700 and Position 293 give 193 * 100 / 1600 =
    // 12.0625, which is written as "12.0625%".
    const double span = double(int64_t(TextSize) - int64_t(TextPosition));
    // An empty text has no places in percent: its bookmarks stand at 0.
    const double p = span > 0 ? double(bookmark.Position - int64_t(TextPosition)) * 100.0 / span : 0.0;
    const double n = std::floor(p);
    const long long fraction = (long long)(std::floor((p - n) * 10000.0));
    char percent[48];
    // Two integers with a literal point keep the user's locale from putting a comma here. The %04
    // keeps leading zeros, so 0.0625 is not read as 0.625, and the limit of 9999 stops rounding
    // from yielding a fifth digit.
    std::snprintf(percent, sizeof percent, "%lld.%04lld%%", (long long)n, std::min(fraction, 9999LL));
    std::u16string text = u"\r\n_###BOOKMARK#START###_    ";
    text += Ascii(percent);
    text += u"\r\n";
    text += bookmark.Note.View();
    text += u"\r\n_###BOOKMARK#FINISH###_\r\n\r\n";
    return text;
}

std::string BookExport::EncodeText(int32_t codePage, std::u16string_view text) {
    std::string out;
    // An empty text must stop here, since the platform's conversion treats a length of 0 as an
    // error.
    if (text.empty()) return out;
    // UTF-16 copies the units as they are, so surrogates need no pairing. U+0416 becomes 16 04 for
    // -1 and 04 16 for -2.
    if (codePage == -1 || codePage == -2) {
        out.reserve(text.size() * 2);
        for (char16_t c : text) {
            const char lo = char(c & 0xFF), hi = char(c >> 8);
            if (codePage == -1) {
                out += lo;
                out += hi;
            } else {
                out += hi;
                out += lo;
            }
        }
    } else if (codePage == -4 || codePage == -5) {
        out.reserve(text.size() * 4);
        for (size_t i = 0; i < text.size();) AppendU32(out, NextCodePoint(text, i), codePage == -5);
    } else if (codePage < 0) {
        // Three bytes a unit is enough: a single unit needs at most three, and a pair needs four
        // for its two units.
        out.reserve(text.size() * 3);
        for (size_t i = 0; i < text.size();) AppendUtf8(out, NextCodePoint(text, i));
    } else {
        // Single characters convert alike one by one or together: the pages are stateless.
        const int needed = platform::WideCharToMultiByte(unsigned(codePage), text.data(), int(text.size()), nullptr, 0);
        if (needed > 0) {
            out.resize(size_t(needed));
            platform::WideCharToMultiByte(unsigned(codePage), text.data(), int(text.size()), out.data(), needed);
        }
    }
    return out;
}

void BookExport::WriteEncoded(QivFile& file, int64_t& position, std::u16string_view text) {
    // Counting sees the very text that is encoded next, after any HTML escaping. A call must not
    // end in the middle of a surrogate pair, since the halves would then be taken as two lone
    // ones.
    NoteCharacters(text);
    const std::string bytes = EncodeText(OutputCodePage, text);
    for (size_t done = 0; done < bytes.size();) {
        // WriteBytes takes an int length, so long texts go out in pieces of 1 MiB. A cut inside a
        // character does no harm, because the bytes still follow one another in the file.
        const int piece = int(std::min<size_t>(bytes.size() - done, 1 << 20));
        file.WriteBytes(position, bytes.data() + done, piece);
        done += size_t(piece);
    }
}

std::u16string BookExport::HtmlEscape(const QivHTML_Check_Entities& entities, std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        // A named character turns into ASCII before it is encoded. It therefore survives, and is
        // not counted as lost, even where the code page lacks it.
        if (const char* name = entities.NameOfCode(c)) {
            out += u'&';
            for (const char* p = name; *p; ++p) out += char16_t(*p);
            out += u';';
        } else {
            out += c;
        }
    }
    return out;
}

void BookExport::NoteCharacters(std::u16string_view text) {
    // The Unicode forms hold every character.
    if (OutputCodePage < 0) return;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        used_[unit] = true;
        // 0 means not yet tested, 1 held and -1 lost. The costly round trip of HoldsUnit thus runs
        // once per distinct unit until SetOutputCodePage clears the table.
        int8_t& held = held_[unit];
        if (held == 0) held = HoldsUnit(OutputCodePage, unit) ? 1 : -1;
        if (held > 0) continue;
        // Counts occurrences, not distinct characters: the same missing letter three times adds
        // three.
        LostCharacters++;
        // A pair stands for one character, which became one default character.
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) used_[text[++i]] = true;
    }
}

std::u16string BookExport::KeepingCodePage() const {
    if (!CodePages) return u"UTF-8";
    // An 8-bit page of the list that holds the whole text keeps the file as its readers expect
    // it; else a Unicode form, which holds everything.
    for (const QivCodepageObject* e = CodePages->first; e; e = e->next) {
        if (e->codePage < 0) continue;
        bool holds = true;
        // held_ cannot answer here, as it describes OutputCodePage alone, so the units are tested
        // anew for each candidate. The loop ends at the first used unit the page lacks; a
        // surrogate rules out every 8-bit page.
        for (size_t unit = 0; unit < used_.size() && holds; ++unit)
            holds = !used_[unit] || HoldsUnit(e->codePage, char16_t(unit));
        if (holds) return Trimmed(e->displayName);
    }
    for (const QivCodepageObject* e = CodePages->first; e; e = e->next)
        if (e->codePage < 0) return Trimmed(e->displayName);
    return u"UTF-8";
}

// Must run before text is written: it sizes both tables to 0x10000 entries, so that any char16_t
// is a valid index, and clears what the previous file left.
void BookExport::SetOutputCodePage(bool forceUnicode) {
    LostCharacters = 0;
    held_.assign(0x10000, 0);
    used_.assign(0x10000, false);
    // Stays 0 when there is no list, nothing is picked or the index lies past the list's end.
    OutputCodePage = 0;
    if (forceUnicode) {
        OutputCodePage = -1;
        return;
    }
    if (!CodePages || CodePageIndex < 0) return;
    int32_t i = 0;
    for (const QivCodepageObject* e = CodePages->first; e; e = e->next, ++i)
        if (i == CodePageIndex) OutputCodePage = e->codePage;
}

void BookExport::WriteBody(QivFile& file, int64_t& position, const QivHTML_Check_Entities* escape, bool withHeader) {
    auto put = [&](const std::u16string& text) { WriteEncoded(file, position, escape ? HtmlEscape(*escape, text) : text); };
    const int32_t mode = settings.BookmarkMode;
    // Mode 3 mixes bookmarks into the text, and BuildParagraphText moves this cursor on. In the
    // other modes it is null, so the loop for leftovers writes nothing and mode 2 does not write
    // its bookmarks twice.
    BookmarkCursor = mode == 3 ? Bookmarks.first : nullptr;
    if (withHeader) put(BuildTextHeader());
    if (mode != 1) {
        const int32_t count = ParagraphCount();
        int32_t lines = 0;
        std::u16string text;
        for (int32_t i = 0; i < count; ++i) {
            // BuildParagraphText is given no paragraph number, so it depends on FormatRange having
            // been called for i just before. lines carries on from one paragraph to the next.
            FormatRange(i);
            text.clear();
            BuildParagraphText(lines, text);
            put(text);
        }
        // Bookmarks past the last line's end follow the last paragraph rather than being lost.
        for (; BookmarkCursor; BookmarkCursor = BookmarkCursor->next) put(BuildBookmarkBlock(*BookmarkCursor));
    }
    if (mode == 1 || mode == 2)
        for (const QivBookmarkObject* b = Bookmarks.first; b; b = b->next) put(BuildBookmarkBlock(*b));
}

bool BookExport::WriteTextFileFailed(bool forceUnicode, bool withHeader, const QivWideString& path) {
    SetOutputCodePage(forceUnicode);
    try {
        // Made inside the try block, so an exception destroys it, and with it the temporary file,
        // before the handler returns true for failure.
        ExportFile out(path);
        if (!out.IsOpen()) return true;
        int64_t position = 0;
        WriteByteOrderMark(out.file, position, OutputCodePage);
        WriteBody(out.file, position, nullptr, withHeader);
        return !out.Commit();
    } catch (...) {
        return true;
    }
}

bool BookExport::WriteHtmlFileFailed(const std::u16string& title, const QivWideString& path) {
    SetOutputCodePage(false);
    try {
        ExportFile out(path);
        if (!out.IsOpen()) return true;
        int64_t position = 0;
        WriteByteOrderMark(out.file, position, OutputCodePage);
        const QivHTML_Check_Entities entities;
        std::u16string head = u"<html>\r\n<head>\r\n<title>" + HtmlEscape(entities, title);
        head += u"</title>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html;";
        if (const char* charset = HtmlCharsetName(OutputCodePage)) head += u" charset=" + Ascii(charset);
        // The pre element keeps the line breaks and runs of spaces that the formatting made.
        head += u"\">\r\n</head>\r\n\r\n<body>\r\n<pre>";
        WriteEncoded(out.file, position, head);
        WriteBody(out.file, position, &entities, true);
        // The page's own tags go straight to WriteEncoded, because escaping would turn them into
        // visible text. WriteBody escapes the header, paragraphs and bookmarks instead.
        WriteEncoded(out.file, position, u"</pre>\r\n</body>\r\n</html>\r\n");
        return !out.Commit();
    } catch (...) {
        return true;
    }
}
