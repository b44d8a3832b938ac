// Per-scanline palettes: screen modes with R colour registers of which C may be rewritten between two
// scanlines.  TPxHAMPalette plans, for every row of a working picture, the register values and which
// registers keep their value into the next row; TPxHAMImage converts the picture with these per-row
// palettes and error diffusion and reports the first row's palette and every later register change
// through two virtual hooks that platform subclasses override.
//
// Thread affinity: everything runs on the calling thread (only the quantisation of a row may use the job
// pool).  A plan is read-only once built.
#pragma once

#include "PxColor.h"
#include "PxImage.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class TPxBitmap;
class TPxData;
class TPxDestEngineOptions;
class TPxHAMLine;
class TPxHAMPalette;
class TPxPalette;
class TPxPalette256;

// One distinct colour of a row.
struct TPxHAMPixel {
  TPxLinRGBColor LinRGB;
  TPxStdRGBColor StdRGB;
  int32_t Count;
};

// The value of one register on one row.  A chain is a value followed along its next links: one register
// holding one colour over consecutive rows.
class TPxHAMColor {
public:
  explicit TPxHAMColor(TPxHAMLine *ALine) : Line(ALine) {}

  TPxHAMLine *Line;
  TPxLinRGBColor LinRGB{};
  TPxStdRGBColor StdRGB{};
  // Linear sum and pixel total of the row's pixels this register serves (of the whole chain in a head
  // after UpdateRegisterColors).
  TPxLinRGBColor Sum{};
  int32_t Total = 0;
  // The value on the row above that stays in this register (nullptr when the register changes here), and
  // the value below that continues it.
  TPxHAMColor *Prev = nullptr;
  TPxHAMColor *Next = nullptr;
  // The same kind of pairing, proposed for freezing a row.
  TPxHAMColor *PlannedPrev = nullptr;
  TPxHAMColor *PlannedNext = nullptr;

  // Sets the bytes and their linear value.
  void SetColor(const TPxStdRGBColor &C);
};

// One register change between two rows.  NoChange is 1 for a filler entry, 0 for a real change.
struct TPxHAMChange {
  int32_t Register;
  TPxStdRGBColor Color;
  uint8_t NoChange;
};

// One row of the plan.
class TPxHAMLine {
public:
  explicit TPxHAMLine(TPxHAMPalette *AOwner) : Owner(AOwner) {}
  TPxHAMLine(const TPxHAMLine &) = delete;
  TPxHAMLine &operator=(const TPxHAMLine &) = delete;

  TPxHAMPalette *Owner;
  // Total distance of the planned pairing with the next row.
  double PlannedCost = 0;
  // Nothing changes between this row and the next.
  bool Frozen = false;

  // Register values; the list index is the register number.
  int32_t RegisterCount() const { return static_cast<int32_t>(FRegisters.size()); }
  TPxHAMColor *GetColor(int32_t ARegister) const { return FRegisters[ARegister].get(); }
  // Distinct colours of the row in scan order, with their pixel counts.
  int32_t PixelCount() const { return static_cast<int32_t>(FPixels.size()); }
  const TPxHAMPixel &GetPixel(int32_t AIndex) const { return FPixels[AIndex]; }

  // Appends a register value; "Internal error" when the row holds R already.
  TPxHAMColor *AddRegister(const TPxStdRGBColor &C);
  // Clears APalette, then adds the register colours in register order (repeats kept).
  void GetPalette(TPxPalette256 &APalette) const;
  // Fills the C entries of ABuffer with the changes from this row to ANext: real changes first, in
  // ascending register order, then fillers (register 0 with ANext's colour of register 0).  "Internal
  // error" when the rows hold different numbers of registers or more registers change than C.
  void GetChanges(const TPxHAMLine &ANext, TPxHAMChange *ABuffer) const;

  // Steps of the plan's refinement.
  void MatchRegisters(TPxHAMLine &ANext);
  void PlanFullLinks(TPxHAMLine &ANext);
  void Freeze();
  void AlignRegisters(TPxHAMLine &ANext);
  void AssignPixels();
  // Pixel count times the smallest distance to the row's register values; -1 without registers.
  double PixelError(const TPxHAMPixel &APixel) const;
  // The first distinct colour with the largest error; false when the row has no distinct colour.
  bool FindWorstPixel(int32_t &AIndex, double &AError) const;
  // Appends the worst pixel's colour until the row holds R values; returns how many were added.
  int32_t FillFreeRegisters();

private:
  friend class TPxHAMPalette;
  void CollectPixels(TPxImage &APicture, int32_t ARow);
  bool ClosestPair(TPxHAMLine &ANext, int32_t AEnd, bool APlanned, TPxHAMColor *&AUpper, TPxHAMColor *&ALower) const;

  std::vector<std::unique_ptr<TPxHAMColor>> FRegisters;
  std::vector<TPxHAMPixel> FPixels;
};

// A chain of register values that serves no pixel.
struct TPxHAMUnused {
  int32_t Row;
  TPxHAMColor *Head;
  int32_t Length;
};

