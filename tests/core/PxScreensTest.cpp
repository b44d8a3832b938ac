/*
 * Checks that pixels of 1, 2, 4, 8 and 16 bits are packed into caller-supplied memory as expected,
 * and read back the same way. A factory picks the screen type from the bit depth, so one table or
 * loop can run the same steps on each depth. The tests hold the memory themselves, which lets them
 * compare raw bytes as well as the values GetPixel returns. Mirroring is a switch on the screen
 * that changes which column an X addresses.
 */
#include "PxScreens.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// The screen works directly on the given memory, so the buffer must outlive it and hold height
// times BytesPerLine bytes.
std::unique_ptr<TPxBitmapData> MakeScreen(int bits, int32_t width, int32_t height, uint8_t *memory) {
  switch (bits) {
  case 1: return std::make_unique<TPxScreen1>(width, height, memory);
  case 2: return std::make_unique<TPxScreen2>(width, height, memory);
  case 4: return std::make_unique<TPxScreen4>(width, height, memory);
  case 8: return std::make_unique<TPxScreen8>(width, height, memory);
  default: return std::make_unique<TPxScreen16>(width, height, memory);
  }
}

} // namespace

// Each row writes one pixel into a buffer pre-filled with Fill and compares the whole buffer, so a
// write that touches a neighbour's bits shows up.
TEST(Screens, PixelsLandInThePackedLayout) {
  struct {
    int Bits;
    int32_t Width, Height;
    bool Mirror;
    int32_t X, Y, Value;
    uint8_t Fill;
    std::vector<uint8_t> Bytes;
    int32_t Read; // GetPixel afterwards
  } cases[] = {
      {1, 10, 1, false, 9, 0, 1, 0x00, {0x00, 0x40}, 1},
      {1, 10, 1, true, 0, 0, 1, 0x00, {0x00, 0x40}, 1},
      {1, 10, 1, false, 0, 0, 5, 0x00, {0x80, 0x00}, 1}, // any non-zero value sets the bit
      {1, 10, 1, false, 3, 0, 0, 0xFF, {0xEF, 0xFF}, 0},
      {1, 10, 2, false, 0, 1, 1, 0x00, {0x00, 0x00, 0x80, 0x00}, 1},
      {2, 5, 1, false, 1, 0, 7, 0x00, {0x30, 0x00}, 3},
      {2, 5, 1, false, 1, 0, 0, 0xFF, {0xCF, 0xFF}, 0},
      {2, 5, 1, true, 0, 0, 2, 0x00, {0x00, 0x80}, 2},
      {2, 5, 1, true, 4, 0, 1, 0x00, {0x40, 0x00}, 1},
      {4, 3, 1, false, 2, 0, 0xA, 0x00, {0x00, 0xA0}, 0xA},
      {4, 3, 1, false, 1, 0, 18, 0x00, {0x02, 0x00}, 2},
      {4, 3, 1, false, 0, 0, 0, 0xFF, {0x0F, 0xFF}, 0},
      {4, 3, 1, true, 0, 0, 5, 0x00, {0x00, 0x50}, 5},
      {4, 5, 1, true, 0, 0, 9, 0x00, {0x00, 0x00, 0x90}, 9}, // mirrored X = 0 is the high nibble of byte 2
      {8, 4, 1, true, 0, 0, 0x1FF, 0x00, {0x00, 0x00, 0x00, 0xFF}, 0xFF},
      {8, 4, 2, false, 0, 1, 7, 0x00, {0, 0, 0, 0, 7, 0, 0, 0}, 7},
      {16, 2, 1, false, 1, 0, 0x1234, 0x00, {0x00, 0x00, 0x34, 0x12}, 0x1234},
      {16, 2, 1, true, 0, 0, 0x12345, 0xFF, {0xFF, 0xFF, 0x45, 0x23}, 0x2345},
  };
  for (const auto &c : cases) {
    // The buffer takes its size from the expected bytes, so each row of the table must list the
    // whole picture, padding bits included.
    std::vector<uint8_t> memory(c.Bytes.size(), c.Fill);
    auto screen = MakeScreen(c.Bits, c.Width, c.Height, memory.data());
    // This has to stop the test before SetPixel runs, since a wrong line size could put the write
    // outside the buffer.
    ASSERT_EQ(static_cast<size_t>(screen->BytesPerLine()) * c.Height, memory.size()) << c.Bits << " bits";
    screen->SetMirror(c.Mirror);
    screen->SetPixel(c.X, c.Y, c.Value);
    EXPECT_EQ(memory, c.Bytes) << c.Bits << " bits, width " << c.Width << ", mirror " << c.Mirror << ", (" << c.X
                               << ", " << c.Y << ") = " << c.Value;
    EXPECT_EQ(screen->GetPixel(c.X, c.Y), c.Read) << c.Bits << " bits";
  }
}

TEST(Screens, BytesPerLineAndTopDownRows) {
  struct {
    int Bits;
    int32_t Width, BytesPerLine;
  } cases[] = {{1, 10, 2}, {1, 8, 1}, {2, 5, 2}, {2, 4, 1}, {4, 3, 2}, {8, 4, 4}, {16, 3, 6}};
  uint8_t memory[64] = {};
  for (auto c : cases) {
    auto screen = MakeScreen(c.Bits, c.Width, 3, memory);
    EXPECT_EQ(screen->BytesPerLine(), c.BytesPerLine) << c.Bits << " bits, width " << c.Width;
    // Row 2 starts two full lines into the memory: for 16 bits and width 3 that is byte 12.
    EXPECT_EQ(screen->GetScanline(2), memory + 2 * c.BytesPerLine);
  }
}

TEST(Screens, MirroredRowReadsBackReversed) {
  for (int bits : {1, 2, 4, 8, 16}) {
    const int32_t width = 7;
    std::vector<uint8_t> memory(32, 0);
    auto screen = MakeScreen(bits, width, 1, memory.data());
    // The mask keeps expected values within one pixel: at 4 bits the row is 1, 4, 7, 10, 13, 0, 3.
    const int32_t mask = bits == 16 ? 0xFFFF : (1 << bits) - 1;
    screen->SetMirror(true);
    for (int32_t x = 0; x < width; ++x)
      screen->SetPixel(x, 0, (x * 3 + 1) & mask);
    // Turning the mirror off leaves the stored pixels in place, so what was written at x is now
    // found at width - 1 - x.
    screen->SetMirror(false);
    for (int32_t x = 0; x < width; ++x)
      EXPECT_EQ(screen->GetPixel(width - 1 - x, 0), (x * 3 + 1) & mask) << bits << " bits, x " << x;
  }
}
