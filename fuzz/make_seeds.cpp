// Writes the seed corpora of the fuzz targets whose inputs are this program's own formats,
// with this program's own writers: book files and container directories, property records in
// both forms, sealed option files, the tiny option store, text streams, book entries, ini text
// code-page texts, "Global.cfg" trees, profile stores, outside index book lists and language file
// entries. Run from the repository root (the other seeds come from fuzz/make_seeds.py):
//     cmake --build build/test --target fuzz_make_seeds && build/test/fuzz/fuzz_make_seeds fuzz/corpus
// The seeds are committed; no test runs this program.

#include <cstdio>
#include <cstring>
#include <utility>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/config_ids.h"
#include "options/profile_settings.h"
#include "options/profiles.h"
#include "options/shortcuts.h"
#include "book/options.h"
#include "book/options_store.h"
#include "book/text_atom.h"
#include "common/containers/container.h"
#include "common/containers/container_compress.h"
#include "common/files/file_system.h"
#include "common/files/format_constants.h"
#include "common/base/little_endian.h"
#include "common/records/opt_tiny.h"
#include "common/containers/option_file.h"
#include "common/records/property_record.h"
#include "common/text/text_utils.h"
#include "fuzz/opt_dump.h"
#include "catalogue/book_file_keys.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "markup/language_file.h"
#include "platform/native_path.h"
#include "tests/book/text_fixture.h"
#include "tools/word_trie.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

fs::path gRoot;

void Put(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path folder = gRoot / target;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
        std::exit(1);
    }
}

Bytes ReadFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

QivWideString Wide(const fs::path& path) {
    return QivWideString(platform::FromNativePath(path.string()));
}

uint64_t LEAt(const Bytes& b, size_t at, int n) { return GetLE(reinterpret_cast<const uint8_t*>(b.data()) + at, n); }

Bytes Text(size_t n) {
    static const char* words[] = {"reader ", "book ", "page ", "chapter ", "line\n", "word "};
    Bytes s;
    for (unsigned i = 0; s.size() < n; i = i * 7 + 3)
        s += words[i % 6];
    s.resize(n);
    return s;
}

// ---- record trees --------------------------------------------------------------------------

void FillTree(QivOpt& root) {
    root.SetChildInt(1, 42);
    root.SetChildInt(2, -7);
    root.SetChildTextAnsi(3, "Library");
    root.SetChildText(4, QivWideString(u"\u041a\u043d\u0438\u0433\u0430"));
    root.SetChildDouble(5, 1.5);
    root.SetChildInt64(6, int64_t(1) << 40);
    QivOpt* nested = root.FindOrAddChild(70000);
    nested->SetChildTextAnsi(1, Text(300));  // a length stored after the ID
    nested->FindOrAddChild(2)->FindOrAddChild(3)->SetInt(9);
}

Bytes BinaryForm(QivOpt& tree) {
    return fuzzsupport::WriteOptToString(tree);
}

// The older form: 16-bit ID, 16-bit length, value, children, 0xFFFF.
void OldRecord(Bytes& out, uint16_t id, const Bytes& value, const std::vector<Bytes>& children) {
    AppendLE(out, id, 2);
    AppendLE(out, value.size(), 2);
    out += value;
    for (const Bytes& c : children)
        out += c;
    AppendLE(out, 0xFFFF, 2);
}

Bytes OldForm() {
    Bytes a, b, c, root;
    OldRecord(a, 1, Bytes("\x2a", 1), {});
    OldRecord(b, 7, Text(40), {});
    Bytes inner;
    OldRecord(inner, 3, Bytes("\x01\x02", 2), {});
    OldRecord(c, 9, Bytes(), {inner});
    OldRecord(root, 0, Bytes(), {a, b, c});
    return root;
}

