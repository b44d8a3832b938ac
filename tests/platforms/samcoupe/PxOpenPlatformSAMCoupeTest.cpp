// The SAM Coupé readers: every variant's size, offsets and answer, the per-line files' checks and
// registers, the interlaced picture's one or two palettes, the byte dump and the committed fixtures.
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformSAMCoupe.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

namespace {

using TBytes = std::vector<uint8_t>;
using TNames = std::vector<std::string>;

const TBytes Mode4Field = {0x00, 0x11, 0x22, 0x7F};

// A 41-byte trailer: the colour bytes (up to 16), the 4-byte field, both twice, FF.
TBytes Trailer(const TBytes &AColors, const TBytes &AField = Mode4Field) {
  EXPECT_TRUE(AColors.size() <= 16 && AField.size() == 4);
  TBytes half(20, 0);
  std::copy(AColors.begin(), AColors.end(), half.begin());
  std::copy(AField.begin(), AField.end(), half.begin() + 16);
  TBytes trailer = half;
  trailer.insert(trailer.end(), half.begin(), half.end());
  trailer.push_back(0xFF);
  return trailer;
}

// AScreen bytes of a pattern, then AAfter.
TBytes File(size_t AScreen, const TBytes &AAfter, uint8_t ASeed = 0) {
  TBytes bytes(AScreen);
  for (size_t i = 0; i < AScreen; ++i)
    bytes[i] = static_cast<uint8_t>((i * 37 + ASeed) ^ (i >> 6));
  bytes.insert(bytes.end(), AAfter.begin(), AAfter.end());
  return bytes;
}

// A per-line file: the screen, the trailer without its FF, the records, FF.
TBytes PerLine(size_t AScreen, const TBytes &ATrailer, const std::vector<TBytes> &ARecords) {
  TBytes after(ATrailer.begin(), ATrailer.begin() + 40);
  for (const TBytes &record : ARecords)
    after.insert(after.end(), record.begin(), record.end());
  after.push_back(0xFF);
  return File(AScreen, after);
}

const TBytes Sixteen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const TBytes Mode3Colors = {0x10, 0x20, 0x40, 0x7F};

std::vector<TBytes> Records(int32_t ACount) {
  std::vector<TBytes> records;
  for (int32_t i = 0; i < ACount; ++i)
    records.push_back({static_cast<uint8_t>(i % 191), static_cast<uint8_t>(i % 16), 0x55, 0x55});
  return records;
}

uint32_t Quad(int32_t ANumber) {
  const TPxStdRGBColor c = SamTableColor(ANumber);
  return uint32_t{c.R} << 16 | uint32_t{c.G} << 8 | c.B;
}

} // namespace

