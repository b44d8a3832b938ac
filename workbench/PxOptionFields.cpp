#include "PxOptionFields.h"

#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxOptionTypes.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "SysUtils.h"

#include <algorithm>

#include <charconv>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

namespace {

using TOptions = TPxDestEngineOptions;

struct TField {
  const char *Name;
  int64_t Min, Max;
  std::function<void(TOptions &, int64_t)> Set;
  // The range for these options, when it depends on the mode (the sizes).
  std::function<std::pair<int64_t, int64_t>(const TOptions &)> Range = nullptr;
};

template <class TEnum> auto EnumSetter(void (TOptions::*ASetter)(TEnum)) {
  return [ASetter](TOptions &o, int64_t v) { (o.*ASetter)(static_cast<TEnum>(v)); };
}
auto IntSetter(void (TOptions::*ASetter)(int32_t)) {
  return [ASetter](TOptions &o, int64_t v) { (o.*ASetter)(static_cast<int32_t>(v)); };
}
auto BoolSetter(void (TOptions::*ASetter)(bool)) {
  return [ASetter](TOptions &o, int64_t v) { (o.*ASetter)(v != 0); };
}

constexpr int64_t IntMin = std::numeric_limits<int32_t>::min(), IntMax = std::numeric_limits<int32_t>::max();

// The ranges are the named values of each enumeration and the limits the setters clamp to, so that a
// value a setter would replace, or an engine would not know, is refused instead.
// The sizes a mode converts at: its native size when it has only that one, else smallest to largest.
std::pair<TPxSize64, TPxSize64> SizeRange(const TOptions &AOptions) {
  if (dynamic_cast<const TPxDestFixedSizeEngineOptions *>(&AOptions))
    return {AOptions.GetNativeSize(), AOptions.GetNativeSize()};
  return {AOptions.GetMinSize(), AOptions.GetMaxSize()};
}

const std::vector<TField> &Fields() {
  static const std::vector<TField> fields = {
      {"Width", 0, 0, IntSetter(&TOptions::SetWidth),
       [](const TOptions &o) {
         const auto [min, max] = SizeRange(o);
         return std::pair<int64_t, int64_t>{PxSizeWidth(min), PxSizeWidth(max)};
       }},
      {"Height", 0, 0, IntSetter(&TOptions::SetHeight),
       [](const TOptions &o) {
         const auto [min, max] = SizeRange(o);
         return std::pair<int64_t, int64_t>{PxSizeHeight(min), PxSizeHeight(max)};
       }},
      {"LockDimension", 0, 1, BoolSetter(&TOptions::SetLockDimension)},
      {"PositionMode", 0, 3, EnumSetter(&TOptions::SetPositionMode)},
      {"PixelAspect", 0, PxPixelAspectCount - 1, [](TOptions &o, int64_t v) { o.SetPixelAspect(uint8_t(v)); }},
      {"BorderColor", 0, 0xFFFFFF, [](TOptions &o, int64_t v) { o.SetBorderColor(uint32_t(v)); }},
      {"PaletteType", 0, PaletteTypeCount - 1, [](TOptions &o, int64_t v) { o.SetPaletteType(TPxPaletteType(v)); }},
      {"PaletteUsage", 0, 2, [](TOptions &o, int64_t v) { o.SetPaletteUsage(uint8_t(v)); }},
      {"BorderColorIndex", IntMin, IntMax, IntSetter(&TOptions::SetBorderColorIndex)},
      {"PaletteIndex", IntMin, IntMax, IntSetter(&TOptions::SetPaletteIndex)},
      {"SecondPaletteIndex", IntMin, IntMax, IntSetter(&TOptions::SetSecondPaletteIndex)},
      {"MaxFlickering", 0, 100, IntSetter(&TOptions::SetMaxFlickering)},
      {"ColorUsage", 0, 3, EnumSetter(&TOptions::SetColorUsage)},
      {"MixCalculation", 0, 1, EnumSetter(&TOptions::SetMixCalculation)},
      {"MaxColorCount", 0, 256, IntSetter(&TOptions::SetMaxColorCount)},
      {"KeepWholePalette", 0, 1, BoolSetter(&TOptions::SetKeepWholePalette)},
      {"UseAsGrayPalette", 0, 1, BoolSetter(&TOptions::SetUseAsGrayPalette)},
      {"UseOnlyOriginalColors", 0, 1, BoolSetter(&TOptions::SetUseOnlyOriginalColors)},
      {"PaletteMode", 0, 20, [](TOptions &o, int64_t v) { o.SetPaletteMode(TPxPaletteMode(v)); }},
      {"FlickerStyle", 0, 2, EnumSetter(&TOptions::SetFlickerStyle)},
      {"SafeMode", 0, 1, BoolSetter(&TOptions::SetSafeMode)},
      {"CellMethod", 0, 1, EnumSetter(&TOptions::SetCellMethod)},
      {"HAMInitialPaletteLines", 1, IntMax, IntSetter(&TOptions::SetHAMInitialPaletteLines)},
      {"HAMPrevLines", 0, IntMax, IntSetter(&TOptions::SetHAMPrevLines)},
      {"HAMNextLines", 0, IntMax, IntSetter(&TOptions::SetHAMNextLines)},
      {"HAMMaxChangeCount", 1, IntMax, IntSetter(&TOptions::SetHAMMaxChangeCount)},
      {"DitherMethod", 0, 9, EnumSetter(&TOptions::SetDitherMethod)},
      {"ErrorDiffusion", 0, 100, IntSetter(&TOptions::SetErrorDiffusion)},
      {"LimitErrorInsideBlock", 0, 1, BoolSetter(&TOptions::SetLimitErrorInsideBlock)},
      {"LimitErrorAtBlockBoundary", 0, 1, BoolSetter(&TOptions::SetLimitErrorAtBlockBoundary)},
      {"SerpentineScanning", 0, 1, BoolSetter(&TOptions::SetSerpentineScanning)},
      {"LightnessFix", -90, 90, IntSetter(&TOptions::SetLightnessFix)},
      {"SaturationFix", -90, 90, IntSetter(&TOptions::SetSaturationFix)},
      {"WriteFileHeader", 0, 1, BoolSetter(&TOptions::SetWriteFileHeader)},
  };
  return fields;
}

// Records the palette choices of a panel declaration and builds nothing.
class TPaletteChoiceRecorder final : public IPxPanelBuilder {
public:
  TPxOfferedPalettes Offered;
  bool OwnTypeList = false; // a palette-type list the panel fills itself

