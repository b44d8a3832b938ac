// The writer of the platform "MSX": the bitmap modes of the MSX2 video chip (Yamaha V9938), SCREEN 5
// (256 x 212, 16 of 512 colours), 6 (512 x 212, 4 of 512), 7 (512 x 212, 16 of 512) and 8 (256 x 212, 256
// fixed colours), each also interlaced with 424 lines on two pages.  A conversion reduces the picture into
// a plane and writes, in this order, the BSAVE screen file (only at the native size), the COPY picture
// with its palette file (not when interlaced) and a MAG picture.
//
// Engines keep no state; Convert may run on several threads at once.
#pragma once

#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxScreens.h"
#include "PxStreams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TPxPaletteRGB;
struct TPxMSXPageLayout;

// ---- Planes ----
// The converted pixels of one picture before they are copied into files: planes owning their memory,
// every row padded to a multiple of 4 bytes (so at any width a row is a whole number of the MAG format's
// 2-byte units).  At the native widths the padded row is the packed row of the screen.

// Bytes of a padded row of AWidth pixels of ABits bits.
int32_t MsxPlaneStride(int32_t AWidth, int32_t ABits);

// The memory the planes own; a base of its own so that it exists before the plane is laid over it.
class TPxMSXPlaneMemory {
protected:
  TPxMSXPlaneMemory(int32_t AWidth, int32_t AHeight, int32_t ABits);
  std::vector<uint8_t> FMemory;
};

// SCREEN 6: 2 bits per pixel, the first pixel in bits 7-6.
class TPxMSXScreen2 : private TPxMSXPlaneMemory, public TPxScreen2 {
public:
  TPxMSXScreen2(int32_t AWidth, int32_t AHeight);
};

// SCREEN 5 and 7: 4 bits per pixel, the first pixel in the high nibble.
class TPxMSXScreen4 : private TPxMSXPlaneMemory, public TPxScreen4 {
public:
  TPxMSXScreen4(int32_t AWidth, int32_t AHeight);
};

// SCREEN 8 (and the YJK modes): one byte per pixel.
class TPxMSXScreen8 : private TPxMSXPlaneMemory, public TPxScreen8 {
public:
  TPxMSXScreen8(int32_t AWidth, int32_t AHeight);
};

// ---- Files ----

// A BSAVE page of ALayout cut from APlane: the header (start 0, execution 0), the layout's rows and, when
// the layout has a palette area and APalette is given, APalette's registers (AModel's levels) there;
// every other byte zero.  "Internal error" for a plane of another size than the layout's, and for a
// palette colour outside AModel.
class TPxMSXScreenMS : public TPxStream {
public:
  TPxMSXScreenMS(const TPxMSXPageLayout &ALayout, const TPxBitmapData &APlane, TPxPalette *APalette,
                 const TPxPaletteRGB *AModel);
};

// A COPY picture: width and height words (the plane's size), then every pixel of the plane row by row,
// ABits bits each, packed with no gap between rows (the first pixel in the high bits); a last byte that
// the pixels do not fill is completed with zero pixels.
class TPxMSXGlScreenMS : public TPxStream {
public:
  TPxMSXGlScreenMS(std::string AExtension, const TPxBitmapData &APlane, int32_t ABits);
};
// 4 bits per pixel: (width x height + 1) / 2 + 4 bytes.
class TPxMSXGl5ScreenMS : public TPxMSXGlScreenMS {
public:
  TPxMSXGl5ScreenMS(std::string AExtension, const TPxBitmapData &APlane);
};
// 2 bits per pixel: (width x height + 3) / 4 + 4 bytes.
class TPxMSXGl6ScreenMS : public TPxMSXGlScreenMS {
public:
  TPxMSXGl6ScreenMS(std::string AExtension, const TPxBitmapData &APlane);
};
// 8 bits per pixel: width x height + 4 bytes.
class TPxMSXGl8ScreenMS : public TPxMSXGlScreenMS {
public:
  TPxMSXGl8ScreenMS(std::string AExtension, const TPxBitmapData &APlane);
};

// The palette file beside a COPY picture: 256 bytes, eight copies of APalette's registers 32 bytes
// apart (a copy of fewer than 16 colours leaves the rest of its 32 bytes zero).
class TPxMSXPlScreenMS : public TPxStream {
public:
  TPxMSXPlScreenMS(std::string AExtension, TPxPalette &APalette, const TPxPaletteRGB &AModel);
};

