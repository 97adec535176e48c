#pragma once
// The priority the program asks for while text scrolls: the nice value of the calling (window)
// thread: "high" is nice -10, "normal"
// the nice value the thread had when it first asked. Raising the priority needs privileges that
// a user seldom has: a refused change is silent and leaves the thread as it was.

namespace platform {

enum class ProcessPriority { Normal, High };

void SetProcessPriority(ProcessPriority priority);

}  // namespace platform