void RecordSeeds() {
    QivOpt tree;
    FillTree(tree);
    Put("property_record", "tree.bin", BinaryForm(tree));
    QivOpt empty;
    Put("property_record", "empty.bin", BinaryForm(empty));
    Put("property_record_old", "tree.bin", OldForm());

    // Option files: a whole sealed file as saved (mode 0), a tree for each seal (modes 1, 2).
    const fs::path scratch = fs::temp_directory_path() / "qiv_seed_options.cfg";
    QivOpt saved;
    FillTree(saved);
    if (!SaveSealedOptFile(&saved, Wide(scratch)))
        std::exit(1);
    Put("option_file", "sealed-file.bin", Bytes(1, '\0') + ReadFileBytes(scratch));
    fs::remove(scratch);
    QivOpt again;
    FillTree(again);
    Put("option_file", "tree-current-seal.bin", Bytes(1, '\1') + BinaryForm(again));
    Put("option_file", "tree-older-seal.bin", Bytes(1, '\2') + OldForm());

    QivOptTiny tiny;
    tiny.Resize(3);
    tiny.items[0].id = 1;
    tiny.items[0].SetBytes("first", 5);
    tiny.items[1].id = 2;
    tiny.items[1].second = 77;
    tiny.items[2].id = 3;
    tiny.items[2].SetString(QivWideString(u"third"));
    Bytes serialised(size_t(tiny.SerializedSize()), '\0');
    tiny.Serialize(reinterpret_cast<uint8_t*>(serialised.data()));
    Put("opt_tiny", "three-items.bin", serialised);
}

// ---- containers ------------------------------------------------------------------------------

void PutEntry(QivContainer& c, int level, const char16_t* name, QivContainerSecurity* security, const Bytes& bytes) {
    QivContainerOpenedFile* f = c.CreateFile(level, QivWideString(name), QivWideString(), security);
    if (!bytes.empty())
        f->Write(bytes.data(), int64_t(bytes.size()), 0);
    c.ReleaseOpenedFile(f);
}

// A book file with an enciphered directory and entries, or (enciphered false) a plain
// container of the same geometry.
Bytes SmallBookFile(bool enciphered) {
    const fs::path path = fs::temp_directory_path() / "qiv_seed_book.ibk";
    const int handle = CreateNewFile(Wide(path));
    if (handle < 0 || platform::WriteFile(handle, kBookFileSignature, 16) != 16)
        std::exit(1);
    {
        QivContainer c;
        QivContainerSecurity* book = enciphered ? CreateBookSecurity(c) : nullptr;
        c.Create(1 << 20, handle, book, 1, kBookFileDataStart, kBookFileCheckLength, kBookContainerCheckSeed,
                 Wide(path));
        QivContainerSecurity* text = enciphered ? CreateTextSecurity(c) : nullptr;
        PutEntry(c, 0, u"Info", book, Bytes("info"));
        PutEntry(c, 1, u"Text", text, Text(1500));
        PutEntry(c, 0, u"Index", text, Bytes("\x10\0\0\0\x20\0\0\0", 8));
        PutEntry(c, 1, u"Gone", text, Text(50));
        PutEntry(c, 0, u"Gone", text, Bytes());  // leaves a free range behind
        c.Close();
    }
    Bytes file = ReadFileBytes(path);
    fs::remove(path);
    return file;
}

// The plain container as container_directory takes it: the data area, then the directory
// payload unpacked.
Bytes DirectoryInput(const Bytes& file) {
    const size_t extra = kBookFileCheckLength;
    const size_t trailerAt = file.size() - 20 - extra;
    const uint32_t storedSize = uint32_t(LEAt(file, trailerAt + 4, 4));
    const uint32_t unpackedSize = uint32_t(LEAt(file, trailerAt + 8, 4));
    const size_t directoryAt = trailerAt - storedSize;
    Bytes directory = file.substr(directoryAt, storedSize - extra);
    if (unpackedSize != 0) {
        Bytes unpacked(unpackedSize, '\0');
        if (!ContainerDecompress(reinterpret_cast<const uint8_t*>(directory.data()), uint32_t(directory.size()),
                                 reinterpret_cast<uint8_t*>(unpacked.data()), unpackedSize, unpackedSize))
            std::exit(1);
        directory = unpacked;
    }
    const Bytes dataArea = file.substr(kBookFileDataStart, directoryAt - kBookFileDataStart);
    Bytes input;
    AppendLE(input, dataArea.size(), 2);
    return input + dataArea + directory;
}

void ContainerSeeds() {
    Put("container", "book.bin", SmallBookFile(true));
    Put("container_directory", "plain.bin", DirectoryInput(SmallBookFile(false)));
}

// ---- text streams --------------------------------------------------------------------------

