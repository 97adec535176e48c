#pragma once
// The time left of a search through the books' contents: a least-squares fit, over running sums,
// of the seconds each book took against its size (seconds = a + b × size), applied to the books
// and the size still to search.

#include <cstdint>

class SearchTimeFit {
public:
    void Add(double size, double seconds);
    // The seconds the books not searched yet will take, out of books in all of totalSize; 0 when
    // no time is to be shown: fewer than two books searched, a near-singular fit, or an estimate
    // not above 0 or of 100 hours and more.
    double SecondsLeft(int32_t books, double totalSize) const;
    int32_t Count() const { return count_; }

private:
    double sizes_ = 0, seconds_ = 0, squares_ = 0, products_ = 0;
    int32_t count_ = 0;
};
