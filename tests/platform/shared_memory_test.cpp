/*
 * Checks that a named block of shared memory lives exactly as long as somebody holds it, and that
 * its name keeps users and sessions apart. Several SharedMemory objects in one process play the
 * programs that would share a block, so the order in which they create, open and close is what is
 * tested. The state is also looked at from outside, through the object's file in /dev/shm, which
 * takes no hold on the block.
 */
#include "platform/shared_memory.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names unique to this process: tests of several builds may run at once under one user.
std::u16string Name(const char* tag) {
    // Widening char by char is right only for ASCII, so tags must stay ASCII.
    std::string s = "SharedMemoryTest-" + std::to_string(getpid()) + "-" + tag;
    return std::u16string(s.begin(), s.end());
}

bool ObjectExists(const std::u16string& name) {
    struct stat st;
    // The object's name starts with a slash of its own, so none is added. Linux shows POSIX shared
    // memory objects as files in this folder.
    return stat(("/dev/shm" + platform::SharedMemoryObjectName(name)).c_str(), &st) == 0;
}

TEST(SharedMemory, HoldersShareOneBlockThatGoesWithTheLast) {
    const std::u16string name = Name("share");
    platform::SharedMemory a, b, c;
    EXPECT_EQ(c.Open(name), nullptr) << "nothing lives under the name yet";
    bool lived = true;
    auto* pa = static_cast<unsigned char*>(a.Create(name, 64, false, &lived));
    ASSERT_NE(pa, nullptr);
    EXPECT_FALSE(lived) << "made now";
    EXPECT_EQ(pa[0], 0);
    EXPECT_EQ(pa[63], 0);
    // Six bytes: the five letters and the ending zero that EXPECT_STREQ relies on.
    std::memcpy(pa, "first", 6);

    // Asks for 32 of the 64 bytes: a request that fits in the living block gets a view of the size
    // it asked for.
    auto* pb = static_cast<char*>(b.Create(name, 32, false, &lived));
    ASSERT_NE(pb, nullptr) << "a living block is used unchanged";
    EXPECT_TRUE(lived);
    EXPECT_STREQ(pb, "first");
    EXPECT_EQ(b.Size(), 32u);
    auto* pc = static_cast<char*>(c.Open(name));
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(c.Size(), 64u) << "an opened view covers the whole block";

    platform::SharedMemory larger, fresh;
    EXPECT_EQ(larger.Create(name, 128), nullptr) << "the living block is too small";
    // The call before left true here, so without the reset the check of lived below would prove
    // nothing.
    lived = false;
    EXPECT_EQ(fresh.Create(name, 64, true, &lived), nullptr) << "a block that must be new exists";
    EXPECT_TRUE(lived) << "the failure says why";

    // The maker leaves first, which shows that the block belongs to its holders together and not
    // to the one that created it.
    a.Close();
    b.Close();
    EXPECT_STREQ(pc, "first") << "the block lives while one holder remains";
    EXPECT_TRUE(ObjectExists(name));
    // larger and fresh are still in scope, so the object can vanish here only if their failed
    // attempts left no hold behind.
    c.Close();
    EXPECT_FALSE(ObjectExists(name)) << "the last holder removes it";
    platform::SharedMemory again;
    EXPECT_EQ(again.Open(name), nullptr);
    auto* pn = static_cast<char*>(again.Create(name, 64));
    ASSERT_NE(pn, nullptr);
    EXPECT_EQ(pn[0], 0) << "made anew";
}

