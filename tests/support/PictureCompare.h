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
