#pragma once
// Late-bound automation: objects made by their programmatic name (ProgID) and called by method
// name with a short list of 32-bit integers and texts. No component registers itself; a class is
// whatever the program or a test puts into the table of classes. Every failure (an unknown name, a
// call the object refuses) throws AutomationError.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

class AutomationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using AutomationValue = std::variant<int32_t, std::u16string>;

class AutomationObject {
public:
    virtual ~AutomationObject() = default;
    // Calls the method by name; throws AutomationError when the object does not take it.
    virtual void Invoke(std::string_view method, const std::vector<AutomationValue>& arguments) = 0;
};

// Makes a new object of a registered class.
using AutomationFactory = std::unique_ptr<AutomationObject> (*)(void* userData);

// Enters (or replaces) the class of progId; a null factory removes it.
void RegisterAutomationClass(std::u16string_view progId, AutomationFactory factory, void* userData);
// A new object of the class; throws AutomationError when no class of that name is registered.
std::unique_ptr<AutomationObject> CreateAutomationObject(std::u16string_view progId);

}  // namespace platform
