// The ULAplus readers: recognition by size, descriptions and palette types, decoding of the palette bytes
// and attributes, and the writer's files read back.
#include "PxOpenPlatformZxSpectrumUlaPlus.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformTimex.h"
#include "PxPlatformZxSpectrum.h"
#include "PxPlatformZxSpectrumUlaPlus.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"
#include "TBitmap32.h"

#include <gtest/gtest.h>

namespace {

using TOffers = std::vector<std::string>;

// The reader that ranks first over ABytes, which must outlive it.
struct TRead {
  // Members are destroyed in reverse order, so the list of readers goes before the source it was
  // matched from. Both live on the heap, so moving a TRead leaves Engine pointing at the same
  // reader.
  std::unique_ptr<TPxMemoryLoadSource> Source;
  std::unique_ptr<TPxSourceEngineList> Offers;
  // Points into Offers and owns nothing; stays null when no reader offers.
  TPxSourceEngine *Engine = nullptr;
};

TRead Open(const std::string &AName, const std::vector<uint8_t> &ABytes) {
  TRead read;
  read.Source = std::make_unique<TPxMemoryLoadSource>(AName, ABytes.data(), static_cast<int32_t>(ABytes.size()), false);
  read.Offers = read.Source->MatchSourceEngines(RegisteredReaders());
  // A null list and an empty one are treated alike: Engine stays null, and callers check it before
  // use.
  if (read.Offers && read.Offers->Count() > 0)
    read.Engine = &read.Offers->GetEngine(0);
  return read;
}
// The source keeps a pointer into the bytes: a temporary would be gone before decoding.
TRead Open(const std::string &AName, std::vector<uint8_t> &&ABytes) = delete;

// A ULAplus file of ASize bytes: pixels and attributes from a pattern, palette byte i = code i * 4 + 2 for
// the first 32 entries and i * 5 for the others (every blue code occurs).
std::vector<uint8_t> UlaPlusFile(int32_t ASize) {
  std::vector<uint8_t> bytes(static_cast<size_t>(ASize));
  // The term i >> 6 changes every 64 bytes; without it the pattern would repeat after 256 bytes
  // and lines stored that far apart would look the same.
  for (int32_t i = 0; i < ASize - 64; ++i)
    bytes[size_t(i)] = static_cast<uint8_t>((i * 29 + 7) ^ (i >> 6));
  // Bits 0 and 1 of a code are its blue part. i * 4 + 2 fixes them at 2, while i * 5 keeps the low
  // bits of i and so runs through 0 to 3. The cast wraps from i = 52 on, where 260 becomes 4,
  // without disturbing those bits.
  for (int32_t i = 0; i < 64; ++i)
    bytes[size_t(ASize - 64 + i)] = static_cast<uint8_t>(i < 32 ? i * 4 + 2 : i * 5);
  return bytes;
}

} // namespace

// 6976 is a 6912-byte screen plus 64 palette bytes, and 12352 is 6144 pixel bytes, 6144 attribute
// bytes and the same 64. The name shifts the rank between 10 and 8, but a single byte more or less
// leaves no offer at all.
TEST(UlaPlusReaders, OffersByExactSize) {
  struct TCase {
    const char *Name;
    int32_t Size;
    TOffers Expected;
  } cases[] = {
      {"x.scr", 6976, {"TPxZxSpectrumUlaPlusEngine:10"}},
      {"x.bin", 6976, {"TPxZxSpectrumUlaPlusEngine:8"}},
      {"x.scr", 12352, {"TPxTimexUlaPlusEngine:10"}},
      {"x.bin", 12352, {"TPxTimexUlaPlusEngine:8"}},
      {"x.scr", 6975, {}},
      {"x.scr", 12353, {}},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(Offers(c.Name, std::vector<uint8_t>(size_t(c.Size), 0x55)), c.Expected) << c.Name << ", " << c.Size;
}

// Both layouts must agree on all but the description: same palette types, same default, same
// dimensions, and a palette of 64 entries, one for each palette byte.
TEST(UlaPlusReaders, DescriptionsAndPaletteTypes) {
  struct TCase {
    int32_t Size;
    const char *Description;
  } cases[] = {{6976, "ZX Spectrum 256x192x4 ULAPlus image"}, {12352, "Timex 256x192x4 ULAPlus image"}};
  for (const TCase &c : cases) {
    const std::vector<uint8_t> bytes = UlaPlusFile(c.Size);
    TRead read = Open("a.scr", bytes);
    ASSERT_TRUE(read.Engine) << c.Size;
    EXPECT_EQ(read.Engine->Description, c.Description);
    EXPECT_EQ(read.Engine->PaletteTypes, (std::vector<TPxPaletteType>{ptV10, ptV11, ptV11Gray}));
    EXPECT_EQ(read.Engine->PaletteType, ptV11);
    EXPECT_EQ(read.Engine->PixelAspect, 10);
    auto bitmap = read.Engine->GetBitmap();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->Width(), 256);
    EXPECT_EQ(bitmap->Height(), 192);
    EXPECT_EQ(bitmap->Palette().GetCount(), 64);
  }
}

