// Assertions on the program's error messages.
#pragma once

#include "ExpectRaises.h"
#include "SysUtils.h"

#include <functional>
#include <string>

// Fails unless AAction raises the program's "Internal error".  AWhat names the case in the failure.
inline void ExpectInternalError(const std::function<void()> &AAction, const std::string &AWhat,
                                const TCallerLine ALocation = TCallerLine::Current()) {
  ExpectRaises<Exception>(AAction, "Internal error", AWhat, ALocation);
}
