// The Sega Master System readers: ".sbm" and MEKA offers, the text of an ".sbm", and the renderer of
// tiles and sprites on chip states built here.
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

using TNames = std::vector<std::string>;

constexpr int32_t NameTable = 0x3800;
constexpr int32_t SpriteTable = 0x3F00;
constexpr int32_t SpritePatterns = 0x2000;

// A chip state: the name table at 0x3800, the sprite table at 0x3F00 and sprite patterns at 0x2000, no
// scrolling, every sprite below the screen.
struct TSmsState {
  std::array<uint8_t, 16> Registers{0x04, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0};
  std::array<uint8_t, 32> ColorRam{};
  std::vector<uint8_t> VideoRam = std::vector<uint8_t>(16384, 0);

  TSmsState() {
    for (int32_t i = 0; i < 32; ++i)
      ColorRam[i] = static_cast<uint8_t>(i * 2 + 1);
    for (int32_t n = 0; n < 64; ++n)
      VideoRam[SpriteTable + n] = 224;
  }
  // Pixel (AX, AY) of the pattern at AAddress set to AValue.
  void Pixel(int32_t AAddress, int32_t AX, int32_t AY, int32_t AValue) {
    for (int32_t plane = 0; plane < 4; ++plane) {
      uint8_t &b = VideoRam[AAddress + AY * 4 + plane];
      b = static_cast<uint8_t>((b & ~(0x80 >> AX)) | (((AValue >> plane) & 1) << (7 - AX)));
    }
  }
  void Fill(int32_t AAddress, int32_t AValue) {
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x)
        Pixel(AAddress, x, y, AValue);
  }
  void Name(int32_t ARow, int32_t AColumn, uint16_t AWord) {
    VideoRam[NameTable + ARow * 64 + AColumn * 2] = static_cast<uint8_t>(AWord);
    VideoRam[NameTable + ARow * 64 + AColumn * 2 + 1] = static_cast<uint8_t>(AWord >> 8);
  }
  void Sprite(int32_t AN, int32_t AY, int32_t AX, int32_t ATile) {
    VideoRam[SpriteTable + AN] = static_cast<uint8_t>(AY);
    VideoRam[SpriteTable + 128 + 2 * AN] = static_cast<uint8_t>(AX);
    VideoRam[SpriteTable + 129 + 2 * AN] = static_cast<uint8_t>(ATile);
  }

  // The text area holds at least one byte (the chip state lies after it); a zero byte reads as nothing.
  std::vector<uint8_t> Sbm(const std::string &AText = "") const {
    const std::string text = AText.empty() ? std::string(1, '\0') : AText;
    std::vector<uint8_t> bytes = {'M', 'S', 'B', 'M', 'P', 0, 9};
    const size_t state = 9 + text.size();
    bytes.push_back(static_cast<uint8_t>(state));
    bytes.push_back(static_cast<uint8_t>(state >> 8));
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.insert(bytes.end(), Registers.begin(), Registers.end());
    bytes.insert(bytes.end(), ColorRam.begin(), ColorRam.end());
    bytes.resize(bytes.size() + 32, 0);
    bytes.insert(bytes.end(), VideoRam.begin(), VideoRam.end());
    return bytes;
  }
  // A MEKA snapshot of AVersion with ATrailing bytes after the colour RAM.
  std::vector<uint8_t> Meka(uint8_t AVersion, size_t ATrailing = 16, uint8_t AByte6 = 0) const {
    std::vector<uint8_t> bytes = {'M', 'E', 'K', 'A', 0x1A, AVersion, AByte6};
    bytes.resize((AVersion >= 12 ? 11 : 7) + 52, 0x33);
    bytes.insert(bytes.end(), Registers.begin(), Registers.end());
    bytes.resize(bytes.size() + (AVersion >= 13 ? 30 : 28) + 8192, 0x44);
    bytes.insert(bytes.end(), VideoRam.begin(), VideoRam.end());
    bytes.insert(bytes.end(), ColorRam.begin(), ColorRam.end());
    bytes.resize(bytes.size() + ATrailing, 0x55);
    return bytes;
  }

  std::unique_ptr<TPxBitmap> Decode(std::string *ADescription = nullptr) const {
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.sbm", Sbm(), ADescription);
    EXPECT_TRUE(bitmap);
    return bitmap;
  }
};

