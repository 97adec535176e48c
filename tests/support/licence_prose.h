#pragma once
// Real prose for the benchmarks: Debian's licence texts (/usr/share/common-licenses, base-files),
// in name order, each paragraph (lines up to a blank line) one "<p>...</p>\n" with "&", "<" and
// ">" escaped and controls other than line feeds and tabs left out (XML holds no other controls;
// the licences have form feeds).

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace testsupport {

inline std::string EscapedForXml(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\t')
            out += c;
    }
    return out;
}

inline std::vector<std::string> LicenceParagraphs() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/common-licenses"))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> out;
    for (const std::filesystem::path& file : files) {
        std::string paragraph;
        std::istringstream lines(ReadText(file.string()) + "\n\n");
        for (std::string line; std::getline(lines, line);) {
            if (line.find_first_not_of(" \t\r") != std::string::npos) {
                paragraph += line + "\n";
            } else if (!paragraph.empty()) {
                out.push_back("<p>" + EscapedForXml(paragraph) + "</p>\n");
                paragraph.clear();
            }
        }
    }
    return out;
}

// The same paragraphs as one text.
inline std::string LicenceProse() {
    std::string out;
    for (const std::string& paragraph : LicenceParagraphs())
        out += paragraph;
    return out;
}

}  // namespace testsupport
