// Writes the source that names the build's MP3 encoder library: its size and keyed digest.
// Usage: qiv_mp3_library_check <library> <output source>

#include "common/files/library_check.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

// Returns 2 for wrong arguments and 1 for a file that cannot be read or written.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <library> <output source>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty library is refused like an unreadable one, before the output file is opened and
    // truncated.
    if (!in.is_open() || in.bad() || bytes.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> digest = LibraryFileDigest(bytes.data(), bytes.size());
    std::ofstream out(argv[2], std::ios::trunc);
    out << "// Made at build time by qiv_mp3_library_check from the encoder library of this build.\n"
           "#include \"export/media/mp3_encoder.h\"\n\n"
           "Mp3LibraryCheck BuiltMp3LibraryCheck() {\n    return {" << bytes.size() << "u, {";
    // The cast makes the stream print a byte as a number, 65 rather than the letter A.
    for (size_t i = 0; i < digest.size(); ++i)
        out << (i != 0 ? ", " : "") << unsigned(digest[i]);
    out << "}};\n}\n";
    // Closing flushes the buffer, so the test below also catches a write that fails late, such as
    // on a full disk.
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