  void AddDimensionControls(bool) override {}
  void AddPositionControls(uint32_t) override {}
  void AddPaletteSeparator() override {}
  void AddPaletteLabel() override {}
  // The palette combo of these controls lists the level palette types and then the library's palettes,
  // which set ptColored with the chosen palette as the master palette.
  void AddPaletteControls() override {
    for (int t = ptRGB888; t <= ptRGB111; ++t)
      Offered.PaletteTypes.push_back(static_cast<TPxPaletteType>(t));
    Offered.ColoredWithMasterPalette = true;
  }
  void AddCustomPaletteCombo(const std::vector<TPxPaletteType> &ATypes, TPxPaletteType) override {
    Offered.PaletteTypes.insert(Offered.PaletteTypes.end(), ATypes.begin(), ATypes.end());
  }
  void AddCustomPaletteComboEx() override { OwnTypeList = true; }
  void AddPaletteIndexCombo() override {}
  void AddPaletteIndexItem(std::string_view, TPxPalette256 *) override {}
  void AddBorderColorCombo() override {}
  void AddUsageControls(uint8_t) override {}
  void AddPaletteModeControls(uint32_t AModeMask) override { Offered.PaletteModes |= AModeMask; }
  void AddResultPalette(int32_t, int32_t, bool) override {}
  void SetResultPaletteReadOnly(bool) override {}
  void AddMaxColorCountEdit(int32_t, int32_t) override {}
  void AddPaletteIndexLabel() override {}
  void AddGrayPaletteCheckBox() override {}
  void AddOriginalColorsCheckBox() override {}
  void AddFixedPaletteControlsOfClass(std::string_view, int32_t, int32_t) override {}
  void AddZxPaletteControls(uint32_t AModeMask) override { Offered.PaletteModes |= AModeMask; }
  void AddSpectraPaletteControls(bool, uint32_t AModeMask) override { Offered.PaletteModes |= AModeMask; }
  void AddColorUsageControls(bool) override {}
  void AddMixCalculationControls() override {}
  void AddMaxFlickeringControls() override {}
  void AddStyleControls() override {}
  void AddSafeModeCheckBox() override {}
  void AddHamControls(bool, bool, bool, bool, bool) override {}
  void AddDitheringControls(bool, bool) override {}
  void AddFileFormatSeparator() override {}
  void AddFileFormatCheckBox(std::string_view) override {}
  void AddCommentSeparator() override {}
  void AddCommentEdit() override {}
  void AddCustomControl(std::string_view) override {}
};

std::string ModeTitle(const TPxDestEngineClass &AClass) {
  return std::string(AClass.PlatformName()) + " \"" + std::string(AClass.ModeName()) + "\"";
}

std::string PaletteModeText(int64_t AMode) {
  const std::string_view name =
      AMode >= 0 && AMode < 32 ? PxPaletteModeName(static_cast<TPxPaletteMode>(AMode)) : std::string_view();
  return std::to_string(AMode) + (name.empty() ? std::string() : " (" + std::string(name) + ")");
}

std::string PaletteTypeText(int64_t AType) {
  if (!IsPaletteType(static_cast<int>(AType)))
    return std::to_string(AType);
  return std::to_string(AType) + " (" + std::string(PaletteTypeDisplayName(static_cast<TPxPaletteType>(AType))) + ")";
}

} // namespace

