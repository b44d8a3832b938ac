// The GUI-free declaration of a mode's settings panel.  An engine class's DeclareUI calls one builder per
// option group, in the order the groups appear on the panel; the window layer (ui/) turns each
// call into the controls of that group, bound to the options, and lays the groups out in the same order.
// Builders read their initial values from the options object the panel edits, as the window layer does.
//
// Captions, value lists and bit masks are those of the generic settings panel: a mask has bit i set for
// each value i offered.  Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "PxOptionTypes.h"
#include "PxPaletteType.h"

class TPxDestEngineOptions;
class TPxPalette256;

// The pixel aspects AddPositionControls(AAspectMask) lists for options at APixelAspect (bit i: index i):
// with a mask of 0, 1:1, APixelAspect and the aspect that goes with a native one (2 with 1, 18 with 17, 21
// with 20); 0 (no list) when that leaves 1:1 alone.
constexpr uint32_t PxOfferedAspectMask(uint32_t AAspectMask, uint8_t APixelAspect) {
  if (AAspectMask != 0)
    return AAspectMask;
  uint32_t mask = 1u << PxSquarePixelAspect;
  switch (APixelAspect) {
  case 2: mask |= 1u << 1; break;
  case 18: mask |= 1u << 17; break;
  case 21: mask |= 1u << 20; break;
  default: break;
  }
  if (APixelAspect < PxPixelAspectCount)
    mask |= 1u << APixelAspect;
  return mask == (1u << PxSquarePixelAspect) ? 0 : mask;
}

// What the builders' controls offer, where a builder's arguments do not say: the window layer makes its
// controls from these, and the option fields by name (PxOfferedOptions) take exactly these values.
struct TPxOfferedRange {
  int32_t Min, Max;
};
// AddPositionControls: the positions 0 to 3 of TPxPositionMode, in order.
inline constexpr uint8_t PxPositionModeCount = 4;
// AddPaletteControls: the palette list's level types, in order (then the library's palettes, which stand
// for ptColored with the palette chosen), and the "Max color count:" edit.
inline constexpr TPxOfferedRange PxLevelPaletteTypes{ptRGB888, ptRGB111};
inline constexpr TPxOfferedRange PxMaxColorCountRange{0, 256};
// AddUsageControls and AddPaletteModeControls list the usages 0 to 2 and the palette modes 0 to 20 whose
// bits their mask sets.
inline constexpr uint8_t PxPaletteUsageCount = 3;
inline constexpr uint8_t PxPaletteModeCount = static_cast<uint8_t>(TPxPaletteMode::Custom) + 1;
// AddColorUsageControls: the colour usages listed, in order.
inline std::vector<TPxColorUsage> PxColorUsageItems(bool AWithForceBright) {
  if (AWithForceBright)
    return {TPxColorUsage::DarkAndBright, TPxColorUsage::DarkOnly, TPxColorUsage::DarkOnlyForceBright,
            TPxColorUsage::BrightOnly};
  return {TPxColorUsage::DarkAndBright, TPxColorUsage::DarkOnly, TPxColorUsage::BrightOnly};
}
// AddMixCalculationControls, AddStyleControls and the cell method of AddDitheringControls: every value,
// in order.
inline constexpr uint8_t PxMixCalculationCount = 2;
inline constexpr uint8_t PxFlickerStyleCount = 3;
inline constexpr uint8_t PxCellMethodCount = 2;
// The track bars.  "Max change count:" of AddHamControls runs from 1 to the options' HAMMaxChangeCount
// when the panel is built.
inline constexpr TPxOfferedRange PxMaxFlickeringRange{0, 100};
inline constexpr TPxOfferedRange PxHamInitialLinesRange{1, 100};
inline constexpr TPxOfferedRange PxHamLinesRange{0, 10}; // previous (or extra) and next lines
inline constexpr TPxOfferedRange PxErrorDiffusionRange{0, 100};
inline constexpr TPxOfferedRange PxColorFixRange{-90, 90}; // lightness and saturation fix
// AddDitheringControls: the methods of the list, in its order.  The ordered 2 x 2 method, which only cell
// conversions know, has no item.
inline constexpr std::array<TPxDitherMethod, 9> PxDitherMethodItems = {
    TPxDitherMethod::None,         TPxDitherMethod::FloydSteinberg, TPxDitherMethod::JarvisJudiceNinke,
    TPxDitherMethod::Stucki,       TPxDitherMethod::Burkes,         TPxDitherMethod::Sierra,
    TPxDitherMethod::TwoRowSierra, TPxDitherMethod::SierraLite,     TPxDitherMethod::Atkinson};

// The palette types of AddZxPaletteControls and AddSpectraPaletteControls, in list order.
inline std::vector<TPxPaletteType> PxZxPaletteTypes() {
  return {ptPulsar, ptColoredLinear, ptAlone};
}
inline std::vector<TPxPaletteType> PxSpectraPaletteTypes(bool AWithSingleByte64) {
  if (AWithSingleByte64)
    return {ptColored15x1, ptColored15x2, ptColored64x1, ptColored64x2};
  return {ptColored15x1, ptColored15x2, ptColored64x2};
}

