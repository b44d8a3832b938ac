#include "PxReaderToolkit.h"

#include "SysUtils.h"
#include "TBitmap32.h"

#include <string>

void PxCheckReaderPictureSize(int64_t AWidth, int64_t AHeight) {
  CheckPictureSize(AWidth, AHeight);
  if (AWidth * AHeight > PxMaxReaderPicturePixels)
    throw Exception("The picture is too large (" + std::to_string(AWidth) + " x " + std::to_string(AHeight) +
                    " pixels); at most " + std::to_string(PxMaxReaderPicturePixels) + " pixels are read");
}
