/*
 * Keeps one process-wide table of factories keyed by ProgID, matched exactly and with case.
 * Registration edits the table under a mutex; creation copies the matching entry out under the
 * same mutex, then runs its factory.
 */
#include "platform/automation/automation.h"

#include <mutex>

namespace platform {

namespace {

struct AutomationClass {
    std::u16string progId;
    AutomationFactory factory;
    void* userData;
};

std::mutex classesLock;

// Built on first call, so registering during static initialization works; callers hold
// classesLock.
std::vector<AutomationClass>& Classes() {
    static std::vector<AutomationClass> classes;
    return classes;
}

}  // namespace

void RegisterAutomationClass(std::u16string_view progId, AutomationFactory factory, void* userData) {
    std::lock_guard lock(classesLock);
    std::vector<AutomationClass>& classes = Classes();
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (it->progId != progId) continue;
        if (factory)
            *it = {std::u16string(progId), factory, userData};
        else
            classes.erase(it);
        // Names stay unique, so one match is enough, and erase has invalidated the iterator.
        return;
    }
    // Removing an unknown name does nothing.
    if (factory) classes.push_back({std::u16string(progId), factory, userData});
}

std::unique_ptr<AutomationObject> CreateAutomationObject(std::u16string_view progId) {
    AutomationClass found{};
    {
        // Released before the factory runs, so a factory may itself register or create classes
        // without deadlock.
        std::lock_guard lock(classesLock);
        for (const AutomationClass& c : Classes())
            if (c.progId == progId) found = c;
    }
    if (!found.factory) {
        std::string name;
        // Each non-ASCII UTF-16 unit becomes one '?', so a surrogate pair gives two.
        for (char16_t c : progId) name += c < 128 ? char(c) : '?';
        throw AutomationError("no automation component is registered as \"" + name + "\"");
    }
    std::unique_ptr<AutomationObject> object = found.factory(found.userData);
    if (!object) throw AutomationError("the automation component could not be created");
    return object;
}

}  // namespace platform
