// The working image of a conversion: one TPxColorValue per pixel, built from the resized TBitmap32, adjusted in
// linear light and then reduced to a palette by error diffusion (PxImageDither.cpp) or by the two-frame
// conversions (PxImageFlicker.cpp), which write a preview bitmap and, when given, a native screen plane.
//
// Thread affinity: an image is used by one thread at a time.  Worker jobs may read one image at once only
// after CacheLinearAndLuminance (reads of prepared colours write nothing).
//
// Abort flags: every conversion takes the caller's cancel byte (nullptr: never cancelled), reads it before
// each pixel without a lock and raises EAbort when it is non-zero; the new preview bitmap is then freed,
// the screen keeps what was written.
#pragma once

#include "PxColor.h"
#include "PxOptionTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

class TBitmap32;
class TPxBitmap;
class TPxData;
class TPxDestEngineOptions;
class TPxPalette;
class TPxPalette256;

class TPxImage {
public:
  // AWidth x AHeight pixels, every record zero (no representation valid: give each pixel a value before it
  // is read).  Sizes beyond the program's picture limits raise an Exception naming them.
  TPxImage(int32_t AWidth, int32_t AHeight);
  // The bitmap's size; each pixel's bytes R = bits 16-23, G = 8-15, B = 0-7 as sRGB, alpha ignored.
  explicit TPxImage(const TBitmap32 &ABitmap);
  virtual ~TPxImage() = default;
  TPxImage &operator=(const TPxImage &) = delete;

  // A copy of ASource's pixels (caches included); Mirror and SquaredError start at 0.
  static std::unique_ptr<TPxImage> CreateCopy(const TPxImage &ASource);

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  // Serpentine cursor: when set, column X of every access by (X, Y) is Width - 1 - X.
  bool Mirror() const { return FMirror; }
  void SetMirror(bool AValue) { FMirror = AValue; }
  // Running total of squared linear-RGB differences left by the conversions that keep it.
  double SquaredError() const { return FSquaredError; }
  void SetSquaredError(double AValue) { FSquaredError = AValue; }

