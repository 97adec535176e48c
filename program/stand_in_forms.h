#pragma once
// Empty hidden forms named after their class, in the window table's places of the windows that
// are not built yet.

#include "platform/forms/form.h"

class StandInForm : public platform::Form {
public:
    explicit StandInForm(const char* className);
};