// The stored index of a text: one 32-bit length per paragraph.
Bytes StoredIndex(const text_fixture::TextBuilder& text) {
    Bytes out;
    uint64_t last = 0;
    for (uint64_t e : text.Ends()) {
        AppendLE(out, e - last, 4);
        last = e;
    }
    return out;
}

Bytes BuiltBytes(const text_fixture::TextBuilder& b) {
    const std::vector<uint8_t> bytes = b.Bytes();
    return Bytes(bytes.begin(), bytes.end());
}

// The text_stream layout: flags, index count and values, patched paragraph, patch, text, start.
Bytes TextStreamInput(uint8_t flags, const text_fixture::TextBuilder& text, uint8_t patched,
                      const text_fixture::TextBuilder& patch, uint64_t start) {
    const Bytes index = StoredIndex(text), patchBytes = BuiltBytes(patch);
    Bytes out(1, char(flags));
    out.push_back(char(index.size() / 4));
    out += index;
    out.push_back(char(patched));
    out.push_back(char(patchBytes.size()));
    out += patchBytes + BuiltBytes(text);
    AppendLE(out, start, 8);
    return out;
}

void TextStreamSeeds() {
    text_fixture::TextBuilder book;
    book.Text(u"The first paragraph").Spaces(3).Break();
    book.Style(kStyleItalicOn).Text(u"second \u2011 one").Style(kStyleItalicOff).Spaces(20).Break();
    book.Number(kBlockPicture, 3).Text(std::u16string(130, u'x')).Break();
    book.Block(kBlockLink, {}).Text(u"last").Break();
    text_fixture::TextBuilder patch;
    patch.Text(u"EDITED").Style(kStyleBoldOn).Break();
    Put("text_stream", "walk-with-patch.bin", TextStreamInput(1, book, 1, patch, 0));
    Put("text_stream", "no-index.bin", TextStreamInput(8, book, 9, text_fixture::TextBuilder(), 5));
    Put("text_stream", "from-patch-position.bin", TextStreamInput(1 | 6, book, 2, patch, MakePatchPosition(2, 0)));
}

// The export_layout layout: width byte, flags byte, indent byte, then the atoms.
Bytes ExportLayoutInput(uint8_t width, uint8_t flags, uint8_t indent, const text_fixture::TextBuilder& text) {
    Bytes out;
    out.push_back(char(width));
    out.push_back(char(flags));
    out.push_back(char(indent));
    return out + BuiltBytes(text);
}

void ExportLayoutSeeds() {
    text_fixture::TextBuilder dialogue;
    dialogue.Text(u"\t-Yes").Spaces(2).Text(u"and").Style(kStyleBoldOn).Text(u"more").Break();
    dialogue.Text(u"exam-").Break().Text(u"ple 12-").Break().Text(u"15").Break();
    Put("export_layout", "dialogue.bin", ExportLayoutInput(4, 0x07, 4, dialogue));
    text_fixture::TextBuilder spaces;
    spaces.Spaces(2).Spaces(3).Text(std::u16string(40, u'x')).Spaces(1).Text(u"\tend").Break().Break();
    Put("export_layout", "original-spaces.bin", ExportLayoutInput(0, 0x00, 8, spaces));
    text_fixture::TextBuilder words;
    for (int i = 0; i < 40; ++i) words.Text(u"word").Spaces(1 + i % 3);
    words.Number(kBlockLink, 7).Text(u"link").Break();
    Put("export_layout", "unlimited.bin", ExportLayoutInput(255, 0x03, 0, words));
    Put("export_layout", "left-original.bin", ExportLayoutInput(20, 0x0A | 0x10, 2, words));
}

// The book_entries layout: the lengths of "Text" and "IndexRaw", both entries, then "Options".
Bytes BookEntriesInput(const text_fixture::TextBuilder& text, QivOpt& options) {
    const Bytes textBytes = BuiltBytes(text), index = StoredIndex(text);
    Bytes out;
    AppendLE(out, textBytes.size(), 4);
    AppendLE(out, index.size(), 4);
    return out + textBytes + index + BinaryForm(options);
}

