// Assertions on the program's error messages.
#pragma once

#include "SysUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Fails unless AAction raises the program's "Internal error".  AWhat names the case in the failure.
inline void ExpectInternalError(const std::function<void()> &AAction, const std::string &AWhat) {
  try {
    AAction();
    ADD_FAILURE() << AWhat << ": no error";
  } catch (const Exception &e) {
    EXPECT_STREQ(e.what(), "Internal error") << AWhat;
  }
}
