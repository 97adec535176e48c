// Makes the help page from docs/USAGE.md: make_help_page <USAGE.md> <page.html>.
//
// It reads the few forms the guide is written in: "# " and "## " headings, paragraphs, "- " list
// items whose further lines are indented, `code` and [text](link) (the link's text alone, since
// the page is read away from the repository). Everything else is text, escaped for HTML.

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Works byte by byte into a new string, so an ampersand it has just written is never escaped again
// and UTF-8 text passes through unchanged: "a<b" becomes "a&lt;b".
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// `code` becomes <code>, [text](link) its text; an unmatched mark stays as it is.
std::string Inline(const std::string& text) {
    // Code is only escaped, so a bracket inside it stays text. A link's text goes through Inline
    // again, so code within a link still works.
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '`') {
            const size_t end = text.find('`', i + 1);
            if (end != std::string::npos) {
                out += "<code>" + Escaped(text.substr(i + 1, end - i - 1)) + "</code>";
                i = end + 1;
                continue;
            }
        } else if (text[i] == '[') {
            const size_t close = text.find("](", i + 1);
            const size_t end = close == std::string::npos ? close : text.find(')', close + 2);
            if (end != std::string::npos) {
                out += Inline(text.substr(i + 1, close - i - 1));
                i = end + 1;
                continue;
            }
        }
        // The search starts one past i, so a mark without a partner is written as text and i
        // always moves on. In "a ` b" the first round writes "a ", the second "` b".
        const size_t next = text.find_first_of("`[", i + 1);
        const size_t stop = next == std::string::npos ? text.size() : next;
        out += Escaped(text.substr(i, stop - i));
        i = stop;
    }
    return out;
}

// Holds back one paragraph or list item in text_, because later lines may continue it, and writes
// it when something else begins. End must be called after the last line, or the last block and the
// list's closing tag are lost.
class PageWriter {
public:
    explicit PageWriter(std::ostream& out) : out_(out) {}

    void Line(const std::string& line) {
        // A blank line ends the block but not the list, so items set apart by blank lines share
        // one list.
        if (line.empty()) {
            Flush();
        } else if (line.starts_with("# ") || line.starts_with("## ")) {
            Flush();
            CloseList();
            // For "## Title" the level is 2 and the text starts at index 3.
            const int level = line[1] == '#' ? 2 : 1;
            out_ << "<h" << level << ">" << Inline(line.substr(size_t(level) + 1)) << "</h" << level << ">\n";
        } else if (line.starts_with("- ")) {
            Flush();
            if (!inList_) out_ << "<ul>\n";
            inList_ = true;
            item_ = true;
            // After an item, only a line indented by two spaces continues it: "- a" and "  b" give
            // "a b". Any line continues a paragraph unless it is blank, a heading or an item.
            text_ = line.substr(2);
        } else if (!text_.empty() && (item_ ? line.starts_with("  ") : true)) {
            text_ += " " + line.substr(line.find_first_not_of(' '));
        } else {
            Flush();
            CloseList();
            text_ = line;
        }
    }

    void End() {
        Flush();
        CloseList();
    }

private:
    void Flush() {
        if (text_.empty()) return;
        out_ << (item_ ? "<li>" : "<p>") << Inline(text_) << (item_ ? "</li>\n" : "</p>\n");
        text_.clear();
        item_ = false;
    }
    // Callers flush first, so the last item is closed before its list.
    void CloseList() {
        if (inList_) out_ << "</ul>\n";
        inList_ = false;
    }

    std::ostream& out_;
    std::string text_;
    bool item_ = false;
    bool inList_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_help_page <USAGE.md> <page.html>\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "make_help_page: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::ostringstream body;
    PageWriter writer(body);
    for (std::string line; std::getline(in, line);) {
        // Without this, a blank line in a file with CRLF endings would not count as empty.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        writer.Line(line);
    }
    writer.End();
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<title>Lumivexaranthos Professional: using the reader</title>\n"
           "<style>body { font-family: sans-serif; max-width: 50em; margin: 2em auto; line-height: 1.5; } "
           "code { background: #eee; }</style>\n</head>\n<body>\n"
        << body.str() << "</body>\n</html>\n";
    // Closing writes out what is still buffered, so the test after it catches a failed open, write
    // or close alike.
    out.close();
    if (!out) {
        std::cerr << "make_help_page: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
