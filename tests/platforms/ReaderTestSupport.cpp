#include "ReaderTestSupport.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxPalette.h"
#include "PxPlatformZxSpectrum.h"
#include "PxProgress.h"
#include "PxSourceEngines.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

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

std::vector<std::string> OffersOf(const std::string &AClassPrefix, const std::string &AName,
                                  const std::vector<uint8_t> &ABytes) {
  std::vector<std::string> offers = Offers(AName, ABytes);
  std::erase_if(offers, [&](const std::string &AOffer) { return !AOffer.starts_with(AClassPrefix); });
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

TPxStdRGBColor ShownColor(const TPxBitmap &ABitmap, int32_t X, int32_t Y) {
  if (ABitmap.BitsPerPixel() <= 8 && ABitmap.GetPixel(X, Y) < ABitmap.Palette().GetCount())
    return ABitmap.Palette().GetStdRGB(ABitmap.GetPixel(X, Y));
  return ABitmap.GetStdRGBPixel(X, Y);
}

namespace {

// The first pixel where the two pictures show different colours, empty when none.
std::string ColorProblem(const TPxBitmap &AExpected, const TPxBitmap &AActual) {
  if (AExpected.Width() != AActual.Width() || AExpected.Height() != AActual.Height())
    return "the sizes differ";
  for (int32_t y = 0; y < AExpected.Height(); ++y)
    for (int32_t x = 0; x < AExpected.Width(); ++x)
      if (ShownColor(AExpected, x, y) != ShownColor(AActual, x, y))
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") shows another colour";
  return {};
}

} // namespace

std::string WriterRoundTripProblem(const TPxDestEngineClass &AEngine, const TBitmap32 &APicture,
                                   const std::function<void(TPxDestEngineOptions &)> &AEdit, bool ASameIndices) {
  std::unique_ptr<TPxDestEngineOptions> options = AEngine.CreateOptions();
  {
    TPxOptionsUpdate update(*options);
    AEdit(*options);
  }
  TPxDestProgress progress;
  std::unique_ptr<TPxStreamList> streams;
  std::unique_ptr<TPxBitmap> preview =
      AEngine.Convert(nullptr, APicture, nullptr, nullptr, *options, progress, streams);
  if (!preview || !streams || streams->Count() == 0)
    return "no preview or no file";
  for (int32_t s = 0; s < streams->Count(); ++s) {
    TPxStream &stream = streams->GetStream(s);
    const std::string what = "." + stream.Extension() + ": ";
    TPxMemoryLoadSource source("picture." + stream.Extension(), stream.Memory(), static_cast<int32_t>(stream.GetSize()),
                               false);
    std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(RegisteredReaders());
    if (!offers || offers->Count() == 0)
      return what + "offered by no reader";
    TPxSourceEngine &reader = offers->GetEngine(0);
    for (TPxPaletteType type : reader.PaletteTypes)
      if (type == options->PaletteType())
        reader.PaletteType = type;
    std::unique_ptr<TPxBitmap> read = reader.GetBitmap();
    if (!read)
      return what + "decoded to nothing";
    std::string problem = ColorProblem(*preview, *read);
    if (problem.empty() && ASameIndices)
      problem = CompareBitmaps(*preview, *read);
    const int32_t frames = preview->Frames() ? preview->Frames()->Count() : 0;
    if (problem.empty() && frames != (read->Frames() ? read->Frames()->Count() : 0))
      problem = "the frame counts differ";
    for (int32_t f = 0; problem.empty() && f < frames; ++f) {
      problem = ColorProblem(preview->Frames()->GetBitmap(f), read->Frames()->GetBitmap(f));
      if (!problem.empty())
        problem = "frame " + std::to_string(f) + ": " + problem;
    }
    if (!problem.empty())
      return what + std::string(reader.Class().ClassName()) + ": " + problem;
  }
  return {};
}