void BookEntriesSeeds() {
    text_fixture::TextBuilder book;
    book.Text(u"\tChapter one").Break();
    book.Text(u"Пpивeт,").Text(u"world again").Spaces(2).Text(std::u16string(310, u'x')).Break();
    for (int i = 0; i < 20; ++i) book.Text(std::u16string(size_t(40 + i * 30), u'a')).Break();
    QivOpt nameless;
    nameless.SetChildInt(1, 500);
    nameless.SetChildTextWide(8, u"book.fb2");
    nameless.SetChildTextAnsi(50, "123456");
    nameless.SetChildDouble(51, 45292.75);
    nameless.SetChildInt(281, 9);
    Put("book_entries", "nameless.bin", BookEntriesInput(book, nameless));
    QivOpt named;
    named.SetChildTextWide(48, u"Ann &Lee");
    named.SetChildTextWide(49, u"A Title");
    named.SetChildDouble(51, -693593.5);
    Put("book_entries", "named.bin", BookEntriesInput(book, named));
}

// The content_search layout: flags, the lengths of "Text", "Index" and "IndexRaw", the three
// entries, then "Options".
Bytes ContentSearchInput(uint8_t flags, const text_fixture::TextBuilder& text, const Bytes& blocks, QivOpt& options) {
    const Bytes textBytes = BuiltBytes(text), index = StoredIndex(text);
    Bytes out(1, char(flags));
    AppendLE(out, textBytes.size(), 4);
    AppendLE(out, blocks.size(), 4);
    AppendLE(out, index.size(), 4);
    return out + textBytes + blocks + index + BinaryForm(options);
}

void ContentSearchSeeds() {
    text_fixture::TextBuilder book;
    book.Text(u"\tAlpha").Spaces(2).Text(u"beta").Break();
    book.Style(kStyleBoldOn).Text(u"Gamma delta").Style(kStyleBoldOff).Break();
    book.Number(kBlockPicture, 1).Text(u"Epsilon").Break();
    Bytes blocks;
    const std::vector<uint64_t> ends = book.Ends();
    AppendLE(blocks, ends[0], 4);
    AppendLE(blocks, ends[2] - ends[0], 4);
    QivOpt plain;
    Put("content_search", "plain.bin", ContentSearchInput(0, book, blocks, plain));
    text_fixture::TextBuilder patch;
    patch.Text(u"alpha zeta").Break();
    Bytes patchBytes = BuiltBytes(patch);
    QivOpt edited;
    edited.FindOrAddChild(kPatchRecordId)->SetChildBinary(1, patchBytes.data(), uint32_t(patchBytes.size()));
    Put("content_search", "edited.bin", ContentSearchInput(1 | 4, book, blocks, edited));
}

// ---- reading state ----------------------------------------------------------------------------

void ReadingStateSeeds() {
    // Selector 0, the claimed size, then "Images": two pictures, a data area at 64.
    Bytes pictures(1, '\0');
    AppendLE(pictures, 64 + 150, 8);
    AppendLE(pictures, 2, 4);
    AppendLE(pictures, 64, 4);
    for (const auto& [size, name] : {std::pair<uint32_t, const char*>{100, "a.png"}, {50, "b"}}) {
        AppendLE(pictures, 640, 2);
        AppendLE(pictures, 480, 2);
        AppendLE(pictures, 2, 1);
        AppendLE(pictures, size, 4);
        AppendLE(pictures, std::strlen(name), 2);
        for (const char* c = name; *c; ++c)
            AppendLE(pictures, uint8_t(*c), 2);
    }
    pictures.resize(1 + 8 + 64, '\0');
    Put("reading_state", "pictures.bin", pictures);
    // Selector 1, then "Options" with three bookmarks, one of them too short to keep.
    QivOpt options;
    options.SetChildInt64(25, 12345);
    QivOpt* marks = options.FindOrAddChild(2048);
    const Bytes first = "\x0a\0\0\0O\0n\0e\0", second = "\x14\0\0\0T\0w\0o\0", shortOne = "\x1e\0\0\0";
    marks->SetChildBinary(0, first.data(), uint32_t(first.size()));
    marks->SetChildBinary(1, second.data(), uint32_t(second.size()));
    marks->SetChildBinary(2, shortOne.data(), uint32_t(shortOne.size()));
    Put("reading_state", "bookmarks.bin", "\x01" + BinaryForm(options));
}

// ---- texts ----------------------------------------------------------------------------------