TEST(SamCoupeReader, AnswersOfEveryVariant) {
  const TBytes mode3Trailer = Trailer(Mode3Colors, Mode3Colors);
  struct Row {
    const char *Name;
    TBytes Bytes;
    TNames Expected;
  } rows[] = {
      {"a.ss1", File(6912, Trailer(Sixteen, Mode3Colors)), {"TPxSAMCoupeMode1SS1Engine:10"}},
      {"a.ss1", File(6912, Trailer(Sixteen)), {"TPxSAMCoupeMode1SS1Engine:11"}},
      {"a.bin", File(6912, Trailer(Sixteen)), {"TPxSAMCoupeMode1SS1Engine:9"}},
      {"a.ssx", File(6912, Sixteen), {"TPxSAMCoupeMode1SSXEngine:10"}},
      {"a.ss1", PerLine(6912, Trailer(Sixteen), Records(3)), {"TPxSAMCoupeMode1SS1HamEngine:11"}},
      {"a.ss2", File(14336, Trailer(Sixteen, Mode3Colors)), {"TPxSAMCoupeMode2SS2Engine:10"}},
      {"a.ssx", File(12288, Sixteen), {"TPxSAMCoupeMode2SSXEngine:10"}},
      {"a.ss2", PerLine(14336, Trailer(Sixteen, Mode3Colors), Records(1)), {"TPxSAMCoupeMode2SS2HamEngine:10"}},
      // One size, two modes: the extension decides, the mode 4 signature adds the content flag.
      {"a.ss3", File(24576, mode3Trailer), {"TPxSAMCoupeMode3SS3Engine:10", "TPxSAMCoupeMode4SS4Engine:8"}},
      {"a.ss4", File(24576, mode3Trailer), {"TPxSAMCoupeMode4SS4Engine:10", "TPxSAMCoupeMode3SS3Engine:8"}},
      {"a.ss4", File(24576, Trailer(Sixteen)), {"TPxSAMCoupeMode4SS4Engine:11", "TPxSAMCoupeMode3SS3Engine:9"}},
      {"a.ss3", File(24576, Trailer(Sixteen)), {"TPxSAMCoupeMode3SS3Engine:11", "TPxSAMCoupeMode4SS4Engine:9"}},
      {"a.scs4", File(24576, Trailer(Sixteen)), {"TPxSAMCoupeMode4SS4Engine:11", "TPxSAMCoupeMode3SS3Engine:9"}},
      {"a.ssx", File(24576, Mode3Colors), {"TPxSAMCoupeMode3SSXEngine:10"}},
      {"a.ssx", File(24576, Sixteen), {"TPxSAMCoupeMode4SSXEngine:10"}},
      {"a.ss4",
       PerLine(24576, Trailer(Sixteen), Records(2)),
       {"TPxSAMCoupeModeSS4HamEngine:11", "TPxSAMCoupeMode3SS3HamEngine:9"}},
      {"a.ss3",
       PerLine(24576, mode3Trailer, Records(2)),
       {"TPxSAMCoupeMode3SS3HamEngine:10", "TPxSAMCoupeModeSS4HamEngine:8"}},
      {"a.lce", File(24576, Trailer(Sixteen)), {"TPxSAMCoupeMode3SS3Engine:9", "TPxSAMCoupeMode4SS4Engine:9"}},
      {"a.lce", File(49193, Trailer(Sixteen)), {}},
      {"a.bin", File(24576, Mode3Colors), {"TPxSAMCoupeMode3SSXEngine:8"}},
      {"a.ssx", TBytes(98304, 0x7F), {"TPxSAMCoupeModeRAWEngine:10"}},
      {"a.bin", TBytes(98304, 0xFF), {"TPxSAMCoupeModeRAWEngine:8"}},
      // Colour bytes with bit 7 set are refused.
      {"a.ssx", File(6912, TBytes(16, 0x80)), {}},
      {"a.ssx", File(24576, {1, 2, 3, 0x80}), {}},
      {"a.ss1", File(6912, Trailer({0x80})), {}},
  };
  for (const Row &r : rows)
    EXPECT_EQ(Offers(r.Name, r.Bytes), r.Expected) << r.Name << ", " << r.Bytes.size() << " bytes";
  // The interlaced picture: both trailers checked; the content flag when both have the signature.
  TBytes field = File(24576, Trailer(Sixteen));
  TBytes lce = field;
  lce.insert(lce.end(), field.begin(), field.end());
  EXPECT_EQ(Offers("a.lce", lce), TNames{"TPxSAMCoupeMode4InterlacedEngine:11"});
  EXPECT_EQ(Offers("a.sl4", lce), TNames{"TPxSAMCoupeMode4InterlacedEngine:11"});
  lce[49193 + 16] = 0x01;
  EXPECT_EQ(Offers("a.bin", lce), TNames{"TPxSAMCoupeMode4InterlacedEngine:8"});
  lce[49233] = 0;
  EXPECT_EQ(Offers("a.lce", lce), TNames{});
}

TEST(SamCoupeReader, NamesSizesAndAspects) {
  struct Row {
    const char *Name;
    TBytes Bytes;
    const char *Description;
    int32_t Aspect;
  } rows[] = {
      {"a.ss1", File(6912, Trailer(Sixteen)), "SAM Coupé 256x192x4 mode 1 image", 10},
      {"a.ss1", PerLine(6912, Trailer(Sixteen), Records(1)), "SAM Coupé 256x192x4 mode 1 HAM image", 10},
      {"a.ss2", File(14336, Trailer(Sixteen)), "SAM Coupé 256x192x4 mode 2 image", 10},
      {"a.ssx", File(12288, Sixteen), "SAM Coupé 256x192x4 mode 2 image", 10},
      {"a.ss3", File(24576, Trailer(Sixteen)), "SAM Coupé 512x192x2 mode 3 image", 1},
      {"a.ss3", PerLine(24576, Trailer(Sixteen), Records(1)), "SAM Coupé 512x192x2 mode 3 HAM image", 1},
      {"a.ssx", File(24576, Sixteen), "SAM Coupé 256x192x4 mode 4 image", 10},
      {"a.ss4", PerLine(24576, Trailer(Sixteen), Records(1)), "SAM Coupé 256x192x4 mode 4 HAM image", 10},
      {"a.ssx", TBytes(98304, 1), "SAM Coupé 512x192x8 RAW image", 1},
  };
  for (const Row &r : rows) {
    TPxMemoryLoadSource source(r.Name, r.Bytes.data(), static_cast<int32_t>(r.Bytes.size()), false);
    std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(RegisteredReaders());
    ASSERT_TRUE(offers && offers->Count() > 0) << r.Description;
    EXPECT_EQ(offers->GetEngine(0).Description, r.Description);
    EXPECT_EQ(offers->GetEngine(0).PixelAspect, r.Aspect) << r.Description;
  }
  TBytes field = File(24576, Trailer(Sixteen)), lce = field;
  lce.insert(lce.end(), field.begin(), field.end());
  std::string description;
  ASSERT_TRUE(DecodeFirst("a.lce", lce, &description));
  EXPECT_EQ(description, "SAM Coupé 256x384x4 mode 4 interlaced image");
}

