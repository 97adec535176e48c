#pragma once
// Lays out small CHM files for the reader's tests: header, directory with one listing chunk,
// the stored section (reset table, control data, the LZX content, stored objects) and the
// compressed section, an LZX stream of uncompressed blocks (one per 32768-byte block).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lzx_stream_writer.h"

namespace chmtest {

struct ChmLayout {
    uint32_t version = 3;
    uint32_t controlVersion = 2;
    uint32_t resetInterval = 2;  // in 32768-byte units with control version 2
    uint32_t windowSize = 2;
    int32_t firstChunk = 0;
    int32_t nextChunk = -1;
    uint64_t blockLength = 32768;
    uint32_t resetTableSection = 0;
    uint64_t growLastBlock = 0;  // bytes added to the compressed length
    uint32_t emptyBlocks = 0;    // blocks of no compressed bytes listed after the stream's own
    uint64_t statedLength = 0;   // the stream's length in the reset table; 0: its own
    std::map<std::string, uint64_t> listedLengths;  // object lengths listed in place of their own
    std::vector<std::pair<std::string, std::string>> alsoNamed;  // more entries: name, compressed object
    struct Range {
        std::string name;
        uint32_t section;
        uint64_t offset, length;
    };
    std::vector<Range> ranges;  // more entries naming any range of a section
    std::vector<std::pair<std::string, std::string>> stored;      // section 0 objects
    std::vector<std::pair<std::string, std::string>> compressed;  // section 1 objects
};

class ChmWriter {
public:
    static std::string Make(const ChmLayout& layout) {
        // The compressed section: its objects one after another, cut into blocks.
        std::string plain;
        std::vector<std::pair<std::string, std::pair<uint64_t, uint64_t>>> entries;
        for (const auto& [name, bytes] : layout.compressed) {
            entries.push_back({name, {plain.size(), bytes.size()}});
            plain += bytes;
        }
        std::string content;
        std::vector<uint64_t> blockStarts;
        for (size_t at = 0; at < plain.size() || at == 0; at += 32768) {
            blockStarts.push_back(content.size());
            lzxtest::LzxStreamWriter w;
            if (at % 65536 == 0) w.Header(0);  // each interval starts at a reset point
            w.Uncompressed(plain.substr(at, 32768));
            const std::vector<uint8_t> bytes = w.Finish();
            content.append(bytes.begin(), bytes.end());
            if (plain.empty()) break;
        }
        blockStarts.insert(blockStarts.end(), layout.emptyBlocks, content.size());
        const uint64_t length = layout.statedLength != 0 ? layout.statedLength : plain.size();
        std::string resetTable = U32(2) + U32(uint32_t(blockStarts.size())) + U32(8) + U32(40) + U64(length) +
                                 U64(content.size() + layout.growLastBlock) + U64(layout.blockLength);
        for (uint64_t start : blockStarts) resetTable += U64(start);
        content += std::string(layout.growLastBlock, '\0');
        const std::string control =
            U32(6) + "LZXC" + U32(layout.controlVersion) + U32(layout.resetInterval) + U32(layout.windowSize) + U32(0);

        std::string section0;
        std::vector<std::string> listing;
        const auto addStored = [&](const std::string& name, const std::string& bytes, uint32_t section) {
            listing.push_back(Entry(name, section, section0.size(), bytes.size()));
            section0 += bytes;
        };
        addStored("::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/"
                  "ResetTable",
                  resetTable, layout.resetTableSection);
        addStored("::DataSpace/Storage/MSCompressed/ControlData", control, 0);
        addStored("::DataSpace/Storage/MSCompressed/Content", content, 0);
        for (const auto& [name, bytes] : layout.stored) addStored(name, bytes, 0);
        for (const auto& [name, place] : entries) {
            const auto listed = layout.listedLengths.find(name);
            listing.push_back(Entry(name, 1, place.first, listed != layout.listedLengths.end() ? listed->second : place.second));
        }
        for (const auto& [name, object] : layout.alsoNamed)
            for (const auto& [listedName, place] : entries)
                if (listedName == object) listing.push_back(Entry(name, 1, place.first, place.second));
        for (const ChmLayout::Range& range : layout.ranges)
            listing.push_back(Entry(range.name, range.section, range.offset, range.length));

        std::string entriesBytes;
        for (const std::string& e : listing) entriesBytes += e;
        uint32_t chunkSize = 4096;
        while (chunkSize < 20 + entriesBytes.size()) chunkSize *= 2;
        std::string chunk = "PMGL";
        chunk += U32(uint32_t(chunkSize - 20 - entriesBytes.size())) + U32(0) + U32(0) + U32(uint32_t(layout.nextChunk));
        chunk += entriesBytes;
        chunk.resize(chunkSize, '\0');

        std::string directory = "ITSP" + U32(1) + U32(84) + U32(0) + U32(chunkSize) + U32(2) + U32(0) + U32(0) +
                                U32(uint32_t(layout.firstChunk));
        directory.resize(84, '\0');
        directory += chunk;

        const uint32_t headerSize = layout.version == 3 ? 96 : 88;
        std::string header = "ITSF" + U32(layout.version) + U32(headerSize);
        header.resize(72, '\0');
        header += U64(headerSize) + U64(directory.size());
        if (layout.version == 3) header += U64(headerSize + directory.size());
        return header + directory + section0;
    }

private:
    static std::string U32(uint32_t v) {
        std::string s;
        for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
        return s;
    }
    static std::string U64(uint64_t v) { return U32(uint32_t(v)) + U32(uint32_t(v >> 32)); }
    static std::string EncodedInteger(uint64_t v) {
        std::string s(1, char(v & 0x7F));
        for (v >>= 7; v != 0; v >>= 7) s.insert(s.begin(), char(0x80 | (v & 0x7F)));
        return s;
    }
    static std::string Entry(const std::string& name, uint32_t section, uint64_t offset, uint64_t length) {
        return EncodedInteger(name.size()) + name + EncodedInteger(section) + EncodedInteger(offset) +
               EncodedInteger(length);
    }
};

}  // namespace chmtest
