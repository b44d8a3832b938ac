// The ZX Spectrum multicolour and two-frame readers: recognition, descriptions and palette choices, and the
// decoded pixels of the fixtures of tests/data/zxspectrum against the values make-multicolor-fixtures.py
// worked out from the formats' layouts.
#include "PxBitmaps.h"
#include "PxOpenPlatformZxSpectrum.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformZxSpectrum.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

using TOffers = std::vector<std::string>;

// A valid multi-gigascreen file of cells 8 x AHeight, its data varied.
std::vector<uint8_t> MgFile(int32_t ACellHeight) {
  // The size comes from ZxMghFileSize, so for each cell height the file has the length the reader
  // ties to that height. The i >> 8 term keeps 256-byte stretches apart: i * 13 alone repeats its
  // low byte every 256 steps, while with the term byte 0 is 0 and byte 256 is 3329, low byte 1.
  std::vector<uint8_t> bytes(static_cast<size_t>(ZxMghFileSize(ACellHeight)));
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
  // InitMghHeader works on an array of ZxMghHeaderSize bytes, hence the cast. It has to run after
  // the fill, since the pattern covers the header's bytes as well and would overwrite them.
  uint8_t(&header)[ZxMghHeaderSize] = *reinterpret_cast<uint8_t(*)[ZxMghHeaderSize]>(bytes.data());
  InitMghHeader(header, static_cast<uint8_t>(ACellHeight), 2);
  return bytes;
}

