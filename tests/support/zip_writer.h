#pragma once
// ZIP archives written by the tests themselves: one large generated member (zlib's deflate) where
// a test needs a member of hundreds of megabytes that no fixture should hold, and stored members
// where a test needs thousands of entries.

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_files.h"

namespace testsupport {

namespace zipwriter {
inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
}  // namespace zipwriter

// A ZIP archive at path with one member: block repeated until size bytes (the last copy cut),
// deflated as it is written, so that a member of hundreds of megabytes needs no more memory than
// its block. The local header is written again with the sizes once they are known.
inline void WriteZipOfRepeats(const std::string& path, const std::string& name, const std::string& block,
                              uint32_t size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr) << path;
    const auto put = [out](const Bytes& bytes) { std::fwrite(bytes.data(), 1, bytes.size(), out); };
    const auto header = [&](uint32_t signature, bool central, uint32_t crc, uint32_t packed) {
        Bytes h;
        zipwriter::Put32(h, signature);
        if (central)
            zipwriter::Put16(h, 20);  // made by
        zipwriter::Put16(h, 20);      // needed
        zipwriter::Put16(h, 0);       // flags
        zipwriter::Put16(h, 8);       // deflated
        zipwriter::Put32(h, 0);       // time and date
        zipwriter::Put32(h, crc);
        zipwriter::Put32(h, packed);
        zipwriter::Put32(h, size);
        zipwriter::Put16(h, uint32_t(name.size()));
        zipwriter::Put16(h, 0);  // extra
        if (central) {
            zipwriter::Put16(h, 0);  // comment
            zipwriter::Put16(h, 0);  // disk
            zipwriter::Put16(h, 0);  // internal attributes
            zipwriter::Put32(h, 0);  // external attributes
            zipwriter::Put32(h, 0);  // the local header's offset
        }
        h.insert(h.end(), name.begin(), name.end());
        return h;
    };
    put(header(0x04034B50, false, 0, 0));
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    uint32_t crc = 0, packed = 0;
    Bytes outBuffer(1 << 16);
    for (uint32_t done = 0; done < size || z.avail_in > 0;) {
        if (z.avail_in == 0) {
            const uint32_t n = std::min<uint32_t>(uint32_t(block.size()), size - done);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
            z.avail_in = n;
            crc = uint32_t(crc32(crc, z.next_in, n));
            done += n;
        }
        do {
            z.next_out = outBuffer.data();
            z.avail_out = uInt(outBuffer.size());
            deflate(&z, Z_NO_FLUSH);
            const size_t have = outBuffer.size() - z.avail_out;
            std::fwrite(outBuffer.data(), 1, have, out);
            packed += uint32_t(have);
        } while (z.avail_out == 0);
    }
    for (int result = Z_OK; result != Z_STREAM_END;) {
        z.next_out = outBuffer.data();
        z.avail_out = uInt(outBuffer.size());
        result = deflate(&z, Z_FINISH);
        const size_t have = outBuffer.size() - z.avail_out;
        std::fwrite(outBuffer.data(), 1, have, out);
        packed += uint32_t(have);
    }
    deflateEnd(&z);
    const Bytes central = header(0x02014B50, true, crc, packed);
    const uint32_t centralAt = uint32_t(30 + name.size() + packed);
    put(central);
    Bytes end;
    zipwriter::Put32(end, 0x06054B50);
    zipwriter::Put32(end, 0);  // disks
    zipwriter::Put16(end, 1);
    zipwriter::Put16(end, 1);
    zipwriter::Put32(end, uint32_t(central.size()));
    zipwriter::Put32(end, centralAt);
    zipwriter::Put16(end, 0);
    put(end);
    std::fseek(out, 0, SEEK_SET);
    put(header(0x04034B50, false, crc, packed));
    std::fclose(out);
}

// Stored members (name as stored, an empty one too, and data), each in its local header and its
// central entry, in order.
inline Bytes StoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
    Bytes out, central;
    const auto fields = [](Bytes& b, const std::string& name, const std::string& data) {
        zipwriter::Put16(b, 10);  // needed
        zipwriter::Put16(b, 0);   // flags
        zipwriter::Put16(b, 0);   // stored
        zipwriter::Put32(b, 0);   // time and date
        zipwriter::Put32(b, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))));
        zipwriter::Put32(b, uint32_t(data.size()));
        zipwriter::Put32(b, uint32_t(data.size()));
        zipwriter::Put16(b, uint32_t(name.size()));
        zipwriter::Put16(b, 0);  // extra
    };
    for (const auto& [name, data] : members) {
        zipwriter::Put32(central, 0x02014B50);
        zipwriter::Put16(central, 20);  // made by
        fields(central, name, data);
        zipwriter::Put16(central, 0);  // comment
        zipwriter::Put16(central, 0);  // disk
        zipwriter::Put16(central, 0);  // internal attributes
        zipwriter::Put32(central, 0);  // external attributes
        zipwriter::Put32(central, uint32_t(out.size()));
        central.insert(central.end(), name.begin(), name.end());
        zipwriter::Put32(out, 0x04034B50);
        fields(out, name, data);
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), data.begin(), data.end());
    }
    const uint32_t centralAt = uint32_t(out.size());
    out.insert(out.end(), central.begin(), central.end());
    zipwriter::Put32(out, 0x06054B50);
    zipwriter::Put32(out, 0);  // disks
    zipwriter::Put16(out, uint32_t(members.size()));
    zipwriter::Put16(out, uint32_t(members.size()));
    zipwriter::Put32(out, uint32_t(central.size()));
    zipwriter::Put32(out, centralAt);
    zipwriter::Put16(out, 0);  // comment
    return out;
}

}  // namespace testsupport
