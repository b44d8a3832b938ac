// The gigascreen cell image of the ZX Spectrum family: a picture as two ZX screens that the machine shows
// alternately, so that a pixel shows the mix of two colours.  Each attribute cell takes a paper and an ink
// per frame from the two-frame candidate list (PxSavePlatformZxSpectrumCommon.h), is dithered with the
// mixes they make, and is then re-encoded against flicker: a cell that shows one mix everywhere (or the
// same two colours in both frames) becomes identical frames with a checkerboard that alternates between
// them, and the brighter frame of the other cells alternates in a chessboard over the screen.
//
// The pieces other two-frame images reuse (the colours a dithered cell showed, the re-encoding decision,
// the re-encoded pixel bits) are free of the image.  Everything runs on the conversion's thread; the
// candidate search of TPxCellImage may score candidates on the job pool.
#pragma once

#include "PxCellImage.h"
#include "PxColor.h"
#include "PxOptionTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class TPxBitmap;
class TPxCellGigaScreen;
class TPxDestEngineOptions;
class TPxDestProgress;
class TPxPalette256;
class TPxZxSpectrumGigascreenPalette;
class TPxZxSpectrumGigascreenPaletteList;

// The sRGB bytes of a colour as one number, $RRGGBB.
constexpr uint32_t ZxColorCode(const TPxStdRGBColor &AColor) noexcept {
  return (uint32_t{AColor.R} << 16) | (uint32_t{AColor.G} << 8) | AColor.B;
}

// The colours one two-frame cell showed while it was dithered: the pure colours of frame 0 (S0) and of
// frame 1 (S1), and the mixes (M); each kept once by its sRGB bytes, in the order first shown.
class TPxZxGigaCellColors {
public:
  void Clear() { FCount[0] = FCount[1] = FCount[2] = 0; }
  void Add(uint32_t AFrame0, uint32_t AFrame1, uint32_t AMix) {
    AddTo(0, AFrame0);
    AddTo(1, AFrame1);
    AddTo(2, AMix);
  }
  // ASet 0: S0, 1: S1, 2: M.
  int32_t Count(int32_t ASet) const { return FCount[ASet]; }
  uint32_t Color(int32_t ASet, int32_t AIndex) const { return FColors[ASet][AIndex]; }
  // S0 and S1 change places.
  void SwapFrames();

private:
  void AddTo(int32_t ASet, uint32_t ACode);

  uint32_t FColors[3][4] = {};
  int32_t FCount[3] = {};
};

// The paper and ink of both frames a re-encoded cell gets: A, B in frame 0, C, D in frame 1.
struct TPxZxGigaCellCode {
  int32_t A = 0, B = 0, C = 0, D = 0;
};

// What the re-encoding of one cell needs besides the colours the cell showed.
struct TPxZxGigaReencodeSettings {
  // The 16 pure colours' codes (pair entries i * 17), and the pair palette (its exclusion flags).
  const std::array<uint32_t, 16> *Pure = nullptr;
  TPxPalette256 *PairPalette = nullptr;
  TPxColorUsage ColorUsage = TPxColorUsage::DarkAndBright;
  // The cases of a cell of one mix of black with white (pair entry 7) or with bright white (entry 15); an
  // image without them (the interlaced two-frame image) leaves this off.
  bool BlackWhiteMixes = true;
};

// Decides how a dithered cell is re-encoded.  True with ACode ordered A <= B, C <= D when the cell becomes
// identical frames of the same two colours; false when it stays as dithered (its frames show different
// colour pairs, or a colour pair that no single attribute holds).  A cell that showed black against a
// colour of the other brightness half takes black from that half.  States the candidate lists never make
// (a bright-only mix under "Dark only", two frame-0 colours against one) raise EOSError 13.
bool PxZxGigaReencoding(const TPxZxGigaCellColors &AColors, const TPxZxGigaReencodeSettings &ASettings,
                        TPxZxGigaCellCode &ACode);

// The pixel bits of a re-encoded pixel of combination ACombination (bit 1: frame 0, bit 0: frame 1).  With
// AIdentical frames, combination 1 becomes a checkerboard that is inverted between the frames, frame 0 lit
// where AOdd (the pixel's true screen parity) is false; combination 2 cannot occur there (EOSError 13).
void PxZxGigaReencodedBits(uint8_t ACombination, bool AIdentical, bool AOdd, int32_t &ABit0, int32_t &ABit1);

