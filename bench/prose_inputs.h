#pragma once
// The 20 MB prose inputs of the RTF and ePub benchmarks, made by pandoc when a benchmark starts
// (pandoc must be installed; without it the makers give nothing).
//
// RTF: the licence prose of tests/support/licence_prose.h as one XHTML page, made into RTF by
// `pandoc -f html -t rtf -s` (pandoc 2.17 writes one "{\pard ... \par}" group per paragraph), its
// body repeated until the document holds 20 MB.
//
// ePub: Debian's licence texts (tests/support/licence_prose.h), each paragraph one <p>, an <h1>
// chapter heading before every 400 paragraphs, repeated until the HTML holds 20 MB; then
// `pandoc -f html -t epub -o prose.epub prose.html`.

#include <string>
#include <vector>

#include "tests/support/licence_prose.h"
#include "tests/support/test_files.h"

namespace proseinputs {

constexpr size_t kProseSize = size_t(20) << 20;

inline bool HavePandoc() { return testsupport::Run("command -v pandoc >/dev/null 2>&1") == 0; }

// The RTF document; empty when pandoc is missing or fails.
inline std::string MakeProseRtf() {
    if (!HavePandoc()) return {};
    const testsupport::TempDir dir;
    const std::string page = "<html><body>\n" + testsupport::LicenceProse() + "</body></html>\n";
    testsupport::WriteAll(dir / "prose.html", page);
    if (testsupport::Run("pandoc -f html -t rtf -s " + testsupport::Quote(dir / "prose.html") + " -o " +
                         testsupport::Quote(dir / "prose.rtf")) != 0)
        return {};
    const std::string rtf = testsupport::ReadText(dir / "prose.rtf");
    const size_t bodyStart = rtf.find("{\\pard");
    const size_t bodyEnd = rtf.rfind('}');
    if (bodyStart == std::string::npos || bodyEnd == std::string::npos || bodyEnd <= bodyStart) return {};
    const std::string body = rtf.substr(bodyStart, bodyEnd - bodyStart);
    std::string out = rtf.substr(0, bodyStart);
    while (out.size() < kProseSize) out += body;
    return out + "}\n";
}

// Writes folder/prose.epub; its path, empty when pandoc is missing or fails.
inline std::string MakeProseEpub(const std::string& folder) {
    const std::vector<std::string> paragraphs = testsupport::LicenceParagraphs();
    std::string html = "<html><head><title>Licences</title></head><body>\n";
    for (size_t n = 0; html.size() < kProseSize; ++n) {
        if (n % 400 == 0) html += "<h1>Chapter " + std::to_string(n / 400 + 1) + "</h1>\n";
        html += paragraphs[n % paragraphs.size()];
    }
    html += "</body></html>\n";
    testsupport::WriteAll(folder + "/prose.html", html);
    if (testsupport::Run("pandoc -f html -t epub -o " + testsupport::Quote(folder + "/prose.epub") + " " +
                         testsupport::Quote(folder + "/prose.html")) != 0)
        return {};
    return folder + "/prose.epub";
}

}  // namespace proseinputs