TPxOfferedPalettes PxOfferedPalettes(const TPxDestEngineClass &AClass, TPxDestEngineOptions *AOptions) {
  std::unique_ptr<TPxDestEngineOptions> options = AClass.CreateOptions();
  if (AOptions)
    options->Assign(*AOptions);
  TPaletteChoiceRecorder recorder;
  AClass.DeclareUI(recorder, *options);
  if (recorder.OwnTypeList)
    recorder.Offered.PaletteTypes.clear();
  return recorder.Offered;
}

void PxSetModeOptionField(const TPxDestEngineClass &AClass, TPxDestEngineOptions &AOptions, std::string_view AName,
                          std::string_view AValue) {
  // The number and its general range first.
  PxSetOptionField(AOptions, AName, AValue);
  if (AName != "PaletteMode" && AName != "PaletteType")
    return;
  const TPxOfferedPalettes offered = PxOfferedPalettes(AClass, &AOptions);
  std::string takes;
  if (AName == "PaletteMode") {
    const auto mode = static_cast<uint32_t>(AOptions.PaletteMode());
    if (offered.PaletteModes == 0 || (mode < 32 && (offered.PaletteModes & (1u << mode)) != 0))
      return;
    for (uint32_t m = 0; m < 32; ++m)
      if (offered.PaletteModes & (1u << m))
        takes.append(takes.empty() ? "" : ", ").append(PaletteModeText(m));
  } else {
    const TPxPaletteType type = AOptions.PaletteType();
    if (type == ptColored && offered.ColoredWithMasterPalette) {
      TPxPalette256 master;
      AOptions.ListMasterPalette(master);
      if (master.GetCount() > 0)
        return;
    }
    if (offered.PaletteTypes.empty() ||
        std::find(offered.PaletteTypes.begin(), offered.PaletteTypes.end(), type) != offered.PaletteTypes.end())
      return;
    for (TPxPaletteType t : offered.PaletteTypes)
      takes.append(takes.empty() ? "" : ", ").append(PaletteTypeText(t));
  }
  throw Exception("Bad value \"" + std::string(AValue) + "\" for the option " + std::string(AName) + ": " +
                  ModeTitle(AClass) + " takes " + takes);
}

std::string PxPaletteMismatchMessage(const TPxDestEngineClass &AClass, const TPxDestEngineOptions &AOptions) {
  return ModeTitle(AClass) + " cannot convert with the palette type " + PaletteTypeText(AOptions.PaletteType()) +
         " and the palette mode " + PaletteModeText(static_cast<int64_t>(AOptions.PaletteMode()));
}

void PxSetOptionField(TPxDestEngineOptions &AOptions, std::string_view AName, std::string_view AValue) {
  if (AName == "Comment") {
    AOptions.SetComment(AValue);
    return;
  }
  for (const TField &field : Fields()) {
    if (AName != field.Name)
      continue;
    std::string_view digits = AValue;
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
      digits.remove_prefix(2);
      base = 16;
    }
    int64_t value = 0;
    const auto [min, max] = field.Range ? field.Range(AOptions) : std::pair<int64_t, int64_t>{field.Min, field.Max};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < min || value > max)
      throw Exception("Bad value \"" + std::string(AValue) + "\" for the option " + field.Name + ": " +
                      (min == max ? "only " + std::to_string(min) + " is allowed"
                                  : "allowed are " + std::to_string(min) + " to " + std::to_string(max)));
    field.Set(AOptions, value);
    return;
  }
  throw Exception("Unknown option \"" + std::string(AName) + "\"");
}

std::vector<std::string> PxOptionFieldNames() {
  std::vector<std::string> names;
  for (const TField &field : Fields())
    names.push_back(field.Name);
  names.push_back("Comment");
  return names;
}
