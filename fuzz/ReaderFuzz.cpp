// libFuzzer target: every registered reader on the input, the path of the reader robustness test
// (tests/platforms/ReaderExercise.h).  The first byte picks the file name, so that readers which need
// their extension meet the bytes too; the rest is the file.  A misbehaving reader, or a sanitizer
// report, is a bug.
#include "PxEngineRegistry.h"
#include "PxPlatformModules.h"
#include "ReaderExercise.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

namespace {
const char *const Names[] = {"f.scr", "f.tap",       "f.tzx", "f.szx", "f.rzx", "f.sp",  "f.sna", "f.z80",
                             "f.slt", "f.flash.scr", "f.lce", "f.atr", "f.3",   "f.rgb", "f.bin", "f.hgr"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  PxRegisterPlatformModules();
  const std::string name = Names[data[0] % std::size(Names)];
  const std::string problem = ExerciseReaders(PxSourceEngineRegistry(), name, data + 1, size - 1);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
    std::abort();
  }
  return 0;
}
