// The one application object of this test program, for the windows of every test in it.
#include "tests/support/qt_environment.h"

namespace {

const auto* const kQt = testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment);

}  // namespace
