// Every setting of one screen mode's conversion, with the palettes derived from them.
//
// Each destination engine has its own options class (usually a subclass).  The settings panel edits one
// object on the main thread inside BeginUpdate/EndUpdate; the conversion driver creates another object of
// the same class, Assigns the panel's object to it and hands that copy to the conversion on the work
// thread.  One thread at a time; a copy shared with worker jobs must have its palettes created first
// (Assign does this for the working and fixed palettes).
//
// Objects are made by PxCreateOptions<T>() only: construction, then the virtual Create step (the native
// size and the subclass's own defaults), then AfterConstruction (native pixel aspect, first palette).  A
// subclass's overrides are therefore in force from the first moment, which a base-class constructor
// could not give.
#pragma once

#include "PxColor.h"
#include "PxOptionTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

enum TPxPaletteType : uint8_t;
class TPxPalette;
class TPxPalette256;

class TPxDestEngineOptions {
protected:
  // Only PxCreateOptions can make one, so no object skips the steps after construction.
  class TCreateKey {
    TCreateKey() = default;
    template <class T> friend std::unique_ptr<T> PxCreateOptions();
  };

public:
  // Subclasses take the key on to this constructor (or inherit it with a using-declaration).  Field
  // defaults are set here; nothing virtual runs before PxCreateOptions calls Create.
  explicit TPxDestEngineOptions(TCreateKey);
  virtual ~TPxDestEngineOptions();
  TPxDestEngineOptions(const TPxDestEngineOptions &) = delete;
  TPxDestEngineOptions &operator=(const TPxDestEngineOptions &) = delete;

  // Update bracket.  BeginUpdate clears Modified; the outermost EndUpdate calls Changed (and so
  // UpdatePalette) whether or not anything changed.  An unmatched EndUpdate drives the count below 0
  // and then no later bracket reaches 0 again.  Prefer TPxOptionsUpdate.
  void BeginUpdate();
  void EndUpdate();
  int32_t UpdateCount() const { return FUpdateCount; }
  // Set by every setter that changes a stored value; cleared by BeginUpdate only.
  bool Modified() const { return FModified; }

  // Copies every setting of ASource except MasterPalette, BorderColorIndex, UpdateCount and Modified.
  // Width and Height are read through ASource's GetWidth/GetHeight and stored directly, so a fixed-size
  // object takes them too.  The working and fixed palettes are copied by content; ASource's are created
  // when it has none yet.  Does not call Changed.
  void Assign(TPxDestEngineOptions &ASource);

  virtual void Changed();

  // Replaces AColor ($00RRGGBB) by the sRGB bytes of its nearest entry in APalette and returns it.
  // Raises "Internal error" when APalette is empty.
  virtual uint32_t NearestPaletteRGB(uint32_t &AColor, TPxPalette256 &APalette);

  // Sizes as PxMakeSize values.  Base: 8 x 8, 2048 x 2048 and no native size (0 x 0).
  virtual TPxSize64 GetMinSize() const;
  virtual TPxSize64 GetMaxSize() const;
  virtual TPxSize64 GetNativeSize() const;

  // Result size in native pixels.
  virtual int32_t GetWidth() const;
  virtual void SetWidth(int32_t AValue);
  virtual int32_t GetHeight() const;
  virtual void SetHeight(int32_t AValue);

  // Attribute-cell size; 1 x 1 in the base.
  virtual int32_t GetCellWidth() const;
  virtual int32_t GetCellHeight() const;

  virtual void SetPaletteType(TPxPaletteType AValue);
  virtual void SetPaletteMode(TPxPaletteMode AValue);

  // Rebuilds the working palette (and, where a mode needs it, the master palette) from the settings
  // through the mode's DoUpdatePalette.  Does nothing while an update bracket is open (UpdateCount() > 0)
  // unless the mode rebuilds inside one (RebuildsInsideUpdate): the outermost EndUpdate rebuilds once,
  // with every setting of the bracket in place.  After an unmatched EndUpdate no bracket is open, so it
  // rebuilds.  Not virtual, so no mode writes the guard itself; modes override DoUpdatePalette.
  void UpdatePalette();

  // The working and fixed palettes, each created empty on first use.
  TPxPalette256 &GetPalette();
  TPxPalette256 &GetFixedPalette();
  // The master palette: the mode's full colour set, which the fixed-palette chooser offers palettes from
  // and the custom palette editor lists.  Any palette, a level palette of thousands of colours too;
  // created as an empty TPxPalette256 on first use.  Owned.
  TPxPalette &GetMasterPalette();
  // The master palette as an explicit palette: a master of another class is replaced by an empty
  // TPxPalette256 first.
  TPxPalette256 &GetMasterPalette256();
  // Replaces the master palette (nullptr: the next GetMasterPalette makes an empty one).
  void SetMasterPalette(std::unique_ptr<TPxPalette> APalette);
  // Clears APalette and appends the master palette's colours in index order, for the custom palette
  // editor; APalette stays empty when there is no master palette or it holds more than
  // TPxPalette256::MaxColors colours.
  void ListMasterPalette(TPxPalette256 &APalette) const;
  // Copy APalette in (nullptr empties); Modified when its colours differ from the current ones.
  void SetPalette(TPxPalette256 *APalette);
  void SetFixedPalette(TPxPalette256 *APalette);

