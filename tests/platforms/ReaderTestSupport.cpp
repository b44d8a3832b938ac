#include "ReaderTestSupport.h"

#include "PxBitmaps.h"
#include "PxEngineRegistry.h"
#include "PxPalette.h"
#include "PxPlatformZxSpectrum.h"
#include "PxSourceEngines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

const std::vector<const TPxSourceEngineClass *> &RegisteredReaders() {
  return PxSourceEngineRegistry();
}

std::vector<uint8_t> ReadTestFile(const std::string &ARelative) {
  std::ifstream in(std::string(PX_TEST_DATA) + "/" + ARelative, std::ios::binary);
  EXPECT_TRUE(in.good()) << ARelative;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Offers(const std::string &AName, const std::vector<uint8_t> &ABytes) {
  TPxMemoryLoadSource source(AName, ABytes.data(), static_cast<int32_t>(ABytes.size()), false);
  std::vector<std::string> offers;
  std::unique_ptr<TPxSourceEngineList> list = source.MatchSourceEngines(RegisteredReaders());
  for (int32_t i = 0; list && i < list->Count(); ++i) {
    const TPxSourceEngine &engine = list->GetEngine(i);
    offers.push_back(std::string(engine.Class().ClassName()) + ":" + std::to_string(engine.MatchFlags));
  }
  return offers;
}

std::unique_ptr<TPxBitmap> DecodeFirst(const std::string &AName, const std::vector<uint8_t> &ABytes,
                                       std::string *ADescription, std::string *AClassName) {
  TPxMemoryLoadSource source(AName, ABytes.data(), static_cast<int32_t>(ABytes.size()), false);
  std::unique_ptr<TPxSourceEngineList> list = source.MatchSourceEngines(RegisteredReaders());
  if (!list || list->Count() == 0)
    return nullptr;
  TPxSourceEngine &engine = list->GetEngine(0);
  if (ADescription)
    *ADescription = engine.Description;
  if (AClassName)
    *AClassName = std::string(engine.Class().ClassName());
  return engine.GetBitmap();
}

std::string CompareBitmaps(const TPxBitmap &AExpected, const TPxBitmap &AActual) {
  if (AExpected.Width() != AActual.Width() || AExpected.Height() != AActual.Height() ||
      AExpected.BitsPerPixel() != AActual.BitsPerPixel())
    return "size or depth differs";
  for (int32_t y = 0; y < AExpected.Height(); ++y)
    for (int32_t x = 0; x < AExpected.Width(); ++x)
      if (AExpected.GetPixel(x, y) != AActual.GetPixel(x, y))
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
               std::to_string(AActual.GetPixel(x, y)) + ", expected " + std::to_string(AExpected.GetPixel(x, y));
  TPxPalette256 &a = AExpected.Palette(), &b = AActual.Palette();
  if (a.GetCount() != b.GetCount())
    return "palette sizes differ";
  for (int i = 0; i < a.GetCount(); ++i)
    if (a.GetRGBQuad(i) != b.GetRGBQuad(i))
      return "palette entry " + std::to_string(i) + " differs";
  return {};
}

std::vector<uint8_t> PatternScreen(uint8_t ASeed) {
  std::vector<uint8_t> screen(ZxScreenSize);
  for (int32_t i = 0; i < ZxScreenSize; ++i)
    screen[i] = static_cast<uint8_t>((i * 29 + ASeed) ^ (i >> 7));
  return screen;
}