// The codepage_text selector of a code page: its index in the list, with the top bit for UTF-16
// to bytes.
void CodePageSeed(unsigned codePage, bool encode, const Bytes& text) {
    const auto pages = platform::SystemCodePages();
    for (unsigned selector = 0; selector < 256; ++selector)
        if (pages[selector % pages.size()].codePage == codePage && ((selector & 0x80) != 0) == encode) {
            Put("codepage_text", std::to_string(codePage) + (encode ? "-encode.bin" : "-decode.bin"),
                Bytes(1, char(selector)) + text);
            return;
        }
    std::exit(1);
}

Bytes Utf16(const std::u16string& s) {
    Bytes out;
    for (char16_t u : s)
        AppendLE(out, u, 2);
    return out;
}

void TextSeeds() {
    CodePageSeed(1251, false, "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0!");
    CodePageSeed(866, false, "\x8f\xe0\xa8\xa2\xa5\xe2");
    CodePageSeed(65001, false, "\xd0\x9f\xd1\x80\xd0\xb8 \xe2\x82\xac \xf0\x9f\x93\x96");
    CodePageSeed(65000, false, "Hi +BB8EQAQ4BDIENQRC-!");
    CodePageSeed(50220, false, "a\x1b$B$3$s\x1b(Bz");
    CodePageSeed(52936, false, "a~{<:Ky~}b");
    CodePageSeed(57002, false, "\xa4\xb3\xe8\xb8 \xcc\xda");
    CodePageSeed(932, false, "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd");
    CodePageSeed(54936, false, "\x81\x30\x81\x30\xc4\xe3");
    CodePageSeed(1251, true, Utf16(u"\u041f\u0440\u0438\u0432\u0435\u0442 \u20ac"));
    CodePageSeed(50220, true, Utf16(u"\u65e5\u672c a \uff71"));
    CodePageSeed(57004, true, Utf16(u"\u0ba4\u0bae\u0bbf\u0bb4\u0bcd \u09ce"));
    CodePageSeed(65000, true, Utf16(u"a+b \u043c\u0438\u0440 \U0001F4D6"));

    Put("ini_text", "skin.ini",
        "; a skin\r\nName=Paper\r\nFont=Arial\r\nColors\r\n{\r\n  Text=0\r\n  Back=16777215\r\n"
        "  Inner\r\n  {\r\n    Deep=1\r\n  }\r\n}\r\nEmpty=\r\n=NoKey\r\n");
}

}  // namespace

// Catalogue records: one with every field, marks, series and preview paragraphs; one that the
// suspicious rules mark; one whose authors hold a line too long to keep.
void CatalogueRecordSeeds() {
    QivOpt full;
    full.SetChildInt(0, int32_t(0x89ABCDEF));
    full.SetChildTextWide(32, u"pack.zip | Книги/book.fb2");
    full.SetChildTextWide(33, u"Лев &Толстой\r\nJohn &Smith-Jones\r\nAnonymous");
    full.SetChildTextWide(34, u"Война и мир");
    full.SetChildTextWide(35, u"Проза\\Классика\r\n\\Top\r\nFiction");
    full.SetChildTextWide(39, u"Эпопея\\Том\\2");
    full.SetChildTextAnsi(48, "1234567");
    full.SetChildTextAnsi(52, "2023-01-02  03:04:05");
    full.SetChildTextAnsi(53, "2024-06-07  08:09:10");
    full.SetChildInt(64, 150);
    full.SetChildBool(80, 1);
    QivOpt* previews = full.FindOrAddChild(96);
    for (uint32_t i = 0; i < 20; ++i) previews->SetChildTextWide(i, i % 3 ? u"short" : std::u16string(100, u'x'));
    Put("catalogue_record", "full.bin", BinaryForm(full));

    QivOpt nameless;
    nameless.SetChildTextWide(32, u"pics.zip | cover.JPEG");
    nameless.SetChildTextAnsi(48, "2047");
    Put("catalogue_record", "nameless.bin", BinaryForm(nameless));

    QivOpt overlong;
    overlong.SetChildTextWide(33, std::u16string(8191, u'a') + u"\r\nB");
    overlong.SetChildTextWide(34, u"Title");
    Put("catalogue_record", "overlong.bin", BinaryForm(overlong));
}