// A per-line file is refused when its trailer area ends with FF, when anything but one FF follows its
// records, with 128 records and with a record for line 0 (byte 0 = 255) or beyond line 191.
TEST(SamCoupeReader, PerLineRejects) {
  const TBytes trailer = Trailer(Sixteen);
  const auto ham = [](const TBytes &ABytes) {
    const TNames offers = Offers("a.ss4", ABytes);
    return std::find(offers.begin(), offers.end(), "TPxSAMCoupeModeSS4HamEngine:11") != offers.end();
  };
  EXPECT_TRUE(ham(PerLine(24576, trailer, Records(127))));
  EXPECT_FALSE(ham(PerLine(24576, trailer, Records(128))));
  EXPECT_TRUE(ham(PerLine(24576, trailer, {{190, 15, 0x7F, 0x7F}})));
  for (const TBytes &record :
       std::vector<TBytes>{{191, 0, 1, 1}, {255, 0, 1, 1}, {0, 16, 1, 1}, {0, 0, 0x80, 1}, {0, 0, 1, 0x80}})
    EXPECT_FALSE(ham(PerLine(24576, trailer, {record}))) << int(record[0]) << " " << int(record[1]);
  TBytes endMarkAt40 = PerLine(24576, trailer, Records(2));
  endMarkAt40[24576 + 40] = 0xFF;
  EXPECT_FALSE(ham(endMarkAt40));
  TBytes oneMore = PerLine(24576, trailer, Records(2));
  oneMore.push_back(0xFF);
  EXPECT_FALSE(ham(oneMore));
  TBytes fourMore = PerLine(24576, trailer, Records(2));
  fourMore.insert(fourMore.end(), {1, 1, 1, 0xFF});
  EXPECT_FALSE(ham(fourMore));
  TBytes noEnd = PerLine(24576, trailer, Records(2));
  noEnd.back() = 0xFE;
  EXPECT_FALSE(ham(noEnd));
}

// Colour bytes decode by their bits: the palette of a mode 4 file naming all 128 colours (16 files) is
// the table.
TEST(SamCoupeReader, ColourBytesDecodeToTheTable) {
  for (int32_t first = 0; first < 128; first += 16) {
    TBytes colors;
    for (int32_t n = first; n < first + 16; ++n)
      colors.push_back(static_cast<uint8_t>(n));
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("a.ssx", File(24576, colors));
    ASSERT_TRUE(bitmap);
    for (int32_t i = 0; i < 16; ++i)
      EXPECT_EQ(bitmap->Palette().GetRGBQuad(i), Quad(first + i)) << first + i;
  }
}

TEST(SamCoupeReader, Modes1And2) {
  // Mode 1: pixel bytes in the ZX order, one attribute per 8 x 8 cell; mode 2: lines in order, one
  // attribute per byte.  Ink bits 0-2, paper bits 3-5, bit 6 adds 8 to both.
  TBytes mode1 = File(6912, Trailer(Sixteen));
  std::fill(mode1.begin(), mode1.begin() + 6912, 0);
  mode1[SamMode1PixelAddress(1, 9)] = 0x80; // pixel (8, 9), cell (1, 1)
  mode1[6144 + 32 + 1] = 0x40 | (2 << 3) | 5;
  TBytes mode2 = File(14336, Trailer(Sixteen));
  std::fill(mode2.begin(), mode2.begin() + 14336, 0);
  mode2[9 * 32 + 1] = 0x80; // pixel (8, 9)
  mode2[8192 + 9 * 32 + 1] = (3 << 3) | 6;
  TBytes raw2 = File(12288, Sixteen);
  std::fill(raw2.begin(), raw2.begin() + 12288, 0);
  raw2[9 * 32 + 1] = 0x01; // pixel (15, 9)
  raw2[6144 + 9 * 32 + 1] = 0x40 | (3 << 3) | 6;
  struct Row {
    const char *Name;
    TBytes Bytes;
    int32_t X, Y, Ink, Paper, Below;
  } rows[] = {{"a.ss1", mode1, 8, 9, 13, 10, 10}, {"a.ss2", mode2, 8, 9, 6, 3, 0}, {"a.ssx", raw2, 15, 9, 14, 11, 0}};
  for (const Row &r : rows) {
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst(r.Name, r.Bytes);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->BitsPerPixel(), 4);
    EXPECT_EQ(PaletteQuads(bitmap->Palette()).size(), 16u);
    EXPECT_EQ(bitmap->GetPixel(r.X, r.Y), r.Ink) << r.Name;
    const int32_t other = r.X == 8 ? 9 : 14;
    EXPECT_EQ(bitmap->GetPixel(other, r.Y), r.Paper) << r.Name;
    EXPECT_EQ(bitmap->GetPixel(r.X, r.Y + 1), r.Below) << r.Name; // the cell's paper, or line 10's attribute 0
  }
}

