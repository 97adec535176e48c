#pragma once
// Keeps the input of a random-damage round where it can be found after a failure. Every round
// writes its input to one file before trying it; when the test fails, throws, or the process is
// stopped by a sanitizer, the file stays and its path is printed (and Note() puts it into the
// failure messages); when the test passes, the file is removed. The folder is
// $TEST_UNDECLARED_OUTPUTS_DIR when set, else the system's temporary folder; the process number
// in the name keeps runs that share the folder apart.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/test_files.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#define QIV_DAMAGE_INPUT_ON_DEATH 1
#endif

namespace testsupport {

class DamageInput {
public:
    // name: the file's name, e.g. "zip-random-damage.zip".
    explicit DamageInput(const std::string& name) {
        const char* outputs = std::getenv("TEST_UNDECLARED_OUTPUTS_DIR");
        const std::filesystem::path folder =
            outputs && *outputs ? std::filesystem::path(outputs) : std::filesystem::temp_directory_path();
        path_ = (folder / ("qiv-damage-" + std::to_string(getpid()) + "-" + name)).string();
#ifdef QIV_DAMAGE_INPUT_ON_DEATH
        PathOnDeath() = path_;
        __sanitizer_set_death_callback(&PrintOnDeath);
#endif
    }
    ~DamageInput() {
#ifdef QIV_DAMAGE_INPUT_ON_DEATH
        __sanitizer_set_death_callback(nullptr);
#endif
        if (kept_ && (::testing::Test::HasFailure() || std::uncaught_exceptions() > 0)) {
            std::fprintf(stderr, "random-damage input of the failing round: %s\n", path_.c_str());
            return;
        }
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    DamageInput(const DamageInput&) = delete;
    DamageInput& operator=(const DamageInput&) = delete;

    // Writes the round's input to the file; returns its path.
    const std::string& Keep(const void* data, size_t size) {
        WriteAll(path_, data, size);
        kept_ = true;
        return path_;
    }
    const std::string& Keep(const Bytes& data) { return Keep(data.data(), data.size()); }
    const std::string& Path() const { return path_; }
    // For failure messages.
    std::string Note() const { return "the round's input is kept in " + path_; }

private:
#ifdef QIV_DAMAGE_INPUT_ON_DEATH
    static std::string& PathOnDeath() {
        static std::string path;
        return path;
    }
    static void PrintOnDeath() {
        std::fprintf(stderr, "random-damage input of the failing round: %s\n", PathOnDeath().c_str());
    }
#endif

    std::string path_;
    bool kept_ = false;
};

}  // namespace testsupport
