#pragma once
// Golden files: committed bytes that pin a stored format. A test makes the bytes anew and compares
// them with the committed file. Run with QIV_REWRITE_GOLDEN=1 in the environment, the test writes
// what it made over the committed file instead: that run is the recipe of every golden file (the
// README beside each names the command).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/test_files.h"

namespace testsupport {

inline bool RewritingGoldenFiles() {
    const char* v = std::getenv("QIV_REWRITE_GOLDEN");
    return v != nullptr && std::string(v) == "1";
}

// Expects made to equal the committed file at path; a difference leaves made beside the system's
// temporary files and names it.
inline void ExpectGolden(const std::string& path, const Bytes& made) {
    if (RewritingGoldenFiles()) {
        WriteAll(path, made);
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing; QIV_REWRITE_GOLDEN=1 makes it";
    if (ReadAll(path) == made)
        return;
    const std::string name = std::filesystem::path(path).filename().string();
    const std::string fresh =
        (std::filesystem::temp_directory_path() / ("qiv-golden-" + std::to_string(getpid()) + "-" + name)).string();
    WriteAll(fresh, made);
    ADD_FAILURE() << "the bytes written now differ from the golden file " << path << "; they are in " << fresh;
}

}  // namespace testsupport
