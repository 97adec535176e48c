/*
 * Inverts the platform's answer: an accepted request comes back as false.
 */
#include "common/system_utils.h"

#include "platform/shutdown.h"

bool ShutDownWindows() {
    return !platform::RequestSystemShutdown();
}
