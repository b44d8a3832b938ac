/*
 * Offers four Timex picture modes as engine objects that the registration function at the end
 * hands to the list. The two hi-colour modes build on the ZX Spectrum multicolour engines; the two
 * hi-res modes share a small base and leave the encoding to the Timex helpers. Where Convert is
 * written out here, it fills a local stream list and passes it to AStreams only after the
 * conversion has returned, so an exception leaves the caller's list as it was.
 */
#include "PxSavePlatformTimexModes.h"

#include "PxBitmaps.h"
#include "PxDestEngines.h"
#include "PxPlatformTimex.h"
#include "PxSavePlatformZxSpectrumCommonEngines.h"
#include "PxSavePlatformZxSpectrumCommonImage.h"
#include "PxStreams.h"

namespace {

// A view of a literal needs no owner, so the name that PlatformName returns stays valid for the
// whole run.
constexpr std::string_view TimexPlatformName = "Timex";

// "256x192x4": the 8x1 multicolour conversion into the hi-colour screen, ".scr" of 12288 bytes.
class TPxTimexExtendedEngine final : public TPxZxSpectrumMultiColor1Engine {
public:
  std::string_view PlatformName() const override { return TimexPlatformName; }
  std::string_view ModeName() const override { return "256x192x4"; }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    auto streams = std::make_unique<TPxStreamList>();
    // The screen lies directly over the stream's memory, so the conversion writes the file's bytes
    // in place and the list must stay alive meanwhile. The size is 32 x 192 = 6144 pixel bytes
    // plus as many attribute bytes, 12288 in all.
    TPxTimexExtendedScreen screen(streams->Add("scr", TimexHiColorFileSize).Memory());
    std::unique_ptr<TPxBitmap> preview = ConvertZxAttributeScreen(ACancel, ASource, AOptions, &AProgress, screen);
    AStreams = std::move(streams);
    return preview;
  }
};

// "256x384x4 Interlaced": the interlaced 8x1 multicolour pair, ".lce" of 24576 bytes.
class TPxTimexExtendedInterlacedEngine final : public TPxZxSpectrumMultiColor1InterlacedEngine {
public:
  std::string_view PlatformName() const override { return TimexPlatformName; }
  // Only the two names are replaced; conversion and streams come from the base class.
  std::string_view ModeName() const override { return "256x384x4 Interlaced"; }
};

// The hi-res modes share their panel.
class TPxTimexHiResEngine : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return TimexPlatformName; }
  // The options are not consulted, so the panel is the same whatever their type or current values.
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override { DeclareTimexMonoUI(ABuilder); }
};

// "512x192x1": ".scr" of 12289 bytes, dark pixels ink (set bits), colour byte 0 (black ink on white).
class TPxTimexMonoEngine final : public TPxTimexHiResEngine {
public:
  std::string_view ModeName() const override { return "512x192x1"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxTimexMonoEngineOptions>();
  }
  // The progress argument is unnamed and not passed on, so this mode reports nothing through it.
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    auto streams = std::make_unique<TPxStreamList>();
    // The helper receives the list and the extension instead of a prepared screen. The file holds
    // 512 x 192 / 8 = 12288 pixel bytes and the colour byte.
    std::unique_ptr<TPxBitmap> preview = ConvertTimexHiRes(ACancel, ASource, AOptions, *streams, "scr");
    AStreams = std::move(streams);
    return preview;
  }
};

// "512x192x2": ".hgr" of 24578 bytes, two hi-res frames; grey pixels light one frame of the two.
class TPxTimexMono2Engine final : public TPxTimexHiResEngine {
public:
  std::string_view ModeName() const override { return "512x192x2"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxTimexMono2EngineOptions>();
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    auto streams = std::make_unique<TPxStreamList>();
    // Each frame is a complete hi-res screen with its own colour byte: 2 x 12289 = 24578.
    std::unique_ptr<TPxBitmap> preview = ConvertTimexHiResGiga(ACancel, ASource, AOptions, *streams, "hgr");
    AStreams = std::move(streams);
    return preview;
  }
};

// The engines have static storage and add no fields of their own, so one object of each can serve
// every conversion.
const TPxTimexExtendedEngine TimexExtendedEngine;
const TPxTimexExtendedInterlacedEngine TimexExtendedInterlacedEngine;
const TPxTimexMonoEngine TimexMonoEngine;
const TPxTimexMono2Engine TimexMono2Engine;

} // namespace

void RegisterPlatformTimex(TPxDestEngineList &AList) {
  AList.AddEngine(TimexExtendedEngine);
  AList.AddEngine(TimexExtendedInterlacedEngine);
  AList.AddEngine(TimexMonoEngine);
  AList.AddEngine(TimexMono2Engine);
}
