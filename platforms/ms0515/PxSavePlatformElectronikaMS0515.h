// The Elektronika MC 0515 writer: the 320 x 200 screen whose every 8 pixels of a line have a bitmap byte
// and an attribute byte (two of sixteen colours), and the 640 x 200 black-and-white screen; both ".scr" of
// 16000 bytes.  The attribute cells (8 x 1) are converted by the ZX Spectrum's cell image: the machine
// numbers its colours and packs its attribute exactly as the ZX Spectrum does.
//
// Screens lie over an output stream's bytes and do no bounds checks; with the mirror flag set, x stands
// for width - 1 - x and a cell column for 39 - column.  Engines keep no state.
#pragma once

#include "PxSavePlatformZxSpectrumCommonImage.h"
#include "PxScreens.h"

#include <cstdint>

class TPxDestEngineList;

// The 320 x 200 attribute screen over 16000 bytes, every byte 0x47 from the start.
class TPxMS0515Screen : public TPxCellScreen {
public:
  explicit TPxMS0515Screen(uint8_t *AMemory);
  static constexpr int64_t GetSize() { return 16000; }
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override;
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override;
};

// The cell image of the colour and grey modes: the ZX Spectrum's, except that grey conversions keep the
// options' colour usage (usage 2 still sets every bright bit and brightens the preview).
class TPxMS0515ColorImage final : public TPxSpectrumZxColorImage {
public:
  using TPxSpectrumZxColorImage::TPxSpectrumZxColorImage;
  std::unique_ptr<TPxBitmap> ConvertGray(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions,
                                         TPxDestProgress *AProgress, TPxData *AScreen);
};

// Registers "320x200x4" and "640x200x1", in this order.
void RegisterPlatformElectronikaMS0515(TPxDestEngineList &AList);
