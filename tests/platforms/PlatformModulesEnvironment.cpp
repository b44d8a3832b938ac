// Suites that use the registries compile this file in: before the first test it fills them from the
// module lists, as the program's start-up does.
#include "PxPlatformModules.h"

#include <gtest/gtest.h>

namespace {

class TPlatformModulesEnvironment : public ::testing::Environment {
public:
  void SetUp() override { PxRegisterPlatformModules(); }
};

[[maybe_unused]] ::testing::Environment *const Environment =
    ::testing::AddGlobalTestEnvironment(new TPlatformModulesEnvironment);

} // namespace
