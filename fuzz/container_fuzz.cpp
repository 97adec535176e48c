// Book files as they come from anywhere: the signature, then a container whose trailer,
// directory and clusters are sealed with check bytes and partly enciphered. The file is opened
// as the catalogue opens a book, then exercised (container_exercise.h). Damage must end in
// QivContainerError or QivFileError.
//
// Without valid check bytes the fuzzer stays at the trailer; container_directory seals what it
// is given, to reach the directory.

#include <cstring>

#include "common/files/cached_file.h"
#include "common/files/file_system.h"
#include "common/files/format_constants.h"
#include "fuzz/container_exercise.h"
#include "fuzz/fuzz_support.h"
#include "catalogue/book_file_keys.h"
#include "platform/native_path.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < sizeof kBookFileSignature || std::memcmp(data, kBookFileSignature, sizeof kBookFileSignature) != 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QivWideString path(platform::FromNativePath(ScratchFolder::Write("book.ibk", bytes)));
    try {
        QivContainer c;
        QivContainerSecurity* book = CreateBookSecurity(c);
        const int handle = OpenExistingFile(path, true);
        Check(handle >= 0, "the scratch file opens");
        c.ContainerOpen(1 << 20, handle, book, kBookFileCheckLength, kBookContainerCheckSeed, path);
        ExerciseContainer(c, book, CreateTextSecurity(c), bytes.substr(0, 5000));
    } catch (const QivContainerError&) {
    } catch (const QivFileError&) {
    }
    return 0;
}
