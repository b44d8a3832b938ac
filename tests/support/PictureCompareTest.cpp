// The comparison of a conversion's preview with the picture its files reopen as: each check finds the
// difference it is there for and lets pass what it leaves to the others.
#include "PictureCompare.h"

#include "PxBitmaps.h"
#include "PxPalette.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t Black = 0x000000, Red = 0xFF0000, White = 0xFFFFFF, Blue = 0x0000FF;

void AddColours(TPxPalette256 &APalette, std::initializer_list<uint32_t> AQuads) {
  // Splits 0xRRGGBB into its bytes, the casts dropping the higher bits: 0xFF0000 gives 255, 0, 0.
  for (uint32_t quad : AQuads)
    APalette.AddRGB(uint8_t(quad >> 16), uint8_t(quad >> 8), uint8_t(quad));
}

// Writes row 0 only and needs at least as many values as the bitmap is wide; there is no check for
// a shorter list.
void Fill(TPxBitmap &ABitmap, const std::vector<int32_t> &AValues) {
  for (int32_t x = 0; x < ABitmap.Width(); ++x)
    ABitmap.SetPixel(x, 0, AValues[size_t(x)]);
}

// One row of AValues in AColours, 4 or 8 bits a pixel.
std::unique_ptr<TPxBitmap> Row(std::initializer_list<uint32_t> AColours, const std::vector<int32_t> &AValues,
                               int32_t ABits = 4) {
  TPxPalette256 palette;
  AddColours(palette, AColours);
  std::unique_ptr<TPxBitmap> bitmap;
  // Any depth other than 8 gives a 4-bit bitmap.
  if (ABits == 8)
    bitmap = std::make_unique<TPxBitmap8>(int32_t(AValues.size()), 1, &palette);
  else
    bitmap = std::make_unique<TPxBitmap4>(int32_t(AValues.size()), 1, &palette);
  Fill(*bitmap, AValues);
  return bitmap;
}

// Adds frames of AValues in AColours each.
void AddFrames(TPxBitmap &ABitmap, std::initializer_list<uint32_t> AColours,
               const std::vector<std::vector<int32_t>> &AValues) {
  TPxPalette256 palette;
  AddColours(palette, AColours);
  // One frame is added for each list of values, all with the same palette.
  for (const std::vector<int32_t> &values : AValues)
    Fill(ABitmap.AddFrame(&palette), values);
}

// One reopened picture and the text CompareReopened must give for it, empty for agreement. The
// picture is held as a function that builds it, because a unique_ptr could not be copied out of
// the braced lists the tables are written as.
struct TCase {
  const char *Name;
  std::function<std::unique_ptr<TPxBitmap>()> Reopened;
  TReopenedChecks Checks;
  const char *Expected;
};

void ExpectCases(const TPxBitmap &APreview, const std::vector<TCase> &ACases) {
  for (const TCase &c : ACases)
    EXPECT_EQ(CompareReopened(APreview, *c.Reopened(), c.Checks), c.Expected) << c.Name;
}

} // namespace

TEST(CompareReopened, EachCheckFindsItsDifferenceInAPicture) {
  const std::unique_ptr<TPxBitmap> preview = Row({Black, Red, White}, {1, 2});
  // The frame order is left out, as this preview has no frames.
  const TReopenedChecks all{.StoredValues = true, .Values = true, .Palettes = true};
  // White and Red swap places in the palette and the values swap with them: 2 is Red and 1 is
  // White here, so both pixels show what the preview's 1 and 2 show. Only checks that look at the
  // values or the palette can tell the two apart.
  const auto reordered = [] { return Row({Black, White, Red}, {2, 1}); };
  ExpectCases(*preview, {
                            {"the same",
                             [] {
                               return Row({Black, Red, White}, {1, 2});
                             },
                             all, ""},
                            {"another colour",
                             [] {
                               // Value 0 shows Black where the preview shows White. No flag is
                               // set, so this also proves that the shown colours are compared by
                               // default.
                               return Row({Black, Red, White}, {1, 0});
                             },
                             {},
                             "pixel (1, 0) shows another colour"},
                            {"another size",
                             [] {
                               // The first two pixels agree, yet the size is reported, since it is
                               // compared before them.
                               return Row({Black, Red, White}, {1, 2, 2});
                             },
                             {},
                             "the size is 3 x 1, expected 2 x 1"},
                            {"reordered palette, colours", reordered, {.StoredValues = true}, ""},
                            {"reordered palette, values", reordered, {.Values = true}, "pixel (0, 0) is 2, expected 1"},
                            {"reordered palette, indexed",
                             reordered,
                             {.Palettes = true},
                             "the same colours, but pixel (0, 0) is 2, expected 1"},
                            {"8 bits, values",
                             [] {
                               // The depth alone differs. The colour and value checks read pixels
                               // and not bits, so they let it pass; the next case finds it through
                               // Palettes.
                               return Row({Black, Red, White}, {1, 2}, 8);
                             },
                             {.StoredValues = true, .Values = true},
                             ""},
                            {"8 bits, indexed",
                             [] {
                               return Row({Black, Red, White}, {1, 2}, 8);
                             },
                             {.Palettes = true},
                             "the same colours, but the depth is 8 bits, expected 4"},
                            {"a longer palette",
                             [] {
                               // No pixel uses Blue, so the extra entry is noticed only when the
                               // palettes themselves are compared.
                               return Row({Black, Red, White, Blue}, {1, 2});
                             },
                             {.Palettes = true},
                             "the same colours, but palette sizes differ"},
                        });
  // A 1-bit picture without palette against one whose palette swaps black and white, its bits swapped too:
  // the colours shown agree, the bits do not.
  TPxBitmap1 bits(2, 1);
  // Without a palette the set pixel is white, so this row is black, then white.
  Fill(bits, {0, 1});
  const auto swapped = [] {
    TPxPalette256 palette;
    AddColours(palette, {White, Black});
    auto bitmap = std::make_unique<TPxBitmap1>(2, 1, &palette);
    // Bit 1 picks Black and bit 0 White from the swapped palette, so this row shows black, then
    // white as well.
    Fill(*bitmap, {1, 0});
    return std::unique_ptr<TPxBitmap>(std::move(bitmap));
  };
  // Palettes changes nothing in the first case, because the preview has no palette entries and the
  // indexed check is skipped. StoredValues ignores the palette: the first pixel is then black in
  // the preview and white in the reopened picture.
  ExpectCases(bits, {
                        {"swapped bits, shown", swapped, {.Palettes = true}, ""},
                        {"swapped bits, stored", swapped, {.StoredValues = true}, "pixel (0, 0) differs"},
                    });
}

