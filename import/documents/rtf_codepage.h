#pragma once
// Bytes of an RTF document into UTF-16 units, one at a time, in the code page in force.
//
// A byte comes to the reader on its own (raw, or from a "\'hh" escape), so the single-byte
// pages go through a table of their 256 characters, made once per code page and reader. A lead
// byte of the double-byte pages 932, 936, 949 and 950 waits for its trail byte; a lead byte
// that gets none gives U+FFFD. Code page 42 (Symbol) maps byte b to U+F000 + b. A page without
// a converter keeps ASCII and gives U+FFFD above it.

#include <cstdint>
#include <memory>
#include <unordered_map>

class RtfByteDecoder {
public:
    RtfByteDecoder();
    ~RtfByteDecoder();
    RtfByteDecoder(const RtfByteDecoder&) = delete;
    RtfByteDecoder& operator=(const RtfByteDecoder&) = delete;

    // The characters that the byte completes, in units[0..count): none while a lead byte waits,
    // two when a waiting lead byte gets no trail (U+FFFD, then the byte's own character). A code
    // page of 0 or less is the ANSI code page.
    int Feed(int32_t codePage, uint8_t byte, char16_t units[2]);
    // Ends a waiting lead byte: true and U+FFFD when one waited.
    bool Flush(char16_t& unit);
    bool HasPending() const { return pending_; }
    // Forgets the waiting byte and the tables.
    void Clear();

private:
    struct Table;
    const Table& TableFor(int32_t codePage);

    std::unordered_map<int32_t, std::unique_ptr<Table>> tables_;
    const Table* last_ = nullptr;
    int32_t lastCodePage_ = -1;
    bool pending_ = false;
    uint8_t lead_ = 0;
    int32_t leadCodePage_ = 0;
};
