/*
 * Supplies the default behaviour of an engine class object, the registry that finds such objects
 * by platform and mode name, and small colour helpers. Registration goes through AddEngine, which
 * files each class under its platform's own mode list; FindEngine later walks the same two levels,
 * platform first and then mode. Indexes found before SortPlatforms may name another platform after
 * it. The level-pair functions search shared tables that are built once and then only read.
 */
#include "PxDestEngines.h"

#include "PxDestEngineOptions.h"
#include "PxTextCompare.h"
#include "SysUtils.h"

#include <array>
#include <cstdio>

// The engine stores the address of this class object, so the object must outlive every engine made
// here.
std::unique_ptr<TPxDestEngine> TPxDestEngineClass::Create() const {
  return std::make_unique<TPxDestEngine>(*this);
}

void TPxDestEngineClass::UpdateControlStates(IPxPanelControls &, const TPxDestEngineOptions &) const {}

bool TPxDestEngineClass::CanEditCustomPalette(const TPxDestEngineOptions &) const {
  return true;
}

void TPxDestEngineClass::FillCustomPalette(const TPxDestEngineOptions &, TPxPalette256 &, int32_t &) const {}

// ---- Registry ----

const std::string &TPxDestSubTypes::GetModeName(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    RaiseListIndexError(AIndex);
  // The reference points into the vector, so a later Add can invalidate it.
  return FItems[AIndex].Name;
}

const TPxDestEngineClass &TPxDestSubTypes::GetEngineClass(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    RaiseListIndexError(AIndex);
  return *FItems[AIndex].Class;
}

int32_t TPxDestSubTypes::IndexOf(std::string_view AModeName) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (FItems[i].Name == AModeName)
      return i;
  return -1;
}

void TPxDestSubTypes::Add(const TPxDestEngineClass &AClass) {
  FItems.push_back({std::string(AClass.ModeName()), &AClass});
}

void TPxDestEngineList::AddEngine(const TPxDestEngineClass &AClass) {
  const std::string_view platform = AClass.PlatformName();
  for (TPlatform &p : FPlatforms)
    if (p.Name == platform) {
      p.Modes->Add(AClass);
      return;
    }
  try {
    // The list gets its first mode before the platform is stored, so no platform is ever listed
    // without modes; if a step throws, FPlatforms stays as it was.
    auto modes = std::make_unique<TPxDestSubTypes>();
    modes->Add(AClass);
    FPlatforms.push_back({std::string(platform), std::move(modes)});
  } catch (const std::exception &) {
    // A registration that cannot be stored is dropped: start-up goes on without that mode.
  }
}

void TPxDestEngineList::SortPlatforms() {
  const int32_t n = Count();
  bool moved = true;
  while (moved) {
    moved = false;
    // Starting at 1 keeps the first platform in place: C, B, A becomes C, A, B. Only a strictly
    // greater name is swapped, since swapping equal names would keep the outer loop running
    // forever.
    for (int32_t i = 1; i + 1 < n; ++i)
      if (PxCompareText(FPlatforms[i].Name, FPlatforms[i + 1].Name) > 0) {
        std::swap(FPlatforms[i], FPlatforms[i + 1]);
        moved = true;
      }
  }
}

const std::string &TPxDestEngineList::GetPlatformName(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    RaiseListIndexError(AIndex);
  return FPlatforms[AIndex].Name;
}

const TPxDestSubTypes &TPxDestEngineList::GetSubTypes(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    RaiseListIndexError(AIndex);
  // The list lives on the heap, so this reference survives growth and sorting of FPlatforms,
  // unlike one to a platform's name.
  return *FPlatforms[AIndex].Modes;
}

int32_t TPxDestEngineList::IndexOf(std::string_view APlatformName) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (FPlatforms[i].Name == APlatformName)
      return i;
  return -1;
}

const TPxDestEngineClass *TPxDestEngineList::FindEngine(std::string_view APlatformName,
                                                        std::string_view AModeName) const {
  const int32_t p = IndexOf(APlatformName);
  if (p < 0)
    return nullptr;
  const TPxDestSubTypes &modes = *FPlatforms[p].Modes;
  const int32_t m = modes.IndexOf(AModeName);
  return m < 0 ? nullptr : &modes.GetEngineClass(m);
}

// ---- Level tables ----

namespace {

struct TLevelTables {
  std::array<double, 32> Bits5;
  std::array<double, 64> Bits6;
  TLevelTables() {
    for (int i = 0; i < 32; ++i)
      Bits5[i] = SRGB5BitToLinear(i);
    for (int i = 0; i < 64; ++i)
      Bits6[i] = SRGB6BitToLinear(i);
  }
};

const TLevelTables &LevelTables() {
  // Built on the first call; the language makes that initialisation thread-safe, so concurrent
  // conversions can share the tables.
  static const TLevelTables tables;
  return tables;
}

void FindLevelPair(const double *ATable, int32_t ACount, double AValue, double &ALow, double &AHigh) {
  if (AValue <= 0) {
    ALow = AHigh = 0;
    return;
  }
  if (AValue >= 1) {
    ALow = AHigh = 1;
    return;
  }
  // Relies on ascending levels. A value equal to inner level 5 matches at i = 4 first, giving
  // levels 4 and 5, so it comes back as AHigh.
  for (int32_t i = 0; i + 1 < ACount; ++i)
    if (ATable[i] <= AValue && AValue <= ATable[i + 1]) {
      ALow = ATable[i];
      AHigh = ATable[i + 1];
      return;
    }
  // Comparisons with a NaN are all false, so it slips past both range checks and the loop to here.
  throw EOSError(ERROR_INVALID_PARAMETER);
}

} // namespace

const double *PxLevelTable5Bit() {
  return LevelTables().Bits5.data();
}

const double *PxLevelTable6Bit() {
  return LevelTables().Bits6.data();
}

void FindLevelPair5Bit(double AValue, double &ALow, double &AHigh) {
  FindLevelPair(PxLevelTable5Bit(), 32, AValue, ALow, AHigh);
}

void FindLevelPair6Bit(double AValue, double &ALow, double &AHigh) {
  FindLevelPair(PxLevelTable6Bit(), 64, AValue, ALow, AHigh);
}

std::string ColorName(const TPxStdRGBColor &AColor) {
  const uint8_t r = AColor.R, g = AColor.G, b = AColor.B;
  const bool redLevel = r == 0x90 || r == 0xC0 || r == 0xFF;
  if (r == 0 && g == 0 && b == 0)
    return "Black";
  if (r == 0 && g == 0 && b == 0xFF)
    return "Blue";
  if (redLevel && g == 0 && b == 0)
    return "Red";
  if (redLevel && g == 0 && b == 0xFF)
    return "Magenta";
  // Red 0xFF is left out because FF FF 00 is Yellow below.
  if ((r == 0 || r == 0x90 || r == 0xC0) && g == 0xFF && b == 0)
    return "Green";
  if (r == 0 && g == 0xFF && b == 0xFF)
    return "Cyan";
  if (r == 0xFF && g == 0xFF && b == 0)
    return "Yellow";
  if (r == 0xFF && g == 0xFF && b == 0xFF)
    return "White";
  // Six digits and the terminator need 7 bytes; 90 90 00 gives "909000".
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", r, g, b);
  return text;
}
