/*
 * Checks the LZX decoder on streams composed by LzxStreamWriter or read from a case file. Decode
 * makes one decoder call and turns the outcome into text, so a test can compare good output and
 * failure alike. The decoder keeps state between calls: window, repeated offsets, the unfinished
 * block and the translation position. A test therefore calls LzxInitFailed before it decodes, and
 * reuses one QivLZX only where that carried state is the subject. The last test feeds damaged
 * streams and asks only that the decoder returns.
 */
#include "import/documents/qiv_lzx.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "archive_walk.h"
#include "lzx_stream_writer.h"
#include "tests/support/damage_input.h"
#include "tests/support/test_files.h"

using lzxtest::LzxStreamWriter;

namespace {

// Built from iterators, not from a C string, so zero bytes in the output are kept and counted.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Decodes `size` bytes in one call; empty when the decoder failed.
std::string Decode(QivLZX& lzx, const std::vector<uint8_t>& stream, int32_t size) {
    // A negative size gets an empty buffer here, but is still passed on unchanged below, so the
    // decoder itself has to refuse it.
    std::vector<uint8_t> out(size_t(size > 0 ? size : 0));
    // Failure is the word "failed", which keeps it apart from the empty text of a successful call
    // with size 0. No stream here may decode to that word.
    if (lzx.LzxDecompressFailed(stream.data(), uint32_t(stream.size()), out.data(), size)) return "failed";
    return Text(out);
}

// Reads two digits at a time: "e801" gives 0xE8, 0x01. An odd last digit is dropped, and std::stoi
// throws when a pair does not start with a hex digit.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Main-tree symbol of a match: slot and length header (match length - 2, 7 meaning longer).
unsigned MatchSymbol(unsigned slot, unsigned length) { return 256 + 8 * slot + (length - 2); }

}  // namespace

