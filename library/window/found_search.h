#pragma once
// The time left of a search through the books' contents: a least-squares fit, over running sums,
// of the seconds each book took against its size (seconds = a + b × size), applied to the books
// and the size still to search.

#include <cstdint>
#include <string>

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

// The seconds a job over count books still takes when elapsed seconds went on the first done of
// them: weighed by the bytes still to do (doneBytes of totalBytes done), so that small books done
// first do not make light of a big one after them; by the books while those done weigh nothing.
double JobSecondsLeft(double elapsed, int32_t done, int32_t count, double doneBytes, double totalBytes);

// "n / total", the count line's number of a job over books.
std::u16string CountText(int32_t n, int32_t total);

// The progress lines and the timing of a job over books whose sizes add up to totalSize. Before a
// book, Next fills the count line (countKey + "done + 1 / books") and the time-left line (leftKey
// + the time, empty while none is known), starts the book's clock and gives the books done; after
// it, Done adds the seconds the book took against its size.
class TimedBookSteps {
public:
    TimedBookSteps(int32_t books, double totalSize);
    int32_t Next(std::u16string& countLine, std::u16string& leftLine, const std::u16string& countKey,
                 const std::u16string& leftKey);
    void Done(double size);

private:
    SearchTimeFit fit_;
    int32_t books_;
    double totalSize_;
    double frequency_;
    int64_t start_ = 0;
};
