/*
 * Estimates the time left of a job over books and formats its progress lines. Next reads the fit
 * and starts the clock, then Done feeds the measured seconds back into it, so each book's time
 * sharpens the next estimate. The two must alternate, once per book.
 */
#include "library/window/found_search.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/text/text_conversions.h"
#include "common/text/text_utils.h"
#include "common/threads/timer.h"

void SearchTimeFit::Add(double size, double seconds) {
    sizes_ += size;
    seconds_ += seconds;
    squares_ += size * size;
    products_ += size * seconds;
    count_++;
}

double SearchTimeFit::SecondsLeft(int32_t books, double totalSize) const {
    if (count_ < 2) return 0;
    const double i = count_;
    // Zero when all sizes are equal, as no slope can then be told. Sizes 1 and 3 taking 2 and 4
    // seconds give 2 * 10 - 16 = 4, so perBook and perSizeUnit are both 1.
    const double determinant = squares_ * i - sizes_ * sizes_;
    if (std::fabs(determinant) <= 0.5) return 0;
    const double perBook = (squares_ * seconds_ - sizes_ * products_) / determinant;
    const double perSizeUnit = (i * products_ - sizes_ * seconds_) / determinant;
    const double left = perBook * (books - i) + perSizeUnit * (totalSize - sizes_);
    return left > 0 && left < 360000 ? left : 0;
}

double JobSecondsLeft(double elapsed, int32_t done, int32_t count, double doneBytes, double totalBytes) {
    if (done <= 0) return 0;
    // With 100 of 1000 bytes done in 10 seconds this gives 90. The max keeps the result from going
    // negative when doneBytes exceeds totalBytes.
    if (doneBytes > 0) return elapsed * std::max(0.0, totalBytes - doneBytes) / doneBytes;
    return elapsed * (count - done) / done;
}

std::u16string CountText(int32_t n, int32_t total) {
    return AnsiToWide(std::to_string(n) + " / " + std::to_string(total));
}

TimedBookSteps::TimedBookSteps(int32_t books, double totalSize) : books_(books), totalSize_(totalSize) {
    CalibrateTimer();
    frequency_ = double(CounterFrequency);
}

int32_t TimedBookSteps::Next(std::u16string& countLine, std::u16string& leftLine, const std::u16string& countKey,
                             const std::u16string& leftKey) {
    const int32_t done = fit_.Count();
    countLine = countKey + CountText(done + 1, books_);
    const double left = fit_.SecondsLeft(books_, totalSize_);
    leftLine = left > 0 ? leftKey + AnsiToWide(SecondsToHms(left)) : std::u16string();
    // Read last, so that building the lines is not counted in the book's time.
    start_ = ReadCounter();
    return done;
}

void TimedBookSteps::Done(double size) { fit_.Add(size, double(ReadCounter() - start_) / frequency_); }
