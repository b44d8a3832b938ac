/*
 * Holds one mode's conversion settings and decides when a change to them turns into a palette
 * rebuild. The setters bring a value into range where the field has one, write it only if it
 * differs and record that in FModified; none of them rebuilds anything. The rebuild comes from the
 * update bracket: the EndUpdate that brings FUpdateCount back to 0 calls Changed, which goes
 * through the guard in UpdatePalette to the mode's DoUpdatePalette. The palettes are separate
 * owned objects made on first request, and Assign copies the settings without starting a rebuild.
 * TPxOptionsUpdate ties the bracket to a scope so that the count is restored on exceptions too.
 */
#include "PxDestEngineOptions.h"

#include "PxPalette.h"
#include "SysUtils.h"

#include <algorithm>
#include <exception>

namespace {

// Stores AValue and marks AModified when the stored value changes.
template <class T> void Store(T &AField, T AValue, bool &AModified) {
  // The flag is only ever raised here, so changes by several setters in one bracket add up.
  // Callers clamp first, so the comparison sees the final value: SetMaxFlickering(150) with 100
  // stored compares 100 to 100 and marks nothing.
  if (AField != AValue) {
    AField = AValue;
    AModified = true;
  }
}

bool SameStdRGB(const TPxStdRGBColor &A, const TPxStdRGBColor &B) {
  return A.R == B.R && A.G == B.G && A.B == B.B;
}

} // namespace

TPxDestEngineOptions::TPxDestEngineOptions(TCreateKey) {}

// Defined here and not in the header because the header only forward-declares the palette classes,
// and the unique_ptr members need the complete types to delete them.
TPxDestEngineOptions::~TPxDestEngineOptions() = default;

void TPxDestEngineOptions::Create() {
  // The call is virtual and gives the subclass's size, because PxCreateOptions runs this step on
  // the finished object. The base answers 0 x 0, which leaves the size at 0.
  const TPxSize64 native = GetNativeSize();
  // Going through SetWidth and SetHeight would lose the size in a fixed-size object, whose setters
  // are empty, and would mark a new object as modified.
  StoreSize(PxSizeWidth(native), PxSizeHeight(native));
}

void TPxDestEngineOptions::AfterConstruction() {
  // Must follow Create: this takes whatever aspect the subclass's creation step left in
  // FPixelAspect as the native one. Later SetPixelAspect calls do not move it.
  FNativePixelAspect = FPixelAspect;
  UpdatePalette();
}

void TPxDestEngineOptions::StoreSize(int32_t AWidth, int32_t AHeight) {
  FWidth = AWidth;
  FHeight = AHeight;
}

void TPxDestEngineOptions::BeginUpdate() {
  // Nested calls clear the flag as well, so after an inner bracket Modified tells only of changes
  // made since that inner BeginUpdate.
  FModified = false;
  ++FUpdateCount;
}

void TPxDestEngineOptions::EndUpdate() {
  // The count drops before Changed runs; otherwise UpdatePalette would still see an open bracket
  // and return. With two nested brackets the count goes 2, 1 (no call), 0 (one call). If the
  // rebuild raises, the bracket is already closed.
  if (--FUpdateCount == 0)
    Changed();
}

void TPxDestEngineOptions::Changed() {
  UpdatePalette();
}

void TPxDestEngineOptions::UpdatePalette() {
  // A mode that rebuilds inside a bracket passes here each time it asks, and the base Changed
  // brings it here once more when the outermost bracket closes.
  if (FUpdateCount > 0 && !RebuildsInsideUpdate())
    return;
  DoUpdatePalette();
}

void TPxDestEngineOptions::DoUpdatePalette() {}