TEST(SharedMemory, BlockIsPrivateToTheUser) {
    const std::u16string name = Name("mode");
    // With no mask, the mode given at creation arrives unchanged. Under a mask of 077 even a block
    // made with 0666 would come out as 0600 and the check would pass wrongly.
    umask(0);
    platform::SharedMemory block;
    ASSERT_NE(block.Create(name, 16), nullptr);
    umask(022);
    struct stat st;
    ASSERT_EQ(stat(("/dev/shm" + platform::SharedMemoryObjectName(name)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
}

TEST(SharedMemory, BlockLeftWithoutAHolderIsNotTakenForALiveOne) {
    // What a process that was killed leaves behind: the object, but no holder.
    const std::u16string name = Name("stale");
    const std::string object = platform::SharedMemoryObjectName(name);
    int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // The same size as is asked for below, so the size cannot be why the old block is not used.
    ASSERT_EQ(ftruncate(fd, 16), 0);
    ASSERT_EQ(write(fd, "stale", 5), 5);
    // Closing does not remove the object: it stays under its name until it is unlinked, here
    // without a holder.
    close(fd);

    platform::SharedMemory block;
    EXPECT_EQ(block.Open(name), nullptr) << "no copy runs";
    auto* p = static_cast<char*>(block.Create(name, 16));
    ASSERT_NE(p, nullptr);
    // Would be 's' if the old content had been taken over.
    EXPECT_EQ(p[0], 0) << "a new start begins with an empty block";
}

TEST(SharedMemory, NamesAreEscapedAndPerUserAndRuntimeFolder) {
    const std::string prefix = "/qiv-" + std::to_string(geteuid()) + "-";
    const struct {
        std::u16string_view name;
        // Other characters become % and four hex digits of their UTF-16 unit: '=' is U+003D, so
        // "Base=7" ends in "Base%003D7". The slash has to go, since a portable object name has one
        // only at its start.
        std::string escaped;
    } cases[] = {{u"Base=7", "-Base%003D7"}, {u"a/b c", "-a%002Fb%0020c"}, {u"Имя", "-%0418%043C%044F"}};
    for (const auto& c : cases) {
        const std::string object = platform::SharedMemoryObjectName(c.name);
        // Only the start and the end are compared; the part between them is left open.
        EXPECT_EQ(object.rfind(prefix, 0), 0u) << object;
        EXPECT_TRUE(object.ends_with(c.escaped)) << object;
    }
    EXPECT_EQ(platform::SharedMemoryObjectName(u""), "");
    // 300 characters exceed the 255 bytes Linux allows for a file name; the empty result stands
    // for "no usable name".
    EXPECT_EQ(platform::SharedMemoryObjectName(std::u16string(300, u'x')), "") << "too long for the system";
    platform::SharedMemory block;
    EXPECT_EQ(block.Create(u"", 16), nullptr);
    EXPECT_EQ(block.Create(Name("zero"), 0), nullptr);
}

}  // namespace

// Two sessions of one user with runtime folders of their own (or two test runs) never meet in a
// block: one session's "a copy is running" is not the other's.
TEST(SharedMemory, RuntimeFoldersKeepTheirBlocksApart) {
    testsupport::TempDir dir;
    const std::string first = dir / "first", second = dir / "second";
    mkdir(first.c_str(), 0700);
    mkdir(second.c_str(), 0700);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied because setenv may invalidate what getenv returned; afterwards old is only compared
    // with null.
    const std::string saved = old ? old : "";
    const std::u16string name = Name("runtime");

    setenv("XDG_RUNTIME_DIR", first.c_str(), 1);
    platform::SharedMemory held;
    ASSERT_NE(held.Create(name, 16), nullptr);
    setenv("XDG_RUNTIME_DIR", second.c_str(), 1);
    platform::SharedMemory other;
    EXPECT_EQ(other.Open(name), nullptr) << "the other folder's session runs no copy";
    setenv("XDG_RUNTIME_DIR", first.c_str(), 1);
    platform::SharedMemory same;
    // Back in the first folder the block is found again, so the null above came from the folder
    // and not from a block that had gone.
    EXPECT_NE(same.Open(name), nullptr);
    same.Close();
    held.Close();

    // A variable that was not set is removed again, since an empty value is not the same as none
    // for later tests.
    if (old)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}
