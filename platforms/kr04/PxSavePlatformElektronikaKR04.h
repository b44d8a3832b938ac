// The Elektronika KR-04 writer: ".krs" files of a 480-pixel black-and-white screen, a 240-pixel screen of
// the fixed colours black, blue, green and red (BRGB), and a 240-pixel screen of four colours chosen from
// the 64 EGA colours and stored in the header; each also as two alternating frames (Gigascreen).  The
// picture's size is free up to the native one.
//
// Screens lie over a stream's bytes (header included) and do no bounds checks; with the mirror flag set,
// x stands for width - 1 - x.  Engines keep no state: Convert may run on several threads at once.
#pragma once

#include "PxData.h"

#include <cstdint>

class TPxDestEngineList;

// The screen of every mode, laid over a whole ".krs" stream: the constructor writes the header (the
// flags, the border index, the size) and pixels go to the frames behind it.  One frame: the pixel value is
// the colour.  Two frames: the value v stands for frame A's colour v / n and frame B's colour v % n, n being
// the frame colour count (2 for one bit, 4 for two bits, unless set otherwise).
class TPxElektronikaKR04Screen : public TPxBitmapData {
public:
  TPxElektronikaKR04Screen(uint8_t *AMemory, uint8_t AFlags, int32_t ABorder, int32_t AWidth, int32_t AHeight);
  // The stream's size for a picture of AWidth x AHeight.
  static int64_t GetFileSize(uint8_t AFlags, int32_t AWidth, int32_t AHeight);

  uint8_t *Header() const { return FHeader; }
  // The n of two-frame pixel values: a conversion whose pair palette is built on fewer colours than the
  // frame's depth sets it to that count (the file still stores each frame's colour index).
  void SetFrameColorCount(int32_t ACount) { FFrameColors = ACount; }

  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;

private:
  int32_t GetFramePixel(const uint8_t *AFrame, int32_t x, int32_t y) const;
  void SetFramePixel(uint8_t *AFrame, int32_t x, int32_t y, int32_t color);

  uint8_t *FHeader;
  bool FTwoBits;
  bool FTwoFrames;
  int32_t FFrameColors;
  int64_t FFrameSize;
};

// The screen of one layout, by its flags.
template <uint8_t AFlags> class TPxElektronikaKR04ScreenOf final : public TPxElektronikaKR04Screen {
public:
  static constexpr uint8_t Flags = AFlags;
  TPxElektronikaKR04ScreenOf(uint8_t *AMemory, int32_t ABorder, int32_t AWidth, int32_t AHeight)
      : TPxElektronikaKR04Screen(AMemory, Flags, ABorder, AWidth, AHeight) {}
  static int64_t GetFileSize(int32_t AWidth, int32_t AHeight) {
    return TPxElektronikaKR04Screen::GetFileSize(Flags, AWidth, AHeight);
  }
};

// The six layouts: black and white, BRGB, and EGA with the palette in the header, each with one frame or
// two.
using TPxElektronikaKR04BWScreen = TPxElektronikaKR04ScreenOf<0>;
using TPxElektronikaKR04BWGigaScreen = TPxElektronikaKR04ScreenOf<4>;
using TPxElektronikaKR04BRGBScreen = TPxElektronikaKR04ScreenOf<1>;
using TPxElektronikaKR04BRGBGigaScreen = TPxElektronikaKR04ScreenOf<5>;
using TPxElektronikaKR04EGAScreen = TPxElektronikaKR04ScreenOf<3>;
using TPxElektronikaKR04EGAGigaScreen = TPxElektronikaKR04ScreenOf<7>;

// Registers "240x224x2 EGA", "240x224x4 EGA Gigascreen", "240x224x2 BRGB", "240x224x4 BRGB Gigascreen",
// "480x224x1" and "480x224x2 Gigascreen", in this order.
void RegisterPlatformElektronikaKR04(TPxDestEngineList &AList);