// Control states a panel's hooks may change after every settings change.
enum class TPxPanelControl : uint8_t {
  PaletteCombo,
  ModeCombo,
  EditPaletteButton,
  MaxColorCountEdit,
  KeepWholePaletteCheckBox,
  GrayPaletteCheckBox,
  FixedPaletteCombo,
  ResultPalette,
  ColorUsageCombo,
  MaxFlickeringTrackBar,
  StyleCombo,
  SafeModeCheckBox,
  DitherMethodCombo,
  ErrorDiffusionTrackBar,
  LimitErrorInsideBlockCheckBox,
  LimitErrorAtBlockBoundaryCheckBox,
  SerpentineCheckBox,
  CellMethodCombo,
  WidthEdit,
  HeightEdit,
  FileFormatCheckBox,
  CommentEdit,
};

// What the hooks see of a built panel.
class IPxPanelControls {
public:
  virtual ~IPxPanelControls() = default;
  // Whether the panel has that control.
  virtual bool HasControl(TPxPanelControl AControl) const = 0;
  virtual void SetControlEnabled(TPxPanelControl AControl, bool AEnabled) = 0;
  virtual void SetControlVisible(TPxPanelControl AControl, bool AVisible) = 0;
  // Shows an edit's value as unusable (the alert background, red 247, green 160, blue 165) or, with
  // false, with the normal window colour again.  Nothing else is blocked.
  virtual void SetControlAlert(TPxPanelControl AControl, bool AAlert) = 0;
};

class IPxPanelBuilder {
public:
  virtual ~IPxPanelBuilder() = default;

  // "&Dimension:" width x height edits, optional "&Native dimension" button, "Lock".
  virtual void AddDimensionControls(bool ANativeButton) = 0;
  // "P&osition:", "Pixel aspect &ratio:" (when there is a choice; 0 = from the options' aspect),
  // "&Border color:".
  virtual void AddPositionControls(uint32_t AAspectMask) = 0;
  virtual void AddPaletteSeparator() = 0;
  virtual void AddPaletteLabel() = 0;
  // The whole palette group of the "Common" engines.
  virtual void AddPaletteControls() = 0;
  // A palette-type combo filled with ATypes, AType selected.
  virtual void AddCustomPaletteCombo(const std::vector<TPxPaletteType> &ATypes, TPxPaletteType AType) = 0;
  virtual void AddCustomPaletteComboEx() = 0;
  // The palette-number combo, empty; its items follow, one AddPaletteIndexItem each.
  virtual void AddPaletteIndexCombo() = 0;
  // An item of the palette-number combo built last: its text and a strip of APalette's colours (nullptr:
  // a strip without colours).  Item n stands for PaletteIndex n; the item of the options' PaletteIndex
  // is selected.
  virtual void AddPaletteIndexItem(std::string_view AText, TPxPalette256 *APalette) = 0;
  virtual void AddBorderColorCombo() = 0;
  virtual void AddUsageControls(uint8_t AUsageMask) = 0;
  virtual void AddPaletteModeControls(uint32_t AModeMask) = 0;
  virtual void AddResultPalette(int32_t AColumns, int32_t ARows, bool AReadOnly) = 0;
  // Sets the read-only flag of the result palette built last.
  virtual void SetResultPaletteReadOnly(bool AReadOnly) = 0;
  virtual void AddMaxColorCountEdit(int32_t AMin, int32_t AMax) = 0;
  virtual void AddPaletteIndexLabel() = 0;
  virtual void AddGrayPaletteCheckBox() = 0;
  virtual void AddOriginalColorsCheckBox() = 0;
  // AClassName names the fixed-palette combo class ("TPxFixedPaletteComboBox" or a platform's subclass).
  virtual void AddFixedPaletteControlsOfClass(std::string_view AClassName, int32_t AColumns, int32_t ARows) = 0;
  virtual void AddFixedPaletteControls(int32_t AColumns, int32_t ARows) {
    AddFixedPaletteControlsOfClass("TPxFixedPaletteComboBox", AColumns, ARows);
  }
  virtual void AddZxPaletteControls(uint32_t AModeMask) = 0;
  virtual void AddSpectraPaletteControls(bool AWithSingleByte64, uint32_t AModeMask) = 0;
  virtual void AddColorUsageControls(bool AWithForceBright) = 0;
  // "&Calculation:" with "Standard" and "Linear", the item of the options' MixCalculation selected: the last
  // row of the palette group (a change is a palette change).
  virtual void AddMixCalculationControls() = 0;
  virtual void AddMaxFlickeringControls() = 0;
  virtual void AddStyleControls() = 0;
  virtual void AddSafeModeCheckBox() = 0;
  virtual void AddHamControls(bool ASeparator, bool AInitialLines, bool APrevLines, bool ANextLines,
                              bool AMaxChangeCount) = 0;
  virtual void AddDitheringControls(bool ALimitErrorBoxes, bool ACellMethod) = 0;
  virtual void AddFileFormatSeparator() = 0;
  virtual void AddFileFormatCheckBox(std::string_view ACaption) = 0;
  virtual void AddCommentSeparator() = 0;
  virtual void AddCommentEdit() = 0;
  // A control of the platform's own, built by the window layer from its name, placed at this point.
  virtual void AddCustomControl(std::string_view AName) = 0;
  // The option field the custom control built last writes ("PaletteIndex", "BorderColorIndex") and the
  // values AFirst to ALast its items stand for, for builders that check values against the panel (the
  // window layer's control knows its items itself).
  virtual void AddCustomControlValues(std::string_view AField, int32_t AFirst, int32_t ALast) = 0;
};
