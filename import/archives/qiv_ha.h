#pragma once
// Qiv_HA reads HA archives: members stored (method 0), packed by the sliding-dictionary coder
// (method 1) or by the order-4 context model (method 2), both over an arithmetic decoder, each
// checked against its CRC-32. A member whose data does not decode within its listed size, or
// whose end symbol does not come where the size says, yields no file.
//
// Typical use: Open; then the walk (see archive_member_walk.h). A member is listed as
// path + "\" + name (just the name without a path).

#include <cstdint>

#include "common/text/wide_string.h"
#include "import/archives/archive_member_walk.h"

class Qiv_HA final : public ArchiveMemberWalk {
public:
    Qiv_HA() : ArchiveMemberWalk(&ArchiveCrc32) {}

    // False when the archive cannot be opened.
    bool Open(const QivWideString& folder, const QivWideString& archive);

private:
    bool ReadHeader() override;
    ArchiveMemberFault Refusal(const QivWideString& part) const override;
    void Decode(ArchiveByteSink sink, void* user) override;

    int method_ = 0;
};
