// A panel builder that records the calls of a mode's panel declaration as text, one call a line, for
// tests of the settings panels: "AddDitheringControls(1, 1)".
#pragma once

#include "PxPalette.h"
#include "PxPanelBuilder.h"

#include <string>
#include <string_view>
#include <vector>

// Turns each builder call into one string in Calls, in call order, so a test can compare a whole
// panel declaration with a list of expected lines. Each override converts its arguments with the
// Arg overload for their type and passes them to Record in parameter order. Nothing resets Calls
// or PaletteModes, so use a new object for each panel to be examined.
class TRecordingPanelBuilder final : public IPxPanelBuilder {
public:
  std::vector<std::string> Calls;
  // The palette modes every palette-mode list of the panel offers (bit 1 << mode).
  uint32_t PaletteModes = 0;

  void AddDimensionControls(bool ANativeButton) override { Record("AddDimensionControls", Arg(ANativeButton)); }
  void AddPositionControls(uint32_t AAspectMask) override { Record("AddPositionControls", Arg(AAspectMask)); }
  // Calls without arguments still get their parentheses: "AddPaletteSeparator()".
  void AddPaletteSeparator() override { Record("AddPaletteSeparator"); }
  void AddPaletteLabel() override { Record("AddPaletteLabel"); }
  void AddPaletteControls() override { Record("AddPaletteControls"); }
  void AddCustomPaletteCombo(const std::vector<TPxPaletteType> &ATypes, TPxPaletteType AType) override {
    // The type list is written in brackets with spaces between its numbers, so commas separate
    // only the arguments: "AddCustomPaletteCombo([0 2], 2)".
    Record("AddCustomPaletteCombo", Arg(ATypes), Arg(AType));
  }
  void AddCustomPaletteComboEx() override { Record("AddCustomPaletteComboEx"); }
  void AddPaletteIndexCombo() override { Record("AddPaletteIndexCombo"); }
  // The palette is recorded by its colour count.
  void AddPaletteIndexItem(std::string_view AText, TPxPalette256 *APalette) override {
    // A null palette is recorded as "-", which keeps it distinct from a palette with a count of 0.
    Record("AddPaletteIndexItem", Arg(AText), APalette ? Arg(APalette->GetCount()) : std::string("-"));
  }
  void AddBorderColorCombo() override { Record("AddBorderColorCombo"); }
  void AddUsageControls(uint8_t AUsageMask) override { Record("AddUsageControls", Arg(AUsageMask)); }
  void AddPaletteModeControls(uint32_t AModeMask) override {
    // Masks are merged, not replaced, so a panel with several mode lists reports their union: 0x3
    // followed by 0x6 leaves 0x7. The other overrides that take a mode mask do the same, and a new
    // one must too.
    PaletteModes |= AModeMask;
    Record("AddPaletteModeControls", Arg(AModeMask));
  }
  void AddResultPalette(int32_t AColumns, int32_t ARows, bool AReadOnly) override {
    Record("AddResultPalette", Arg(AColumns), Arg(ARows), Arg(AReadOnly));
  }
  // Adds a line of its own and leaves the flag in an earlier AddResultPalette line as it was
  // recorded.
  void SetResultPaletteReadOnly(bool AReadOnly) override { Record("SetResultPaletteReadOnly", Arg(AReadOnly)); }
  void AddMaxColorCountEdit(int32_t AMin, int32_t AMax) override {
    Record("AddMaxColorCountEdit", Arg(AMin), Arg(AMax));
  }
  void AddPaletteIndexLabel() override { Record("AddPaletteIndexLabel"); }
  void AddGrayPaletteCheckBox() override { Record("AddGrayPaletteCheckBox"); }
  void AddOriginalColorsCheckBox() override { Record("AddOriginalColorsCheckBox"); }
  void AddFixedPaletteControlsOfClass(std::string_view AClassName, int32_t AColumns, int32_t ARows) override {
    Record("AddFixedPaletteControlsOfClass", Arg(AClassName), Arg(AColumns), Arg(ARows));
  }
  void AddZxPaletteControls(uint32_t AModeMask) override {
    PaletteModes |= AModeMask;
    Record("AddZxPaletteControls", Arg(AModeMask));
  }
  void AddSpectraPaletteControls(bool AWithSingleByte64, uint32_t AModeMask) override {
    PaletteModes |= AModeMask;
    Record("AddSpectraPaletteControls", Arg(AWithSingleByte64), Arg(AModeMask));
  }
  void AddColorUsageControls(bool AWithForceBright) override { Record("AddColorUsageControls", Arg(AWithForceBright)); }
  void AddMixCalculationControls() override { Record("AddMixCalculationControls"); }
  void AddMaxFlickeringControls() override { Record("AddMaxFlickeringControls"); }
  void AddStyleControls() override { Record("AddStyleControls"); }
  void AddSafeModeCheckBox() override { Record("AddSafeModeCheckBox"); }
  void AddHamControls(bool ASeparator, bool AInitialLines, bool APrevLines, bool ANextLines,
                      bool AMaxChangeCount) override {
    // Five flags in a row are easy to swap; they follow the parameter order, so only AInitialLines
    // and ANextLines set gives "AddHamControls(0, 1, 0, 1, 0)".
    Record("AddHamControls", Arg(ASeparator), Arg(AInitialLines), Arg(APrevLines), Arg(ANextLines),
           Arg(AMaxChangeCount));
  }
  void AddDitheringControls(bool ALimitErrorBoxes, bool ACellMethod) override {
    Record("AddDitheringControls", Arg(ALimitErrorBoxes), Arg(ACellMethod));
  }
  void AddFileFormatSeparator() override { Record("AddFileFormatSeparator"); }
  // Text is recorded without quotes or escaping, so a comma in a caption looks like an argument
  // separator in the expected line.
  void AddFileFormatCheckBox(std::string_view ACaption) override { Record("AddFileFormatCheckBox", Arg(ACaption)); }
  void AddCommentSeparator() override { Record("AddCommentSeparator"); }
  void AddCommentEdit() override { Record("AddCommentEdit"); }
  void AddCustomControl(std::string_view AName) override { Record("AddCustomControl", Arg(AName)); }
  void AddCustomControlValues(std::string_view AField, int32_t AFirst, int32_t ALast) override {
    Record("AddCustomControlValues", Arg(AField), Arg(AFirst), Arg(ALast));
  }

private:
  static std::string Arg(bool AValue) { return AValue ? "1" : "0"; }
  // Byte masks come out in decimal, unlike the 32-bit masks: the value 10 is "10" here and "0xA"
  // as uint32_t.
  static std::string Arg(uint8_t AValue) { return std::to_string(AValue); }
  static std::string Arg(int32_t AValue) { return std::to_string(AValue); }
  static std::string Arg(uint32_t AValue) { return "0x" + Hex(AValue); }
  // Pass a string_view or string, not a bare literal: a char pointer converts to bool in
  // preference to string_view and would be recorded as "1".
  static std::string Arg(std::string_view AValue) { return std::string(AValue); }
  static std::string Arg(TPxPaletteType AValue) { return std::to_string(int(AValue)); }
  static std::string Arg(const std::vector<TPxPaletteType> &AValues) {
    std::string result = "[";
    // A size above 1 means something already follows the opening bracket, so a space is due. An
    // empty list gives "[]".
    for (TPxPaletteType type : AValues)
      result += (result.size() > 1 ? " " : "") + std::to_string(int(type));
    return result + "]";
  }
  static std::string Hex(uint32_t AValue) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string result;
    // Digits are produced lowest first and inserted at the front: 26 gives "A", then "1A". The
    // test at the end lets zero produce "0" instead of an empty string.
    do {
      result.insert(result.begin(), Digits[AValue % 16]);
      AValue /= 16;
    } while (AValue);
    return result;
  }
  // Expects arguments already turned into strings by Arg. The comma fold appends them left to
  // right, and first suppresses the separator before the first one.
  template <class... TArgs> void Record(const char *AName, const TArgs &...AArgs) {
    std::string call = std::string(AName) + "(";
    bool first = true;
    ((call += (first ? "" : ", ") + AArgs, first = false), ...);
    Calls.push_back(call + ")");
  }
};