// The fields are written directly, past the setters, so FModified stays as it was and a subclass's
// setter overrides do not run. A new setting has to be added to this list by hand, or the driver's
// copy converts with its default. The master palette stays this object's own.
void TPxDestEngineOptions::Assign(TPxDestEngineOptions &ASource) {
  StoreSize(ASource.GetWidth(), ASource.GetHeight());
  FLockDimension = ASource.FLockDimension;
  FPositionMode = ASource.FPositionMode;
  FNativePixelAspect = ASource.FNativePixelAspect;
  FPixelAspect = ASource.FPixelAspect;
  FBorderColor = ASource.FBorderColor;
  FPaletteType = ASource.FPaletteType;
  FPaletteUsage = ASource.FPaletteUsage;
  // Copied by content into this object's own palette, so references to it stay valid and the two
  // objects share nothing. As no rebuild follows, these colours are what the copy works with until
  // its next UpdatePalette.
  GetPalette().Assign(&ASource.GetPalette());
  GetFixedPalette().Assign(&ASource.GetFixedPalette());
  FPaletteIndex = ASource.FPaletteIndex;
  FSecondPaletteIndex = ASource.FSecondPaletteIndex;
  FAuxFlag = ASource.FAuxFlag;
  FAuxIndex = ASource.FAuxIndex;
  FMaxColorCount = ASource.FMaxColorCount;
  FKeepWholePalette = ASource.FKeepWholePalette;
  FUseAsGrayPalette = ASource.FUseAsGrayPalette;
  FExtraGrayLevels = ASource.FExtraGrayLevels;
  FUseSourcePalette = ASource.FUseSourcePalette;
  FUseOnlyOriginalColors = ASource.FUseOnlyOriginalColors;
  FMaxFlickering = ASource.FMaxFlickering;
  FColorUsage = ASource.FColorUsage;
  FMixCalculation = ASource.FMixCalculation;
  FExcludeGrayMixes = ASource.FExcludeGrayMixes;
  FPaletteMode = ASource.FPaletteMode;
  FCustomColorSet1 = ASource.FCustomColorSet1;
  FCustomColorSet2 = ASource.FCustomColorSet2;
  FFlickerStyle = ASource.FFlickerStyle;
  FSafeMode = ASource.FSafeMode;
  FCellMethod = ASource.FCellMethod;
  std::copy(std::begin(ASource.FAttributeColors), std::end(ASource.FAttributeColors), std::begin(FAttributeColors));
  FHAMInitialPaletteLines = ASource.FHAMInitialPaletteLines;
  FHAMPrevLines = ASource.FHAMPrevLines;
  FHAMNextLines = ASource.FHAMNextLines;
  FHAMMaxChangeCount = ASource.FHAMMaxChangeCount;
  FDitherMethod = ASource.FDitherMethod;
  FErrorDiffusion = ASource.FErrorDiffusion;
  FLimitErrorInsideBlock = ASource.FLimitErrorInsideBlock;
  FLimitErrorAtBlockBoundary = ASource.FLimitErrorAtBlockBoundary;
  FSerpentineScanning = ASource.FSerpentineScanning;
  FLightnessFix = ASource.FLightnessFix;
  FSaturationFix = ASource.FSaturationFix;
  FWriteFileHeader = ASource.FWriteFileHeader;
  FComment = ASource.FComment;
}

uint32_t TPxDestEngineOptions::NearestPaletteRGB(uint32_t &AColor, TPxPalette256 &APalette) {
  // An empty palette has no nearest entry; index -1 would read outside the entries.
  if (APalette.GetCount() == 0)
    RaiseInternalError();
  // Each cast keeps the low 8 bits after the shift: $00FF8040 gives R 255, G 128, B 64. The top
  // byte of AColor is ignored.
  const TPxStdRGBColor c = MakeStdRGBColor(static_cast<uint8_t>(AColor >> 16), static_cast<uint8_t>(AColor >> 8),
                                           static_cast<uint8_t>(AColor));
  // AColor is input and output at once; the caller's variable is overwritten even if it uses only
  // the return value.
  AColor = APalette.GetRGBQuad(APalette.FindNearestStdRGB(c));
  return AColor;
}

TPxSize64 TPxDestEngineOptions::GetMinSize() const {
  return PxMakeSize(8, 8);
}
TPxSize64 TPxDestEngineOptions::GetMaxSize() const {
  return PxMakeSize(2048, 2048);
}
TPxSize64 TPxDestEngineOptions::GetNativeSize() const {
  return PxMakeSize(0, 0);
}

int32_t TPxDestEngineOptions::GetWidth() const {
  return FWidth;
}
void TPxDestEngineOptions::SetWidth(int32_t AValue) {
  Store(FWidth, AValue, FModified);
}
int32_t TPxDestEngineOptions::GetHeight() const {
  return FHeight;
}
void TPxDestEngineOptions::SetHeight(int32_t AValue) {
  Store(FHeight, AValue, FModified);
}

int32_t TPxDestEngineOptions::GetCellWidth() const {
  return 1;
}
int32_t TPxDestEngineOptions::GetCellHeight() const {
  return 1;
}

TPxPalette256 &TPxDestEngineOptions::GetPalette() {
  if (!FPalette)
    FPalette = std::make_unique<TPxPalette256>();
  return *FPalette;
}