// An offer is written as reader class, colon, match value, and the vectors compare in order, so
// the ranking is tested too. With a fitting extension a reader scores 10 or 11 here and stands
// first; the same bytes under another name score 8 or 9. At equal values the 12288-byte readers
// keep the order MLT, MC, BWGiga.
TEST(ZxMulticolorReaders, OffersOfSharedSizesAndHeaders) {
  const std::vector<uint8_t> hlr = ReadTestFile("zxspectrum/viewer.hlr");
  std::vector<uint8_t> hlrChanged = hlr;
  // One flipped bit inside the viewer routine must be enough to lose the offer, even though the
  // name still ends in ".hlr".
  hlrChanged[40] ^= 0x01;
  // The length still belongs to height 8 while header byte 4 now says 4, so no reader may take the
  // file.
  std::vector<uint8_t> mg8As4 = MgFile(8);
  mg8As4[4] = 4;
  std::vector<uint8_t> mg4Padded = mg8As4;
  // With the length for height 4 the size and header byte 4 agree again, and the file is offered
  // although its data was made for height 8.
  mg4Padded.resize(static_cast<size_t>(ZxMghFileSize(4)), 0);
  std::vector<uint8_t> mg1Version2 = MgFile(1);
  // Name and size fit a file of height 1, yet the value 2 in header byte 3 has to rule it out.
  mg1Version2[3] = 2;
  struct TCase {
    const char *Name;
    std::vector<uint8_t> Bytes;
    TOffers Expected;
  } cases[] = {
      {"x.mlt",
       std::vector<uint8_t>(12288, 0x55),
       {"TPxZxSpectrumMulticolorMLTEngine:10", "TPxZxSpectrumMulticolorMCEngine:8", "TPxZxSpectrumBWGigaEngine:8"}},
      {"x.mc",
       std::vector<uint8_t>(12288, 0x55),
       {"TPxZxSpectrumMulticolorMCEngine:10", "TPxZxSpectrumMulticolorMLTEngine:8", "TPxZxSpectrumBWGigaEngine:8"}},
      {"x.lcm",
       std::vector<uint8_t>(12288, 0x55),
       {"TPxZxSpectrumBWGigaEngine:10", "TPxZxSpectrumMulticolorMLTEngine:8", "TPxZxSpectrumMulticolorMCEngine:8"}},
      {"x.bin",
       std::vector<uint8_t>(12288, 0x55),
       {"TPxZxSpectrumMulticolorMLTEngine:8", "TPxZxSpectrumMulticolorMCEngine:8", "TPxZxSpectrumBWGigaEngine:8"}},
      {"x.ifl", std::vector<uint8_t>(9216, 0x55), {"TPxZxSpectrumMulticolor2Engine:10"}},
      {"x.mtl", std::vector<uint8_t>(6144, 0x55), {"TPxZxSpectrumMulticolorMTLEngine:10", "TPxZxSpectrumBWEngine:8"}},
      {"x.afl", std::vector<uint8_t>(3072, 0x55), {"TPxZxSpectrumMulticolor2AFLEngine:10", "TPxZxSpectrumStlEngine:8"}},
      {"x.stl", std::vector<uint8_t>(3072, 0x55), {"TPxZxSpectrumStlEngine:10", "TPxZxSpectrumMulticolor2AFLEngine:8"}},
      {"x.img",
       std::vector<uint8_t>(13824, 0x55),
       {"TPxZxSpectrumGigaEngine:10", "TPxZxSpectrumColorInterlacedEngine:8"}},
      {"x.lce",
       std::vector<uint8_t>(13824, 0x55),
       {"TPxZxSpectrumColorInterlacedEngine:10", "TPxZxSpectrumGigaEngine:8"}},
      // Multi-gigascreen files: the header must name the cell height the size implies.
      {"x.mg8", MgFile(8), {"TPxZxSpectrumGigaMGEngine:11"}},
      {"x.mg4", MgFile(8), {"TPxZxSpectrumGigaMGEngine:9"}},
      {"x.mg2", MgFile(2), {"TPxZxSpectrumGigaMGEngine:11"}},
      {"x.mg8", mg8As4, {}},
      {"x.mg4", mg4Padded, {"TPxZxSpectrumGigaMGEngine:11"}},
      {"x.bin", std::vector<uint8_t>(14080, 0x55), {}},
      {"x.mg1", MgFile(1), {"TPxZxSpectrumGigaMG1Engine:11"}},
      {"x.img", MgFile(1), {"TPxZxSpectrumGigaMG1Engine:9"}},
      {"x.mg1", mg1Version2, {}},
      // ".hlr": the viewer routine exactly.
      {"x.hlr", hlr, {"TPxZxSpectrumHlrEngine:11"}},
      {"x.bin", hlr, {"TPxZxSpectrumHlrEngine:9"}},
      {"x.hlr", hlrChanged, {}},
      {"x.hlr", std::vector<uint8_t>(hlr.begin(), hlr.end() - 1), {}},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(OffersOf("TPxZxSpectrum", c.Name, c.Bytes), c.Expected) << c.Name << ", " << c.Bytes.size() << " bytes";
}

// The expected values are read from the engine right after matching, before any picture is
// decoded, so a reader has to settle its description, aspect and palette choices while it matches.
TEST(ZxMulticolorReaders, DescriptionsAndChoices) {
  struct TCase {
    const char *File;
    const char *Description;
    uint8_t PixelAspect;
    size_t PaletteTypes;
    uint8_t ColorModels;
  } cases[] = {
      {"multicolor.mlt", "ZX Spectrum 256x192x4 multicolor image", 10, 3, 0},
      {"multicolor.mc", "ZX Spectrum 256x192x4 multicolor image", 10, 3, 0},
      {"multicolor.ifl", "ZX Spectrum 256x192x4 multicolor image", 10, 3, 0},
      {"attribute.mtl", "ZX Spectrum 64x192x4 multicolor image", 20, 3, 0},
      {"attribute.afl", "ZX Spectrum 64x96x4 multicolor image", 17, 3, 0},
      {"planes.lcm", "ZX Spectrum 256x192x3 B/W gigascreen image", 10, 0, 0},
      {"giga.img", "ZX Spectrum 256x192x8 gigascreen image", 10, 3, 3},
      {"giga.mg8", "ZX Spectrum 256x192x8 gigascreen MG8 image", 10, 3, 3},
      {"giga.mg4", "ZX Spectrum 256x192x8 gigascreen MG4 image", 10, 3, 3},
      {"giga.mg2", "ZX Spectrum 256x192x8 gigascreen MG2 image", 10, 3, 3},
      {"giga.mg1", "ZX Spectrum 256x192x8 gigascreen MG1 image", 10, 3, 3},
      {"viewer.hlr", "ZX Spectrum 256x192x8 gigascreen image", 10, 3, 3},
      {"attribute.stl", "ZX Spectrum 64x48x8 gigascreen image", 10, 3, 3},
  };
  for (const TCase &c : cases) {
    const std::vector<uint8_t> bytes = ReadTestFile(std::string("zxspectrum/") + c.File);
    TPxMemoryLoadSource source(c.File, bytes.data(), static_cast<int32_t>(bytes.size()), false);
    std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(RegisteredReaders());
    // An assertion rather than an expectation, because GetEngine(0) below needs at least one
    // offer.
    ASSERT_TRUE(offers && offers->Count() > 0) << c.File;
    const TPxSourceEngine &engine = offers->GetEngine(0);
    EXPECT_EQ(engine.Description, c.Description) << c.File;
    EXPECT_EQ(engine.PixelAspect, c.PixelAspect) << c.File;
    EXPECT_EQ(engine.PaletteTypes.size(), c.PaletteTypes) << c.File;
    EXPECT_EQ(engine.ColorModels, c.ColorModels) << c.File;
    // The rows with 3 here are the two-frame colour pictures. Their defaults matter to callers
    // that never choose: colour model 0 and the linear coloured palette.
    if (c.ColorModels == 3) {
      EXPECT_EQ(engine.ColorModel, 0) << c.File << ": \"Standard\" first";
      EXPECT_EQ(engine.PaletteType, ptColoredLinear) << c.File;
    }
  }
}

// The decoded pixels at the sample positions of multicolor-expected.txt ("file x y value", or "file x y
// main first second" for two frames).
TEST(ZxMulticolorReaders, FixturesDecodeAsTheirLayoutsSay) {
  std::ifstream in(std::string(PX_TEST_DATA) + "/zxspectrum/multicolor-expected.txt");
  ASSERT_TRUE(in.good());
  std::map<std::string, std::unique_ptr<TPxBitmap>> decoded;
  std::string line;
  int32_t samples = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string file;
    int32_t x, y, value;
    fields >> file >> x >> y >> value;
    // The reference goes into the map, so the assignment below stores the decoded picture for
    // later lines. A new file name creates an empty pointer, which makes each fixture decode at
    // its first sample line instead of at each of its lines.
    std::unique_ptr<TPxBitmap> &bitmap = decoded[file];
    if (!bitmap) {
      std::string className;
      bitmap = DecodeFirst(file, ReadTestFile("zxspectrum/" + file), nullptr, &className);
      ASSERT_TRUE(bitmap) << file;
    }
    // The position is checked before GetPixel, so a picture that came out too small ends the test
    // with the offending line in the message instead of being read outside its area.
    ASSERT_LT(x, bitmap->Width()) << line;
    ASSERT_LT(y, bitmap->Height()) << line;
    EXPECT_EQ(bitmap->GetPixel(x, y), value) << line;
    int32_t first, second;
    // The number of fields tells the two kinds of file apart. When no further numbers follow, the
    // extraction fails and the bitmap must have no frames at all.
    if (fields >> first >> second) {
      ASSERT_TRUE(bitmap->Frames() && bitmap->Frames()->Count() == 2) << file;
      EXPECT_EQ(bitmap->Frames()->GetBitmap(0).GetPixel(x, y), first) << line;
      EXPECT_EQ(bitmap->Frames()->GetBitmap(1).GetPixel(x, y), second) << line;
    } else {
      EXPECT_FALSE(bitmap->Frames()) << file;
    }
    ++samples;
  }
  // Both totals keep a truncated or empty expectation file from passing unnoticed: the 13 names
  // match the 13 fixtures in the table of DescriptionsAndChoices.
  EXPECT_EQ(decoded.size(), 13u);
  EXPECT_GT(samples, 2000);
}

