// An import that runs out of memory for one file, with the program's out-of-memory hook in
// place: the file is logged as too large and the next file imports. The hook stays the last
// resort for every allocation that no caller can do without.

#include "app/error_log.h"
#include "format_import_fixture.h"
#include "tests/support/fatal_child.h"
#include "tests/support/test_files.h"
#include "tests/support/wide_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using formatimport::FormatImport;

TEST_F(FormatImport, AFileMemoryCannotHoldIsLoggedAndTheNextOneImports) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators end the process on any failed allocation and never "
                    "call the new-handler: this runs in the builds without them";
#endif
    testsupport::TempDir files, logFolder;
    // Sparse: below the size limit, more than the child may allocate, and never read.
    const std::string big = files / "big.txt";
    testsupport::WriteAll(big, std::string());
    std::filesystem::resize_file(big, uintmax_t(768) << 20);
    const std::string small = files / "small.txt";
    testsupport::WriteAll(small, "A small book of one sentence.\n");
    const std::string results = files / "results.txt";
    const apptest::ChildEnd end = apptest::RunInChild([&] {
        // A forked copy has none of the drawing threads that painting waits for: nothing is shown.
        window.hide();
        OutOfMemoryHook hook(testsupport::WidePath(logFolder.Path().string()));
        if (!apptest::LimitAddressSpace(size_t(256) << 20))
            std::_Exit(3);
        const bool refused = Import(big).empty();
        const std::string log = Log();
        const bool imported = !Import(small).empty();
        testsupport::WriteAll(results, std::string(refused ? "refused\n" : "") + (imported ? "imported\n" : "") + log);
        std::_Exit(0);
    });
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(end.boxText, "") << "the program went on";
    EXPECT_EQ(testsupport::ReadText(results), "refused\nimported\nERROR: File too large - " + big);
    EXPECT_FALSE(std::filesystem::exists(logFolder / "Error.log"));
}

}  // namespace
