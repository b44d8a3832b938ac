/*
 * Compares two bitmaps and puts the first difference into words, with an empty text for agreement.
 * The pixel comparisons share FirstDifference, which checks the sizes and then asks a callback
 * about each pixel until one answers. CompareReopened builds on them: it runs the chosen checks on
 * the picture, then compares the number of frames, then runs the checks on each pair of frames.
 * The first text that is not empty ends the work, so the order of the checks decides which
 * difference is reported.
 */
#include "PictureCompare.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxPalette.h"

namespace {

// The callbacks' texts are appended straight to this one, so they begin with a space.
std::string At(int32_t X, int32_t Y) {
  return "pixel (" + std::to_string(X) + ", " + std::to_string(Y) + ")";
}

// The first pixel at which ADifference (empty: none) says something, after the sizes.
template <class TDifference>
std::string FirstDifference(const TPxBitmap &AExpected, const TPxBitmap &AActual, TDifference ADifference) {
  // The sizes must agree before the scan, because it takes its bounds from the expected bitmap
  // alone and reads both at the same coordinates. The scan goes row by row, so the topmost
  // difference wins, and the leftmost within its row.
  if (AExpected.Width() != AActual.Width() || AExpected.Height() != AActual.Height())
    return "the size is " + std::to_string(AActual.Width()) + " x " + std::to_string(AActual.Height()) + ", expected " +
           std::to_string(AExpected.Width()) + " x " + std::to_string(AExpected.Height());
  for (int32_t y = 0; y < AExpected.Height(); ++y)
    for (int32_t x = 0; x < AExpected.Width(); ++x)
      if (std::string problem = ADifference(x, y); !problem.empty())
        return At(x, y) + problem;
  return {};
}

std::string IndexDifference(const TPxBitmap &AExpected, const TPxBitmap &AActual, int32_t X, int32_t Y) {
  const int32_t expected = AExpected.GetPixel(X, Y), actual = AActual.GetPixel(X, Y);
  return expected == actual ? std::string()
                            : " is " + std::to_string(actual) + ", expected " + std::to_string(expected);
}

} // namespace

std::vector<uint32_t> PaletteQuads(TPxPalette256 &APalette) {
  std::vector<uint32_t> quads;
  for (int32_t i = 0; i < APalette.GetCount(); ++i)
    quads.push_back(APalette.GetRGBQuad(i));
  return quads;
}

TPxStdRGBColor ShownColor(const TPxBitmap &ABitmap, int32_t X, int32_t Y) {
  // A value with no palette entry, as in a bitmap whose palette is empty, falls through to the
  // bitmap's own colour instead of indexing past the palette's end.
  if (ABitmap.BitsPerPixel() <= 8 && ABitmap.GetPixel(X, Y) < ABitmap.Palette().GetCount())
    return ABitmap.Palette().GetStdRGB(ABitmap.GetPixel(X, Y));
  return ABitmap.GetStdRGBPixel(X, Y);
}

std::string CompareIndices(const TPxBitmap &AExpected, const TPxBitmap &AActual) {
  return FirstDifference(AExpected, AActual,
                         [&](int32_t x, int32_t y) { return IndexDifference(AExpected, AActual, x, y); });
}

std::string CompareColors(const TPxBitmap &AExpected, const TPxBitmap &AActual) {
  return FirstDifference(AExpected, AActual, [&](int32_t x, int32_t y) {
    return AExpected.GetStdRGBPixel(x, y) == AActual.GetStdRGBPixel(x, y) ? std::string() : " differs";
  });
}

std::string CompareShownColors(const TPxBitmap &AExpected, const TPxBitmap &AActual) {
  return FirstDifference(AExpected, AActual, [&](int32_t x, int32_t y) {
    return ShownColor(AExpected, x, y) == ShownColor(AActual, x, y) ? std::string() : " shows another colour";
  });
}

std::string CompareBitmaps(const TPxBitmap &AExpected, const TPxBitmap &AActual) {
  if (AExpected.BitsPerPixel() != AActual.BitsPerPixel())
    return "the depth is " + std::to_string(AActual.BitsPerPixel()) + " bits, expected " +
           std::to_string(AExpected.BitsPerPixel());
  // Also covers the sizes, which are not compared separately here.
  if (std::string problem = CompareIndices(AExpected, AActual); !problem.empty())
    return problem;
  TPxPalette256 &a = AExpected.Palette(), &b = AActual.Palette();
  if (a.GetCount() != b.GetCount())
    return "palette sizes differ";
  // The counts are equal by now, so i is a valid index in both palettes.
  for (int i = 0; i < a.GetCount(); ++i)
    if (a.GetRGBQuad(i) != b.GetRGBQuad(i))
      return "palette entry " + std::to_string(i) + " differs";
  return {};
}

namespace {

// One picture of CompareReopened (the picture or one frame); AIndexed: compare it as an indexed bitmap where
// the preview's has a palette.
std::string ReopenedPictureProblem(const TPxBitmap &APreview, const TPxBitmap &AReopened, bool AOwnColours,
                                   bool AValues, bool AIndexed) {
  // The shown colours are compared whatever the flags say, and each later check runs only while
  // nothing has been found.
  std::string problem = CompareShownColors(APreview, AReopened);
  if (problem.empty() && AOwnColours)
    problem = CompareColors(APreview, AReopened);
  if (problem.empty() && AValues)
    problem = CompareIndices(APreview, AReopened);
  // Only the preview decides whether the indexed check applies; a reopened bitmap of another depth
  // is then reported by CompareBitmaps.
  if (problem.empty() && AIndexed && APreview.BitsPerPixel() <= 8 && APreview.Palette().GetCount() > 0) {
    problem = CompareBitmaps(APreview, AReopened);
    // The shown colours have already passed, so the prefix tells the reader that only the storage
    // differs.
    if (!problem.empty())
      problem = "the same colours, but " + problem;
  }
  return problem;
}

} // namespace

std::string CompareReopened(const TPxBitmap &APreview, const TPxBitmap &AReopened, const TReopenedChecks &AChecks) {
  // A bitmap without a frame list counts as having no frames.
  const int32_t frames = APreview.Frames() ? APreview.Frames()->Count() : 0;
  std::string problem = ReopenedPictureProblem(APreview, AReopened, AChecks.StoredValues, AChecks.Values,
                                               AChecks.Palettes && frames == 0);
  if (!problem.empty())
    return problem;
  const int32_t reopenedFrames = AReopened.Frames() ? AReopened.Frames()->Count() : 0;
  // Must come before the loop, which uses the preview's count to index the frames of both
  // pictures.
  if (frames != reopenedFrames)
    return std::to_string(reopenedFrames) + " further frames, the preview has " + std::to_string(frames);
  for (int32_t f = 0; f < frames; ++f) {
    // With three frames and FramesReversed, reopened frame 0 meets preview frame 2. StoredValues
    // is passed twice, for the own colours and for the pixel values, so Values has no effect on
    // frames. The number in the message is the reopened frame's.
    problem = ReopenedPictureProblem(APreview.Frames()->GetBitmap(AChecks.FramesReversed ? frames - 1 - f : f),
                                     AReopened.Frames()->GetBitmap(f), AChecks.StoredValues, AChecks.StoredValues,
                                     AChecks.Palettes);
    if (!problem.empty())
      return "frame " + std::to_string(f) + ": " + problem;
  }
  return {};
}
