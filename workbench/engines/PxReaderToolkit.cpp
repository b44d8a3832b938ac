/*
 * Checks a picture's size, an exact file size and a name in a spaced list.
 */
#include "PxReaderToolkit.h"

#include "SysUtils.h"
#include "TBitmap32.h"

#include <string>

void PxCheckReaderPictureSize(int64_t AWidth, int64_t AHeight) {
  CheckPictureSize(AWidth, AHeight);
  // CheckPictureSize runs first, so the product is taken only of sides it let through.
  if (AWidth * AHeight > PxMaxReaderPicturePixels)
    throw Exception("The picture is too large (" + std::to_string(AWidth) + " x " + std::to_string(AHeight) +
                    " pixels); at most " + std::to_string(PxMaxReaderPicturePixels) + " pixels are read");
}

uint8_t PxExactSizeAnswer(const TPxLoadSource &ASource, int64_t ASize, std::string_view AExtension) {
  if (!ASource.Data() || ASource.Size() != ASize)
    return 0;
  return ASource.Ext() == AExtension ? 10 : 8;
}

bool PxIsListedExtension(std::string_view AList, std::string_view AExt) {
  while (!AList.empty() && !AExt.empty()) {
    const size_t space = AList.find(' ');
    if (AList.substr(0, space) == AExt)
      return true;
    // The last entry has no space after it; npos + 1 would be 0, remove nothing and loop forever.
    if (space == std::string_view::npos)
      break;
    AList.remove_prefix(space + 1);
  }
  return false;
}