TEST(CompareReopened, EachCheckFindsItsDifferenceInFrames) {
  // The picture of frames is their mix: its palette lists the mixes in the mixer's order.
  const std::unique_ptr<TPxBitmap> preview = Row({Black, Red, White}, {1, 2});
  // The first frame shows Red and White, the second White and Black, so swapping them changes what
  // the first pixel shows.
  AddFrames(*preview, {Black, Red, White}, {{1, 2}, {2, 0}});
  const auto reopened = [](std::initializer_list<uint32_t> AMix, std::vector<int32_t> AMixValues,
                           std::initializer_list<uint32_t> AFrameColours, std::vector<std::vector<int32_t>> AFrames) {
    return [=] {
      std::unique_ptr<TPxBitmap> bitmap = Row(AMix, AMixValues);
      AddFrames(*bitmap, AFrameColours, AFrames);
      return bitmap;
    };
  };
  // The picture has its palette and values reordered, the frames are the preview's. Palettes must
  // not object, as it leaves out the picture of a preview with frames, but Values still compares
  // that picture's pixels and finds 2 against 1.
  const auto otherMix = reopened({Black, White, Red}, {2, 1}, {Black, Red, White}, {{1, 2}, {2, 0}});
  // The same two frames with the last one first: White meets Red at the first pixel unless
  // FramesReversed pairs them from the other end.
  const auto reversed = reopened({Black, Red, White}, {1, 2}, {Black, Red, White}, {{2, 0}, {1, 2}});
  // Here the frames are reordered and the picture is not. In {Black, White, Red} the values 2, 1
  // mean Red, White and 1, 0 mean White, Black, the colours of the preview's frames. StoredValues
  // and Palettes both report the first value, but only the indexed check adds "the same colours,
  // but".
  const auto otherFrameValues = reopened({Black, Red, White}, {1, 2}, {Black, White, Red}, {{2, 1}, {1, 0}});
  ExpectCases(*preview,
              {
                  {"the mix's own order, indexed", otherMix, {.StoredValues = true, .Palettes = true}, ""},
                  {"the mix's own order, values", otherMix, {.Values = true}, "pixel (0, 0) is 2, expected 1"},
                  {"frames the other way round", reversed, {}, "frame 0: pixel (0, 0) shows another colour"},
                  {"frames the other way round, reversed", reversed, {.FramesReversed = true}, ""},
                  {"other frame values, colours", otherFrameValues, {}, ""},
                  {"other frame values, stored",
                   otherFrameValues,
                   {.StoredValues = true},
                   "frame 0: pixel (0, 0) is 2, expected 1"},
                  {"other frame values, indexed",
                   otherFrameValues,
                   {.Palettes = true},
                   "frame 0: the same colours, but pixel (0, 0) is 2, expected 1"},
                  {"no frames",
                   [] {
                     // The picture itself agrees, so the comparison gets as far as the number of
                     // frames.
                     return Row({Black, Red, White}, {1, 2});
                   },
                   {},
                   "0 further frames, the preview has 2"},
              });
}
