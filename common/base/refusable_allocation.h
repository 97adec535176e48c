#pragma once
// Marks the allocations of a scope as ones the caller can do without: a whole file read into
// memory, a picture, an archive member. While one is open on a thread, the program's
// new-handler lets a failed allocation of that thread throw std::bad_alloc, which the caller
// catches and reports for that item; everywhere else a failed allocation ends the program.

class RefusableAllocation {
public:
    RefusableAllocation() { ++depth_; }
    ~RefusableAllocation() { --depth_; }
    RefusableAllocation(const RefusableAllocation&) = delete;
    RefusableAllocation& operator=(const RefusableAllocation&) = delete;

    // True inside such a scope on the calling thread.
    static bool Open() { return depth_ > 0; }

private:
    static inline thread_local int depth_ = 0;
};
