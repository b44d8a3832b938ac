#include "PxOptionFields.h"

#include "PxDestEngineOptions.h"
#include "PxPaletteType.h"
#include "SysUtils.h"

#include <charconv>
#include <functional>
#include <limits>

namespace {

using TOptions = TPxDestEngineOptions;

struct TField {
  const char *Name;
  int64_t Min, Max;
  std::function<void(TOptions &, int64_t)> Set;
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

const std::vector<TField> &Fields() {
  static const std::vector<TField> fields = {
      {"Width", IntMin, IntMax, IntSetter(&TOptions::SetWidth)},
      {"Height", IntMin, IntMax, IntSetter(&TOptions::SetHeight)},
      {"LockDimension", 0, 1, BoolSetter(&TOptions::SetLockDimension)},
      {"PositionMode", 0, 255, EnumSetter(&TOptions::SetPositionMode)},
      {"PixelAspect", 0, PxPixelAspectCount - 1, [](TOptions &o, int64_t v) { o.SetPixelAspect(uint8_t(v)); }},
      {"BorderColor", 0, 0xFFFFFF, [](TOptions &o, int64_t v) { o.SetBorderColor(uint32_t(v)); }},
      {"PaletteType", 0, 255, [](TOptions &o, int64_t v) { o.SetPaletteType(TPxPaletteType(v)); }},
      {"PaletteUsage", 0, 255, [](TOptions &o, int64_t v) { o.SetPaletteUsage(uint8_t(v)); }},
      {"BorderColorIndex", IntMin, IntMax, IntSetter(&TOptions::SetBorderColorIndex)},
      {"PaletteIndex", IntMin, IntMax, IntSetter(&TOptions::SetPaletteIndex)},
      {"SecondPaletteIndex", IntMin, IntMax, IntSetter(&TOptions::SetSecondPaletteIndex)},
      {"MaxFlickering", IntMin, IntMax, IntSetter(&TOptions::SetMaxFlickering)},
      {"ColorUsage", 0, 255, EnumSetter(&TOptions::SetColorUsage)},
      {"MixCalculation", 0, 255, EnumSetter(&TOptions::SetMixCalculation)},
      {"MaxColorCount", IntMin, IntMax, IntSetter(&TOptions::SetMaxColorCount)},
      {"KeepWholePalette", 0, 1, BoolSetter(&TOptions::SetKeepWholePalette)},
      {"UseAsGrayPalette", 0, 1, BoolSetter(&TOptions::SetUseAsGrayPalette)},
      {"UseOnlyOriginalColors", 0, 1, BoolSetter(&TOptions::SetUseOnlyOriginalColors)},
      {"PaletteMode", 0, 255, [](TOptions &o, int64_t v) { o.SetPaletteMode(TPxPaletteMode(v)); }},
      {"FlickerStyle", 0, 255, EnumSetter(&TOptions::SetFlickerStyle)},
      {"SafeMode", 0, 1, BoolSetter(&TOptions::SetSafeMode)},
      {"CellMethod", 0, 255, EnumSetter(&TOptions::SetCellMethod)},
      {"HAMInitialPaletteLines", IntMin, IntMax, IntSetter(&TOptions::SetHAMInitialPaletteLines)},
      {"HAMPrevLines", IntMin, IntMax, IntSetter(&TOptions::SetHAMPrevLines)},
      {"HAMNextLines", IntMin, IntMax, IntSetter(&TOptions::SetHAMNextLines)},
      {"HAMMaxChangeCount", IntMin, IntMax, IntSetter(&TOptions::SetHAMMaxChangeCount)},
      {"DitherMethod", 0, 255, EnumSetter(&TOptions::SetDitherMethod)},
      {"ErrorDiffusion", IntMin, IntMax, IntSetter(&TOptions::SetErrorDiffusion)},
      {"LimitErrorInsideBlock", 0, 1, BoolSetter(&TOptions::SetLimitErrorInsideBlock)},
      {"LimitErrorAtBlockBoundary", 0, 1, BoolSetter(&TOptions::SetLimitErrorAtBlockBoundary)},
      {"SerpentineScanning", 0, 1, BoolSetter(&TOptions::SetSerpentineScanning)},
      {"LightnessFix", IntMin, IntMax, IntSetter(&TOptions::SetLightnessFix)},
      {"SaturationFix", IntMin, IntMax, IntSetter(&TOptions::SetSaturationFix)},
      {"WriteFileHeader", 0, 1, BoolSetter(&TOptions::SetWriteFileHeader)},
  };
  return fields;
}

} // namespace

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
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < field.Min ||
        value > field.Max)
      throw Exception("Bad value \"" + std::string(AValue) + "\" for the option " + field.Name + " (" +
                      std::to_string(field.Min) + " to " + std::to_string(field.Max) + ")");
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
