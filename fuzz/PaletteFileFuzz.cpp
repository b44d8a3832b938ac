// libFuzzer target: palette files.  The first byte picks the reader (content detection or one format
// directly), the rest is the file.  Anything but an Exception escaping, or a sanitizer report, is a bug.
#include "Classes.h"
#include "PxPalette.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  TMemoryStream stream(std::vector<uint8_t>(data + 1, data + size));
  TPxPalette256 palette;
  try {
    switch (data[0] % 5) {
    case 0: palette.LoadFromStream(stream); break;
    case 1: palette.LoadJascStream(stream); break;
    case 2: palette.LoadGimpStream(stream); break;
    case 3: palette.LoadRiffStream(stream); break;
    default: palette.LoadActStream(stream); break;
    }
  } catch (const Exception &) {
  }
  if (palette.GetCount() > TPxPalette256::MaxColors)
    __builtin_trap();
  return 0;
}
