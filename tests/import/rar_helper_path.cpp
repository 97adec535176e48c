// The RAR reader finds its library helper beside the program; the test program is elsewhere.

#include "import/archives/rar_library_child.h"

namespace {

const bool kHelperChosen = (RarLibraryChild::SetDefaultProgram(QIV_RAR_HELPER), true);

}  // namespace
