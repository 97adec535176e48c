/*
 * Builds whole ARJ, LZH and HA archives in memory, each returned as one byte vector. The
 * little-endian put helpers and the checksums carry all three formats: every header is appended
 * field by field, so the order of the calls is the file layout. ARJ and LZH take plain name and
 * data pairs and work out lengths and checksums themselves. HA splits the work: a member is first
 * made, stored or packed, and then laid out with whatever lengths and checksum it holds, so a test
 * can change these in between.
 */
#pragma once
// Writers of small archives for the reader tests: stored ARJ, LZH (level 0) and HA members
// with any name, and HA's two coders (an arithmetic encoder with encoders of the dictionary
// coder and the context model that mirror the decoders' models step by step).

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/support/zip_writer.h"

namespace archivewriters {

using testsupport::WriteZipOfRepeats;

using testsupport::Bytes;

// Low byte first, bits above 16 dropped: 0xEA60 is stored as 60 EA.
inline void PutU16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void PutU32(Bytes& b, uint32_t v) {
    PutU16(b, v & 0xFFFF);
    PutU16(b, v >> 16);
}
// Starts from 0; empty input gives 0.
inline uint32_t Crc32(const Bytes& b) {
    return uint32_t(crc32(0, b.data(), uInt(b.size())));
}
inline uint32_t Crc32(const std::string& s) {
    return uint32_t(crc32(0, reinterpret_cast<const Bytes::value_type*>(s.data()), uInt(s.size())));
}

struct Member {
    std::string name;  // bytes as stored
    std::string data;
};

// ---- ARJ -----------------------------------------------------------------------------------------

struct ArjHeaderFields {
    int hostSystem = 0;
    int flags = 0;
    int method = 0;
    int fileType = 0;
    int minVersion = 1;
};

// The header is gathered in its own buffer first, because its length goes before it and its CRC
// after it, and neither covers the 0xEA60 mark or the length itself.
inline void PutArjHeader(Bytes& out, const std::string& name, const ArjHeaderFields& f, uint32_t packed,
                         uint32_t unpacked, uint32_t crc) {
    Bytes h;
    // Counts itself and runs to the last of the three 16-bit zeros: 8 single bytes, 16 in four
    // 32-bit fields, 6 in the zeros. A field added there must change it.
    h.push_back(30);  // fixed part
    h.push_back(11);
    h.push_back(uint8_t(f.minVersion));
    h.push_back(uint8_t(f.hostSystem));
    h.push_back(uint8_t(f.flags));
    h.push_back(uint8_t(f.method));
    h.push_back(uint8_t(f.fileType));
    h.push_back(0);
    PutU32(h, 0);  // date and time
    PutU32(h, packed);
    PutU32(h, unpacked);
    PutU32(h, crc);
    PutU16(h, 0);
    PutU16(h, 0);
    PutU16(h, 0);
    h.insert(h.end(), name.begin(), name.end());
    h.push_back(0);
    h.push_back(0);  // empty comment
    PutU16(out, 0xEA60);
    // 30 fixed bytes, the name and two terminators: "test.arj" gives 40.
    PutU16(out, uint32_t(h.size()));
    out.insert(out.end(), h.begin(), h.end());
    PutU32(out, Crc32(h));
    PutU16(out, 0);  // no extended header
}

// A main header and the members, stored; fields apply to every member.
inline Bytes StoredArj(const std::vector<Member>& members, const ArjHeaderFields& fields = {}) {
    Bytes out;
    // The main header keeps the defaults except for its type, so the caller's fields reach only
    // the members.
    ArjHeaderFields main;
    main.fileType = 2;
    PutArjHeader(out, "test.arj", main, 0, 0, 0);
    for (const auto& m : members) {
        PutArjHeader(out, m.name, fields, uint32_t(m.data.size()), uint32_t(m.data.size()), Crc32(m.data));
        out.insert(out.end(), m.data.begin(), m.data.end());
    }
    // A header of length 0 ends the archive.
    PutU16(out, 0xEA60);
    PutU16(out, 0);
    return out;
}

// ---- LZH -----------------------------------------------------------------------------------------

inline uint16_t Crc16(const std::string& data) {
    // Bit-reflected CRC-16, polynomial 0xA001, start value 0; empty data gives 0.
    uint16_t crc = 0;
    for (unsigned char b : data) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = uint16_t((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

inline Bytes StoredLzh(const std::vector<Member>& members) {
    Bytes out;
    for (const auto& m : members) {
        Bytes h;
        const std::string id = "-lh0-";
        h.insert(h.end(), id.begin(), id.end());
        PutU32(h, uint32_t(m.data.size()));
        PutU32(h, uint32_t(m.data.size()));
        PutU32(h, 0);  // time
        h.push_back(0x20);
        h.push_back(0);  // level
        // The name's length also counts in the one-byte header size below, which is 22 plus the
        // name, so a name can have at most 233 bytes.
        h.push_back(uint8_t(m.name.size()));
        h.insert(h.end(), m.name.begin(), m.name.end());
        PutU16(h, Crc16(m.data));
        // The checksum is the low byte of the sum of the header bytes, without the size and
        // checksum bytes that go before them.
        int sum = 0;
        for (uint8_t b : h)
            sum += b;
        out.push_back(uint8_t(h.size()));
        out.push_back(uint8_t(sum));
        out.insert(out.end(), h.begin(), h.end());
        out.insert(out.end(), m.data.begin(), m.data.end());
    }
    out.push_back(0);
    return out;
}

// ---- HA ------------------------------------------------------------------------------------------

struct HaMember {
    int type = 0x20;  // version 2, method 0
    std::string path;
    std::string name;
    Bytes packed;
    // Written as it stands, without a comparison with the packed bytes; the same goes for the CRC.
    uint32_t unpackedLength = 0;
    uint32_t crc = 0;
};

inline Bytes HaArchive(const std::vector<HaMember>& members) {
    Bytes out = {'H', 'A'};
    // The count has 16 bits, so at most 65535 members.
    PutU16(out, uint32_t(members.size()));
    for (const auto& m : members) {
        out.push_back(uint8_t(m.type));
        PutU32(out, uint32_t(m.packed.size()));
        PutU32(out, m.unpackedLength);
        PutU32(out, m.crc);
        PutU32(out, 0);  // time
        out.insert(out.end(), m.path.begin(), m.path.end());
        out.push_back(0);
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.push_back(0);
        out.push_back(0);  // no machine information
        out.insert(out.end(), m.packed.begin(), m.packed.end());
    }
    return out;
}

inline HaMember HaStored(const std::string& name, const std::string& data) {
    HaMember m;
    m.name = name;
    m.packed.assign(data.begin(), data.end());
    m.unpackedLength = uint32_t(data.size());
    m.crc = Crc32(data);
    return m;
}

// Method 1 or 2 of data. withEnd false leaves the end symbol out.
Bytes EncodeHaDictionary(const std::string& data, bool withEnd = true);
Bytes EncodeHaContextModel(const std::string& data, bool withEnd = true);

inline HaMember HaPacked(const std::string& name, const std::string& data, int method, bool withEnd = true) {
    HaMember m;
    // The version stays in the high four bits and the method goes in the low four: method 1 gives
    // 0x21.
    m.type = 0x20 | method;
    m.name = name;
    // Anything but 1 takes the context model, so pass only 1 or 2. Length and CRC below are those
    // of the unpacked data, with or without the end symbol.
    m.packed = method == 1 ? EncodeHaDictionary(data, withEnd) : EncodeHaContextModel(data, withEnd);
    m.unpackedLength = uint32_t(data.size());
    m.crc = Crc32(data);
    return m;
}

}  // namespace archivewriters
