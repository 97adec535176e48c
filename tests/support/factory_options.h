#pragma once
// A settings record at its factory defaults, loaded as the owner loads settings: inside a hold,
// with the priority gate open while loading.

#include "book/options.h"

namespace testsupport {

inline void LoadFactoryDefaults(QivOptions& options) {
    QivOptionsHold hold(options);
    QivOptionsLoading loading(options);
    options.ApplyFactoryDefaults();
}

}  // namespace testsupport