  // State of the "Lock" box beside the size edits.  Stored as given; never marks Modified.
  bool LockDimension() const { return FLockDimension; }
  void SetLockDimension(bool AValue) { FLockDimension = AValue; }

  TPxPositionMode PositionMode() const { return FPositionMode; }
  void SetPositionMode(TPxPositionMode AValue);

  // Index into PxPixelAspects.  NativePixelAspect is the index the mode's creation left.
  uint8_t NativePixelAspect() const { return FNativePixelAspect; }
  uint8_t PixelAspect() const { return FPixelAspect; }
  void SetPixelAspect(uint8_t AValue);
  // The selected entry's pair, PxMakeSize(First, Second); the 1:1 pair for an index beyond the table.
  TPxSize64 GetPixelAspectRatio() const;

  // Border / fill colour, $00RRGGBB.
  uint32_t BorderColor() const { return FBorderColor; }
  void SetBorderColor(uint32_t AValue);
  TPxStdRGBColor GetBorderStdRGB() const;
  TPxLinRGBColor GetBorderLinRGB() const;

  TPxPaletteType PaletteType() const { return FPaletteType; }
  // Item of the "&Usage:" list: 0 "15 colors", 1 "Black + 15 colors", 2 "16 colors".
  uint8_t PaletteUsage() const { return FPaletteUsage; }
  void SetPaletteUsage(uint8_t AValue);
  int32_t BorderColorIndex() const { return FBorderColorIndex; }
  void SetBorderColorIndex(int32_t AValue);
  // Number of the palette chosen among a mode's numbered palettes; some modes write their choice back.
  int32_t PaletteIndex() const { return FPaletteIndex; }
  void SetPaletteIndex(int32_t AValue);
  // The second palette number an engine's palette search chose (-1: none); read back by the driver.
  int32_t SecondPaletteIndex() const { return FSecondPaletteIndex; }
  void SetSecondPaletteIndex(int32_t AValue);
  // Stored, copied and settable; no conversion reads them.
  bool AuxFlag() const { return FAuxFlag; }
  void SetAuxFlag(bool AValue);
  int32_t AuxIndex() const { return FAuxIndex; }
  void SetAuxIndex(int32_t AValue);

  // Two-frame mixes: largest luminance difference allowed between the two colours, percent of full
  // scale, clamped to 0..100.
  int32_t MaxFlickering() const { return FMaxFlickering; }
  void SetMaxFlickering(int32_t AValue);
  TPxColorUsage ColorUsage() const { return FColorUsage; }
  void SetColorUsage(TPxColorUsage AValue);
  TPxMixCalculation MixCalculation() const { return FMixCalculation; }
  void SetMixCalculation(TPxMixCalculation AValue);
  bool ExcludeGrayMixes() const { return FExcludeGrayMixes; }
  void SetExcludeGrayMixes(bool AValue);

  // Colour limit of a computed palette, clamped to 0..256.
  int32_t MaxColorCount() const { return FMaxColorCount; }
  void SetMaxColorCount(int32_t AValue);
  bool KeepWholePalette() const { return FKeepWholePalette; }
  void SetKeepWholePalette(bool AValue);
  bool UseAsGrayPalette() const { return FUseAsGrayPalette; }
  void SetUseAsGrayPalette(bool AValue);
  // Clamped to 0..100.
  int32_t ExtraGrayLevels() const { return FExtraGrayLevels; }
  void SetExtraGrayLevels(int32_t AValue);
  bool UseSourcePalette() const { return FUseSourcePalette; }
  void SetUseSourcePalette(bool AValue);
  bool UseOnlyOriginalColors() const { return FUseOnlyOriginalColors; }
  void SetUseOnlyOriginalColors(bool AValue);
  TPxPaletteMode PaletteMode() const { return FPaletteMode; }

  // The colours allowed with TPxPaletteMode::Custom.  The setters copy the set and answer whether it
  // was already equal (Modified only when it was not).
  const TPxColorSet &CustomColorSet1() const { return FCustomColorSet1; }
  const TPxColorSet &CustomColorSet2() const { return FCustomColorSet2; }
  bool SetCustomColorSet1(const TPxColorSet &AValue);
  bool SetCustomColorSet2(const TPxColorSet &AValue);

