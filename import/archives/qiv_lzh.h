#pragma once
// QivLZH reads LZH archives with level-0 member headers: members stored with -lh0- are copied,
// -lh4- and -lh5- decoded (static Huffman over a sliding window), each checked against its
// CRC-16. Members of other methods or header levels are listed and passed over (LastFault
// says why); the walk ends at a header it cannot read.
//
// Typical use: Open; then the walk (see archive_member_walk.h).

#include <cstdint>
#include <string>
#include <vector>

#include "common/text/wide_string.h"
#include "import/archives/archive_member_walk.h"

class QivLZH final : public ArchiveMemberWalk {
public:
    QivLZH();

    // False when the archive cannot be opened.
    bool Open(const QivWideString& folder, const QivWideString& archive);

private:
    bool ReadHeader() override;
    bool ReadLevel2Header();
    void ReadLevel1Names(int size, std::string& name);
    bool ReadCommonFields(const std::vector<uint8_t>& bytes);
    void SetName(const std::string& name);
    ArchiveMemberFault Refusal(const QivWideString& part) const override;
    void Decode(ArchiveByteSink sink, void* user) override;

    char method_ = 0;  // the digit of "-lhN-"
    int level_ = 0;
};