// The pixels of line AY from AX on.
std::vector<int32_t> Pixels(const TPxBitmap &ABitmap, int32_t AX, int32_t AY, int32_t ACount) {
  std::vector<int32_t> pixels;
  for (int32_t x = AX; x < AX + ACount; ++x)
    pixels.push_back(ABitmap.GetPixel(x, AY));
  return pixels;
}

TEST(SegaMasterSystemReader, SbmOffers) {
  const TSmsState screen;
  const std::vector<uint8_t> sbm = screen.Sbm("Text");
  EXPECT_EQ(Offers("x.sbm", sbm), (TNames{"TPxSegaMasterSystemEngine:11"}));
  EXPECT_EQ(Offers("x.bin", sbm), (TNames{"TPxSegaMasterSystemEngine:9"}));
  std::vector<uint8_t> longer = sbm, shorter = sbm;
  longer.push_back(0);
  shorter.pop_back();
  EXPECT_EQ(Offers("x.sbm", longer), TNames{});
  EXPECT_EQ(Offers("x.sbm", shorter), TNames{});
  TSmsState notMode4;
  notMode4.Registers[0] = 0xFB;
  EXPECT_EQ(Offers("x.sbm", notMode4.Sbm()), TNames{});
}

TEST(SegaMasterSystemReader, SbmText) {
  struct TCase {
    std::string Text, Comment;
  } cases[] = {
      {"Title\r\nAuthor\n\x1A\r\nmore", "Title / Author"},
      {"A\n\rB\rC\r\nD", "A / B / C"}, // LF CR ends one line; three lines at most
      {"A\n\nC", "A / C"},
      {"\r\nB\r\n", "B"},
      {"A\x1A"
       "B\nC",
       "A"},
      {"\x1A"
       "A",
       ""},
      {" \t Title \x01\n  by me  ", "Title / by me"},
      {"Caf\xE9 \x80", "Caf\u00E9 \u20AC"},
      {"", ""},
  };
  const TSmsState screen;
  for (const TCase &c : cases) {
    const std::vector<uint8_t> sbm = screen.Sbm(c.Text);
    TPxMemoryLoadSource source("x.sbm", sbm.data(), static_cast<int32_t>(sbm.size()), false);
    std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(RegisteredReaders());
    ASSERT_TRUE(offers && offers->Count() == 1) << c.Text;
    EXPECT_EQ(offers->GetEngine(0).Comment, c.Comment) << c.Text;
  }
}

// Colour RAM entries through the 64 master colours; the screen and its description.
TEST(SegaMasterSystemReader, PaletteAndSize) {
  TSmsState screen;
  screen.ColorRam[0] = 0xC3; // bits 6 and 7 are not colour
  screen.ColorRam[1] = 0x19; // red 1, green 2, blue 1
  screen.ColorRam[31] = 0x3F;
  std::string description;
  std::unique_ptr<TPxBitmap> bitmap = screen.Decode(&description);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(description, "Sega Master System 256x192x5 image");
  EXPECT_EQ(bitmap->BitsPerPixel(), 8);
  ASSERT_EQ(bitmap->Palette().GetCount(), 32);
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(0), 0xFF0000u);
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(1), 0x55AA55u);
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(31), 0xFFFFFFu);
}

// A one-pixel tile (value 5 at its top left) under each flip, and in the second palette.
TEST(SegaMasterSystemReader, TileFlipsAndPalettes) {
  struct TCase {
    uint16_t Flags;
    int32_t X, Y, Value;
  } cases[] = {
      {0x000, 0, 0, 5}, {0x200, 7, 0, 5},  {0x400, 0, 7, 5},
      {0x600, 7, 7, 5}, {0x800, 0, 0, 21}, // the second palette: 5 + 16
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Flags);
    TSmsState screen;
    screen.Pixel(32, 0, 0, 5);
    screen.Name(1, 2, static_cast<uint16_t>(1 | c.Flags));
    std::unique_ptr<TPxBitmap> bitmap = screen.Decode();
    ASSERT_TRUE(bitmap);
    for (int32_t y = 8; y < 16; ++y)
      for (int32_t x = 16; x < 24; ++x) {
        const bool set = x == 16 + c.X && y == 8 + c.Y;
        // Value 0 of the first palette is transparent; of the second it is drawn as 16.
        EXPECT_EQ(bitmap->GetPixel(x, y), set ? c.Value : (c.Flags & 0x800 ? 16 : 0)) << x << ", " << y;
      }
  }
}

