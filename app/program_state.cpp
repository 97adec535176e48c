/*
 * Holds the start-up flags and the fatal end.
 */
#include "app/program_state.h"

#include "platform/forms/message_box.h"

#include <cstdlib>

std::atomic<bool> NoSaveFlag{true};
bool FirstShowingPending = true;

void FatalExit(const std::u16string& text) {
    // Raised before the box, so nothing is saved while it shows.
    NoSaveFlag = true;
    platform::ShowFatalBox(text);
    std::_Exit(kFatalExitCode);
}