// ---- Options ----

// SCREEN 5, 6 and 7: palette type "Yamaha V9938", palette mode "Сolor"; the master palette is the 512
// colours of the palette type's chip (3-bit levels, through the 5-bit scale for the V9958), which the
// fixed-palette chooser and the custom palette editor offer.
class TPxMSXPaletteEngineOptions : public TPxDestEngineOptions {
public:
  using TPxDestEngineOptions::TPxDestEngineOptions;

protected:
  void DoUpdatePalette() override;
  void Create() override;
};

class TPxMSXScr5EngineOptions : public TPxMSXPaletteEngineOptions {
public:
  using TPxMSXPaletteEngineOptions::TPxMSXPaletteEngineOptions;
  TPxSize64 GetNativeSize() const override;

protected:
  void Create() override;
};

// Palette mode "Сolor (bright)", error diffusion 80 %.
class TPxMSXScr6EngineOptions : public TPxMSXPaletteEngineOptions {
public:
  using TPxMSXPaletteEngineOptions::TPxMSXPaletteEngineOptions;
  TPxSize64 GetNativeSize() const override;

protected:
  void Create() override;
};

class TPxMSXScr7EngineOptions : public TPxMSXPaletteEngineOptions {
public:
  using TPxMSXPaletteEngineOptions::TPxMSXPaletteEngineOptions;
  TPxSize64 GetNativeSize() const override;

protected:
  void Create() override;
};

// SCREEN 8: palette type "Yamaha V9938", palette mode "Сolor"; no master palette.
class TPxMSXScr8EngineOptions : public TPxDestEngineOptions {
public:
  using TPxDestEngineOptions::TPxDestEngineOptions;
  TPxSize64 GetNativeSize() const override;

protected:
  void Create() override;
};

// The interlaced modes: the base mode's options with twice the native height, the pixel aspect
// AAspect, and heights stored even (an odd height becomes the next even one: 423 is stored as 424).
template <class TBase, uint8_t AAspect> class TPxMSXInterlacedEngineOptions : public TBase {
public:
  using TBase::TBase;
  TPxSize64 GetNativeSize() const override {
    const TPxSize64 size = TBase::GetNativeSize();
    return PxMakeSize(PxSizeWidth(size), 2 * PxSizeHeight(size));
  }
  void SetHeight(int32_t AValue) override { TBase::SetHeight(AValue % 2 != 0 ? AValue + 1 : AValue); }

protected:
  void Create() override {
    TBase::Create();
    this->SetPixelAspect(AAspect);
  }
};
// Pixel aspects "2.276:1" (18) and "1.138:1" (12).
using TPxMSXScr5InterlacedEngineOptions = TPxMSXInterlacedEngineOptions<TPxMSXScr5EngineOptions, 18>;
using TPxMSXScr6InterlacedEngineOptions = TPxMSXInterlacedEngineOptions<TPxMSXScr6EngineOptions, 12>;
using TPxMSXScr7InterlacedEngineOptions = TPxMSXInterlacedEngineOptions<TPxMSXScr7EngineOptions, 12>;
using TPxMSXScr8InterlacedEngineOptions = TPxMSXInterlacedEngineOptions<TPxMSXScr8EngineOptions, 18>;

// ---- Engines ----

// What distinguishes one bitmap mode: its plane, colours, panel, files and MAG header values.
struct TPxMSXModeTraits {
  const char *ModeName;
  std::unique_ptr<TPxDestEngineOptions> (*CreateOptions)();
  int32_t Bits;                     // of the plane
  int32_t Colors;                   // of the working palette (N); 256 for SCREEN 8
  uint32_t ModeMask;                // palette modes offered and converted
  const TPxMSXPageLayout *Page0;    // the BSAVE screen file
  const TPxMSXPageLayout *Page1;    // the second page carried by Page0 (interlaced), or nullptr
  const char *CopyExtension;        // the COPY picture, or nullptr
  const char *PaletteFileExtension; // its palette file, or nullptr
  uint8_t MagMachineFlag;
  uint8_t MagScreenMode;
  bool MagHalfWidth; // SCREEN 6: 2-bit pixels stored as nibbles of half the width
};