class TPxHAMUnusedList {
public:
  void Add(const TPxHAMUnused &AItem) { FItems.push_back(AItem); }
  void Clear() { FItems.clear(); }
  // Ascending length; entries of equal length keep their order.
  void SortByLength();
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  const TPxHAMUnused &GetItem(int32_t AIndex) const { return FItems[AIndex]; }

private:
  std::vector<TPxHAMUnused> FItems;
};

// The plan of a picture: register values per row and their links.
class TPxHAMPalette {
public:
  using TCancel = const std::atomic<uint8_t> *;

  // Passes after which the refinement stops even when registers still change: it has no natural bound
  // and often cycles (it stops at once when the registers repeat an earlier state).  The plan is then
  // made consistent with one more linking pass.
  static constexpr int32_t MaxRefinePasses = 2000;

  // Builds the whole plan for APicture: ARegisters (R) registers, AChanges (C) changes per row, at most
  // ALimit rows keeping changes (0: no limit), mode 0 or 1 (register 0 black on every row) or 2.
  // AColorSpace is required (not owned); every register colour of a quantised or refined row is one of
  // its colours.  "Internal error" for R below 1, C below 0 or no colour space.
  TPxHAMPalette(TCancel ACancel, TPxImage &APicture, TPxPalette *AColorSpace, int32_t ARegisters, int32_t AChanges,
                int32_t ALimit, uint8_t AMode);
  ~TPxHAMPalette();
  TPxHAMPalette(const TPxHAMPalette &) = delete;
  TPxHAMPalette &operator=(const TPxHAMPalette &) = delete;

  int32_t Registers() const { return FR; }
  int32_t Changes() const { return FC; }
  uint8_t Mode() const { return FMode; }
  // The first register the plan may change: 1 in modes 0 and 1 (register 0 is black), else 0.
  int32_t FirstFree() const { return FF; }
  TPxPalette *ColorSpace() const { return FColorSpace; }
  // The C entries that Convert fills row by row.
  TPxHAMChange *ChangeBuffer() { return FChangeBuffer.data(); }
  int32_t LineCount() const { return static_cast<int32_t>(FLines.size()); }
  TPxHAMLine *GetLine(int32_t ARow) const { return FLines[ARow].get(); }
  // Refinement passes run, the closing pass included, and whether they were stopped because the
  // registers returned to a state they had held before (which would repeat for ever).
  int32_t Passes() const { return FPasses; }
  bool Cycled() const { return FCycled; }

  // Steps of the refinement.
  void ResetLines();
  void LimitChangingLines(int32_t ALimit);
  bool UpdateRegisterColors();
  bool RegisterCountsDiffer() const;
  bool ReuseUnusedRegisters();

private:
  void BuildRowPalettes(TCancel ACancel, TPxImage &APicture);
  void LinkPass(TCancel ACancel, int32_t ALimit);
  void UnifyChains();
  void SaveState(std::vector<TPxStdRGBColor> &AState) const;

  int32_t FR;
  int32_t FC;
  uint8_t FMode;
  int32_t FF;
  TPxPalette *FColorSpace;
  std::vector<TPxHAMChange> FChangeBuffer;
  TPxHAMUnusedList FUnused;
  std::vector<std::unique_ptr<TPxHAMLine>> FLines;
  int32_t FPasses = 0;
  bool FCycled = false;
};

// A working picture converted with per-row palettes.  Platform subclasses override the two hooks to
// write the machine's data; a subclass keeps what it writes in its own fields and may skip entries that
// leave a register's colour unchanged.
class TPxHAMImage : public TPxImage {
public:
  using TPxImage::TPxImage;
  ~TPxHAMImage() override;

  // Colours the conversion used, by ascending luminance; nullptr when there were more than a palette
  // holds, or after a failed conversion.
  TPxPalette256 *UsedColors() const { return FUsedColors.get(); }

  // Converts the picture with the plan's row palettes and the options' error diffusion; the screen (may
  // be nullptr) receives register numbers, the preview indexes into AOutPalette, which must hold every
  // colour of the plan ("Internal error" otherwise).  Hooks: SetInitialPalette once before the first
  // pixel of row 0; ChangePaletteRegister exactly C times before the pixels of every later row, real
  // changes in ascending register order first, then fillers naming register 0 with its colour on the new
  // row (its colour on the row above unless a real change of register 0 came first).  On any exception (EAbort
  // included) the preview is freed, UsedColors becomes nullptr and the exception passes on.
  std::unique_ptr<TPxBitmap> Convert(TPxHAMPalette::TCancel ACancel, const TPxDestEngineOptions &AOptions,
                                     TPxData *AScreen, TPxHAMPalette &APlan, TPxPalette256 &AOutPalette);

protected:
  // The palette of row 0 (register colours in register order).
  virtual void SetInitialPalette(TPxPalette256 &AOutPalette, TPxPalette256 &ARowPalette);
  // Register ARegister takes AColor from row ARow on.
  virtual void ChangePaletteRegister(TPxPalette256 &AOutPalette, int32_t ARegister, const TPxStdRGBColor *AColor,
                                     int32_t ARow);

private:
  std::unique_ptr<TPxPalette256> FUsedColors;
};
