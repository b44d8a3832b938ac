// A picture just past the working size (PxWorkingPixels): 8193 x 4096 pixels of 1 bit, black and white,
// which a reader halves to 4097 x 2048, rounded up.  For the places that say a picture was read reduced.
#pragma once

#include "Classes.h"
#include "PxPicture.h"

#include <string>

// Writes the picture as a PNG file of about 50 KB.
inline void WritePictureReadReduced(const std::string &AFileName) {
  TPxPicture picture;
  picture.SetSize(8193, 4096, 1);
  picture.Colors() = {0x000000, 0xFFFFFF};
  TFileStream file(AFileName, TFileMode::fmCreate);
  SavePngPicture(picture, file, 1);
}
