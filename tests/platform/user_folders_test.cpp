/*
 * Checks the folder and user-name lookups against environment variables set for each case and
 * against the system's password entry. The expected values show the order of choice: a usable
 * variable first, then the home folder or a fixed default.
 */
#include "platform/user_folders.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets or unsets environment variables for a test and puts the old values back.
class Variables {
public:
    ~Variables() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The old value is copied before the change, because setenv and unsetenv may make getenv's
        // pointer invalid. A null value means that the variable is unset.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::string PasswordHome() {
    const passwd* entry = getpwuid(geteuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

TEST(UserFolders, DataFolderFollowsTheBaseDirectoryRules) {
    std::string home = PasswordHome();
    // Ends the home folder in exactly one slash, so "/root" gives "/root/.local/share" as the
    // expected path.
    if (!home.empty() && home.back() != '/')
        home += '/';
    struct Case {
        const char* dataHome;
        const char* home;
        std::string expected;
    };
    // A relative or empty XDG_DATA_HOME counts as unset, and a HOME that is not absolute gives way
    // to the password entry.
    const Case cases[] = {
        {"/srv/data", "/home/ann", "/srv/data"},
        {"relative/data", "/home/ann", "/home/ann/.local/share"},
        {"", "/home/ann/", "/home/ann/.local/share"},
        {nullptr, "/home/ann", "/home/ann/.local/share"},
        {nullptr, "not/absolute", home + ".local/share"},
        {nullptr, nullptr, home + ".local/share"},
    };
    for (const Case& c : cases) {
        Variables variables;
        variables.Set("XDG_DATA_HOME", c.dataHome);
        variables.Set("HOME", c.home);
        EXPECT_EQ(platform::UserDataFolder(), c.expected) << (c.dataHome ? c.dataHome : "-") << " "
                                                          << (c.home ? c.home : "-");
    }
}

TEST(UserFolders, TemporaryFolder) {
    Variables variables;
    variables.Set("TMPDIR", "/var/tmp/x");
    EXPECT_EQ(platform::TemporaryFolder(), "/var/tmp/x");
    variables.Set("TMPDIR", "");
    EXPECT_EQ(platform::TemporaryFolder(), "/tmp");
    variables.Set("TMPDIR", nullptr);
    EXPECT_EQ(platform::TemporaryFolder(), "/tmp");
}

TEST(UserFolders, LogonNameIsTheEffectiveUsers) {
    const passwd* entry = getpwuid(geteuid());
    // Must stop the test here, since the next line reads through the pointer.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(platform::LogonName(), entry->pw_name);
}

}  // namespace