// Background without priority, then sprites, then background with priority, whose value 0 lets the
// sprite through.
TEST(SegaMasterSystemReader, Priority) {
  for (const bool priority : {false, true}) {
    SCOPED_TRACE(priority);
    TSmsState screen;
    screen.Pixel(32, 0, 0, 5);
    screen.Name(0, 0, priority ? 0x1001 : 0x0001);
    screen.Fill(SpritePatterns + 2 * 32, 3);
    screen.Sprite(0, 255, 0, 2); // lines 0..7
    std::unique_ptr<TPxBitmap> bitmap = screen.Decode();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(Pixels(*bitmap, 0, 0, 3), (std::vector<int32_t>{priority ? 5 : 19, 19, 19}));
  }
}

// Vertical scrolling wraps around the 224 lines of 28 tile rows; horizontal around the 256 columns.
TEST(SegaMasterSystemReader, Scrolling) {
  TSmsState screen;
  screen.Fill(32, 1);
  screen.Fill(64, 2);
  screen.Fill(96, 3);
  screen.Pixel(128, 0, 0, 4);
  screen.Name(0, 0, 2);
  screen.Name(1, 0, 1);
  screen.Name(24, 0, 3);
  screen.Name(5, 1, 4);
  std::unique_ptr<TPxBitmap> still = screen.Decode();
  ASSERT_TRUE(still);
  EXPECT_EQ(still->GetPixel(0, 0), 2);
  EXPECT_EQ(still->GetPixel(8, 40), 4);
  screen.Registers[9] = 8;
  screen.Registers[8] = 3;
  std::unique_ptr<TPxBitmap> scrolled = screen.Decode();
  ASSERT_TRUE(scrolled);
  // Column 0 moves round to 253.  Tile row 1 at the top; row 24 at lines 184..191; row 0 at lines 216..223,
  // out of sight.
  for (int32_t y = 0; y < 192; ++y) {
    EXPECT_NE(scrolled->GetPixel(253, y), 2) << y;
    EXPECT_EQ(scrolled->GetPixel(253, y), y < 8 ? 1 : y >= 184 ? 3 : 0) << y;
  }
  // Column 1 of tile row 5 moves 3 columns left and 8 lines up.
  EXPECT_EQ(scrolled->GetPixel(5, 32), 4);
  EXPECT_EQ(scrolled->GetPixel(8, 40), 0);
}

// Register 0 bit 5 hides the leftmost 8 columns (the picture is 248 wide); bit 3 moves sprites 8 to the
// left.
TEST(SegaMasterSystemReader, HiddenColumnAndSpriteShift) {
  struct TCase {
    uint8_t Register0;
    int32_t Width;
    int32_t SpriteX; // where a sprite at X = 16 starts
    int32_t TileX;   // where column 8 of the name table starts
  } cases[] = {{0x04, 256, 16, 8}, {0x0C, 256, 8, 8}, {0x24, 248, 8, 0}, {0x2C, 248, 0, 0}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Register0));
    TSmsState screen;
    screen.Registers[0] = c.Register0;
    screen.Pixel(32, 0, 0, 5);
    screen.Name(2, 1, 1); // lines 16..23, columns 8..15
    screen.Fill(SpritePatterns + 32, 7);
    screen.Sprite(0, 255, 16, 1); // lines 0..7
    std::string description;
    std::unique_ptr<TPxBitmap> bitmap = screen.Decode(&description);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(description, "Sega Master System " + std::to_string(c.Width) + "x192x5 image");
    ASSERT_EQ(bitmap->Width(), c.Width);
    EXPECT_EQ(Pixels(*bitmap, c.SpriteX, 0, 8), std::vector<int32_t>(8, 23));
    if (c.SpriteX > 0) {
      EXPECT_EQ(bitmap->GetPixel(c.SpriteX - 1, 0), 0);
    }
    EXPECT_EQ(bitmap->GetPixel(c.SpriteX + 8, 0), 0);
    EXPECT_EQ(bitmap->GetPixel(c.TileX, 16), 5);
  }
}

