#include "PxOptionFields.h"

#include "PxDest.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxOptionTypes.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "SysUtils.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>

namespace {

using TOptions = TPxDestEngineOptions;

struct TField {
  const char *Name;
  int64_t Min, Max;
  std::function<void(TOptions &, int64_t)> Set;
  // The range for these options, when it depends on the mode (the sizes).
  std::function<std::pair<int64_t, int64_t>(const TOptions &)> Range = nullptr;
  // The names of an enumeration's values ("" for a value without one), for the values a mode takes.
  std::string_view (*ValueName)(int64_t) = nullptr;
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
template <class TEnum, std::string_view (*AName)(TEnum)> std::string_view EnumName(int64_t AValue) {
  return AValue >= 0 && AValue <= 255 ? AName(static_cast<TEnum>(AValue)) : std::string_view();
}
std::string_view PaletteTypeValueName(int64_t AValue) {
  return IsPaletteType(static_cast<int>(AValue)) ? PaletteTypeDisplayName(static_cast<TPxPaletteType>(AValue))
                                                 : std::string_view();
}
std::string_view PaletteUsageName(int64_t AValue) {
  return AValue >= 0 && AValue <= 255 ? PxPaletteUsageName(static_cast<uint8_t>(AValue)) : std::string_view();
}
std::string_view PixelAspectName(int64_t AValue) {
  return AValue >= 0 && AValue < PxPixelAspectCount ? PxPixelAspects[static_cast<size_t>(AValue)].Name
                                                    : std::string_view();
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
      {"PositionMode", 0, 3, EnumSetter(&TOptions::SetPositionMode), nullptr,
       EnumName<TPxPositionMode, PxPositionModeName>},
      {"PixelAspect", 0, PxPixelAspectCount - 1, [](TOptions &o, int64_t v) { o.SetPixelAspect(uint8_t(v)); }, nullptr,
       PixelAspectName},
      {"BorderColor", 0, 0xFFFFFF, [](TOptions &o, int64_t v) { o.SetBorderColor(uint32_t(v)); }},
      {"PaletteType", 0, PaletteTypeCount - 1, [](TOptions &o, int64_t v) { o.SetPaletteType(TPxPaletteType(v)); },
       nullptr, PaletteTypeValueName},
      {"PaletteUsage", 0, 2, [](TOptions &o, int64_t v) { o.SetPaletteUsage(uint8_t(v)); }, nullptr, PaletteUsageName},
      {"BorderColorIndex", IntMin, IntMax, IntSetter(&TOptions::SetBorderColorIndex)},
      {"PaletteIndex", IntMin, IntMax, IntSetter(&TOptions::SetPaletteIndex)},
      {"SecondPaletteIndex", IntMin, IntMax, IntSetter(&TOptions::SetSecondPaletteIndex)},
      {"MaxFlickering", 0, 100, IntSetter(&TOptions::SetMaxFlickering)},
      {"ColorUsage", 0, 3, EnumSetter(&TOptions::SetColorUsage), nullptr, EnumName<TPxColorUsage, PxColorUsageName>},
      {"MixCalculation", 0, 1, EnumSetter(&TOptions::SetMixCalculation), nullptr,
       EnumName<TPxMixCalculation, PxMixCalculationName>},
      {"MaxColorCount", 0, 256, IntSetter(&TOptions::SetMaxColorCount)},
      {"KeepWholePalette", 0, 1, BoolSetter(&TOptions::SetKeepWholePalette)},
      {"UseAsGrayPalette", 0, 1, BoolSetter(&TOptions::SetUseAsGrayPalette)},
      {"UseOnlyOriginalColors", 0, 1, BoolSetter(&TOptions::SetUseOnlyOriginalColors)},
      {"PaletteMode", 0, 20, [](TOptions &o, int64_t v) { o.SetPaletteMode(TPxPaletteMode(v)); }, nullptr,
       EnumName<TPxPaletteMode, PxPaletteModeName>},
      {"FlickerStyle", 0, 2, EnumSetter(&TOptions::SetFlickerStyle), nullptr,
       EnumName<TPxFlickerStyle, PxFlickerStyleName>},
      {"SafeMode", 0, 1, BoolSetter(&TOptions::SetSafeMode)},
      {"CellMethod", 0, 1, EnumSetter(&TOptions::SetCellMethod), nullptr, EnumName<TPxCellMethod, PxCellMethodName>},
      {"HAMInitialPaletteLines", 1, IntMax, IntSetter(&TOptions::SetHAMInitialPaletteLines)},
      {"HAMPrevLines", 0, IntMax, IntSetter(&TOptions::SetHAMPrevLines)},
      {"HAMNextLines", 0, IntMax, IntSetter(&TOptions::SetHAMNextLines)},
      {"HAMMaxChangeCount", 1, IntMax, IntSetter(&TOptions::SetHAMMaxChangeCount)},
      {"DitherMethod", 0, 9, EnumSetter(&TOptions::SetDitherMethod), nullptr,
       EnumName<TPxDitherMethod, PxDitherMethodName>},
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

// Comment takes any text; it is no entry of Fields.
constexpr std::string_view CommentField = "Comment";

const TField *FindField(std::string_view AName) {
  for (const TField &field : Fields())
    if (AName == field.Name)
      return &field;
  return nullptr;
}

std::pair<int64_t, int64_t> FieldRange(const TField &AField, const TOptions &AOptions) {
  return AField.Range ? AField.Range(AOptions) : std::pair<int64_t, int64_t>{AField.Min, AField.Max};
}

// A number in decimal or 0x hexadecimal, wholly.
bool ParseNumber(std::string_view AText, int64_t &AValue) {
  int base = 10;
  if (AText.size() > 2 && AText[0] == '0' && (AText[1] == 'x' || AText[1] == 'X')) {
    AText.remove_prefix(2);
    base = 16;
  }
  const auto [end, error] = std::from_chars(AText.data(), AText.data() + AText.size(), AValue, base);
  return !AText.empty() && error == std::errc() && end == AText.data() + AText.size();
}

std::string BadValue(std::string_view AName, std::string_view AValue) {
  return "Bad value \"" + std::string(AValue) + "\" for the option " + std::string(AName) + ": ";
}

std::string ModeTitle(const TPxDestEngineClass &AClass) {
  return std::string(AClass.PlatformName()) + " \"" + std::string(AClass.ModeName()) + "\"";
}

std::string ValueText(const TField &AField, int64_t AValue) {
  const std::string_view name = AField.ValueName ? AField.ValueName(AValue) : std::string_view();
  return std::to_string(AValue) + (name.empty() ? std::string() : " (" + std::string(name) + ")");
}

// What a field takes: its values with their names for an enumeration, else the range.
std::string OfferText(const TField &AField, const TPxOfferedValues &AOffer) {
  if (AOffer.Values.empty() && !AField.ValueName)
    return AOffer.Min == AOffer.Max ? "only " + std::to_string(AOffer.Min)
                                    : std::to_string(AOffer.Min) + " to " + std::to_string(AOffer.Max);
  std::string text;
  const auto add = [&](int64_t AValue) { text.append(text.empty() ? "" : ", ").append(ValueText(AField, AValue)); };
  if (AOffer.Values.empty())
    for (int64_t v = AOffer.Min; v <= AOffer.Max; ++v)
      add(v);
  else
    for (int64_t v : AOffer.Values)
      add(v);
  return text;
}

// Offers of one field joined: a list of the values of both, or the span of both when both are ranges or
// one is a range too wide to list (any value of the field).
void Join(TPxOfferedValues &AOffer, const TPxOfferedValues &AMore) {
  constexpr int64_t ListLimit = 4096;
  const auto wide = [&](const TPxOfferedValues &AValues) {
    return AValues.Values.empty() && AValues.Max - AValues.Min >= ListLimit;
  };
  if ((AOffer.Values.empty() && AMore.Values.empty()) || wide(AOffer) || wide(AMore)) {
    AOffer.Values.clear();
    AOffer.Min = std::min(AOffer.Min, AMore.Min);
    AOffer.Max = std::max(AOffer.Max, AMore.Max);
    return;
  }
  std::vector<int64_t> values;
  for (const TPxOfferedValues *offer : {static_cast<const TPxOfferedValues *>(&AOffer), &AMore})
    if (offer->Values.empty())
      for (int64_t v = offer->Min; v <= offer->Max; ++v)
        values.push_back(v);
    else
      values.insert(values.end(), offer->Values.begin(), offer->Values.end());
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  AOffer.Values = std::move(values);
  AOffer.Min = AOffer.Values.front();
  AOffer.Max = AOffer.Values.back();
}

// Records which fields a panel declaration offers, with their values, and builds nothing.  The values are
// those the window layer's controls are made with (the lists and ranges of PxPanelBuilder.h).
class TOfferRecorder final : public IPxPanelBuilder {
public:
  explicit TOfferRecorder(const TOptions &AOptions) : FOptions(AOptions) {}
  TPxOfferedOptions Offered;

  void AddDimensionControls(bool) override {
    const auto [min, max] = SizeRange(FOptions);
    Range("Width", PxSizeWidth(min), PxSizeWidth(max));
    Range("Height", PxSizeHeight(min), PxSizeHeight(max));
    Range("LockDimension", 0, 1);
  }
  void AddPositionControls(uint32_t AAspectMask) override {
    Range("PositionMode", 0, PxPositionModeCount - 1);
    Bits("PixelAspect", PxOfferedAspectMask(AAspectMask, FOptions.PixelAspect()));
    Range("BorderColor", 0, 0xFFFFFF);
  }
  void AddPaletteSeparator() override {}
  void AddPaletteLabel() override {}
  // The palette combo of these controls lists the level palette types and then the library's palettes,
  // which set ptColored with the chosen palette as the master palette.
  void AddPaletteControls() override {
    Range("PaletteType", PxLevelPaletteTypes.Min, PxLevelPaletteTypes.Max);
    Offered.ColoredWithMasterPalette = true;
    Range("MaxColorCount", PxMaxColorCountRange);
    Range("KeepWholePalette", 0, 1);
    AddGrayPaletteCheckBox();
  }
  void AddCustomPaletteCombo(const std::vector<TPxPaletteType> &ATypes, TPxPaletteType) override { Types(ATypes); }
  // A list the panel fills itself: any palette type.
  void AddCustomPaletteComboEx() override { Whole("PaletteType"); }
  void AddPaletteIndexCombo() override { FPaletteIndexItems = 0; }
  void AddPaletteIndexItem(std::string_view, TPxPalette256 *) override {
    Range("PaletteIndex", 0, FPaletteIndexItems++);
  }
  // Items the panel adds itself: any index.
  void AddBorderColorCombo() override { Whole("BorderColorIndex"); }
  void AddUsageControls(uint8_t AUsageMask) override { Bits("PaletteUsage", AUsageMask, PxPaletteUsageCount); }
  void AddPaletteModeControls(uint32_t AModeMask) override { Bits("PaletteMode", AModeMask, PxPaletteModeCount); }
  void AddResultPalette(int32_t, int32_t, bool) override {}
  void SetResultPaletteReadOnly(bool) override {}
  void AddMaxColorCountEdit(int32_t AMin, int32_t AMax) override { Range("MaxColorCount", AMin, AMax); }
  void AddPaletteIndexLabel() override {}
  void AddGrayPaletteCheckBox() override { Range("UseAsGrayPalette", 0, 1); }
  void AddOriginalColorsCheckBox() override { Range("UseOnlyOriginalColors", 0, 1); }
  void AddFixedPaletteControlsOfClass(std::string_view, int32_t, int32_t) override {}
  void AddZxPaletteControls(uint32_t AModeMask) override {
    Types(PxZxPaletteTypes());
    AddPaletteModeControls(AModeMask);
  }
  void AddSpectraPaletteControls(bool AWithSingleByte64, uint32_t AModeMask) override {
    Types(PxSpectraPaletteTypes(AWithSingleByte64));
    AddPaletteModeControls(AModeMask);
  }
  void AddColorUsageControls(bool AWithForceBright) override {
    std::vector<int64_t> values;
    for (TPxColorUsage usage : PxColorUsageItems(AWithForceBright))
      values.push_back(static_cast<int64_t>(usage));
    List("ColorUsage", std::move(values));
  }
  void AddMixCalculationControls() override { Range("MixCalculation", 0, PxMixCalculationCount - 1); }
  void AddMaxFlickeringControls() override { Range("MaxFlickering", PxMaxFlickeringRange); }
  void AddStyleControls() override { Range("FlickerStyle", 0, PxFlickerStyleCount - 1); }
  void AddSafeModeCheckBox() override { Range("SafeMode", 0, 1); }
  void AddHamControls(bool, bool AInitialLines, bool APrevLines, bool ANextLines, bool AMaxChangeCount) override {
    if (AInitialLines)
      Range("HAMInitialPaletteLines", PxHamInitialLinesRange);
    if (APrevLines)
      Range("HAMPrevLines", PxHamLinesRange);
    if (ANextLines)
      Range("HAMNextLines", PxHamLinesRange);
    // The track bar runs up to the count the options held when the panel was built.
    if (AMaxChangeCount)
      Range("HAMMaxChangeCount", 1, FOptions.HAMMaxChangeCount());
  }
  void AddDitheringControls(bool ALimitErrorBoxes, bool ACellMethod) override {
    std::vector<int64_t> methods;
    for (TPxDitherMethod method : PxDitherMethodItems)
      methods.push_back(static_cast<int64_t>(method));
    List("DitherMethod", std::move(methods));
    Range("ErrorDiffusion", PxErrorDiffusionRange);
    if (ALimitErrorBoxes) {
      Range("LimitErrorInsideBlock", 0, 1);
      Range("LimitErrorAtBlockBoundary", 0, 1);
    }
    Range("SerpentineScanning", 0, 1);
    if (ACellMethod)
      Range("CellMethod", 0, PxCellMethodCount - 1);
    Range("LightnessFix", PxColorFixRange);
    Range("SaturationFix", PxColorFixRange);
  }
  void AddFileFormatSeparator() override {}
  void AddFileFormatCheckBox(std::string_view) override { Range("WriteFileHeader", 0, 1); }
  void AddCommentSeparator() override {}
  void AddCommentEdit() override { Offer(CommentField, {}); }
  void AddCustomControl(std::string_view) override {}
  void AddCustomControlValues(std::string_view AField, int32_t AFirst, int32_t ALast) override {
    if (!FindField(AField) || AFirst > ALast)
      RaiseInternalError();
    Range(AField, AFirst, ALast);
  }

  // Every offer within what the field can hold; a field left with no value is not offered.
  void LimitToFields() {
    for (auto it = Offered.Fields.begin(); it != Offered.Fields.end();) {
      const TField *field = FindField(it->first);
      TPxOfferedValues &offer = it->second;
      if (field) {
        // Named, not bound: clang 14 takes no structured binding into a lambda.
        const auto range = FieldRange(*field, FOptions);
        const int64_t min = range.first, max = range.second;
        const bool list = !offer.Values.empty();
        std::erase_if(offer.Values, [&](int64_t v) { return v < min || v > max; });
        offer.Min = list && !offer.Values.empty() ? offer.Values.front() : std::max(offer.Min, min);
        offer.Max = list && !offer.Values.empty() ? offer.Values.back() : std::min(offer.Max, max);
        if ((list && offer.Values.empty()) || offer.Min > offer.Max) {
          it = Offered.Fields.erase(it);
          continue;
        }
      }
      ++it;
    }
  }

private:
  const TOptions &FOptions;
  int64_t FPaletteIndexItems = 0;

  void Offer(std::string_view AName, TPxOfferedValues AOffer) {
    auto it = Offered.Fields.find(AName);
    if (it == Offered.Fields.end())
      Offered.Fields.emplace(std::string(AName), std::move(AOffer));
    else
      Join(it->second, AOffer);
  }
  void Range(std::string_view AName, int64_t AMin, int64_t AMax) { Offer(AName, {AMin, AMax, {}}); }
  void Range(std::string_view AName, TPxOfferedRange ARange) { Range(AName, ARange.Min, ARange.Max); }
  // The values of a list, in any order; nothing when it is empty.
  void List(std::string_view AName, std::vector<int64_t> AValues) {
    std::sort(AValues.begin(), AValues.end());
    AValues.erase(std::unique(AValues.begin(), AValues.end()), AValues.end());
    if (!AValues.empty())
      Offer(AName, {AValues.front(), AValues.back(), std::move(AValues)});
  }
  void Whole(std::string_view AName) {
    const TField *field = FindField(AName);
    Range(AName, field->Min, field->Max);
  }
  // The values below ACount whose bits AMask sets (those a list of the mask shows).
  void Bits(std::string_view AName, uint32_t AMask, int64_t ACount = 32) {
    std::vector<int64_t> values;
    for (int64_t v = 0; v < ACount; ++v)
      if (AMask & (1u << v))
        values.push_back(v);
    List(AName, std::move(values));
  }
  void Types(const std::vector<TPxPaletteType> &ATypes) { List("PaletteType", {ATypes.begin(), ATypes.end()}); }
};

// The text of an error a mode raised with the system's text of its code, or as an internal error: no
// words for a user.
bool SaysNothing(const std::exception &AError) {
  if (const auto *os = dynamic_cast<const EOSError *>(&AError))
    return AError.what() == SysErrorMessage(os->ErrorCode());
  return std::string_view(AError.what()) == "Internal error";
}

// The place of a field among the fields set at once, so that the result does not depend on the order
// they are given in: unknown names first, by name (they are refused), then the palette type and mode (a mode's
// rules for other values may follow them, as a width a colour mode rounds up to even), then the others in
// the options' order, the comment last.
int SettingOrder(std::string_view AName) {
  if (AName == "PaletteType")
    return 0;
  if (AName == "PaletteMode")
    return 1;
  if (AName == CommentField)
    return std::numeric_limits<int>::max();
  const std::vector<TField> &fields = Fields();
  for (size_t i = 0; i < fields.size(); ++i)
    if (AName == fields[i].Name)
      return 2 + static_cast<int>(i);
  return -1;
}

// The fields a mode's panel offers, in the options' order: "Width, Height, ..., Comment".
std::string OfferedNames(const TPxOfferedOptions &AOffered) {
  std::string names;
  for (const std::string &name : PxOptionFieldNames())
    if (AOffered.Find(name))
      names.append(names.empty() ? "" : ", ").append(name);
  return names.empty() ? "no option at all" : names;
}

void SetModeField(const TPxDestEngineClass &AClass, const TPxOfferedOptions &AOffered, TOptions &AOptions,
                  std::string_view AName, std::string_view AValue) {
  const TField *field = FindField(AName);
  if (!field && AName != CommentField)
    throw Exception("Unknown option \"" + std::string(AName) + "\"; " + ModeTitle(AClass) + " takes " +
                    OfferedNames(AOffered));
  const TPxOfferedValues *offer = AOffered.Find(AName);
  if (!offer)
    throw Exception(ModeTitle(AClass) + " takes no option " + std::string(AName) + "; it takes " +
                    OfferedNames(AOffered));
  if (!field) {
    AOptions.SetComment(AValue);
    return;
  }
  int64_t value = 0;
  const bool number = ParseNumber(AValue, value);
  bool offered = number && offer->Contains(value);
  // A library palette: the palette type stands for the master palette chosen with it.
  if (number && !offered && AName == "PaletteType" && value == ptColored && AOffered.ColoredWithMasterPalette) {
    TPxPalette256 master;
    AOptions.ListMasterPalette(master);
    offered = master.GetCount() > 0;
  }
  if (!offered)
    throw Exception(BadValue(AName, AValue) + ModeTitle(AClass) + " takes " + OfferText(*field, *offer));
  // The range for the options as they are now (the sizes).
  const auto [min, max] = FieldRange(*field, AOptions);
  if (value < min || value > max)
    throw Exception(BadValue(AName, AValue) + ModeTitle(AClass) + " takes " +
                    OfferText(*field, TPxOfferedValues{min, max, {}}));
  try {
    field->Set(AOptions, value);
  } catch (const EAbort &) {
    throw;
  } catch (const std::exception &e) {
    throw Exception(BadValue(AName, AValue) +
                    (SaysNothing(e) ? ModeTitle(AClass) + " cannot take it" : std::string(e.what())));
  }
}

} // namespace

bool TPxOfferedValues::Contains(int64_t AValue) const {
  if (AValue < Min || AValue > Max)
    return false;
  return Values.empty() || std::binary_search(Values.begin(), Values.end(), AValue);
}

const TPxOfferedValues *TPxOfferedOptions::Find(std::string_view AName) const {
  const auto it = Fields.find(AName);
  return it == Fields.end() ? nullptr : &it->second;
}

TPxOfferedOptions PxOfferedOptions(const TPxDestEngineClass &AClass) {
  const std::unique_ptr<TPxDestEngineOptions> options = PxCreateModeOptions(AClass);
  TOfferRecorder recorder(*options);
  AClass.DeclareUI(recorder, *options);
  recorder.LimitToFields();
  return std::move(recorder.Offered);
}

void PxSetModeOptionFields(const TPxDestEngineClass &AClass, TPxDestEngineOptions &AOptions,
                           const std::vector<std::pair<std::string, std::string>> &AFields) {
  const TPxOfferedOptions offered = AFields.empty() ? TPxOfferedOptions() : PxOfferedOptions(AClass);
  std::vector<const std::pair<std::string, std::string> *> fields;
  bool sizeGiven = false;
  for (const auto &field : AFields) {
    for (const auto *earlier : fields)
      if (earlier->first == field.first)
        throw Exception("The option " + field.first + " is given twice");
    fields.push_back(&field);
    sizeGiven = sizeGiven || field.first == "Width" || field.first == "Height";
  }
  std::sort(fields.begin(), fields.end(), [](const auto *A, const auto *B) {
    return std::pair(SettingOrder(A->first), A->first) < std::pair(SettingOrder(B->first), B->first);
  });
  AOptions.BeginUpdate();
  try {
    for (const auto *field : fields)
      SetModeField(AClass, offered, AOptions, field->first, field->second);
    if (sizeGiven)
      AOptions.SetLockDimension(true);
  } catch (...) {
    try {
      AOptions.EndUpdate();
    } catch (...) {
      // The refused field is what the caller must hear of.
    }
    throw;
  }
  // Closing the update builds the palette of the settings.
  try {
    AOptions.EndUpdate();
  } catch (const EAbort &) {
    throw;
  } catch (const std::exception &e) {
    if (!SaysNothing(e))
      throw;
    throw Exception(PxPaletteMismatchMessage(AClass, AOptions));
  }
}

std::string PxPaletteMismatchMessage(const TPxDestEngineClass &AClass, const TPxDestEngineOptions &AOptions) {
  const TField &type = *FindField("PaletteType"), &mode = *FindField("PaletteMode");
  return ModeTitle(AClass) + " cannot convert with the palette type " +
         ValueText(type, static_cast<int64_t>(AOptions.PaletteType())) + " and the palette mode " +
         ValueText(mode, static_cast<int64_t>(AOptions.PaletteMode()));
}

void PxSetOptionField(TPxDestEngineOptions &AOptions, std::string_view AName, std::string_view AValue) {
  if (AName == CommentField) {
    AOptions.SetComment(AValue);
    return;
  }
  const TField *field = FindField(AName);
  if (!field)
    throw Exception("Unknown option \"" + std::string(AName) + "\"");
  int64_t value = 0;
  const auto [min, max] = FieldRange(*field, AOptions);
  if (!ParseNumber(AValue, value) || value < min || value > max)
    throw Exception(BadValue(field->Name, AValue) +
                    (min == max ? "only " + std::to_string(min) + " is allowed"
                                : "allowed are " + std::to_string(min) + " to " + std::to_string(max)));
  field->Set(AOptions, value);
}

std::vector<std::string> PxOptionFieldNames() {
  std::vector<std::string> names;
  for (const TField &field : Fields())
    names.push_back(field.Name);
  names.push_back(std::string(CommentField));
  return names;
}
