#pragma once
// A record tree as one comparable text: IDs, values and children in order, the root's ID left
// out (the binary form does not keep it).

#include <cstring>
#include <string>

#include "common/records/property_record.h"
#include "fuzz/fuzz_support.h"

namespace fuzzsupport {

inline void DumpOpt(const QivOpt& opt, std::string& out, bool withId = false) {
    if (withId)
        out += std::to_string(opt.Id());
    out += '[';
    out += std::to_string(opt.ValueLength());
    out += ':';
    if (opt.ValueLength() > 0)
        out.append(reinterpret_cast<const char*>(opt.Value()), opt.ValueLength());
    for (const QivOpt* c = opt.FirstChild(); c; c = opt.NextChild(c))
        DumpOpt(*c, out, true);
    out += "]";
}

inline std::string DumpOpt(const QivOpt& opt) {
    std::string out;
    DumpOpt(opt, out);
    return out;
}

// Whether two trees have the same dump, walked side by side without writing it out.
inline bool SameOpt(const QivOpt& a, const QivOpt& b, bool withId = false) {
    if ((withId && a.Id() != b.Id()) || a.ValueLength() != b.ValueLength())
        return false;
    if (a.ValueLength() > 0 && std::memcmp(a.Value(), b.Value(), a.ValueLength()) != 0)
        return false;
    const QivOpt* x = a.FirstChild();
    const QivOpt* y = b.FirstChild();
    for (; x && y; x = a.NextChild(x), y = b.NextChild(y))
        if (!SameOpt(*x, *y, true))
            return false;
    return x == nullptr && y == nullptr;
}

// The binary form of a tree (its root's value is dropped, as the writer does).
inline std::string WriteOptToString(QivOpt& opt) {
    std::string out;
    opt.WriteBinary([](void* user, const void* bytes, uint32_t count) {
        static_cast<std::string*>(user)->append(static_cast<const char*>(bytes), count);
    }, &out);
    return out;
}

// Whatever a reader made of its input must write in the binary form and read back the same.
inline void CheckWritesBack(QivOpt& read) {
    const std::string written = WriteOptToString(read);
    QivOpt again;
    try {
        ReadOptFromMemory(&again, written.data(), int64_t(written.size()));
    } catch (int) {
        Check(false, "a written tree reads back whole");
    }
    Check(DumpOpt(again) == DumpOpt(read), "a written tree reads back the same");
}

}  // namespace fuzzsupport
