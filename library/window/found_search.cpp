#include "library/window/found_search.h"

#include <cmath>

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
    const double determinant = squares_ * i - sizes_ * sizes_;
    if (std::fabs(determinant) <= 0.5) return 0;
    const double perBook = (squares_ * seconds_ - sizes_ * products_) / determinant;
    const double perSizeUnit = (i * products_ - sizes_ * seconds_) / determinant;
    const double left = perBook * (books - i) + perSizeUnit * (totalSize - sizes_);
    return left > 0 && left < 360000 ? left : 0;
}