TPxPalette &TPxDestEngineOptions::GetMasterPalette() {
  if (!FMasterPalette)
    FMasterPalette = std::make_unique<TPxPalette256>();
  return *FMasterPalette;
}

TPxPalette256 &TPxDestEngineOptions::GetMasterPalette256() {
  // The cast gives null both when there is no master palette and when it is of another class, so
  // one branch serves both cases.
  auto *explicitPalette = dynamic_cast<TPxPalette256 *>(FMasterPalette.get());
  if (!explicitPalette) {
    auto created = std::make_unique<TPxPalette256>();
    // The raw pointer is taken before the move, which leaves created empty. The move then destroys
    // the previous master, so references obtained from GetMasterPalette earlier must not be used
    // again.
    explicitPalette = created.get();
    FMasterPalette = std::move(created);
  }
  return *explicitPalette;
}

void TPxDestEngineOptions::SetMasterPalette(std::unique_ptr<TPxPalette> APalette) {
  // Ownership passes to this object and the previous master is destroyed, along with the target of
  // any reference to it. FModified is not touched.
  FMasterPalette = std::move(APalette);
}

void TPxDestEngineOptions::ListMasterPalette(TPxPalette256 &APalette) const {
  APalette.Clear();
  // Tests the field itself, since GetMasterPalette would create a palette and this method is
  // const. The count is checked before copying, so an oversized master gives an empty list and not
  // a truncated one.
  if (FMasterPalette && FMasterPalette->GetCount() <= TPxPalette256::MaxColors)
    APalette.AssignPalette(FMasterPalette.get());
}

TPxPalette256 &TPxDestEngineOptions::GetFixedPalette() {
  if (!FFixedPalette)
    FFixedPalette = std::make_unique<TPxPalette256>();
  return *FFixedPalette;
}

namespace {
// Copies AValue in (always); marks AModified when the colours differ.
void StorePalette(TPxPalette256 &AField, TPxPalette256 *AValue, bool &AModified) {
  // The comparison has to come before Assign; afterwards the two would hold the same colours and
  // no change could be seen.
  if (!AField.SameColors(AValue))
    AModified = true;
  AField.Assign(AValue);
}
} // namespace

void TPxDestEngineOptions::SetPalette(TPxPalette256 *APalette) {
  StorePalette(GetPalette(), APalette, FModified);
}
void TPxDestEngineOptions::SetFixedPalette(TPxPalette256 *APalette) {
  StorePalette(GetFixedPalette(), APalette, FModified);
}

void TPxDestEngineOptions::SetPositionMode(TPxPositionMode AValue) {
  Store(FPositionMode, AValue, FModified);
}
void TPxDestEngineOptions::SetPixelAspect(uint8_t AValue) {
  Store(FPixelAspect, AValue, FModified);
}

TPxSize64 TPxDestEngineOptions::GetPixelAspectRatio() const {
  // The setter takes any byte; an index beyond the table reads as square pixels rather than past it.
  const TPxPixelAspect &aspect = PxPixelAspects[FPixelAspect < PxPixelAspectCount ? FPixelAspect : PxSquarePixelAspect];
  return PxMakeSize(aspect.First, aspect.Second);
}

void TPxDestEngineOptions::SetBorderColor(uint32_t AValue) {
  // All 32 bits are compared and stored, so two values that differ only in the top byte count as a
  // change although GetBorderStdRGB returns the same colour for both.
  Store(FBorderColor, AValue, FModified);
}

TPxStdRGBColor TPxDestEngineOptions::GetBorderStdRGB() const {
  return MakeStdRGBColor(static_cast<uint8_t>(FBorderColor >> 16), static_cast<uint8_t>(FBorderColor >> 8),
                         static_cast<uint8_t>(FBorderColor));
}

TPxLinRGBColor TPxDestEngineOptions::GetBorderLinRGB() const {
  TPxColor color;
  // A local TPxColor starts with indeterminate fields, and InitStdRGB leaves UseCount and Scratch
  // alone, so Reset comes first. GetLinRGB then decodes the sRGB bytes: a channel of 188 comes out
  // near 0.5. Any caching stays in this temporary, which is why the method can be const.
  color.Reset();
  color.InitStdRGB(GetBorderStdRGB());
  return color.GetLinRGB();
}