// In a mode 3 file with a trailer a pixel value 1 shows trailer colour 2 and value 2 colour 1; in the
// raw file they show colours 1 and 2.
TEST(SamCoupeReader, Mode3ValueOrder) {
  TBytes screen(24576, 0);
  screen[0] = 0x1B; // values 0, 1, 2, 3
  TBytes plain = screen, raw = screen;
  const TBytes trailer = Trailer(Mode3Colors, Mode3Colors);
  plain.insert(plain.end(), trailer.begin(), trailer.end());
  raw.insert(raw.end(), Mode3Colors.begin(), Mode3Colors.end());
  for (const auto &[name, bytes, shown] : {std::tuple{"a.ss3", plain, std::vector<int32_t>{0x10, 0x40, 0x20, 0x7F}},
                                           std::tuple{"a.ssx", raw, std::vector<int32_t>{0x10, 0x20, 0x40, 0x7F}}}) {
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst(name, bytes);
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->Width(), 512);
    EXPECT_EQ(PaletteQuads(bitmap->Palette()), (std::vector<uint32_t>{Quad(0x10), Quad(0x20), Quad(0x40), Quad(0x7F)}));
    for (int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(ShownColor(*bitmap, x, 0), SamTableColor(shown[x])) << name << " " << x;
  }
}

// The registers start with the trailer's colours; a record applies from line byte 0 + 1, so byte 0 = 190
// changes the last line only.  The picture palette holds every colour once, by ascending luminance.
TEST(SamCoupeReader, PerLineRegisters) {
  TBytes screen(24576, 0x33); // every pixel shows register 3
  TBytes trailer = Trailer({0, 0, 0, 0x10, 0x10});
  TBytes bytes = screen;
  bytes.insert(bytes.end(), trailer.begin(), trailer.begin() + 40);
  for (const TBytes &record : std::vector<TBytes>{{9, 3, 0x7F, 0x7F}, {190, 3, 0x20, 0x20}, {9, 5, 0x08, 0x08}})
    bytes.insert(bytes.end(), record.begin(), record.end());
  bytes.push_back(0xFF);
  std::string reader;
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("a.ss4", bytes, nullptr, &reader);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(reader, "TPxSAMCoupeModeSS4HamEngine");
  EXPECT_EQ(bitmap->BitsPerPixel(), 8);
  EXPECT_EQ(PaletteQuads(bitmap->Palette()),
            (std::vector<uint32_t>{Quad(0), Quad(8), Quad(0x10), Quad(0x20), Quad(0x7F)}));
  for (auto [y, number] :
       {std::pair{0, 0x10}, std::pair{9, 0x10}, std::pair{10, 0x7F}, std::pair{190, 0x7F}, std::pair{191, 0x20}})
    EXPECT_EQ(ShownColor(*bitmap, 100, y), SamTableColor(number)) << y;
}

// Mode 3 has four registers: records may name up to 15, and those above 3 change nothing.
TEST(SamCoupeReader, Mode3PerLineIgnoresRegistersAbove3) {
  TBytes bytes(24576, 0x55); // every pixel value 1: register 2 through the trailer order
  const TBytes trailer = Trailer(Mode3Colors, Mode3Colors);
  bytes.insert(bytes.end(), trailer.begin(), trailer.begin() + 40);
  for (const TBytes &record : std::vector<TBytes>{{0, 7, 0x08, 0x08}, {0, 2, 0x01, 0x01}})
    bytes.insert(bytes.end(), record.begin(), record.end());
  bytes.push_back(0xFF);
  std::string reader;
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("a.ss3", bytes, nullptr, &reader);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(reader, "TPxSAMCoupeMode3SS3HamEngine");
  EXPECT_EQ(ShownColor(*bitmap, 0, 0), SamTableColor(0x40));
  EXPECT_EQ(ShownColor(*bitmap, 511, 1), SamTableColor(0x01));
  for (int32_t x = 0; x < 512; ++x)
    ASSERT_NE(ShownColor(*bitmap, x, 191), SamTableColor(0x08)) << x;
}

