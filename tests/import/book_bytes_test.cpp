// The bytes a whole import stores: each entry of the books made of a table of inputs (texts in
// code pages 1251, KOI8-R and UTF-8, XHTML in UTF-8 and 1251, FictionBooks with notes and
// pictures, and made inputs long enough to cross every buffer of the decoding) compared with
// the sizes and FNV-1a hashes committed in data/book_entries.tsv. A change to the speed of the
// import keeps these bytes.
//
// Recipe of data/book_entries.tsv: run this test with QIV_WRITE_BOOK_ENTRIES=<file>; it writes
// the table it got there ("input<TAB>entry<TAB>size<TAB>hash", hex; "-" for an entry whose bytes
// hold the time of the import).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "format_import_fixture.h"
#include "platform/native_path.h"

namespace {

using formatimport::FormatImport;
using importtest::OpenedBook;
using testsupport::Bytes;

const std::string kBooks = std::string(QIV_TEST_DATA) + "/books/";

uint64_t Fnv1a(const Bytes& bytes) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3u;
    }
    return hash;
}

std::string Hex(uint64_t value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

std::string Repeat(const std::string& piece, size_t size) {
    std::string out;
    while (out.size() < size)
        out += piece;
    return out;
}

// A code-page 1251 text of about 300 KB: the Russian prose with Windows line ends, lone CRs, tabs,
// an em dash, soft hyphens, a byte the code page leaves undefined, controls, a NUL, and a word
// longer than the decoder's character buffer.
std::string VariedCp1251Text() {
    std::string prose = testsupport::ReadText(kBooks + "ude_1.cp1251.txt");
    std::string lines;
    for (char c : prose)
        lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string odd = "\tTab\t\tand\x97" "dash soft\xAD" "hyphen \x98 undefined\x01\x1F control\x85\r"
                      "lone CR\r\n";
    odd += std::string("\0 nul", 5);
    odd += "\r\n" + std::string(5000, '\xFF') + "\r\n";
    return Repeat(lines + odd, 300000);
}

// A UTF-8 XHTML of about 300 KB: the Russian prose, one <p> per line, repeated; two-byte
// characters fall across every slice boundary of the decoding.
std::string LongUtf8Xhtml() {
    const std::string prose = testsupport::ReadText(kBooks + "ude_1.utf8.expected");
    std::string body;
    std::istringstream lines(prose);
    for (std::string line; std::getline(lines, line);)
        body += "<p>" + line + "</p>\n";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
           "<head><title>Prose</title></head><body>\n" +
           Repeat(body + "<p>a&amp;b &#x44F; \xE2\x80\x94 \xC2\xAD</p>\n", 300000) + "</body></html>\n";
}

// One line of the table per entry of the book made of the input. "Info" and "PubInfo" hold the
// time of the import and new record ids: of "Info" only the size is compared, and "PubInfo" also
// holds the source's path, whose length depends on the temporary folder.
std::vector<std::string> EntryLines(const std::string& input, const std::string& book) {
    std::vector<std::string> lines;
    OpenedBook opened(book);
    if (!opened.Opened())
        return {input + "\t(no book)"};
    for (const std::u16string& name : opened.EntryNames()) {
        const Bytes bytes = opened.Entry(name.c_str());
        const bool stamped = name == u"Info" || name == u"PubInfo";
        const std::string size = name == u"PubInfo" ? std::string("-") : std::to_string(bytes.size());
        lines.push_back(input + "\t" + platform::ToNativePath(name) + "\t" + size + "\t" +
                        (stamped ? std::string("-") : Hex(Fnv1a(bytes))));
    }
    return lines;
}

TEST_F(FormatImport, TheStoredBytesOfEachBookAreTheCommittedOnes) {
    const char* const files[] = {
        "ude_1.cp1251.txt",         "uchardet-ru-koi8-r.txt",        "uchardet-ru-windows-1251.txt",
        "wasteland-content.xhtml",  "wasteland-content.cp1251.xhtml", "styling-xhtml-002.xhtml",
        "tika-test.fb2",            "pandoc-images-embedded.fb2",    "pandoc-reader-notes.fb2",
        "pandoc-reader-poem.fb2",   "pandoc-writer.fb2",
    };
    // Copied beside the made inputs, as the import takes in files of the user's.
    std::vector<std::pair<std::string, std::string>> inputs;  // name, path
    for (const char* file : files) {
        const std::string copy = (temporary.Path() / file).string();
        testsupport::WriteAll(copy, testsupport::ReadAll(kBooks + file));
        inputs.emplace_back(file, copy);
    }
    const std::string varied = (temporary.Path() / "varied.cp1251.txt").string();
    testsupport::WriteAll(varied, VariedCp1251Text());
    inputs.emplace_back("made varied.cp1251.txt", varied);
    const std::string xhtml = (temporary.Path() / "long.xhtml").string();
    testsupport::WriteAll(xhtml, LongUtf8Xhtml());
    inputs.emplace_back("made long.xhtml", xhtml);

    std::vector<std::string> got;
    for (const auto& [name, path] : inputs) {
        const std::string book = Import(path);
        ASSERT_FALSE(book.empty()) << name << ": " << Log();
        for (const std::string& line : EntryLines(name, book))
            got.push_back(line);
    }
    if (const char* out = std::getenv("QIV_WRITE_BOOK_ENTRIES")) {
        std::ofstream table(out);
        for (const std::string& line : got)
            table << line << "\n";
    }
    std::vector<std::string> expected;
    std::istringstream table(testsupport::ReadText(std::string(QIV_TEST_DATA) + "/book_entries.tsv"));
    for (std::string line; std::getline(table, line);)
        expected.push_back(line);
    EXPECT_EQ(got, expected);
}

}  // namespace