// The gigascreen image of the 8 x h gigascreen modes.  Convert needs a TPxCellGigaScreen and options whose
// working palette is the 256-entry pair palette (BuildZxGigaMixPalette) with UseAsGrayPalette set in
// palette mode "Gray".  Only cell method V1 writes cells: the image converts with V1 whatever the options
// say (the options are left as they were).
class TPxZxSpectrumGigascreenImage : public TPxCellImage {
public:
  TPxZxSpectrumGigascreenImage(int32_t ACellWidth, int32_t ACellHeight, const TBitmap32 &ABitmap);
  ~TPxZxSpectrumGigascreenImage() override;

  // Returns the preview: a TPxBitmap8 over the candidates' union palette with two 4-bit frames over the
  // 16 pure colours (frame 0, then frame 1), mirror flags clear.  "Internal error" when AScreen is not a
  // TPxCellGigaScreen of the picture's size.
  std::unique_ptr<TPxBitmap> Convert(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions,
                                     TPxDestProgress *AProgress, TPxData *AScreen) override;

  // Usage 1 or 2: every pixel brighter than pure white (pair entry 119) is scaled down to it.
  void BeforeConvert() override;
  // A TPxZxSpectrumGigascreenPaletteList of the colour usage, over the pair palette, same pairs in safe mode.
  TPxCellPaletteList *CreatePaletteList() override;
  // Writes both attributes, the pixels of both frames, the preview and its frames; re-encodes the cell and
  // balances its frames.
  void DitherCell(TPxBitmap *APreview, TPxData *AScreen, int32_t ACellX, int32_t ACellY, const TRect &ARect,
                  TPxCellPalette *ACellPalette, const TPxLinRGBColor &ARange) override;
  // DitherCell writes everything; method V2 is never used.
  void MapCell(TPxBitmap *, TPxData *, int32_t, int32_t, const TRect &, TPxCellPalette *) override {}
  void EncodeCellAttribute(TPxData *, int32_t, int32_t, TPxCellPalette *) override {}
  void PutPreviewPixel(TPxBitmap *, int32_t, int32_t, TPxCellPalette *, int32_t) override {}
  void PutScreenPixel(TPxData *, int32_t, int32_t, TPxCellPalette *, int32_t) override {}

  // The re-encoding of the cell just dithered (ARect in scan coordinates): true when its frames still
  // differ afterwards.
  bool ReencodeCell(TPxCellGigaScreen &AScreen, int32_t ACellX, int32_t ACellY, const TRect &ARect);
  // Exchanges the cell's frames when its brighter frame is not the one its chessboard square asks for:
  // frame 0 is the darker one where the true screen column plus ACellY is even.
  void BalanceCellFrames(TPxCellGigaScreen &AScreen, int32_t ACellX, int32_t ACellY, const TRect &ARect);

  TPxColorUsage ColorUsage() const { return FColorUsage; }

protected:
  std::unique_ptr<TPxBitmap> CreatePreviewBitmap() override;
  // The first steps of a conversion: colour usage and safe mode from AOptions, the pure colours and the
  // black/white mixes from the working palette.
  void TakeGigaSettings(TPxDestEngineOptions &AOptions);
  // The screen of the conversion as a two-frame screen; "Internal error" when it is not one of the
  // picture's size.
  static TPxCellGigaScreen &GigaScreen(TPxData *AScreen, int32_t AWidth, int32_t AHeight);

private:
  // The union-palette index of each entry of ACellPalette's colours.
  void MapEntriesToUnion(const TPxCellPalette &ACellPalette);
  // Writes the cell into APreview's two frames from the screen (attributes and bits).
  void WriteCellFrames(TPxBitmap &APreview, TPxCellGigaScreen &AScreen, int32_t ACellX, int32_t ACellY,
                       const TRect &ARect);

  TPxColorUsage FColorUsage = TPxColorUsage::DarkAndBright;
  bool FSafeMode = false;
  std::array<uint32_t, 16> FPureCodes{};
  std::unique_ptr<TPxPalette256> FPure;
  TPxZxGigaCellColors FColors;
  std::unique_ptr<TPxZxSpectrumGigascreenPalette> FScratch;
  // The mix each pixel of the cell being dithered showed, row by row in scan order.
  std::vector<uint32_t> FCellMixes;
  std::array<int32_t, 4> FUnionIndex{};
};
