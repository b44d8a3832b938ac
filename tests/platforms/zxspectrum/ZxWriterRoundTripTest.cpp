// Every file the ZX Spectrum engines write opens again through the registered readers with the picture
// the engine previewed: the same pixel values and, in the engine's palette type, the same colours.
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxPalette.h"
#include "PxProgress.h"
#include "PxSourceEngines.h"
#include "PxStreams.h"
#include "ReaderTestSupport.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// A picture with every ZX colour and fine detail, so every cell gets two colours of its own.
TBitmap32 Picture() {
  TBitmap32 picture(256, 192);
  for (int32_t y = 0; y < 192; ++y)
    for (int32_t x = 0; x < 256; ++x) {
      const uint32_t r = (x * 3 + y) & 0xFF, g = (y * 5 + (x >> 2)) & 0xFF, b = ((x ^ y) * 7) & 0xFF;
      picture.SetPixel(x, y, 0xFF000000u | (r << 16) | (g << 8) | b);
    }
  return picture;
}

// The colour a pixel shows: its palette entry for indexed bitmaps that have one, else the bitmap's own.
TPxStdRGBColor Shown(const TPxBitmap &ABitmap, int32_t X, int32_t Y) {
  if (ABitmap.BitsPerPixel() <= 8 && ABitmap.GetPixel(X, Y) < ABitmap.Palette().GetCount())
    return ABitmap.Palette().GetStdRGB(ABitmap.GetPixel(X, Y));
  return ABitmap.GetStdRGBPixel(X, Y);
}

// Empty when every pixel of both bitmaps shows the same colour; else the first that differs.
std::string CompareColours(const TPxBitmap &AExpected, const TPxBitmap &AActual) {
  if (AExpected.Width() != AActual.Width() || AExpected.Height() != AActual.Height())
    return "sizes differ";
  for (int32_t y = 0; y < AExpected.Height(); ++y)
    for (int32_t x = 0; x < AExpected.Width(); ++x)
      if (Shown(AExpected, x, y) != Shown(AActual, x, y))
        return "colour at " + std::to_string(x) + ", " + std::to_string(y);
  return {};
}

struct TCase {
  std::string_view Mode;
  bool BlackWhite = false;
  TPxMixCalculation Mix = TPxMixCalculation::Linear;
};

std::string Describe(const TCase &ACase) {
  return std::string(ACase.Mode) + (ACase.BlackWhite ? " B/W" : "") +
         (ACase.Mix == TPxMixCalculation::Standard ? " Standard" : "");
}

// Every ZX Spectrum mode, the standard screen also in black and white, the two-frame mixes both ways.
const TCase Cases[] = {
    {"256x192x4"},
    {"256x192x4", true},
    {"256x192x4 Multicolor 8x1"},
    {"256x192x4 Multicolor 8x2"},
    {"256x192x4 B/W Giga"},
    {"256x192x4 Giga"},
    {"256x192x4 Giga", false, TPxMixCalculation::Standard},
    {"256x192x4 MultiGiga 8x4"},
    {"256x192x4 MultiGiga 8x2", false, TPxMixCalculation::Standard},
    {"256x192x4 MultiGiga 8x1"},
};

TEST(ZxWriterRoundTrip, EveryWrittenFileOpensWithThePreviewedPicture) {
  const TPxDestEngineList &registry = PxDestEngineRegistry();
  const TPxDestSubTypes *modes = nullptr;
  for (int32_t p = 0; p < registry.Count(); ++p)
    if (registry.GetPlatformName(p) == "ZX Spectrum")
      modes = &registry.GetSubTypes(p);
  ASSERT_TRUE(modes);
  std::set<std::string> covered;
  for (const TCase &c : Cases)
    covered.insert(std::string(c.Mode));
  for (int32_t m = 0; m < modes->Count(); ++m)
    EXPECT_TRUE(covered.count(modes->GetModeName(m))) << modes->GetModeName(m) << " is not tried";

  const TBitmap32 picture = Picture();
  std::map<std::string, std::unique_ptr<TPxBitmap>> previews;
  for (const TCase &c : Cases) {
    const TPxDestEngineClass &engine = *registry.FindEngine("ZX Spectrum", c.Mode);
    std::unique_ptr<TPxDestEngineOptions> options = engine.CreateOptions();
    {
      TPxOptionsUpdate update(*options);
      if (c.BlackWhite)
        options->SetPaletteMode(TPxPaletteMode::BlackWhite);
      options->SetMixCalculation(c.Mix);
    }
    TPxDestProgress progress;
    std::unique_ptr<TPxStreamList> streams;
    std::unique_ptr<TPxBitmap> preview =
        engine.Convert(nullptr, picture, nullptr, nullptr, *options, progress, streams);
    ASSERT_TRUE(preview && streams) << Describe(c);
    for (int32_t s = 0; s < streams->Count(); ++s) {
      const std::string ext = streams->GetExtension(s);
      TPxStream &stream = streams->GetStream(s);
      const std::vector<uint8_t> bytes(stream.Memory(), stream.Memory() + stream.GetSize());
      const std::string what = Describe(c) + " ." + ext;
      TPxMemoryLoadSource source("picture." + ext, bytes.data(), static_cast<int32_t>(bytes.size()), false);
      std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(RegisteredReaders());
      ASSERT_TRUE(offers && offers->Count() > 0) << what << " is offered by no reader";
      TPxSourceEngine &reader = offers->GetEngine(0);
      for (TPxPaletteType type : reader.PaletteTypes)
        if (type == options->PaletteType())
          reader.PaletteType = type;
      if (reader.ColorModels == 3)
        reader.ColorModel = static_cast<uint8_t>(c.Mix);
      std::unique_ptr<TPxBitmap> read = reader.GetBitmap();
      ASSERT_TRUE(read) << what;
      EXPECT_EQ(CompareColours(*preview, *read), "") << what;
      // The black-and-white preview is a plain 1-bit bitmap (1 white); the reader's has a palette with the
      // ink first (1 black, as the file's set bits are): the colours above are the test.
      if (preview->Palette().GetCount() > 0 && !preview->Frames()) {
        EXPECT_EQ(CompareBitmaps(*preview, *read), "") << what;
      }
      // Two frames: the reader's frames are the preview's, indices and 16 colours; ".lcm" keeps the second
      // frame first, in white and black.
      ASSERT_EQ(preview->Frames() != nullptr, read->Frames() != nullptr) << what;
      if (read->Frames()) {
        ASSERT_EQ(read->Frames()->Count(), 2) << what;
        ASSERT_EQ(preview->Frames()->Count(), 2) << what;
        const bool swapped = ext == "lcm";
        for (int32_t f = 0; f < 2; ++f) {
          const TPxBitmap &mine = preview->Frames()->GetBitmap(swapped ? 1 - f : f);
          const TPxBitmap &theirs = read->Frames()->GetBitmap(f);
          EXPECT_EQ(swapped ? CompareColours(mine, theirs) : CompareBitmaps(mine, theirs), "")
              << what << " frame " << f;
        }
      }
    }
    previews[Describe(c)] = std::move(preview);
  }
  // The two mix calculations show other colours.
  EXPECT_NE(CompareColours(*previews.at("256x192x4 Giga"), *previews.at("256x192x4 Giga Standard")), "");
}

} // namespace
