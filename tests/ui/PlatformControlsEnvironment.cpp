// The window suites compile this file in: before the first test it registers the platforms' panel
// controls, as the program's start-up does.
#include "PxPlatformControls.h"

#include <gtest/gtest.h>

namespace {

class TPlatformControlsEnvironment : public ::testing::Environment {
public:
  void SetUp() override { PxRegisterPlatformControls(); }
};

[[maybe_unused]] ::testing::Environment *const Environment =
    ::testing::AddGlobalTestEnvironment(new TPlatformControlsEnvironment);

} // namespace
