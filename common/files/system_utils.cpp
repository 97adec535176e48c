#include "common/files/system_utils.h"

#include "platform/shutdown.h"

bool ShutDownWindowsFailed() {
    return !platform::RequestSystemShutdown();
}
