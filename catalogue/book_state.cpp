// The reading state of a book file: language and comments, percent read, compression, the
// last-read and last-access dates and the reading time; the change stamp every edit leaves.

#include <cstdint>
#include <string>

#include "common/text/text_utils.h"
#include "catalogue/library_file.h"

namespace {

// The reading time "h:mm:ss" in seconds, read from its end: the third and sixth characters
// from the end are the separators, whatever they are; every other one must be a digit. A text
// that is none, or whose value passes 64 bits, counts as 0.
int64_t ReadingTimeSeconds(const std::string& text) {
    int64_t total = 0;
    int64_t weight = 1;
    for (size_t i = 1; i <= text.size(); ++i) {
        if (i == 3 || i == 6) {
            weight = i == 3 ? 60 : 3600;
            continue;
        }
        const char c = text[text.size() - i];
        if (c < '0' || c > '9') return 0;
        int64_t digit = 0;
        if (__builtin_mul_overflow(int64_t(c - '0'), weight, &digit) || __builtin_add_overflow(total, digit, &total))
            return 0;
        // Only a later digit needs the next weight; past 64 bits it can only be a leading zero.
        if (__builtin_mul_overflow(weight, int64_t(10), &weight)) weight = INT64_MAX;
    }
    return total;
}

}  // namespace

void QivLibraryFile::SetLanguage(const QivWideString& text) {
    if (unavailable) return;
    language = text;
    StampChange();
}

void QivLibraryFile::SetComments(const QivWideString& text) {
    if (unavailable) return;
    comments = text;
    StampChange();
}

void QivLibraryFile::SetPercentRead(int32_t value) {
    if (unavailable) return;
    percentRead = value;
    MarkChanged();
}

void QivLibraryFile::SetCompression(int32_t value) {
    if (unavailable) return;
    compression = value;
    MarkChanged();
}

void QivLibraryFile::SetLastRead(const std::string& text) {
    if (unavailable) return;
    lastRead = text;
    MarkChanged();
}

void QivLibraryFile::SetLastAccess(const std::string& text) {
    if (unavailable) return;
    lastAccess = text;
    MarkChanged();
}

void QivLibraryFile::SetReadTime(const std::string& text) {
    if (unavailable) return;
    readingTime = text;
    MarkChanged();
}

void QivLibraryFile::StampChange() {
    lastModified = CatalogueDateTextNow();
    MarkChanged();
}

void QivLibraryFile::AddReadingTime(int32_t seconds) {
    if (seconds < 1) return;
    int64_t total = ReadingTimeSeconds(readingTime);
    if (__builtin_add_overflow(total, int64_t(seconds), &total)) total = seconds;
    readingTime = SecondsToHms(double(total));
    MarkChanged();
}