// "Standard" and "Linear" give other pair colours for the same indices, the frames' colours stay; a picture
// whose frames are equal shows in every pixel pair entry 17a, which is colour a itself either way.
TEST(ZxMulticolorReaders, MixCalculations) {
  // 13824 bytes are two screens of 6912, each with 6144 pixel bytes and 768 attributes. Both get
  // the same content, so the two frames start out equal.
  std::vector<uint8_t> img(13824, 0);
  for (int32_t screen = 0; screen < 2; ++screen) {
    uint8_t *base = img.data() + screen * ZxScreenSize;
    for (int32_t i = 0; i < 6144; ++i)
      base[i] = static_cast<uint8_t>(i * 7);
    // The mask clears bit 7, the flash bit of a Spectrum attribute, and leaves bright, paper and
    // ink varied.
    for (int32_t i = 0; i < 768; ++i)
      base[6144 + i] = static_cast<uint8_t>((i * 11) & 0x7F);
  }
  // Attribute 0 makes the first frame's cell black on black. The cell's pixel bytes lie at offsets
  // 0, 256 up to 1792, where i * 7 has a low byte of 0, so its pixels all show paper: black in the
  // first frame, bright blue in the second.
  std::vector<uint8_t> different = img;
  different[ZxScreenSize + 6144] = 0x4F; // the second frame's first cell: bright white on bright blue
  TPxMemoryLoadSource equalSource("a.img", img.data(), 13824, false),
      differentSource("b.img", different.data(), 13824, false);
  std::unique_ptr<TPxSourceEngineList> equalOffers = equalSource.MatchSourceEngines(RegisteredReaders()),
                                       differentOffers = differentSource.MatchSourceEngines(RegisteredReaders());
  TPxSourceEngine &equal = equalOffers->GetEngine(0), &mixed = differentOffers->GetEngine(0);
  // The linear model mixes black with a bright colour at the linear mean; "Pulsar" does not.
  equal.PaletteType = ptPulsar;
  mixed.PaletteType = ptPulsar;
  TPxPalette256 zx;
  // This is the reference for the plain colours; it must use the same palette type as the two
  // engines, or the comparison with a / 17 would fail.
  FillZxSpectrumPalette(zx, ptPulsar);
  std::unique_ptr<TPxBitmap> pictures[2][2];
  for (uint8_t model : {0, 1}) {
    equal.ColorModel = model;
    mixed.ColorModel = model;
    pictures[model][0] = equal.GetBitmap();
    pictures[model][1] = mixed.GetBitmap();
    // The steps 5 and 3 share no factor with 8, so the samples still reach every row and column
    // position within a cell.
    for (int32_t y = 0; y < 192; y += 5)
      for (int32_t x = 0; x < 256; x += 3) {
        // A pair index holds one frame's colour in the high four bits and the other's in the low
        // four. Equal frames give 16a + a = 17a, so index 85, for example, stands for colour 5 in
        // both.
        const int32_t a = pictures[model][0]->GetPixel(x, y);
        ASSERT_EQ(a % 17, 0) << x << "," << y;
        ASSERT_EQ(pictures[model][0]->GetStdRGBPixel(x, y), zx.GetStdRGB(a / 17)) << x << "," << y;
      }
  }
  // Cell (0, 0) of the second picture mixes different colours.
  const std::unique_ptr<TPxBitmap> &standard = pictures[0][1], &linear = pictures[1][1];
  int32_t mixedPixels = 0;
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      // The model may change the palette but not the indices, so the same pixel must have the same
      // index in both pictures.
      ASSERT_EQ(standard->GetPixel(x, y), linear->GetPixel(x, y));
      const int32_t pair = standard->GetPixel(x, y);
      // Different halves mean that the two frames disagree at this pixel; where they agree, the
      // two models have nothing to mix and give the same colour.
      if (pair / 16 != pair % 16) {
        ++mixedPixels;
        EXPECT_NE(standard->GetStdRGBPixel(x, y), linear->GetStdRGBPixel(x, y)) << x << "," << y;
      }
      for (int32_t f = 0; f < 2; ++f)
        EXPECT_EQ(standard->Frames()->GetBitmap(f).GetStdRGBPixel(x, y),
                  linear->Frames()->GetBitmap(f).GetStdRGBPixel(x, y));
    }
  // Without this count the loop would also pass if no pixel of the cell were mixed and the colour
  // comparison had not run.
  EXPECT_GT(mixedPixels, 0);
}

} // namespace
