// Loading ".dic" files: line ends, the byte-order mark, odd lengths, long lines, and what a load
// that failed leaves behind.

#include "speech/replace.h"

#include "replace_fixture.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

namespace {

std::string DataPath(const std::string& name) {
    return std::string(QIV_TEST_DATA) + "/" + name;
}

// Every rule as "list:text=pronunciation", the lists in the order plain, anywhere, exact, exact
// anywhere, each in list order.
std::vector<std::u16string> Rules(const QivReplaceDict& d) {
    std::vector<std::u16string> all;
    const std::pair<const char16_t*, const QivReplaceList*> lists[] = {
        {u"plain:", &d.plain}, {u"anywhere:", &d.anywhere}, {u"exact:", &d.exact}, {u"exact anywhere:", &d.exactAnywhere}};
    for (const auto& [name, list] : lists) {
        for (const QivReplaceListItem* rule = list->first; rule != nullptr; rule = rule->next)
            all.push_back(name + rule->text.ToWideString() + u"=" + rule->pronunciation.ToWideString());
    }
    return all;
}

QivReplaceDict* DictOfFile(QivReplace& r, const std::string& path) {
    auto* d = new QivReplaceDict(&r);
    d->path = testsupport::WidePath(path);
    d->name = QivWideString(u"test");
    return d;
}

const std::vector<std::u16string> kEditorRules = {u"plain:mr=mister", u"plain:Dr.=Doctor", u"plain:(sic)=", u"anywhere:ing=ING",
                                                  u"exact:US=you ess", u"exact anywhere:Xx=ex ex"};

TEST(ReplaceFile, LineEndsMarksAndOddLengths) {
    struct Case {
        const char* file;
        QivDictLoadFailure failure;
        std::vector<std::u16string> rules;
    } cases[] = {
        {"editor-crlf.dic", QivDictLoadFailure::None, kEditorRules},
        {"lf.dic", QivDictLoadFailure::None, kEditorRules},
        {"cr.dic", QivDictLoadFailure::None, kEditorRules},
        {"nul.dic", QivDictLoadFailure::None, kEditorRules},
        {"no-bom.dic", QivDictLoadFailure::NoByteOrderMark, {}},
        {"big-endian.dic", QivDictLoadFailure::NoByteOrderMark, {}},
        {"empty.dic", QivDictLoadFailure::NoByteOrderMark, {}},
        {"bom-only.dic", QivDictLoadFailure::None, {}},
        {"odd-length.dic", QivDictLoadFailure::None, {u"plain:mr=mister", u"plain:Dr.=Doctor"}},
        {"no-such-file.dic", QivDictLoadFailure::NoFile, {}},
    };
    for (const Case& c : cases) {
        QivReplace r;
        QivReplaceDict* d = DictOfFile(r, DataPath(c.file));
        d->LoadFile();
        EXPECT_EQ(d->loadFailure, c.failure) << c.file;
        EXPECT_EQ(Rules(*d), c.rules) << c.file;
        EXPECT_EQ(d->loadPending, 0) << c.file;
        EXPECT_EQ(d->indexStale, 0) << c.file;
        EXPECT_TRUE(d->plain.HasIndex() && d->anywhere.HasIndex() && d->exact.HasIndex() && d->exactAnywhere.HasIndex()) << c.file;
    }
}

// A tab splits a line; a NUL unit ends one; a line is read from its first 16,384 units; a lone
// surrogate is a unit like any other.
TEST(ReplaceFile, LongLinesAndControlUnits) {
    QivReplace r;
    QivReplaceDict* d = DictOfFile(r, DataPath("oddities.dic"));
    d->LoadFile();
    EXPECT_EQ(d->loadFailure, QivDictLoadFailure::None);
    EXPECT_EQ(Rules(*d), (std::vector<std::u16string>{u"plain:x=1", u"plain:y=2", u"plain:\xD800=lone",
                                                      u"plain:long=" + std::u16string(16384 - 5, u'p'), u"plain:after=ok"}));
}

// Loading reads the file once: a later load only builds the indexes, even when the file changed.
TEST(ReplaceFile, TheFileIsReadOnce) {
    testsupport::TempDir dir;
    const std::string path = dir / "later.dic";
    QivReplace r;
    QivReplaceDict* d = DictOfFile(r, path);
    d->LoadFile();
    EXPECT_EQ(d->loadFailure, QivDictLoadFailure::NoFile);
    testsupport::WriteAll(path, testsupport::ReadAll(DataPath("editor-crlf.dic")));
    d->LoadFile();
    EXPECT_TRUE(Rules(*d).empty());
    d->loadPending = 1;
    d->LoadFile();
    EXPECT_EQ(Rules(*d), kEditorRules);
    EXPECT_EQ(d->loadFailure, QivDictLoadFailure::None) << "the reason of the last load";
}

// In a child process, reads of exactly `count` bytes fail with EIO.
void FailReadsOf(unsigned count) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_read, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, count, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        _exit(2);
}

// A read that fails after the first 64 KB of rules were parsed leaves the dictionary as it was
// before the load (empty, as a rule), and the dictionary says why.
TEST(ReplaceFileDeathTest, AReadErrorLeavesNothingHalfRead) {
#ifndef __x86_64__
    GTEST_SKIP() << "the read filter knows the x86-64 system call numbers only";
#endif
    constexpr unsigned kTail = 5002;  // the bytes of the second cluster: that read fails
    testsupport::TempDir dir;
    const std::string path = dir / "broken.dic";
    std::u16string text = u"\xFEFF";
    for (int i = 0; text.size() * 2 < 65536 + kTail; ++i)
        text += u"w" + std::u16string(size_t(i % 7 + 1), u'a') + u"=x\r\n";
    text.resize((65536 + kTail) / 2);
    testsupport::WriteAll(path, text.data(), text.size() * 2);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QivReplace r;
            QivReplaceDict* d = DictOfFile(r, path);
            d->ParseLine(u"kept=1");  // a rule made before the load stays
            FailReadsOf(kTail);
            d->LoadFile();
            const bool onlyKept = d->plain.count == 1 && d->plain.first->text == QivWideString(u"kept") && d->plain.HasIndex();
            const bool done = d->loadPending == 0 && d->indexStale == 0;
            _exit(onlyKept && done && d->loadFailure == QivDictLoadFailure::ReadError ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // Without the failing read, the same file loads whole.
    QivReplace r;
    QivReplaceDict* d = DictOfFile(r, path);
    d->LoadFile();
    EXPECT_EQ(d->plain.count, std::count(text.begin(), text.end(), u'='));
    EXPECT_EQ(d->loadFailure, QivDictLoadFailure::None);
}

}  // namespace
