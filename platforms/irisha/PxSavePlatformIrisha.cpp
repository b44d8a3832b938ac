/*
 * Converts a picture to two colours and writes it as the raw Irisha screen. Both modes run through
 * one engine template; the options class given as its argument fixes the size, the default pixel
 * aspect and the error diffusion. Convert allocates the stream, lays a screen over its memory,
 * lets the conversion fill it and then hands the stream list to the caller along with the preview.
 */
#include "PxSavePlatformIrisha.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPanelBuilder.h"
#include "PxPlatformIrisha.h"
#include "PxScreens.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

namespace {

// Both modes: a fixed size, error diffusion 100 %.
template <int32_t Width, uint8_t Aspect> class TPxIrishaEngineOptions final : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(Width, IrishaHeight); }

protected:
  void Create() override {
    TPxDestFixedSizeEngineOptions::Create();
    SetPixelAspect(Aspect);
    SetErrorDiffusion(100);
  }
};

using TPxIrisha320EngineOptions = TPxIrishaEngineOptions<IrishaNarrowWidth, 8>; // "1:1.2"
using TPxIrisha640EngineOptions = TPxIrishaEngineOptions<IrishaWideWidth, 0>;   // "1:2.4"

template <class TOptions> class TPxIrishaEngine final : public TPxDestEngineClass {
public:
  // AAspectMask: the pixel aspects the panel offers.
  constexpr TPxIrishaEngine(std::string_view AModeName, uint32_t AAspectMask)
      : FModeName(AModeName), FAspectMask(AAspectMask) {}

  std::string_view PlatformName() const override { return "Irisha"; }
  std::string_view ModeName() const override { return FModeName; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override { return PxCreateOptions<TOptions>(); }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(FAspectMask);
    ABuilder.AddDitheringControls(false, false);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    // The screen does no bounds checks: a picture of another size would write past it.
    const TPxSize64 native = AOptions.GetNativeSize();
    if (ASource.Width() != PxSizeWidth(native) || ASource.Height() != PxSizeHeight(native))
      RaiseInternalError();
    auto streams = std::make_unique<TPxStreamList>();
    // Sized before the conversion, because the screen works straight on this memory: 8000 bytes
    // for 320 pixels, 16000 for 640.
    TPxStream &stream = streams->Add("pic", IrishaFileSize(ASource.Width()));
    TPxImage image(ASource);
    TPxScreen1 screen(image.Width(), image.Height(), stream.Memory());
    std::unique_ptr<TPxBitmap> preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, nullptr, 0, 1);
    // Handed over last: if the conversion throws, AStreams keeps its former value and the local
    // list is freed.
    AStreams = std::move(streams);
    return preview;
  }

private:
  // A view, not a copy: the text must outlive the engine, as the literals below do.
  std::string_view FModeName;
  uint32_t FAspectMask;
};

using TPxIrisha320Engine = TPxIrishaEngine<TPxIrisha320EngineOptions>;
using TPxIrisha640Engine = TPxIrishaEngine<TPxIrisha640EngineOptions>;

// Bits 8 and 10, so 1280; 8 is this mode's default aspect.
const TPxIrisha320Engine Irisha320Engine("320x200x1", 1u << 8 | 1u << 10);
// Bits 0, 1 and 10, so 1027; 0 is this mode's default aspect.
const TPxIrisha640Engine Irisha640Engine("640x200x1", 1u << 0 | 1u << 1 | 1u << 10);

} // namespace

void RegisterPlatformIrisha(TPxDestEngineList &AList) {
  AList.AddEngine(Irisha320Engine);
  AList.AddEngine(Irisha640Engine);
}
