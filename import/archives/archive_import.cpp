/*
 * Supports unpacking with three things: recognising an archive by its extension, reading nesting
 * level and outermost file from an origin chain, and limiting unpacked bytes in proportion to the
 * outermost archive's size. It also keeps a record of each operation's private folder, with
 * numbered member folders inside. An operation folder goes once it is empty, so a member kept for
 * a later job holds it until that member is released or everything is removed.
 */
#include "import/archives/archive_import.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>

#include "common/files/path_names.h"
#include "common/text/wide_text.h"
#include "markup/import_budget.h"
#include "platform/files.h"

// On false, kind is left as the caller set it.
bool ArchiveKindOfPath(const QivWideString& path, ArchiveKind& kind) {
    struct Row {
        const char16_t* extension;
        ArchiveKind kind;
    };
    static const Row kRows[] = {{u".ZIP", ArchiveKind::Zip},
                                {u".RAR", ArchiveKind::Rar},
                                {u".ARJ", ArchiveKind::Arj},
                                {u".LZH", ArchiveKind::Lzh},
                                {u".HA", ArchiveKind::Ha}};
    const QivWideString extension = StrUpperCase(ExtractExt(path));
    for (const Row& row : kRows) {
        if (extension.View() == row.extension) {
            kind = row.kind;
            return true;
        }
    }
    return false;
}

// Counts separators plus one: a plain path is level 1, a member inside it level 2.
int ArchiveLevelOfOrigin(const QivWideString& origin) {
    const std::u16string_view text = origin.View();
    const std::u16string_view separator(kOriginSeparator);
    int level = 1;
    for (size_t at = text.find(separator); at != std::u16string_view::npos; at = text.find(separator, at + 1))
        ++level;
    return level;
}

std::u16string OriginRoot(const QivWideString& origin) {
    const std::u16string_view text = origin.View();
    // Without a separator, find gives npos and substr returns the whole text.
    return std::u16string(text.substr(0, text.find(kOriginSeparator)));
}

void ArchiveAllowance::Start(int64_t outermostSize) {
    // A missing (-1) or empty file counts as one byte, so the limit is never zero.
    const int64_t size = std::max<int64_t>(outermostSize, 1);
    // Dividing first avoids overflow in the product; a huge size saturates instead.
    limit_ = size > INT64_MAX / ImportBudget::kExpansion ? INT64_MAX : size * ImportBudget::kExpansion;
    spent_ = 0;
}

bool ArchiveAllowance::Take(int64_t bytes) {
    bytes = std::max<int64_t>(bytes, 0);
    // A refused request spends nothing, so a smaller member may still fit.
    if (bytes > Left())
        return false;
    spent_ += bytes;
    return true;
}

// ---- private folders ------------------------------------------------------------------------------

std::string ArchiveWorkFolders::MakeOperationFolder(const std::string& temporary) {
    std::string pattern = temporary;
    if (pattern.empty() || pattern.back() != '/')
        pattern += '/';
    pattern += "archive-XXXXXX";
    // mkdtemp makes the folder new, with mode 0700.
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    // mkdtemp has replaced the X's in place, so pattern now holds the real name.
    operations_.push_back({pattern, 0});
    return pattern;
}

std::string ArchiveWorkFolders::MakeMemberFolder(const std::string& operation) {
    for (Operation& op : operations_) {
        if (op.folder != operation)
            continue;
        // The number is used up even if the folder can't be made, so no two members share one.
        const std::string folder = operation + "/" + std::to_string(++op.members);
        return platform::MakePrivateFolder(folder) == platform::NewFolder::Made ? folder : std::string();
    }
    return {};
}

void ArchiveWorkFolders::ReleaseOperationFolder(const std::string& operation) {
    // While anything remains inside, the record stays for a later release to find.
    if (!platform::RemoveEmptyFolder(operation))
        return;
    operations_.erase(std::remove_if(operations_.begin(), operations_.end(),
                                     [&](const Operation& op) { return op.folder == operation; }),
                      operations_.end());
}

void ArchiveWorkFolders::ReleaseMemberFile(const std::string& file) {
    // For "/t/archive-abc123/3/b.zip" the member folder is "/t/archive-abc123/3" and the operation
    // "/t/archive-abc123"; files under no recorded operation are ignored. The file itself must be
    // gone first.
    const std::filesystem::path memberFolder = std::filesystem::path(file).parent_path();
    const std::string operation = memberFolder.parent_path().string();
    for (const Operation& op : operations_) {
        if (op.folder == operation) {
            platform::RemoveEmptyFolder(memberFolder.string());
            ReleaseOperationFolder(operation);
            // The release may have erased from operations_, so the loop must not continue.
            return;
        }
    }
}

// Takes kept members too, and forgets folders even when removal fails.
void ArchiveWorkFolders::RemoveAll() {
    for (const Operation& op : operations_) {
        std::error_code ignored;
        std::filesystem::remove_all(op.folder, ignored);
    }
    operations_.clear();
}