// The shape of every MSX bitmap engine: Convert reduces the picture into a plane, then calls WriteBsave,
// WriteCopy and WriteMag in this order.  Each appends its files to AStreams (created by the first that
// writes); a descendant changes the output by overriding them, an empty override drops that output.
// APalette is the palette of the files: the working palette, or SCREEN 8's 256 colours; AModel the
// colour model of the registers (nullptr for SCREEN 8).
class TPxMSXBitmapEngine : public TPxDestEngineClass {
public:
  explicit TPxMSXBitmapEngine(const TPxMSXModeTraits &ATraits) : FTraits(ATraits) {}
  std::string_view PlatformName() const override;
  std::string_view ModeName() const override { return FTraits.ModeName; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override { return FTraits.CreateOptions(); }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override;
  // The master palette's 512 colours in 32 columns.
  void FillCustomPalette(const TPxDestEngineOptions &AOptions, TPxPalette256 &APalette,
                         int32_t &AColumns) const override;
  const TPxMSXModeTraits &Traits() const { return FTraits; }

  // The BSAVE screen file, only when the plane has its page's size (with the second page as companion);
  // otherwise the file is noted as left out, with the size it needs.
  virtual void WriteBsave(TPxDestEngineOptions &AOptions, std::unique_ptr<TPxStreamList> &AStreams,
                          const TPxBitmapData &APlane, TPxPalette256 &APalette, const TPxPaletteRGB *AModel) const;
  // The COPY picture with its palette file as companion.
  virtual void WriteCopy(TPxDestEngineOptions &AOptions, std::unique_ptr<TPxStreamList> &AStreams,
                         const TPxBitmapData &APlane, TPxPalette256 &APalette, const TPxPaletteRGB *AModel) const;
  // The MAG picture (none for an odd SCREEN 6 width: noted as left out), with the options' comment.
  virtual void WriteMag(TPxDestEngineOptions &AOptions, std::unique_ptr<TPxStreamList> &AStreams,
                        const TPxBitmapData &APlane, TPxPalette256 &APalette) const;

protected:
  // The plane of the mode's bits for a picture of that size.
  std::unique_ptr<TPxBitmapData> CreatePlane(int32_t AWidth, int32_t AHeight) const;
  // Raises EOSError 87 for a palette type other than the two chips' or a palette mode the mode does not
  // offer.
  void CheckOptions(const TPxDestEngineOptions &AOptions) const;
  // The three outputs, into a list handed to AStreams only when all of them were written.
  void WriteFiles(TPxDestEngineOptions &AOptions, std::unique_ptr<TPxStreamList> &AStreams, const TPxBitmapData &APlane,
                  TPxPalette256 &APalette, const TPxPaletteRGB *AModel) const;

private:
  const TPxMSXModeTraits &FTraits;
};

// SCREEN 5, 6 and 7 (and interlaced): up to N colours of the 512, chosen per picture.
class TPxMSXPaletteEngine : public TPxMSXBitmapEngine {
public:
  using TPxMSXBitmapEngine::TPxMSXBitmapEngine;
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *APalette1,
                                     TPxPalette256 *APalette2, TPxDestEngineOptions &AOptions,
                                     TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override;
};

// SCREEN 8 (and interlaced): the 256 fixed colours.
class TPxMSXScr8Engine : public TPxMSXBitmapEngine {
public:
  using TPxMSXBitmapEngine::TPxMSXBitmapEngine;
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *APalette1,
                                     TPxPalette256 *APalette2, TPxDestEngineOptions &AOptions,
                                     TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override;
};

class TPxDestEngineList;
class TPxImage;

// The palette modes of the MSX2 and V9990 palette screens: AImage (its fixes applied) reduced by the
// options' palette mode ("Black/white", "Gray", "Сolor (bright)", else colour) to at most AColors colours
// of AModel into APlane and the options' working palette; returns the preview.  EOSError 87 when a fixed
// palette leaves more than AColors colours.
std::unique_ptr<TPxBitmap> ReduceMsxPalettePicture(TPxCancel ACancel, TPxImage &AImage, TPxDestEngineOptions &AOptions,
                                                   TPxPaletteRGB &AModel, TPxData &APlane, int32_t AColors);

// Registers the modes of the platform "MSX" in their list order.
void RegisterPlatformMSX(TPxDestEngineList &AList);