void TPxDestEngineOptions::SetPaletteType(TPxPaletteType AValue) {
  Store(FPaletteType, AValue, FModified);
}
void TPxDestEngineOptions::SetPaletteUsage(uint8_t AValue) {
  Store(FPaletteUsage, AValue, FModified);
}
void TPxDestEngineOptions::SetBorderColorIndex(int32_t AValue) {
  Store(FBorderColorIndex, AValue, FModified);
}
void TPxDestEngineOptions::SetPaletteIndex(int32_t AValue) {
  Store(FPaletteIndex, AValue, FModified);
}

void TPxDestEngineOptions::SetSecondPaletteIndex(int32_t AValue) {
  Store(FSecondPaletteIndex, AValue, FModified);
}
void TPxDestEngineOptions::SetAuxFlag(bool AValue) {
  Store(FAuxFlag, AValue, FModified);
}
void TPxDestEngineOptions::SetAuxIndex(int32_t AValue) {
  Store(FAuxIndex, AValue, FModified);
}

void TPxDestEngineOptions::SetMaxFlickering(int32_t AValue) {
  Store(FMaxFlickering, std::clamp(AValue, 0, 100), FModified);
}
void TPxDestEngineOptions::SetColorUsage(TPxColorUsage AValue) {
  Store(FColorUsage, AValue, FModified);
}
void TPxDestEngineOptions::SetMixCalculation(TPxMixCalculation AValue) {
  Store(FMixCalculation, AValue, FModified);
}
void TPxDestEngineOptions::SetExcludeGrayMixes(bool AValue) {
  Store(FExcludeGrayMixes, AValue, FModified);
}

void TPxDestEngineOptions::SetMaxColorCount(int32_t AValue) {
  // 0 is a storable limit, and 300 is stored as 256.
  Store(FMaxColorCount, std::clamp(AValue, 0, 256), FModified);
}
void TPxDestEngineOptions::SetKeepWholePalette(bool AValue) {
  Store(FKeepWholePalette, AValue, FModified);
}
void TPxDestEngineOptions::SetUseAsGrayPalette(bool AValue) {
  Store(FUseAsGrayPalette, AValue, FModified);
}
void TPxDestEngineOptions::SetExtraGrayLevels(int32_t AValue) {
  Store(FExtraGrayLevels, std::clamp(AValue, 0, 100), FModified);
}
void TPxDestEngineOptions::SetUseSourcePalette(bool AValue) {
  Store(FUseSourcePalette, AValue, FModified);
}
void TPxDestEngineOptions::SetUseOnlyOriginalColors(bool AValue) {
  Store(FUseOnlyOriginalColors, AValue, FModified);
}
void TPxDestEngineOptions::SetPaletteMode(TPxPaletteMode AValue) {
  Store(FPaletteMode, AValue, FModified);
}

namespace {
// True when AField already equals AValue; else copies it in and marks AModified.
bool StoreColorSet(TPxColorSet &AField, const TPxColorSet &AValue, bool &AModified) {
  // The result runs opposite to the flag: true means nothing was written, false means the set was
  // copied and AModified raised.
  if (PxColorSetsEqual(AField, AValue))
    return true;
  AField = AValue;
  AModified = true;
  return false;
}
} // namespace

bool TPxDestEngineOptions::SetCustomColorSet1(const TPxColorSet &AValue) {
  return StoreColorSet(FCustomColorSet1, AValue, FModified);
}
bool TPxDestEngineOptions::SetCustomColorSet2(const TPxColorSet &AValue) {
  return StoreColorSet(FCustomColorSet2, AValue, FModified);
}

void TPxDestEngineOptions::SetFlickerStyle(TPxFlickerStyle AValue) {
  Store(FFlickerStyle, AValue, FModified);
}
void TPxDestEngineOptions::SetSafeMode(bool AValue) {
  Store(FSafeMode, AValue, FModified);
}
void TPxDestEngineOptions::SetCellMethod(TPxCellMethod AValue) {
  Store(FCellMethod, AValue, FModified);
}

const TPxStdRGBColor &TPxDestEngineOptions::AttributeColor(int32_t AIndex) const {
  // Index 3 is the last one; 4 or -1 raises before the array is read. The returned reference
  // points at the field itself, so a later SetAttributeColor call shows through it.
  if (AIndex < 0 || AIndex > 3)
    RaiseInternalError();
  return FAttributeColors[AIndex];
}

namespace {
void StoreColor(TPxStdRGBColor &AField, TPxStdRGBColor AValue, bool &AModified) {
  if (!SameStdRGB(AField, AValue)) {
    AField = AValue;
    AModified = true;
  }
}
} // namespace