  TPxFlickerStyle FlickerStyle() const { return FFlickerStyle; }
  void SetFlickerStyle(TPxFlickerStyle AValue);
  bool SafeMode() const { return FSafeMode; }
  void SetSafeMode(bool AValue);
  TPxCellMethod CellMethod() const { return FCellMethod; }
  void SetCellMethod(TPxCellMethod AValue);

  // The four colours of attribute-based palettes (AIndex 0..3).
  const TPxStdRGBColor &AttributeColor(int32_t AIndex) const;
  void SetAttributeColor0(TPxStdRGBColor AValue);
  void SetAttributeColor1(TPxStdRGBColor AValue);
  void SetAttributeColor2(TPxStdRGBColor AValue);
  void SetAttributeColor3(TPxStdRGBColor AValue);

  // Per-scanline palettes.  Initial lines and max change count are at least 1 (0 or less becomes 1);
  // previous and next lines at least 0.
  int32_t HAMInitialPaletteLines() const { return FHAMInitialPaletteLines; }
  void SetHAMInitialPaletteLines(int32_t AValue);
  int32_t HAMPrevLines() const { return FHAMPrevLines; }
  void SetHAMPrevLines(int32_t AValue);
  int32_t HAMNextLines() const { return FHAMNextLines; }
  void SetHAMNextLines(int32_t AValue);
  int32_t HAMMaxChangeCount() const { return FHAMMaxChangeCount; }
  void SetHAMMaxChangeCount(int32_t AValue);

  // Dithering: any byte is stored as the method; strength in percent clamped to 0..100.
  TPxDitherMethod DitherMethod() const { return FDitherMethod; }
  void SetDitherMethod(TPxDitherMethod AValue);
  int32_t ErrorDiffusion() const { return FErrorDiffusion; }
  void SetErrorDiffusion(int32_t AValue);
  bool LimitErrorInsideBlock() const { return FLimitErrorInsideBlock; }
  void SetLimitErrorInsideBlock(bool AValue);
  bool LimitErrorAtBlockBoundary() const { return FLimitErrorAtBlockBoundary; }
  void SetLimitErrorAtBlockBoundary(bool AValue);
  bool SerpentineScanning() const { return FSerpentineScanning; }
  void SetSerpentineScanning(bool AValue);

  // Percent, clamped to -90..90.
  int32_t LightnessFix() const { return FLightnessFix; }
  void SetLightnessFix(int32_t AValue);
  int32_t SaturationFix() const { return FSaturationFix; }
  void SetSaturationFix(int32_t AValue);

  bool WriteFileHeader() const { return FWriteFileHeader; }
  void SetWriteFileHeader(bool AValue);
  // Kept trimmed of leading and trailing blanks and control characters.
  const std::string &Comment() const { return FComment; }
  void SetComment(std::string_view AValue);

  // Built-in palettes: each empties the working palette and appends its colours in a fixed order, the
  // order being the palette index the writers store.  The ZX builders do nothing while an update is
  // open, so a palette is rebuilt once, when the update ends.
  void BuildBlackWhitePalette();
  // The 16 colours of the ZX colour model PaletteType selects (index = ZX colour: bit 0 blue, bit 1
  // red, bit 2 green, bit 3 bright); black and white only with TPxPaletteMode::BlackWhite.
  void BuildZxModelPalette();
  // The 16 model colours; with TPxPaletteMode::Gray only colours 0, 7, 8 and 15.
  void BuildZxModelPaletteGray();
  // The bright model colours 8..15.
  void BuildZxModelBrightPalette();
  // The 256 two-frame mixes of the 16 model colours, entry 16 a + b mixing a and b, unusable ones
  // marked Excluded but kept in place.  Replaces the working palette object: references to it taken
  // before the call are no longer valid.  Works inside an update too.
  void BuildZxGigaMixPalette(bool AExcludeMirrored);
  // The fixed palettes of the Spectra modes.
  void BuildLinearZxPalette();
  void BuildRGB64Palette();
  void BuildThreeGrayPalette();
  void BuildFourGrayPalette();
  void BuildSpectraPalette();

protected:
  // The virtual constructor's body: Width/Height := GetNativeSize().  Overrides call the inherited
  // step first and then adjust their defaults through the setters (the most derived overrides of
  // every virtual already apply).
  virtual void Create();
  // NativePixelAspect := PixelAspect, then UpdatePalette.
  virtual void AfterConstruction();
  // The mode's palette rebuild, called by UpdatePalette outside an update bracket (and inside one when
  // RebuildsInsideUpdate).  Empty in the base.
  virtual void DoUpdatePalette();
  // True for a mode whose rebuild does not wait for the end of an update bracket: UpdatePalette then runs
  // DoUpdatePalette inside a bracket too.  False in the base.
  virtual bool RebuildsInsideUpdate() const { return false; }

