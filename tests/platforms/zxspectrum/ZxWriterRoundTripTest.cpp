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

#include <set>

namespace {

// Extensions the ZX engines write that no reader of this build opens yet (the multicolour readers).
const std::set<std::string> Unread = {"mlt", "mc", "ifl"};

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

TEST(ZxWriterRoundTrip, EveryWrittenFileOpensWithThePreviewedPicture) {
  const TPxDestEngineList &registry = PxDestEngineRegistry();
  const TBitmap32 picture = Picture();
  int32_t opened = 0;
  for (int32_t p = 0; p < registry.Count(); ++p) {
    if (registry.GetPlatformName(p) != "ZX Spectrum")
      continue;
    const TPxDestSubTypes &modes = registry.GetSubTypes(p);
    for (int32_t m = 0; m < modes.Count(); ++m)
      for (bool blackWhite : {false, true}) {
        const TPxDestEngineClass &engine = modes.GetEngineClass(m);
        std::unique_ptr<TPxDestEngineOptions> options;
        TPxDestProgress progress;
        std::unique_ptr<TPxStreamList> streams;
        std::unique_ptr<TPxBitmap> preview;
        try {
          options = engine.CreateOptions();
          if (blackWhite) {
            TPxOptionsUpdate update(*options);
            options->SetPaletteMode(TPxPaletteMode::BlackWhite);
          }
          preview = engine.Convert(nullptr, picture, nullptr, nullptr, *options, progress, streams);
        } catch (const Exception &) {
          continue; // a mode of another size, or a palette mode the engine does not take
        }
        ASSERT_TRUE(preview && streams) << modes.GetModeName(m);
        for (int32_t s = 0; s < streams->Count(); ++s) {
          const std::string ext = streams->GetExtension(s);
          if (Unread.count(ext))
            continue;
          TPxStream &stream = streams->GetStream(s);
          const std::vector<uint8_t> bytes(stream.Memory(), stream.Memory() + stream.GetSize());
          const std::string what = modes.GetModeName(m) + " ." + ext + (blackWhite ? " B/W" : "");
          TPxMemoryLoadSource source("picture." + ext, bytes.data(), static_cast<int32_t>(bytes.size()), false);
          std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(RegisteredReaders());
          ASSERT_TRUE(offers && offers->Count() > 0) << what << " is offered by no reader";
          TPxSourceEngine &reader = offers->GetEngine(0);
          for (TPxPaletteType type : reader.PaletteTypes)
            if (type == options->PaletteType())
              reader.PaletteType = type;
          std::unique_ptr<TPxBitmap> read = reader.GetBitmap();
          ASSERT_TRUE(read) << what;
          ASSERT_EQ(read->Width(), preview->Width()) << what;
          ASSERT_EQ(read->Height(), preview->Height()) << what;
          for (int32_t y = 0; y < read->Height(); ++y)
            for (int32_t x = 0; x < read->Width(); ++x)
              ASSERT_EQ(Shown(*read, x, y), Shown(*preview, x, y)) << what << " at " << x << ", " << y;
          // The black-and-white preview is a plain 1-bit bitmap (1 white); the reader's has a palette
          // with the ink first (1 black, as the file's set bits are): the colours above are the test.
          if (preview->Palette().GetCount() > 0) {
            EXPECT_EQ(CompareBitmaps(*preview, *read), "") << what;
          }
          ++opened;
        }
      }
  }
  EXPECT_GE(opened, 2) << "the colour and the black-and-white screen";
}

} // namespace