// One palette when both fields list the same colours; when they differ (here only in entry 15) 32
// colours, the odd lines indexing the second 16.
TEST(SamCoupeReader, InterlacedPalettes) {
  TBytes first = File(24576, Trailer(Sixteen)), second = File(24576, Trailer(Sixteen), 5);
  TBytes lce = first;
  lce.insert(lce.end(), second.begin(), second.end());
  std::unique_ptr<TPxBitmap> shared = DecodeFirst("a.lce", lce);
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->BitsPerPixel(), 4);
  EXPECT_EQ(shared->Palette().GetCount(), 16);
  lce[49193 + 15] = 0x7F;
  lce[49193 + 35] = 0x7F;
  std::unique_ptr<TPxBitmap> two = DecodeFirst("a.lce", lce);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->BitsPerPixel(), 8);
  ASSERT_EQ(two->Palette().GetCount(), 32);
  EXPECT_EQ(two->Palette().GetRGBQuad(15), Quad(15));
  EXPECT_EQ(two->Palette().GetRGBQuad(31), Quad(0x7F));
  for (auto [x, y] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{7, 1}, std::pair{200, 2}, std::pair{255, 383}}) {
    const uint8_t byte = lce[(y % 2) * 24617 + (y / 2) * 128 + x / 2];
    const int32_t value = x % 2 ? byte & 15 : byte >> 4;
    EXPECT_EQ(shared->GetPixel(x, y), value) << x << ", " << y;
    EXPECT_EQ(two->GetPixel(x, y), value + 16 * (y % 2)) << x << ", " << y;
  }
}

// One colour number per byte; a colour number has 7 bits, so bit 7 of a byte is not part of it (as in
// the palette bytes) and every pixel names one of the 128 colours.
TEST(SamCoupeReader, ByteDump) {
  TBytes dump(98304);
  for (size_t i = 0; i < dump.size(); ++i)
    dump[i] = static_cast<uint8_t>(i % 256);
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("a.ssx", dump);
  ASSERT_TRUE(bitmap);
  ASSERT_EQ(bitmap->Palette().GetCount(), 128);
  struct TCase {
    int32_t X, Y, Value;
  } cases[] = {{5, 0, 5}, {127, 0, 127}, {128, 0, 0}, {133, 0, 5}, {255, 0, 127}, {0, 1, 0}, {511, 191, 127}};
  for (const TCase &c : cases)
    EXPECT_EQ(bitmap->GetPixel(c.X, c.Y), c.Value) << c.X << ", " << c.Y;
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(77), Quad(77));
}

// The committed fixtures: the hand-built mode 1 and 2 files and the byte dump, and files of our writer.
TEST(SamCoupeReader, Fixtures) {
  struct Row {
    const char *File;
    const char *Reader;
  } rows[] = {
      {"mode1.ss1", "TPxSAMCoupeMode1SS1Engine"},
      {"mode1.ssx", "TPxSAMCoupeMode1SSXEngine"},
      {"mode1-lines.ss1", "TPxSAMCoupeMode1SS1HamEngine"},
      {"mode2.ss2", "TPxSAMCoupeMode2SS2Engine"},
      {"mode2.ssx", "TPxSAMCoupeMode2SSXEngine"},
      {"mode2-lines.ss2", "TPxSAMCoupeMode2SS2HamEngine"},
      {"dump.ssx", "TPxSAMCoupeModeRAWEngine"},
      {"mode3.ss3", "TPxSAMCoupeMode3SS3Engine"},
      {"mode3.ssx", "TPxSAMCoupeMode3SSXEngine"},
      {"mode4.ssx", "TPxSAMCoupeMode4SSXEngine"},
      {"lines.ss4", "TPxSAMCoupeModeSS4HamEngine"},
      {"interlaced.lce", "TPxSAMCoupeMode4InterlacedEngine"},
  };
  for (const Row &r : rows) {
    std::string reader;
    EXPECT_TRUE(DecodeFirst(r.File, ReadTestFile(std::string("samcoupe/") + r.File), nullptr, &reader)) << r.File;
    EXPECT_EQ(reader, r.Reader) << r.File;
  }
}
