// A picture just past the working size (PxWorkingPixels): 8193 x 4096 pixels of 1 bit, black and white,
// which a reader halves to 4097 x 2048, rounded up; and a picture whose file holds less than it claims.
// For the places that say a picture was read reduced, or with less than it claims.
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

// A GIF whose screen claims 16384 x 16384 pixels and whose only frame holds 4 x 4 (four colours in
// diagonals): a reader takes the frame, "read as the 4 x 4 pixels its file holds of the 16384 x 16384 it
// claims".
inline void WritePictureHoldingLess(const std::string &AFileName) {
  TPxPicture frame;
  frame.Colors() = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  frame.SetSize(4, 4, 8);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x)
      frame.SetPixelIndex(x, y, static_cast<uint8_t>((x + y) & 3));
  TMemoryStream gif;
  SaveGifPicture(frame, gif);
  gif.Memory()[6] = gif.Memory()[8] = 0; // the screen's width and height, 16-bit little-endian
  gif.Memory()[7] = gif.Memory()[9] = 16384 >> 8;
  gif.SaveToFile(AFileName);
}
