#pragma once
// QivArj reads ARJ archives member after member: it finds the main header (also behind a
// program stub of any length), walks the member headers and unpacks members stored with
// methods 0 to 4 into a folder, each checked against its CRC-32.
//
// Typical use: Open; then the walk (see archive_member_walk.h). Names are OEM text, "\"
// between folders.

#include <cstdint>

#include "common/text/wide_string.h"
#include "import/archives/archive_member_walk.h"

class QivArj final : public ArchiveMemberWalk {
public:
    QivArj() : ArchiveMemberWalk(&ArchiveCrc32) {}

    // False when the archive cannot be opened or holds no main header.
    bool Open(const QivWideString& folder, const QivWideString& archive);

private:
    bool FindMainHeader();
    bool ReadHeader() override;
    ArchiveMemberFault Refusal(const QivWideString& part) const override;
    void Decode(ArchiveByteSink sink, void* user) override;

    // The pending header.
    int minVersion_ = 0;
    int flags_ = 0;
    int method_ = 0;
    int fileType_ = 0;
};
