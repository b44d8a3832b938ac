// The destination-engine framework: one immutable class object per screen mode (platform and mode name,
// pixel scale, options factory, settings-panel declaration, Convert), the registry that groups the
// classes by platform, and the palette operations and level tables the writers share.
//
// Thread affinity: the registry is filled once, at start-up (PxEngineRegistry.h),
// and is read-only afterwards.  Class objects are immutable; Convert keeps no state of its own and may run
// on several threads at once (the driver's work thread and the batch thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "PxColor.h"

class IPxPanelBuilder;
class IPxPanelControls;
class TBitmap32;
class TPxBitmap;
class TPxDestEngine;
class TPxDestEngineOptions;
class TPxDestProgress;
class TPxImage;
class TPxPalette;
class TPxPalette256;
class TPxStreamList;

// The cancel byte of a conversion: non-zero once the conversion is to stop.  Read without a lock.
using TPxCancel = const std::atomic<uint8_t> *;

// The class object of one screen mode.  One static instance per engine class; the registry and the
// driver hold pointers to it.
class TPxDestEngineClass {
public:
  virtual ~TPxDestEngineClass() = default;

  // The platform list entry; every mode of one platform returns exactly the same text.
  virtual std::string_view PlatformName() const = 0;
  // The entry in that platform's mode list.
  virtual std::string_view ModeName() const = 0;
  // Size of one native pixel in preview pixels; the driver multiplies the user's zoom by it.
  virtual int32_t PixelScale() const { return 1; }

  // An engine instance of this class (the driver keeps one per chosen mode).
  std::unique_ptr<TPxDestEngine> Create() const;
  // A new options object of the mode's own class with the mode's defaults.
  virtual std::unique_ptr<TPxDestEngineOptions> CreateOptions() const = 0;
  // Declares the mode's settings panel: one builder call per option group, in panel order.  The
  // options are the object the panel will edit; builders read their initial values from it.
  virtual void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const = 0;
  // Hooks of the panel, run after every settings change: control states of the mode's own (empty here),
  // and whether the custom palette editor has anything to edit (true here).
  virtual void UpdateControlStates(IPxPanelControls &AControls, const TPxDestEngineOptions &AOptions) const;
  virtual bool CanEditCustomPalette(const TPxDestEngineOptions &AOptions) const;
  // The mode's full palette for the custom palette editor, filled into the empty APalette, and the
  // editor's column count (AColumns starts at 0: a square grid).  Nothing here: an empty palette opens
  // no editor.
  virtual void FillCustomPalette(const TPxDestEngineOptions &AOptions, TPxPalette256 &APalette,
                                 int32_t &AColumns) const;

  // Converts the resized picture (exactly the options' width x height).  APalette1 and APalette2 are the
  // open picture's palettes or nullptr; AOptions is this run's private copy, which the engine may write
  // (working palette, PaletteIndex, SecondPaletteIndex, fixes set to 0).  Engines that write native files
  // create AStreams (nullptr on entry).  Returns the preview at native resolution, further frames in its
  // frame list.  Long loops test ACancel and raise EAbort.  Any exception means no result.
  virtual std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *APalette1,
                                             TPxPalette256 *APalette2, TPxDestEngineOptions &AOptions,
                                             TPxDestProgress &AProgress,
                                             std::unique_ptr<TPxStreamList> &AStreams) const = 0;

  // ---- Palette operations shared by the writers' Convert ----

  // Builds the options' working palette for a picture that may use at most AMaxCount colours of
  // AColorSpace: the colours a dithered copy uses when they fit, else a quantised palette topped up
  // from them; the entries after the fixed colours sorted by luminance.  "Internal error" when
  // AColorSpace is the working palette itself.
  static void QuantizePalette(TPxCancel ACancel, TPxImage &AImage, TPxPalette &AColorSpace, int32_t AMaxCount,
                              TPxDestEngineOptions &AOptions);
  // The same for TPxImage(ASource) after ApplyLightnessSaturation(ALightness, ASaturation), without making
  // that image (32 bytes a pixel): the picture's rows are read where the image's would be.
  static void QuantizePicturePalette(TPxCancel ACancel, const TBitmap32 &ASource, int32_t ALightness,
                                     int32_t ASaturation, TPxPalette &AColorSpace, int32_t AMaxCount,
                                     TPxDestEngineOptions &AOptions);
  // The same for a palette used as a grey ramp (sets UseAsGrayPalette).  True when the picture's greys
  // fit: the fixed palette then holds them.  Otherwise the greys are merged into the fixed palette within
  // the limit and AFirst, ASecond receive its darkest and lightest entries.
  static bool PrepareGrayPalette(TPxCancel ACancel, TPxImage &AImage, TPxPalette &AColorSpace, int32_t AMaxCount,
                                 TPxDestEngineOptions &AOptions, int32_t &AFirst, int32_t &ASecond);
  // PrepareGrayPalette, then the border palette's colour nearest to the options' border colour joins the
  // fixed palette when there is room and it is not there yet.
  static bool PrepareGrayPaletteWithBorder(TPxCancel ACancel, TPxImage &AImage, TPxPalette &ABorderPalette,
                                           TPxPalette &AColorSpace, int32_t AMaxCount, TPxDestEngineOptions &AOptions,
                                           int32_t &AFirst, int32_t &ASecond);
};

