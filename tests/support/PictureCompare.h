// The tests' comparisons of pictures and palettes, for the reader and the writer suites alike.  Each
// Compare... gives an empty text when the pictures agree, else the first difference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TPxBitmap;
class TPxPalette256;
struct TPxStdRGBColor;

// The palette's colours as $00RRGGBB, in index order.
std::vector<uint32_t> PaletteQuads(TPxPalette256 &APalette);

// The colour a pixel shows: its palette entry for indexed bitmaps that have one, else the bitmap's own.
TPxStdRGBColor ShownColor(const TPxBitmap &ABitmap, int32_t X, int32_t Y);

// The same size and pixel values.
std::string CompareIndices(const TPxBitmap &AExpected, const TPxBitmap &AActual);
// The same size and the same colour at every pixel by the bitmaps' own colours (GetStdRGBPixel: a 1-bit
// bitmap is black and white whatever its palette).
std::string CompareColors(const TPxBitmap &AExpected, const TPxBitmap &AActual);
// The same size and the same colour shown at every pixel (ShownColor).
std::string CompareShownColors(const TPxBitmap &AExpected, const TPxBitmap &AActual);
// The same size, depth, pixel values and palette colours.
std::string CompareBitmaps(const TPxBitmap &AExpected, const TPxBitmap &AActual);

// What a reopened picture is compared in besides what always is: the size and the colour every pixel shows
// (ShownColor), in the picture and in each of its further frames, and the number of those frames.
struct TReopenedChecks {
  // What the file stores beyond the colours shown: the colours by the bitmaps' own reading (CompareColors: a
  // 1-bit bitmap's set pixels white whatever its palette), in the picture and every frame, and every frame's
  // pixel values.
  bool StoredValues = false;
  // The same pixel values in the picture itself.
  bool Values = false;
  // Where the preview is indexed with a palette: the same depth, pixel values and palette colours, in every
  // frame, and in the picture when it has no frames (the picture of frames is their mix, whose palette lists
  // the mixes in the order of whoever mixed them).
  bool Palettes = false;
  // The read frames compared with the preview's last frame first (a format that keeps them the other way
  // round).
  bool FramesReversed = false;
};

// A conversion's preview against the picture a reader made of the files it wrote: empty when they agree in
// everything AChecks asks for, else the first difference ("frame 1: ..." for one in a frame).
std::string CompareReopened(const TPxBitmap &APreview, const TPxBitmap &AReopened, const TReopenedChecks &AChecks = {});