// An attribute holds the group in bits 7 and 6, paper in bits 5 to 3 and ink in bits 2 to 0. Each
// group owns 16 palette entries, inks first: ink is 16 * group + ink and paper is 16 * group + 8 +
// paper.
TEST(UlaPlusReaders, AttributesPickInksAndPapersOfTheirGroup) {
  for (int32_t size : {6976, 12352}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> bytes = UlaPlusFile(size);
    // Line 9, column 5: pixels 1111 0000 under attribute C7h (group 3, paper 0, ink 7).
    bytes[size_t(ZxLineAddress(9) + 5)] = 0xF0;
    const int32_t attr = size == 6976 ? 6144 + 32 * 1 + 5 : TimexHiColorAttrAddress(9, 5);
    bytes[size_t(attr)] = 0xC7;
    TRead read = Open("a.scr", bytes);
    ASSERT_TRUE(read.Engine);
    auto bitmap = read.Engine->GetBitmap();
    // Column 5 starts at x = 40. Group 3 gives 48 + 7 = 55 for the set pixels and 48 + 8 + 0 = 56
    // for the clear ones from x = 44.
    EXPECT_EQ(bitmap->GetPixel(40, 9), 55);
    EXPECT_EQ(bitmap->GetPixel(44, 9), 56);
    // Another attribute: group 1, paper 5, ink 2.
    bytes[size_t(attr)] = 0x40 | (5 << 3) | 2;
    TRead again = Open("a.scr", bytes);
    auto other = again.Engine->GetBitmap();
    EXPECT_EQ(other->GetPixel(40, 9), 16 + 2);
    EXPECT_EQ(other->GetPixel(44, 9), 16 + 8 + 5);
  }
}

// Decodes the same bytes once per palette type, each time with a new reader, then compares the
// palettes entry by entry.
TEST(UlaPlusReaders, PaletteTypesDifferOnlyInBlueCodeTwo) {
  const std::vector<uint8_t> bytes = UlaPlusFile(6976);
  std::vector<TPxStdRGBColor> colors[3];
  const TPxPaletteType types[3] = {ptV10, ptV11, ptV11Gray};
  for (int32_t t = 0; t < 3; ++t) {
    TRead read = Open("a.scr", bytes);
    read.Engine->PaletteType = types[t];
    auto bitmap = read.Engine->GetBitmap();
    for (int32_t i = 0; i < 64; ++i)
      colors[t].push_back(bitmap->Palette().GetStdRGB(i));
  }
  for (int32_t i = 0; i < 64; ++i) {
    const uint8_t code = bytes[size_t(6912 + i)];
    // Tests both directions: an entry must differ between V10 and V11 when its blue code is 2 and
    // must match otherwise. Entries 0 to 31 all differ; of the rest every fourth does, starting at
    // 34, whose code is 170.
    EXPECT_EQ(colors[0][size_t(i)] != colors[1][size_t(i)], (code & 3) == 2) << "entry " << i;
    EXPECT_EQ(colors[1][size_t(i)], UlaPlusColorToRgb(code, ptV11));
    EXPECT_EQ(colors[2][size_t(i)], UlaPlusColorToRgb(code, ptV11Gray));
  }
}

// WriterRoundTripProblem returns a text that is empty on success, so comparing it with "" prints
// the problem itself when a case fails.
TEST(UlaPlusReaders, WrittenFilesOpenWithThePreviewedColours) {
  // The reader lists each CLUT's inks first, so indices differ from the preview's; colours are compared.
  TBitmap32 picture(256, 192);
  for (int32_t y = 0; y < 192; ++y)
    for (int32_t x = 0; x < 256; ++x) {
      // The channels follow different slopes over x and y, which gives the writer many colours to
      // reduce within each cell.
      const uint32_t r = (x * 3 + y) & 0xFF, g = (y * 5 + (x >> 2)) & 0xFF, b = ((x ^ y) * 7) & 0xFF;
      picture.SetPixel(x, y, 0xFF000000u | (r << 16) | (g << 8) | b);
    }
  struct TCase {
    const char *Mode;
    TPxPaletteMode PaletteMode;
    TPxPaletteType Type;
  } cases[] = {
      {"256x192x8 (8x8)", TPxPaletteMode::Color17, ptV11}, {"256x192x8 (8x8)", TPxPaletteMode::Color64, ptV10},
      {"256x192x8 (8x8)", TPxPaletteMode::Gray, ptV11},    {"256x192x8 (8x1)", TPxPaletteMode::Color17, ptV11Gray},
      {"256x192x8 (8x1)", TPxPaletteMode::Custom, ptV10},
  };
  for (const TCase &c : cases) {
    const TPxDestEngineClass *engine = PxDestEngineRegistry().FindEngine("ZX Spectrum UlaPlus", c.Mode);
    ASSERT_TRUE(engine) << c.Mode;
    EXPECT_EQ(WriterRoundTripProblem(
                  *engine, picture,
                  [&c](TPxDestEngineOptions &AOptions) {
                    AOptions.SetPaletteMode(c.PaletteMode);
                    AOptions.SetPaletteType(c.Type);
                    // The custom set enables the 128 even codes, whose blue part is 0 or 2. Code 2
                    // is the one on which V10 and V11 disagree, so the custom case under V10
                    // covers it.
                    TPxColorSet set{};
                    for (size_t code = 0; code < 256; code += 2)
                      set[code] = 1;
                    AOptions.SetCustomColorSet1(set);
                  },
                  false),
              "")
        << c.Mode << ", mode " << int(c.PaletteMode) << ", type " << int(c.Type);
  }
}