  // For subclasses' own setters.
  void SetModified() { FModified = true; }
  // Stores the size without the virtual setters (creation, Assign).
  void StoreSize(int32_t AWidth, int32_t AHeight);

private:
  template <class T> friend std::unique_ptr<T> PxCreateOptions();

  TPxPalette256 &StartPalette();

  int32_t FUpdateCount = 0;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  bool FLockDimension = false;
  TPxPositionMode FPositionMode = TPxPositionMode::FitSourceInResult;
  uint8_t FNativePixelAspect = 0;
  uint8_t FPixelAspect = PxSquarePixelAspect;
  uint32_t FBorderColor = 0;
  std::unique_ptr<TPxPalette256> FPalette;
  TPxPaletteType FPaletteType{};
  uint8_t FPaletteUsage = 0;
  std::unique_ptr<TPxPalette> FMasterPalette;
  std::unique_ptr<TPxPalette256> FFixedPalette;
  int32_t FBorderColorIndex = 0;
  int32_t FPaletteIndex = 0;
  int32_t FSecondPaletteIndex = 0;
  bool FAuxFlag = false;
  int32_t FAuxIndex = 0;
  int32_t FMaxFlickering = 100;
  TPxColorUsage FColorUsage = TPxColorUsage::DarkAndBright;
  TPxMixCalculation FMixCalculation = TPxMixCalculation::Standard;
  bool FExcludeGrayMixes = false;
  int32_t FMaxColorCount = 256;
  bool FKeepWholePalette = false;
  bool FUseAsGrayPalette = false;
  int32_t FExtraGrayLevels = 0;
  bool FUseSourcePalette = false;
  bool FUseOnlyOriginalColors = false;
  TPxPaletteMode FPaletteMode = TPxPaletteMode::BlackWhite;
  TPxColorSet FCustomColorSet1{};
  TPxColorSet FCustomColorSet2{};
  TPxFlickerStyle FFlickerStyle = TPxFlickerStyle::Lines;
  bool FSafeMode = false;
  TPxCellMethod FCellMethod = TPxCellMethod::V1;
  TPxStdRGBColor FAttributeColors[4]{};
  int32_t FHAMInitialPaletteLines = 16;
  int32_t FHAMPrevLines = 4;
  int32_t FHAMNextLines = 4;
  int32_t FHAMMaxChangeCount = 1;
  TPxDitherMethod FDitherMethod = TPxDitherMethod::FloydSteinberg;
  int32_t FErrorDiffusion = 90;
  bool FLimitErrorInsideBlock = true;
  bool FLimitErrorAtBlockBoundary = true;
  bool FSerpentineScanning = true;
  int32_t FLightnessFix = 0;
  int32_t FSaturationFix = 0;
  bool FWriteFileHeader = true;
  std::string FComment;
  bool FModified = false;
};

// Options of modes whose size cannot change: Width and Height keep the native size taken at creation
// (Assign still copies a source's size).
class TPxDestFixedSizeEngineOptions : public TPxDestEngineOptions {
public:
  using TPxDestEngineOptions::TPxDestEngineOptions;
  void SetWidth(int32_t AValue) override;
  void SetHeight(int32_t AValue) override;
};

// The colours of the Spectra interface, which its writer's options and its readers both show; each clears
// APalette first.  16 colours: the ZX colour numbers with the channels of colours 1..7 at half intensity
// in linear light and those of 9..15 at full (0 and 8 black).  64 colours: entry G * 16 + R * 4 + B (each
// 0..3) with the channel levels 00, 59, B9, FF of the interface's 2-bit DACs.
void FillSpectra16Palette(TPxPalette256 &APalette);
void FillSpectra64Palette(TPxPalette256 &APalette);

// Makes an options object of class T (TPxDestEngineOptions or a subclass): constructs it, runs the
// virtual Create step, then AfterConstruction.
template <class T> std::unique_ptr<T> PxCreateOptions() {
  std::unique_ptr<T> result(new T(TPxDestEngineOptions::TCreateKey()));
  TPxDestEngineOptions &base = *result;
  base.Create();
  base.AfterConstruction();
  return result;
}

// Holds an update bracket open for its lifetime.  The closing EndUpdate (and so UpdatePalette) may
// raise; while another exception is already unwinding, a failure of the closing step is dropped so the
// first error reaches the caller.
class TPxOptionsUpdate {
public:
  explicit TPxOptionsUpdate(TPxDestEngineOptions &AOptions);
  ~TPxOptionsUpdate() noexcept(false);
  TPxOptionsUpdate(const TPxOptionsUpdate &) = delete;
  TPxOptionsUpdate &operator=(const TPxOptionsUpdate &) = delete;

private:
  TPxDestEngineOptions &FOptions;
  int FUncaught;
};