// 8 x 16 sprites: the tile number with bit 0 cleared, then the next tile for rows 8..15.
TEST(SegaMasterSystemReader, TallSprites) {
  for (const bool tall : {false, true}) {
    SCOPED_TRACE(tall);
    TSmsState screen;
    screen.Registers[1] = tall ? 0x02 : 0x00;
    screen.Fill(SpritePatterns + 4 * 32, 4);
    screen.Fill(SpritePatterns + 5 * 32, 5);
    screen.Sprite(0, 9, 40, 5); // from line 10
    std::unique_ptr<TPxBitmap> bitmap = screen.Decode();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetPixel(40, 9), 0);
    EXPECT_EQ(bitmap->GetPixel(40, 10), tall ? 20 : 21);
    EXPECT_EQ(bitmap->GetPixel(47, 17), tall ? 20 : 21);
    EXPECT_EQ(bitmap->GetPixel(40, 18), tall ? 21 : 0);
    EXPECT_EQ(bitmap->GetPixel(40, 25), tall ? 21 : 0);
    EXPECT_EQ(bitmap->GetPixel(40, 26), 0);
  }
}

// The sprite list ends at Y 208; at each position the try ends after eight covering sprites that show
// nothing there, so a ninth is hidden.
TEST(SegaMasterSystemReader, SpriteListAndLimit) {
  struct TCase {
    const char *Name;
    int32_t Before;   // covering sprites before the one at X 0
    int32_t BeforeX;  // their X
    bool EndFirst;    // Y 208 first in the list
    int32_t Expected; // pixel (0, 10)
  } cases[] = {
      {"alone", 0, 0, false, 22},
      {"seventh", 7, 100, false, 22},
      {"ninth, the others elsewhere", 8, 100, false, 0},
      {"ninth, the others transparent here", 8, 0, false, 0},
      {"after the end of the list", 0, 0, true, 0},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TSmsState screen;
    screen.Fill(SpritePatterns + 6 * 32, 6);
    screen.Fill(SpritePatterns + 3 * 32, 1);
    int32_t n = 0;
    if (c.EndFirst)
      screen.VideoRam[SpriteTable + n++] = 208;
    for (int32_t i = 0; i < c.Before; ++i)
      screen.Sprite(n++, 9, c.BeforeX, c.BeforeX == 0 ? 0 : 3); // tile 0 is empty
    screen.Sprite(n, 9, 0, 6);
    std::unique_ptr<TPxBitmap> bitmap = screen.Decode();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetPixel(0, 10), c.Expected);
    if (c.Before > 0 && c.BeforeX == 100) {
      EXPECT_EQ(bitmap->GetPixel(100, 10), 17) << "the first covering sprite shows";
    }
  }
}

// MEKA snapshots of versions 5 to 14 show the same screen as an ".sbm" of their chip state, whatever
// the name.
TEST(SegaMasterSystemReader, MekaSnapshots) {
  TSmsState screen;
  screen.Registers[0] = 0x24;
  screen.Fill(32, 9);
  screen.Name(3, 4, 1);
  screen.Fill(SpritePatterns, 2);
  screen.Sprite(0, 50, 60, 0);
  screen.ColorRam[9] = 0x30;
  std::unique_ptr<TPxBitmap> expected = screen.Decode();
  ASSERT_TRUE(expected);
  struct TCase {
    uint8_t Version;
    bool Accepted;
  } cases[] = {{4, false}, {5, true}, {11, true}, {12, true}, {13, true}, {14, true}, {15, false}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Version));
    const std::vector<uint8_t> meka = screen.Meka(c.Version);
    for (const char *name : {"x.s00", "x.sbm", "x.tim"})
      EXPECT_EQ(Offers(name, meka), c.Accepted ? TNames{"TPxMekaSnapshotEngine:1"} : TNames{}) << name;
    if (!c.Accepted)
      continue;
    std::string description;
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.s00", meka, &description);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(description, "Sega Master System 248x192x5 image");
    EXPECT_EQ(CompareBitmaps(*expected, *bitmap), "");
  }
  EXPECT_EQ(Offers("x.s00", screen.Meka(13, 0)), TNames{}) << "ends with its colour RAM";
  EXPECT_EQ(Offers("x.s00", screen.Meka(13, 1)), TNames{"TPxMekaSnapshotEngine:1"});
  EXPECT_EQ(Offers("x.s00", screen.Meka(13, 16, 1)), TNames{}) << "byte 6 not 0";
  TSmsState notMode4 = screen;
  notMode4.Registers[0] = 0x20;
  EXPECT_EQ(Offers("x.s00", notMode4.Meka(13)), TNames{});
}

} // namespace
