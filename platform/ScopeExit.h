// Closing a bracket when a scope ends, also while an exception unwinds: a flag raised against re-entry,
// an update count, a Begin/End pair opened by hand.  Brackets that belong to an object (BeginUpdate /
// EndUpdate of options and palettes) keep guards of their own; this is for the ones a function opens.
#pragma once

#include <cstdint>
#include <utility>

// Calls AClose when the object ends.  AClose must not raise (it runs in a destructor, possibly during an
// unwind).  Neither copied nor moved: make it in place, `const TScopeExit close([&] { ... });`, or return
// it from a function that opens the bracket (guaranteed copy elision).
template <class TClose> class [[nodiscard]] TScopeExit {
public:
  explicit TScopeExit(TClose AClose) : FClose(std::move(AClose)) {}
  ~TScopeExit() { FClose(); }
  TScopeExit(const TScopeExit &) = delete;
  TScopeExit &operator=(const TScopeExit &) = delete;

private:
  TClose FClose;
};

// Raises AFlag for the scope; the guard lowers it again.
[[nodiscard]] inline auto PxFlagScope(bool &AFlag) {
  AFlag = true;
  return TScopeExit([&AFlag] { AFlag = false; });
}

// Counts the scope in ACount; the guard counts it out again.
[[nodiscard]] inline auto PxCountScope(int32_t &ACount) {
  ++ACount;
  return TScopeExit([&ACount] { --ACount; });
}