// Init accepts 15 to 21 bits. The main tree has 256 literals plus 8 length headers a slot, so 15
// bits give 256 + 8 * 30 = 496 elements and a window of 32768 bytes.
TEST(QivLZX, WindowBitsAndPositionSlots) {
    struct Case {
        int bits;
        bool fails;
        unsigned slots;
    };
    const Case cases[] = {{14, true, 0},  {15, false, 30}, {16, false, 32},
                          {20, false, 42}, {21, false, 50}, {22, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        QivLZX lzx;
        EXPECT_EQ(lzx.LzxInitFailed(c.bits), c.fails);
        // After a refused init the sizes are not looked at; the 0 slots in those rows are never
        // compared.
        if (c.fails) continue;
        EXPECT_EQ(lzx.PositionSlots(), c.slots);
        EXPECT_EQ(lzx.MainElements(), 256 + 8 * c.slots);
        EXPECT_EQ(lzx.WindowSize(), 1u << c.bits);
    }
}

// WindowSize follows the latest init, while AllocatedSize only grows: 17 then 15 bits gives a
// window of 32768 in an allocation of 131072, and 19 bits then raises both to 524288.
TEST(QivLZX, SecondInitKeepsALargerWindowAndReplacesASmallerOne) {
    QivLZX lzx;
    ASSERT_FALSE(lzx.LzxInitFailed(17));
    ASSERT_FALSE(lzx.LzxInitFailed(15));
    EXPECT_EQ(lzx.WindowSize(), 1u << 15);
    EXPECT_EQ(lzx.AllocatedSize(), 1u << 17);
    ASSERT_FALSE(lzx.LzxInitFailed(19));
    EXPECT_EQ(lzx.AllocatedSize(), 1u << 19);

    // The reused window decodes a fresh stream from its start.
    LzxStreamWriter w;
    w.Header(0);
    w.Uncompressed("again");
    EXPECT_EQ(Decode(lzx, w.Finish(), 5), "again");
}

// A code is complete when the sum of 2^-length over its used symbols is exactly 1. Lengths 1, 2,
// 3, 3 give 1/2 + 1/4 + 1/8 + 1/8 = 1 and pass; 1, 2 give 3/4 and fail; 1, 1, 1 give 3/2 and fail.
// A tree with no codes at all is accepted too. Result 0 means accepted, 1 refused.
TEST(QivLZX, MakeDecodeTableAcceptsOnlyCompleteCodesOrNone) {
    struct Case {
        const char* name;
        std::vector<uint8_t> lengths;
        int result;
    };
    const Case cases[] = {
        {"all zero", {0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"complete, direct", {1, 2, 3, 3, 0, 0, 0, 0}, 0},
        {"complete, past the direct bits", {1, 2, 3, 4, 5, 6, 7, 7}, 0},
        {"over-subscribed", {1, 1, 1, 0, 0, 0, 0, 0}, 1},
        {"incomplete", {1, 2, 0, 0, 0, 0, 0, 0}, 1},
        {"incomplete past the direct bits", {1, 2, 3, 4, 5, 6, 7, 0}, 1},
        {"over-subscribed past the direct bits", {1, 2, 3, 4, 5, 6, 7, 7, 7, 7}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 16 entries are indexed directly by 4 bits, and two more a symbol leave room for the
        // nodes of longer codes: 32 entries for eight symbols, 36 for the row with ten.
        std::vector<uint16_t> table((1 << 4) + 2 * c.lengths.size());
        EXPECT_EQ(QivLZX::LzxMakeDecodeTable(unsigned(c.lengths.size()), 4, c.lengths.data(), table.data(),
                                             unsigned(table.size())),
                  c.result);
    }
}

// The edge cases of the decoder on composed streams: each row builds a stream, decodes it with
// the given output lengths, and finds the bytes (or the failure) it names.
TEST(QivLZX, ComposedStreams) {
    struct Case {
        const char* name;
        int bits;
        // A plain function pointer, so the lambdas in the rows must not capture anything.
        std::vector<uint8_t> (*stream)();
        // Every call is handed the whole stream from its first byte, not what the previous call
        // left. The rows here make one call each.
        std::vector<int32_t> calls;
        std::string expected;  // all calls' output, or "failed" for the last call
    };
    // One LZX frame is 32768 bytes of output. These strings are static so that the capture-free
    // lambdas can still name them.
    static const std::string kFrame(32768, 'f');
    static const std::string kFrameTwo(32768, 'g');
    const Case cases[] = {
        {"one uncompressed block", 15,
         [] {
             LzxStreamWriter w;
             w.Header(0);
             w.Uncompressed("hello, world");
             return w.Finish();
         },
         {12}, "hello, world"},
        {"odd block then its pad byte", 15,
         [] {
             LzxStreamWriter w;
             w.Header(0);
             // An uncompressed block of odd length is followed by a pad byte. If the decoder did
             // not skip it, the next block header would be read one byte too early.
             w.Uncompressed("odd");
             w.Uncompressed("next");
             return w.Finish();
         },
         {7}, "oddnext"},
        {"two frames in one call", 16,
         [] {
             LzxStreamWriter w;
             w.Header(0);
             w.Uncompressed(kFrame);
             w.Uncompressed(kFrameTwo);
             return w.Finish();
         },
         {65536}, kFrame + kFrameTwo},
        {"verbatim block over two frames realigns between them", 16,
         [] {
             LzxStreamWriter w;
             w.Header(0);
             // One block covers both frames, so its trees and remaining length must survive the
             // realignment to 16 bits that EndFrame writes after the first 32768 literals. The
             // tree size is that of a 16-bit window, 256 + 8 * 32 = 512.
             w.Verbatim(65536, 256 + 8 * 32, 'v', MatchSymbol(0, 2));
             for (int i = 0; i < 32768; ++i) w.Literal();
             w.EndFrame();
             for (int i = 0; i < 32768; ++i) w.Literal();
             return w.Finish();
         },
         {65536}, std::string(65536, 'v')},
        {"verbatim match through R0", 15,
         [] {
             LzxStreamWriter w;
             w.Header(0);
             // Slot 0 repeats offset R0, which is 1 at the start of a stream. One literal and a
             // match of 5 at distance 1 make six times 'a', with the copy reading bytes it has
             // just written.
             w.Verbatim(6, 256 + 8 * 30, 'a', MatchSymbol(0, 5));
             w.Literal();
             w.Match();
             return w.Finish();
         },
         {6}, "aaaaaa"},
        {"a fresh window reads as zeros", 15,
         [] {
             LzxStreamWriter w;
             w.Header(0);
             // The match comes before any output, so at offset 1 it reads the window byte before
             // the start, which holds 0 only if the window was cleared.
             w.Verbatim(3, 256 + 8 * 30, 'a', MatchSymbol(0, 3));
             w.Match();
             return w.Finish();
         },
         {3}, std::string(3, '\0')},
        {"match at the window's size", 15,
         [] {
             LzxStreamWriter w;
             w.Header(0);
             // Sets R0 to 32768, the largest offset this window allows. The match at position 2
             // wraps round to position 2 itself, still zero, so the output is "xy" and two zero
             // bytes. The expected string needs its explicit length because of them.
             w.Uncompressed("xy", 32768);
             w.Verbatim(2, 256 + 8 * 30, 'a', MatchSymbol(0, 2));
             w.Match();
             return w.Finish();
         },
         {4}, std::string("xy\0\0", 4)},
        {"output 0 decodes nothing", 15,
         [] {
             LzxStreamWriter w;
             w.Header(0);
             w.Uncompressed("abc");
             return w.Finish();
         },
         {0}, ""},
        // Failures, each clean.
        {"negative output length", 15,
         [] {
             LzxStreamWriter w;
             w.Header(0);
             w.Uncompressed("abc");
             return w.Finish();
         },
         {-1}, "failed"},
        {"block type 0", 15,
         [] {
             // LZX defines block types 1 to 3, so 0 and, in the next row, 4 lie just outside on
             // either side.
             LzxStreamWriter w;
             w.Header(0);
             w.BlockHeader(0, 4);
             return w.Finish();
         },
         {4}, "failed"},
        {"block type 4", 15,
         [] {
             LzxStreamWriter w;
             w.Header(0);
             w.BlockHeader(4, 4);
             return w.Finish();
         },
         {4}, "failed"},
        {"uncompressed run longer than the input", 15,
         [] {
             LzxStreamWriter w;
             w.Header(0);
             w.Uncompressed("abcdefgh");
             std::vector<uint8_t> s = w.Finish();
             // The block header still announces 8 bytes, so the decoder must compare the run with
             // the input that is left before it copies.
             s.resize(s.size() - 3);
             return s;
         },
         {8}, "failed"},
        {"R0-R2 cut short", 15,
         [] {
             LzxStreamWriter w;
             w.Header(0);
             w.Uncompressed("");
             std::vector<uint8_t> s = w.Finish();
             // An uncompressed block starts with R0, R1 and R2 of 4 bytes each, even when it holds
             // no data. Dropping the last 4 bytes leaves R2 missing.
             s.resize(s.size() - 4);
             return s;
         },
         {1}, "failed"},
        {"empty input", 15, [] { return std::vector<uint8_t>(); }, {4}, "failed"},
        {"verbatim input exhausted", 15,
         [] {
             LzxStreamWriter w;
             w.Header(0);
             w.Verbatim(32768, 256 + 8 * 30, 'a', MatchSymbol(0, 2));
             // 100 literals stand for an announced 32768, so the decoder must notice the end of
             // the input instead of decoding bits that are not there.
             for (int i = 0; i < 100; ++i) w.Literal();
             return w.Finish();
         },
         {32768}, "failed"},
        {"match offset 0 from an uncompressed block's R0", 15,
         [] {
             LzxStreamWriter w;
             w.Header(0);
             w.Uncompressed("ab", 0);
             w.Verbatim(3, 256 + 8 * 30, 'a', MatchSymbol(0, 3));
             w.Match();
             return w.Finish();
         },
         {5}, "failed"},
        {"match offset above the window", 15,
         [] {
             LzxStreamWriter w;
             w.Header(0);
             // One more than the 32768 that the row for the window's size accepts.
             w.Uncompressed("ab", 32769);
             w.Verbatim(3, 256 + 8 * 30, 'a', MatchSymbol(0, 3));
             w.Match();
             return w.Finish();
         },
         {5}, "failed"},
        {"match past its block", 15,
         [] {
             LzxStreamWriter w;
             w.Header(0);
             // The literal and the match of 4 make 5 bytes, one more than the block's length.
             w.Verbatim(4, 256 + 8 * 30, 'a', MatchSymbol(0, 4));
             w.Literal();
             w.Match();
             return w.Finish();
         },
         {4}, "failed"},
        {"match past the caller's output", 15,
         [] {
             LzxStreamWriter w;
             w.Header(0);
             // Here the block has room for the 1 + 3 bytes, but the caller asked for 2. A match
             // may not run on into a later call.
             w.Verbatim(10, 256 + 8 * 30, 'a', MatchSymbol(0, 3));
             w.Literal();
             w.Match();
             return w.Finish();
         },
         {2}, "failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QivLZX lzx;
        ASSERT_FALSE(lzx.LzxInitFailed(c.bits));
        const std::vector<uint8_t> stream = c.stream();
        std::string got;
        for (int32_t size : c.calls) {
            const std::string piece = Decode(lzx, stream, size);
            got += piece;
            if (piece == "failed") break;
        }
        // Size and equality are checked apart, so a mismatch does not print strings of up to 65536
        // bytes.
        EXPECT_EQ(got.size(), c.expected.size());
        EXPECT_TRUE(got == c.expected);
    }
}

TEST(QivLZX, OutputZeroCountsTheCallOnly) {
    LzxStreamWriter w;
    w.Header(12000000);
    w.Uncompressed("abc");
    const std::vector<uint8_t> stream = w.Finish();
    QivLZX lzx;
    ASSERT_FALSE(lzx.LzxInitFailed(15));
    EXPECT_EQ(Decode(lzx, stream, 0), "");
    EXPECT_EQ(lzx.CallCount(), 1u);
    EXPECT_EQ(lzx.TranslationPosition(), 0);
    // The same stream is given again from its first byte and still decodes, so the empty call has
    // not consumed the header.
    EXPECT_EQ(Decode(lzx, stream, 3), "abc");
}

TEST(QivLZX, ResetMidBlockFailsTheNextCall) {
    LzxStreamWriter w;
    w.Header(0);
    w.Uncompressed("abcdef");
    const std::vector<uint8_t> stream = w.Finish();
    QivLZX lzx;
    ASSERT_FALSE(lzx.LzxInitFailed(15));
    EXPECT_EQ(Decode(lzx, stream, 3), "abc");
    // Three bytes of the block are still due here. Reset does not report that; the next call
    // fails, even though it brings exactly the bytes that were due.
    lzx.LzxReset();
    const uint8_t rest[] = {'d', 'e', 'f'};
    uint8_t out[3];
    EXPECT_TRUE(lzx.LzxDecompressFailed(rest, 3, out, 3));
}

TEST(QivLZX, ResetAtABlockEndStartsANewStream) {
    LzxStreamWriter first;
    first.Header(0);
    first.Uncompressed("abc", 7, 8, 9);
    LzxStreamWriter second;
    second.Header(0);
    second.Uncompressed("xyz");
    QivLZX lzx;
    ASSERT_FALSE(lzx.LzxInitFailed(15));
    EXPECT_EQ(Decode(lzx, first.Finish(), 3), "abc");
    // The first block's 3 bytes have all been delivered, so nothing is pending and the next call
    // reads the second stream's header as a fresh start.
    lzx.LzxReset();
    EXPECT_EQ(Decode(lzx, second.Finish(), 3), "xyz");
}

// Streams and expected output from the Python reference of the E8 translation
// (data/lzx/make_e8_cases.py).
TEST(QivLZX, E8TranslationMatchesTheReference) {
    // A line holds a name, the window bits, one or more fields of hex input and output size joined
    // by a colon, and last the expected output in hex.
    std::istringstream lines(testsupport::ReadText(TestData("lzx/e8_cases.txt")));
    std::string line;
    int cases = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, field;
        int bits = 0;
        fields >> name >> bits;
        std::vector<std::string> rest;
        while (fields >> field) rest.push_back(field);
        SCOPED_TRACE(name);
        ASSERT_GE(rest.size(), 2u);
        QivLZX lzx;
        ASSERT_FALSE(lzx.LzxInitFailed(bits));
        std::string got;
        // Stops before the last field, the expected output. One decoder serves the whole line, so
        // the translation position runs on from call to call.
        for (size_t i = 0; i + 1 < rest.size(); ++i) {
            const size_t colon = rest[i].find(':');
            got += Decode(lzx, FromHex(rest[i].substr(0, colon)), std::stoi(rest[i].substr(colon + 1)));
        }
        EXPECT_EQ(FromHex(rest.back()), std::vector<uint8_t>(got.begin(), got.end()));
        ++cases;
    }
    // Without this count a missing or empty case file would pass, as the loop would never run.
    EXPECT_EQ(cases, 7);
}

// One LZX stream of the help file's compressed section, damaged at random: each call fails or
// gives its whole output, without fault or hang.
TEST(QivLZX, RandomDamage) {
    LzxStreamWriter w;
    w.Header(12000000);
    // 0xE8 is the x86 call opcode, and the four bytes after it are the operand that E8 translation
    // works on.
    const std::string raw = "An uncompressed block \xe8\x01\x02\x03\x04 with a call in it.";
    w.Uncompressed(raw, 40);
    w.Verbatim(4000, 256 + 8 * 32, 'v', MatchSymbol(3, 9));
    for (int i = 0; i < 1000; ++i) {
        w.Literal();
        w.Match();
    }
    const std::vector<uint8_t> original = w.Finish();
    const int32_t size = int32_t(raw.size()) + 4000;
    {
        QivLZX lzx;
        ASSERT_FALSE(lzx.LzxInitFailed(16));
        // If the intact stream failed, the damaged rounds might stop at its first block and
        // exercise little.
        EXPECT_NE(Decode(lzx, original, size), "failed") << "the undamaged stream decodes";
    }
    // The fixed seed and the engine's raw output, without a distribution, give the same rounds on
    // every standard library.
    std::mt19937 random(1759);
    testsupport::DamageInput input("lzx-stream.bin");
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> damaged = original;
        const int changes = 1 + int(random() % 4);
        // A round overwrites 1 to 4 bytes and then cuts 0 to 15 from the end. A byte may happen to
        // get its old value, so a round is not sure to be damaged.
        for (int k = 0; k < changes; ++k) damaged[random() % damaged.size()] = uint8_t(random());
        damaged.resize(damaged.size() - random() % 16);
        // Handed over before the decoder runs, since a crash there would leave no later chance.
        input.Keep(damaged.data(), damaged.size());
        QivLZX lzx;
        ASSERT_FALSE(lzx.LzxInitFailed(16));
        std::vector<uint8_t> out(size_t(size), 0);
        // The result is ignored because damage may still decode. The buffer has exactly the size
        // asked for, so a write past it would leave the allocation.
        lzx.LzxDecompressFailed(damaged.data(), uint32_t(damaged.size()), out.data(), int32_t(out.size()));
    }
}
