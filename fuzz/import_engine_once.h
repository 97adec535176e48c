#pragma once
// The import targets' one engine: its tables are built once, in LLVMFuzzerInitialize, and each
// input runs on it. Included by one target's source only, as it defines the initializer.

#include "markup/import_engine.h"

namespace fuzzsupport {
inline QivImport* gEngine = nullptr;
}  // namespace fuzzsupport

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::gEngine = new QivImport;
    return 0;
}
