// The container's directory, reached behind its check bytes: the input gives a data area and a
// directory, and this target seals them as a flush would (book-file geometry: data from offset
// 16, 8 check bytes with the book container seed, nothing enciphered or compressed). The
// container is opened and exercised (container_exercise.h); damage must end in
// QivContainerError or QivFileError.
//
// Input: a 16-bit length L, L bytes of data area, then the directory (from its "Qiv1").

#include "common/files/cached_file.h"
#include "common/files/file_system.h"
#include "common/files/format_constants.h"
#include "common/base/little_endian.h"
#include "common/files/scrambler.h"
#include "fuzz/container_exercise.h"
#include "fuzz/fuzz_support.h"
#include "catalogue/book_file_keys.h"
#include "platform/native_path.h"

#include <string>

using namespace fuzzsupport;

namespace {

// The block as the container stores it: the payload and its check bytes.
std::string Sealed(std::string_view payload) {
    static QivCrypt crypt = [] {
        QivCrypt c;
        BuildScrambleTable(c, kBookContainerCheckSeed);
        return c;
    }();
    KeyedDigestInit(crypt, kBookFileCheckLength, 1);
    KeyedDigestUpdate(crypt, payload.data(), int(payload.size()));
    const std::vector<uint8_t> digest = KeyedDigestFinal(crypt);
    return std::string(payload) + std::string(digest.begin(), digest.begin() + kBookFileCheckLength);
}

std::string BookFile(std::string_view dataArea, std::string_view directory) {
    std::string file(kBookFileSignature, sizeof kBookFileSignature);
    file += dataArea;
    const std::string block = Sealed(directory);
    file += block;
    std::string trailer("Qiv1");
    AppendLE(trailer, block.size(), 4);
    AppendLE(trailer, 0, 4);  // not compressed
    AppendLE(trailer, kBookFileDataStart, 8);
    return file + Sealed(trailer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const std::string_view dataArea = in.Take(uint32_t(in.Number(2)));
    const std::string file = BookFile(dataArea, in.Rest());
    const QivWideString path(platform::FromNativePath(ScratchFolder::Write("book.ibk", file)));
    try {
        QivContainer c;
        const int handle = OpenExistingFile(path, true);
        Check(handle >= 0, "the scratch file opens");
        c.ContainerOpen(1 << 20, handle, nullptr, kBookFileCheckLength, kBookContainerCheckSeed, path);
        ExerciseContainer(c, nullptr, nullptr, dataArea);
    } catch (const QivContainerError&) {
    } catch (const QivFileError&) {
    }
    return 0;
}