// "Global.cfg" trees behind the mode byte of global_config_fuzz.cpp: every reading setting at
// its default with the window and library values, sealed by the target with either seed; one
// with values out of their limits; the older form's last book name.
void GlobalConfigSeeds() {
    QivOpt tree;
    for (const QivOptionField& field : QivOptionFields()) {
        if (!IsConfigSetting(field) || field.FileId == 0)
            continue;
        if (field.Stored == QivOptionKind::Ansi)
            tree.SetChildTextAnsi(field.FileId, field.DefaultText);
        else if (field.Stored == QivOptionKind::Wide)
            tree.SetChildTextWide(field.FileId, u"");
        else if (field.Stored == QivOptionKind::Double)
            tree.SetChildDouble(field.FileId, field.DefaultNumber);
        else if (field.Stored == QivOptionKind::Byte)
            tree.SetChildBool(field.FileId, uint8_t(field.DefaultNumber));
        else
            tree.SetChildInt(field.FileId, int32_t(field.DefaultNumber));
    }
    tree.SetChildInt(kCfgCodePage, 1251);
    tree.SetChildInt(kCfgLanguage, 0);
    tree.SetChildTextWide(kCfgLastBook, u"\u0412\u043e\u0439\u043d\u0430.ibk");
    tree.SetChildTextWide(kCfgAddFileFolder, u"/tmp/none/deeper");
    tree.SetChildInt(kCfgWindowState, 2);
    tree.SetChildInt(kCfgWindowLeft, 10);
    tree.SetChildInt(kCfgWindowTop, 20);
    tree.SetChildInt(kCfgWindowWidth, 600);
    tree.SetChildInt(kCfgWindowHeight, 400);
    tree.SetChildBool(kCfgRightToLeft, 1);
    tree.FindOrAddChild(kCfgLibraryOptions)->SetChildInt(1, 3);
    Put("global_config", "defaults-current", "\x01" + BinaryForm(tree));
    Put("global_config", "defaults-older", "\x02" + BinaryForm(tree));

    QivOpt odd;
    odd.SetChildInt(kCfgWindowWidth, 100000);
    odd.SetChildInt(kCfgWindowLeft, -50000);
    odd.SetChildInt(kCfgLanguage, 77);
    odd.SetChildTextAnsi(kCfgLastBookOld, "old name.ibk");
    odd.SetChildTextWide(kCfgLastBook, std::u16string(u"cut\0here", 8));
    Put("global_config", "out-of-limits", "\x01" + BinaryForm(odd));
    Put("global_config", "unsealed", "\x00" + BinaryForm(odd));
}

// Language file entries behind the 16-bit length of language_file_fuzz.cpp: "Info" with a
// name, code pages and keyword lines, and small word lists in both directions and widths.
void LanguageFileSeeds() {
    QivOpt info;
    info.SetChildTextAnsi(kLanguageInfoName, "Russian");
    info.SetChildTextAnsi(kLanguageInfoCode, "ru");
    info.SetChildTextAnsi(kLanguageInfoCodepages, "1251 866 20866 10007 28595 99999999999 0 1251");
    info.SetChildText(kLanguageInfoKeywords,
                      QivWideString(u"1=\u0433\u043b\u0430\u0432\u0430\r\n2=\u0447\u0430\u0441\u0442\u044c\r\n"
                                    u"\u0442\u043e\u043c\r\n=\r\nx=y"));
    info.SetChildText(kLanguageInfoText5, QivWideString(u"\u0413\u041b\u0410\u0412\u0410 \u0447\u0430\u0441\u0442\u044c"));
    const Bytes infoBytes = BinaryForm(info);
    const std::vector<std::u16string> words = {u"\u0413\u041b\u0410\u0412\u0410", u"\u0427\u0410\u0421\u0422\u042c",
                                               u"\u0422\u041e\u041c", u"\u0418", u"\u0418\u041b\u0418",
                                               u"DON'T", u"WELL-KNOWN"};
    auto seed = [&](const std::string& name, const std::vector<uint8_t>& dict) {
        Bytes input;
        AppendLE(input, infoBytes.size(), 2);
        input += infoBytes;
        input.append(reinterpret_cast<const char*>(dict.data()), dict.size());
        Put("language_file", name, input);
    };
    seed("forward", PackDictionary(words));
    seed("reversed", PackDictionary(words, true));
    std::vector<std::u16string> many;
    for (char16_t a = u'A'; a <= u'Z'; ++a)
        for (char16_t b = u'A'; b <= u'Z'; b += 5)
            many.push_back(std::u16string{a, b, a});
    seed("many", PackDictionary(many));
}

