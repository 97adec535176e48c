#pragma once
// Pandoc's plain text of an ePub book (data/epub/pandoc) with what pandoc makes itself taken out.

#include <fstream>
#include <string>

#include "platform/native_path.h"

namespace pandoctext {

// Without TeX made of MathML (lines with a backslash) and the bracketed alt texts of pictures
// ("[Cover Image]").
inline std::u16string PandocWords(const std::string& path) {
    std::ifstream in(path);
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        if (line.find('\\') != std::string::npos)
            continue;
        for (size_t open; (open = line.find('[')) != std::string::npos && line.find("Image]", open) != std::string::npos;)
            line.erase(open, line.find("Image]", open) + 6 - open);
        kept += line + "\n";
    }
    return platform::FromNativePath(kept);
}

}  // namespace pandoctext
