#pragma once
// The keyed scramble table (a keyed single cycle through all 65536 16-bit values, with its
// inverse), the length-preserving block scrambler built on it, and the keyed digest.
// These give check values and obfuscation for the program's own file formats; they are not
// cryptographic protection.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/base/extended_real.h"

struct QivScrambleEntry {
    uint16_t forward;  // successor of the index on the cycle
    uint16_t inverse;  // predecessor
};

// 65536 entries, 262144 bytes; zeroed before it is freed.
struct QivScrambleTable {
    QivScrambleEntry entry[65536];
    QivScrambleTable() = default;
    ~QivScrambleTable();
    QivScrambleTable(const QivScrambleTable&) = delete;
    QivScrambleTable& operator=(const QivScrambleTable&) = delete;
};

// The table and the state of one keyed digest. Belongs to one thread at a time; its table is
// shared, read-only, with every record built from the same seed, words or key.
struct QivCrypt {
    std::shared_ptr<const QivScrambleTable> table;
    std::vector<uint8_t> state;  // digest bytes, then the input block; wiped before it is freed
    int digestSize = 0;          // a
    int stateSize = 0;           // a x (b + 1)
    int blockSize = 0;           // a x b
    int blockCount = 0;          // b, at least 1
    int fill = 0;                // bytes collected in the input block
    uint32_t mode = 0;           // 0 sum mode, 1 whole-state mode; set by the last update

    QivCrypt() = default;
    ~QivCrypt();
    QivCrypt(QivCrypt&&) = default;
    QivCrypt& operator=(QivCrypt&&) = default;
    QivCrypt(const QivCrypt&) = delete;
    QivCrypt& operator=(const QivCrypt&) = delete;

    uint8_t* InputBlock() { return state.data() + digestSize; }
};

// ---- table builders ----

// The table of a seed for the seeded generator. Built once per process and seed (the first
// caller builds it, concurrent callers wait) and shared afterwards. A seed that is not a
// finite number throws std::invalid_argument.
void BuildScrambleTable(QivCrypt& crypt, QivExtended seed);
std::shared_ptr<const QivScrambleTable> SharedScrambleTable(QivExtended seed);
// The two below also share their tables: each is built once per process and input and kept
// while it is among the 8 most recently used (the first caller builds it, concurrent callers
// wait).
// From 65535 little-endian 32-bit words (the first 262140 bytes of a stored table).
void BuildScrambleTableFromWords(QivCrypt& crypt, const void* words);
// From key bytes repeated to fill 262144 bytes. A length below 1 throws std::invalid_argument.
void BuildScrambleTableFromKey(QivCrypt& crypt, const void* key, int keyLength);

// ---- block scrambler ----
// In place and length-preserving; blocks shorter than 2 bytes stay as they are. Unscramble
// undoes one Scramble exactly. Both throw std::logic_error when no table is built.

void ScrambleBlock(const QivCrypt& crypt, void* data, int length);
void UnscrambleBlock(const QivCrypt& crypt, void* data, int length);

// ---- keyed digest ----
// Init starts a digest (dropping any previous state); updates of one mode feed bytes; Final
// pads the last partial block with zeros, compresses it and returns the digestSize digest
// bytes. No length is mixed in: an empty input gives zero bytes. With a block count of 2 or
// more the digest size must be a multiple of 4 and the block count plus one a power of two.

void KeyedDigestInit(QivCrypt& crypt, int digestSize, int blockCount);
void KeyedDigestUpdate(QivCrypt& crypt, const void* bytes, int count);
void KeyedDigestUpdateWholeState(QivCrypt& crypt, const void* bytes, int count);
std::vector<uint8_t> KeyedDigestFinal(QivCrypt& crypt);