// The profile stores of reading_profiles_fuzz.cpp: the built-in profiles, and profiles under the
// names of tests/app/data/profile_names.txt, the first with every box ticked, stored from the
// factory settings with two shortcuts changed.
void ReadingProfileSeeds() {
    QivOpt builtIn;
    AddBuiltInProfiles(builtIn);
    Put("reading_profiles", "built-in", BinaryForm(builtIn));

    QivOptions options;
    ShortcutTables shortcuts;
    ResetSettings(options, shortcuts, {});
    shortcuts.reader[0] = {uint16_t(kShortcutCtrl | 'Q'), 0};
    shortcuts.library[3] = {0, uint16_t(kShortcutAlt | kShortcutShift | 0x70)};
    ProfileChoice every;
    for (const ProfileBox& box : ProfileItemBoxes())
        if (box.tag != 0)
            every.ids.insert(box.tag);
    every.ids.insert(kProfileViewModeId);
    every.propAttributes = every.fixAttributes = every.bookAttributes = true;
    const Bytes names = ReadFileBytes("tests/app/data/profile_names.txt");
    QivOpt store;
    size_t start = 0;
    for (uint16_t id = 1; start < names.size(); id += 3) {
        size_t end = names.find('\n', start);
        if (end == Bytes::npos)
            end = names.size();
        const std::string name =
            DecodeUtf8Text(names.data() + start, int(end - start)).ToAnsiString();
        start = end + 1;
        if (id == 1)
            StoreProfile(store, id, name, every, options, shortcuts);
        else
            store.FindOrAddChild(id)->SetTextAnsi(name);
    }
    Put("reading_profiles", "named", BinaryForm(store));
}

// The outside index trees behind the mode byte of book_list_scan_fuzz.cpp (0 an outside
// library, 1 an outside index): the folder's golden book listed with its size and time, the
// damaged one under another case, a text, names that climb out or down, and a full path.
void BookListScanSeeds() {
    const uint64_t size = ReadFileBytes("tests/catalogue/data/golden/book.ibk").size();
    const uint64_t stamp = (uint64_t(1700000000) + 11644473600ull) * 10000000ull;  // the folder's files' time
    const auto tree = [&](int32_t version, uint64_t listedSize) {
        QivOpt saved;
        saved.SetChildInt(22, version);
        QivOpt* list = saved.FindOrAddChild(2311);
        const auto entry = [&](const std::u16string& name, uint64_t bytes, const std::u16string& title) {
            QivOpt* child = list->AddChild();
            list->SetChildTextWide(child->Id(), name);
            child->SetChildInt(0, int32_t(uint32_t(bytes)));
            child->SetChildInt(1, int32_t(uint32_t(bytes >> 32)));
            child->SetChildInt(4, int32_t(uint32_t(stamp)));
            child->SetChildInt(5, int32_t(uint32_t(stamp >> 32)));
            child->SetChildTextWide(34, title);
        };
        entry(u"a.ibk", listedSize, u"Listed");
        entry(u"B.ibk", 15, u"Damaged");
        entry(u"c.txt", 6, u"Text");
        entry(u"../escape.ibk", size, u"Climbing");
        entry(u"sub/inner.ibk", size, u"Deeper");
        entry(u"/elsewhere/far.ibk", size, u"\u0414\u0430\u043b\u044c");
        return BinaryForm(saved);
    };
    Put("book_list_scan", "library", Bytes(1, '\0') + tree(910, size));
    Put("book_list_scan", "library-changed", Bytes(1, '\0') + tree(910, size + 1));
    Put("book_list_scan", "library-older", Bytes(1, '\0') + tree(700, size));
    Put("book_list_scan", "index", Bytes(1, '\1') + tree(910, size));
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds <corpus folder>\n");
        return 2;
    }
    gRoot = argv[1];
    RecordSeeds();
    ContainerSeeds();
    TextStreamSeeds();
    ExportLayoutSeeds();
    BookEntriesSeeds();
    ContentSearchSeeds();
    TextSeeds();
    CatalogueRecordSeeds();
    ReadingStateSeeds();
    GlobalConfigSeeds();
    LanguageFileSeeds();
    ReadingProfileSeeds();
    BookListScanSeeds();
    return 0;
}
