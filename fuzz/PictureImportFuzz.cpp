// libFuzzer target: picture import.  The file is read by content (BMP, JPEG, PNG, GIF) and, when it is
// not huge, turned into the working picture with both palettes.  Anything but an Exception escaping, or
// a sanitizer report, is a bug.
#include "Classes.h"
#include "PxPalette.h"
#include "PxPicture.h"
#include "PxPictureImport.h"
#include "TBitmap32.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Larger pictures are decoded but not converted, to keep each run short.
constexpr int64_t MaxConvertedPixels = int64_t{1} << 22;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TMemoryStream stream(std::vector<uint8_t>(data, data + size));
  try {
    TPxPicture picture;
    LoadPicture(stream, picture);
    if (int64_t{picture.Width()} * picture.Height() > MaxConvertedPixels)
      return 0;
    std::unique_ptr<TBitmap32> bitmap;
    std::unique_ptr<TPxPalette256> palette, used;
    PictureToBitmap32(picture, bitmap, palette, used, TPxPictureParts::ppAll);
  } catch (const Exception &) {
  }
  return 0;
}