// A screen mode chosen in the main window: the driver's handle on its class.  Engines keep no state of
// their own; the instance only names its class.
class TPxDestEngine {
public:
  explicit TPxDestEngine(const TPxDestEngineClass &AClass) : FClass(&AClass) {}
  const TPxDestEngineClass &Class() const { return *FClass; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const { return FClass->CreateOptions(); }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const {
    FClass->DeclareUI(ABuilder, AOptions);
  }

private:
  const TPxDestEngineClass *FClass;
};

// The modes of one platform, in registration order.
class TPxDestSubTypes {
public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Raise EListError for an index outside the list.
  const std::string &GetModeName(int32_t AIndex) const;
  const TPxDestEngineClass &GetEngineClass(int32_t AIndex) const;
  // Index of the first mode of that name (exact), -1 when none.
  int32_t IndexOf(std::string_view AModeName) const;
  void Add(const TPxDestEngineClass &AClass);

private:
  struct TItem {
    std::string Name;
    const TPxDestEngineClass *Class;
  };
  std::vector<TItem> FItems;
};

// The destination registry: platforms in registration order (sorted by name from the second entry on
// once SortPlatforms ran), each with its modes in registration order.  Owns the mode lists.
class TPxDestEngineList {
public:
  // Appends the class to the platform of its PlatformName (exact, case-sensitive), a new platform when
  // there is none yet.  Two classes of the same names are both listed.
  void AddEngine(const TPxDestEngineClass &AClass);
  // Bubble sort of the platform names from index 1 on (index 0 never moves), case-insensitive; equal
  // names keep their order.  Mode lists are never sorted.
  void SortPlatforms();

  int32_t Count() const { return static_cast<int32_t>(FPlatforms.size()); }
  // Raise EListError for an index outside the list.
  const std::string &GetPlatformName(int32_t AIndex) const;
  const TPxDestSubTypes &GetSubTypes(int32_t AIndex) const;
  int32_t IndexOf(std::string_view APlatformName) const;
  // The class of that platform and mode, nullptr when there is none.
  const TPxDestEngineClass *FindEngine(std::string_view APlatformName, std::string_view AModeName) const;

private:
  struct TPlatform {
    std::string Name;
    std::unique_ptr<TPxDestSubTypes> Modes;
  };
  std::vector<TPlatform> FPlatforms;
};

// The linear intensities of the sRGB levels i / 31 (32 entries) and i / 63 (64 entries).
const double *PxLevelTable5Bit();
const double *PxLevelTable6Bit();

// The levels of the 5-bit (or 6-bit) table that enclose AValue: both 0 for AValue <= 0, both 1 for
// AValue >= 1, otherwise the first neighbouring pair with low <= AValue <= high.  EOSError 87 when no
// pair encloses it (a NaN).
void FindLevelPair5Bit(double AValue, double &ALow, double &AHigh);
void FindLevelPair6Bit(double AValue, double &ALow, double &AHigh);

// "Black", "Blue", "Red", "Magenta", "Green", "Cyan", "Yellow", "White" for the byte triples the ZX-like
// palettes use, otherwise six upper-case hexadecimal digits RRGGBB.
std::string ColorName(const TPxStdRGBColor &AColor);
