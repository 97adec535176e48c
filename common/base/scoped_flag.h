#pragma once
// A flag set for a scope and given back the value it had however the scope ends (a guard against
// re-entry, or a door closed while a call runs).

class ScopedFlag {
public:
    ScopedFlag(bool& flag, bool value) : flag_(flag), before_(flag) { flag_ = value; }
    ~ScopedFlag() { flag_ = before_; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& flag_;
    bool before_;
};