void TPxDestEngineOptions::SetAttributeColor0(TPxStdRGBColor AValue) {
  StoreColor(FAttributeColors[0], AValue, FModified);
}
void TPxDestEngineOptions::SetAttributeColor1(TPxStdRGBColor AValue) {
  StoreColor(FAttributeColors[1], AValue, FModified);
}
void TPxDestEngineOptions::SetAttributeColor2(TPxStdRGBColor AValue) {
  StoreColor(FAttributeColors[2], AValue, FModified);
}
void TPxDestEngineOptions::SetAttributeColor3(TPxStdRGBColor AValue) {
  StoreColor(FAttributeColors[3], AValue, FModified);
}

void TPxDestEngineOptions::SetHAMInitialPaletteLines(int32_t AValue) {
  // Only the lower bound is enforced in the four HAM setters: -3 becomes 1 here, while large
  // values are stored as given.
  Store(FHAMInitialPaletteLines, std::max(AValue, 1), FModified);
}
void TPxDestEngineOptions::SetHAMPrevLines(int32_t AValue) {
  Store(FHAMPrevLines, std::max(AValue, 0), FModified);
}
void TPxDestEngineOptions::SetHAMNextLines(int32_t AValue) {
  Store(FHAMNextLines, std::max(AValue, 0), FModified);
}
void TPxDestEngineOptions::SetHAMMaxChangeCount(int32_t AValue) {
  Store(FHAMMaxChangeCount, std::max(AValue, 1), FModified);
}

void TPxDestEngineOptions::SetDitherMethod(TPxDitherMethod AValue) {
  Store(FDitherMethod, AValue, FModified);
}
void TPxDestEngineOptions::SetErrorDiffusion(int32_t AValue) {
  Store(FErrorDiffusion, std::clamp(AValue, 0, 100), FModified);
}
void TPxDestEngineOptions::SetLimitErrorInsideBlock(bool AValue) {
  Store(FLimitErrorInsideBlock, AValue, FModified);
}
void TPxDestEngineOptions::SetLimitErrorAtBlockBoundary(bool AValue) {
  Store(FLimitErrorAtBlockBoundary, AValue, FModified);
}
void TPxDestEngineOptions::SetSerpentineScanning(bool AValue) {
  Store(FSerpentineScanning, AValue, FModified);
}

void TPxDestEngineOptions::SetLightnessFix(int32_t AValue) {
  // Both signs are limited: -120 is stored as -90, and 0 is the default.
  Store(FLightnessFix, std::clamp(AValue, -90, 90), FModified);
}
void TPxDestEngineOptions::SetSaturationFix(int32_t AValue) {
  Store(FSaturationFix, std::clamp(AValue, -90, 90), FModified);
}

void TPxDestEngineOptions::SetWriteFileHeader(bool AValue) {
  Store(FWriteFileHeader, AValue, FModified);
}

void TPxDestEngineOptions::SetComment(std::string_view AValue) {
  // Trimming comes before the comparison, so adding blanks around the current comment changes
  // nothing. Store takes a string of its own, so AValue may even be a view into Comment().
  Store(FComment, Trim(AValue), FModified);
}

// Both setters drop the value without marking Modified, so the size can only come in through
// StoreSize, which Create and Assign use.
void TPxDestFixedSizeEngineOptions::SetWidth(int32_t) {}
void TPxDestFixedSizeEngineOptions::SetHeight(int32_t) {}

TPxOptionsUpdate::TPxOptionsUpdate(TPxDestEngineOptions &AOptions)
    : FOptions(AOptions), FUncaught(std::uncaught_exceptions()) {
  FOptions.BeginUpdate();
}

// Destructors are noexcept by default, and an error raised by the rebuild would then end the
// program instead of reaching the caller.
TPxOptionsUpdate::~TPxOptionsUpdate() noexcept(false) {
  // An equal count means the scope ended normally, so an error from EndUpdate may pass on. Opened
  // at 0 and left by an exception, the count is 1 and the guarded path below is taken.
  if (std::uncaught_exceptions() == FUncaught) {
    FOptions.EndUpdate();
    return;
  }
  try {
    // The bracket is closed here as well, or the count would stay above 0 and hold back later
    // rebuilds. The palette is thus rebuilt from the settings made before the error. An exception
    // leaving a destructor during unwinding would call std::terminate, hence the catch.
    FOptions.EndUpdate();
  } catch (...) {
    // The error already unwinding is the one the caller must see.
  }
}