  // The pixel at (X, Y), X mirrored when Mirror is set.  No bounds check.
  PPxColorValue GetPixels(int32_t X, int32_t Y) {
    return &FPixels[static_cast<size_t>(Y) * static_cast<size_t>(FWidth) +
                    static_cast<size_t>(FMirror ? FWidth - 1 - X : X)];
  }
  // The pixel array in memory order (rows top-down), Width * Height records.
  TPxColorValue *PixelData() { return FPixels.get(); }
  const TPxColorValue *PixelData() const { return FPixels.get(); }
  size_t PixelCount() const { return static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight); }

  // A new opaque bitmap of the sRGB bytes, in memory order (Mirror has no effect).
  std::unique_ptr<TBitmap32> ToBitmap32();
  // The largest luminance of all pixels (0 for an empty image).
  double MaxLuminance();
  // Another height: every pixel zeroed (the content is lost).  The same height keeps everything.
  void SetRowCount(int32_t AHeight);
  // Copies Height rows of ASource from row AFirstRow over the whole image.  "Internal error" when the
  // widths differ or the rows lie outside ASource.
  void CopyRowsFrom(const TPxImage &ASource, int32_t AFirstRow);
  // AddUniqueStdRGB of every pixel of rows AFirstRow .. AFirstRow + ARowCount - 1 (0: to the last row),
  // in memory order.  ETooManyColors propagates.
  void CollectColors(TPxPalette256 &APalette, int32_t AFirstRow, int32_t ARowCount);
  // Adds |A - B|^2 (linear RGB) to SquaredError; returns the new total.
  double AddSquaredError(const TPxLinRGBColor &A, const TPxLinRGBColor &B) {
    double dr = A.R - B.R, dg = A.G - B.G, db = A.B - B.B;
    FSquaredError = FSquaredError + (dr * dr + dg * dg + db * db);
    return FSquaredError;
  }

  // Colour adjustments, in linear light, on every pixel.
  void MakeGray();
  // Fills every pixel's linear value and luminance, so that several threads may read the image.
  void CacheLinearAndLuminance();
  // Lightness, then saturation, both in percent (0 leaves that part out); see the .cpp for the formulas.
  void ApplyLightnessSaturation(int32_t ALightness, int32_t ASaturation);
  // Scales every pixel brighter than ALimit down to luminance ALimit.
  void LimitLuminance(double ALimit);
  // Squeezes the pixels into the luminance range of APalette's entries that are not excluded.
  void FitLuminanceToPalette(TPxPalette256 &APalette);
  // The colour keys ($RRGGBB of GetStdRGB) of rows AFirstRow..ALastRow of TPxImage(ASource) after
  // ApplyLightnessSaturation(ALightness, ASaturation), into AKeys (indexed as the picture's pixels), without
  // the image.  Rows may be made on several threads at once.
  static void PictureKeys(const TBitmap32 &ASource, int32_t ALightness, int32_t ASaturation, int32_t AFirstRow,
                          int32_t ALastRow, uint32_t *AKeys);
  // Hook of the cell conversions, run after the lightness and saturation fix; empty here.
  virtual void BeforeConvert() {}

  // ---- Error diffusion (PxImageDither.cpp) ----

  // Adds AError.c * weight / divisor to each linear channel of every target of AMethod's kernel around
  // (X, Y) that lies inside the image, in scan coordinates (dx follows the row's direction through Mirror).
  // Method 0, 9 and unknown numbers diffuse nothing.  No clamping.
  void DiffuseError(int32_t X, int32_t Y, TPxDitherMethod AMethod, const TPxLinRGBColor &AError);
  // The same for a grey error: each target becomes the grey of its luminance + AError * weight / divisor.
  void DiffuseGrayError(int32_t X, int32_t Y, TPxDitherMethod AMethod, double AError);

  // The preview bitmap for APalette: "Internal error" above 256 colours; TPxBitmap8 above 16; a TPxBitmap1
  // without palette for 2 or fewer when AAllowOneBit; otherwise TPxBitmap4.  Indexed bitmaps copy the
  // palette.
  static std::unique_ptr<TPxBitmap> CreateIndexedBitmap(int32_t AWidth, int32_t AHeight, TPxPalette *APalette,
                                                        bool AAllowOneBit);

  // The conversions below apply the options' lightness and saturation fix first, scan the rows (serpentine
  // when the options ask for it) and diffuse (original - chosen) * ErrorDiffusion / 100 with the options'
  // kernel.  Each pixel ends as the colour chosen for it.  AScreen, when given, receives the same values as
  // the preview (except in ConvertToTwoColorsAsBits); its Mirror is cleared at the end.

  // Two levels by luminance (exactly 0.5 is light) after MakeGray.  Preview: CreateIndexedBitmap of
  // APalette when given, else a TPxBitmap1 without palette; preview and screen receive ADark or ALight.
  std::unique_ptr<TPxBitmap> ConvertToTwoColors(const std::atomic<uint8_t> *AAbort,
                                                const TPxDestEngineOptions &AOptions, TPxData *AScreen,
                                                TPxPalette *APalette, int32_t ADark, int32_t ALight);
  // The same, but the screen receives 0 or 1.
  std::unique_ptr<TPxBitmap> ConvertToTwoColorsAsBits(const std::atomic<uint8_t> *AAbort,
                                                      const TPxDestEngineOptions &AOptions, TPxData *AScreen,
                                                      TPxPalette *APalette, int32_t ADark, int32_t ALight);
  // Nearest colour of APalette (by luminance when UseAsGrayPalette) into an indexed preview of AOutPalette
  // (when given: indexes are translated by exact sRGB colour, "Internal error" when one is missing) or of
  // APalette.  Resets and keeps SquaredError.
  std::unique_ptr<TPxBitmap> ConvertToPalette(const std::atomic<uint8_t> *AAbort, const TPxDestEngineOptions &AOptions,
                                              TPxData *AScreen, TPxPalette *APalette, TPxPalette256 *AOutPalette);
  // Nearest colour of APalette (any size) into a TPxBitmap24.
  std::unique_ptr<TPxBitmap> ConvertToTrueColor(const std::atomic<uint8_t> *AAbort,
                                                const TPxDestEngineOptions &AOptions, TPxPalette *APalette);
  // ConvertToPalette without screen when the preview's palette (AOutPalette, else APalette) has at most
  // 256 colours, else ConvertToTrueColor with that palette.
  std::unique_ptr<TPxBitmap> ConvertToBitmap(const std::atomic<uint8_t> *AAbort, const TPxDestEngineOptions &AOptions,
                                             TPxPalette *APalette, TPxPalette256 *AOutPalette);

  // Conversions of a picture that need nothing of its working image but the scan, made without the image:
  // each row of records is built from ASource when the scan first needs it (three rows of memory instead of
  // 32 bytes a pixel).  The same preview, bit for bit, as TPxImage(ASource) with
  // ApplyLightnessSaturation(ALightness, ASaturation) and then ConvertToBitmap(AAbort, AOptions, APalette,
  // AOutPalette) on it; with AFitTo, FitLuminanceToPalette(*AFitTo) between the two.
  static std::unique_ptr<TPxBitmap> ConvertPictureToBitmap(const TBitmap32 &ASource, int32_t ALightness,
                                                           int32_t ASaturation, const std::atomic<uint8_t> *AAbort,
                                                           const TPxDestEngineOptions &AOptions, TPxPalette *APalette,
                                                           TPxPalette256 *AOutPalette, TPxPalette256 *AFitTo = nullptr);
  // The same as TPxImage(ASource).ConvertToTwoColors(AAbort, AOptions, nullptr, APalette, ADark, ALight).
  static std::unique_ptr<TPxBitmap> ConvertPictureToTwoColors(const TBitmap32 &ASource,
                                                              const std::atomic<uint8_t> *AAbort,
                                                              const TPxDestEngineOptions &AOptions,
                                                              TPxPalette *APalette, int32_t ADark, int32_t ALight);
  // Dithers the image itself into APalette, the first row scanned with Mirror = AStartMirror.  Resets
  // and keeps SquaredError.
  void DitherInPlace(const std::atomic<uint8_t> *AAbort, const TPxDestEngineOptions &AOptions, TPxPalette *APalette,
                     bool AStartMirror);
  // The colours DitherInPlace(AAbort, AOptions, APalette, false) would leave in a copy of the image, added
  // with AddUniqueStdRGB in memory order to AFirst and then to ASecond (when given), row by row; the image
  // itself keeps its pixels, Mirror and SquaredError.  Needs a few rows of memory, not a copy.  ETooManyColors
  // and EAbort propagate (the palettes then hold what was added so far).  With AMaxFirst at 0 or more the
  // scan stops after the first row that leaves AFirst with more than AMaxFirst colours (the palettes then
  // hold the colours of the rows up to it): false then, true when every row was scanned.
  bool CollectDitheredColors(const std::atomic<uint8_t> *AAbort, const TPxDestEngineOptions &AOptions,
                             TPxPalette *APalette, TPxPalette256 &AFirst, TPxPalette256 *ASecond,
                             int32_t AMaxFirst = -1);
  // The same for TPxImage(ASource) after ApplyLightnessSaturation(ALightness, ASaturation), without the image.
  static bool CollectPictureDitheredColors(const TBitmap32 &ASource, int32_t ALightness, int32_t ASaturation,
                                           const std::atomic<uint8_t> *AAbort, const TPxDestEngineOptions &AOptions,
                                           TPxPalette *APalette, TPxPalette256 &AFirst, TPxPalette256 *ASecond,
                                           int32_t AMaxFirst = -1);
  // The same for a search that only wants the palette with the least error: at the start of each row
  // the dithering stops once SquaredError is above AStopAbove's value then (read with a relaxed load, so
  // other threads may lower it meanwhile).  True when every row was dithered (SquaredError is then what
  // DitherInPlace leaves); false when it stopped (the image partly dithered, SquaredError a lower bound of
  // the whole one).
  bool DitherInPlaceBelow(const std::atomic<uint8_t> *AAbort, const TPxDestEngineOptions &AOptions,
                          TPxPalette *APalette, bool AStartMirror, const std::atomic<double> &AStopAbove);

  // ---- Two-frame conversions (PxImageFlicker.cpp) ----
  // The preview's two frames (its Frames) hold what the first and the second frame show, in plain column
  // order.  Which frame shows the brighter colour of a flickering pixel is decided by a TPxFlickMap.

  // Black, grey (one frame lit) or white per pixel after MakeGray; the screen receives 2 * first + second.
  std::unique_ptr<TPxBitmap> ConvertToFlickerMono(const std::atomic<uint8_t> *AAbort,
                                                  const TPxDestEngineOptions &AOptions, TPxData *AScreen);
  // ADark or ALight (indexes of pure colours of the n x n mix palette) in each frame; preview and screen
  // receive the mix entry first * n + second.  "Internal error" when the count is not a square.
  std::unique_ptr<TPxBitmap> ConvertToFlickerTwoColors(const std::atomic<uint8_t> *AAbort,
                                                       const TPxDestEngineOptions &AOptions, TPxData *AScreen,
                                                       TPxPalette256 &AMixPalette, int32_t ADark, int32_t ALight);
  // Any pair of the n pure colours of the n x n mix palette.  With AFramePalette the frames and the screen
  // use its indexes (screen: first * its count + second); "Internal error" when it lacks a pure colour.
  std::unique_ptr<TPxBitmap> ConvertToFlickerPalette(const std::atomic<uint8_t> *AAbort,
                                                     const TPxDestEngineOptions &AOptions, TPxData *AScreen,
                                                     TPxPalette256 &AMixPalette, TPxPalette256 *AFramePalette);

protected:
  // CreateCopy, for subclasses that copy themselves.
  TPxImage(const TPxImage &ASource);

private:
  // Gives a pixel block back (PxFreeConversionBlock: a large one is kept for the next plane when the
  // program keeps conversion memory).
  struct TFreeDeleter {
    void operator()(TPxColorValue *p) const noexcept;
  };
  // Storage for AWidth x AHeight records, zeroed when AZeroed, from PxAllocateConversionBlock: a kept
  // block that fits (the next conversion of a live preview faults nothing in), else calloc.
  void Allocate(int32_t AWidth, int32_t AHeight, bool AZeroed = true);

  bool FMirror = false;
  double FSquaredError = 0;
  std::unique_ptr<TPxColorValue[], TFreeDeleter> FPixels;
  size_t FSize = 0; // bytes
  int32_t FWidth = 0;
  int32_t FHeight = 0;
};
