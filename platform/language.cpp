/*
 * Holds the process-wide language number in an atomic, starting at English; values are stored
 * unchecked.
 */
#include "platform/language.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<int> activeLanguage{kEnglish};
}

void SetActiveLanguage(int language) {
    activeLanguage = language;
}

int ActiveLanguage() {
    return activeLanguage;
}

}  // namespace platform
