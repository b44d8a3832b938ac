// A picture just past the working size (PxWorkingPixels): 8193 x 4096 pixels of 1 bit, black and white,
// which a reader halves to 4097 x 2048, rounded up; a GIF whose screen is larger than its first frame; and
// pictures whose data ends before they are whole.  For the places that say a picture was read otherwise
// than whole.
#pragma once

#include "Classes.h"
#include "PxPicture.h"
#include "zorvSwap.h"

#include <cstdint>
#include <string>
#include <vector>

// Writes the picture as a PNG file of about 50 KB.
inline void WritePictureReadReduced(const std::string &AFileName) {
  TPxPicture picture;
  picture.SetSize(8193, 4096, 1);
  picture.Colors() = {0x000000, 0xFFFFFF};
  TFileStream file(AFileName, TFileMode::fmCreate);
  SavePngPicture(picture, file, 1);
}

// A GIF whose screen is 16384 x 16384 pixels and whose only frame is 4 x 4 (four colours in diagonals): a
// reader takes the frame, "read as its first frame, 4 x 4 of the 16384 x 16384 screen".
inline void WriteGifFrameOfLargerScreen(const std::string &AFileName) {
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

// AJpeg cut in the middle of the entropy data of its scan AScan (0: the first), its end marker kept: libjpeg
// meets the marker before the scan is complete.
inline std::vector<uint8_t> JpegCutInScan(const std::vector<uint8_t> &AJpeg, size_t AScan = 0) {
  // Where the marker segment at AAt ends, and after a scan's header, where its data ends: at the next marker
  // (not a restart marker, nor a byte 0xFF stuffed with 0).
  const auto segmentEnd = [&](size_t AAt) { return AAt + 2 + (size_t{AJpeg.at(AAt + 2)} << 8 | AJpeg.at(AAt + 3)); };
  const auto dataEnd = [&](size_t AAt) {
    while (AAt + 1 < AJpeg.size() &&
           !(AJpeg[AAt] == 0xFF && AJpeg[AAt + 1] != 0 && (AJpeg[AAt + 1] < 0xD0 || AJpeg[AAt + 1] > 0xD7)))
      ++AAt;
    return AAt;
  };
  size_t at = 2;
  for (size_t scan = 0; AJpeg.at(at + 1) != 0xDA || scan++ != AScan;)
    at = AJpeg[at + 1] == 0xDA ? dataEnd(segmentEnd(at)) : segmentEnd(at);
  const size_t data = segmentEnd(at);
  std::vector<uint8_t> cut(AJpeg.begin(), AJpeg.begin() + static_cast<std::ptrdiff_t>((data + dataEnd(data)) / 2));
  cut.insert(cut.end(), {0xFF, 0xD9});
  return cut;
}

// A photo whose JPEG data ends halfway through (fruits.jpg, 512 x 480 pixels in one scan, cut in half with
// its end marker kept): a reader takes the top half and leaves the rest grey, "read from JPEG data that
// ends early: the rest of the picture is grey".
inline void WritePictureEndingEarly(const std::string &AFileName) {
  TMemoryStream photo;
  photo.LoadFromFile(std::string(PX_TEST_DATA) + "/pictures/fruits.jpg");
  const std::vector<uint8_t> cut = JpegCutInScan(photo.Bytes());
  TMemoryStream file(cut);
  file.SaveToFile(AFileName);
}

// A BMP of 8193 x 4096 pixels in 256 colours whose runs end at once (an end-of-bitmap code: a file of 1080
// bytes), the first colour of its table red: a reader takes the picture reduced to 4097 x 2048, all red,
// "read reduced from 8193 x 4096 to 4097 x 2048 pixels, from BMP data that ends early: the rest of the
// picture is the first colour of its table".
inline void WritePictureEndingAtOnce(const std::string &AFileName) {
  std::vector<uint8_t> bmp(14 + 40 + 256 * 4 + 2, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  PutLE32(&bmp[2], static_cast<uint32_t>(bmp.size()));
  PutLE32(&bmp[10], 14 + 40 + 256 * 4);
  PutLE32(&bmp[14], 40);
  PutLE32(&bmp[18], 8193);
  PutLE32(&bmp[22], 4096);
  bmp[26] = 1;
  bmp[28] = 8;
  bmp[30] = 1; // RLE8
  PutLE32(&bmp[54], 0xFF0000);
  bmp[bmp.size() - 1] = 1; // 0, 1: end of bitmap
  TMemoryStream file(bmp);
  file.SaveToFile(AFileName);
}
