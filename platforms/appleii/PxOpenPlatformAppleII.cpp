#include "PxOpenPlatformAppleII.h"

#include "PxBitmaps.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"
#include "zorvSwap.h"

#include <algorithm>
#include <array>

namespace {

constexpr int32_t AppleIIPageSize = 8192;
constexpr int32_t AppleIIWidth = 280;
constexpr int32_t AppleIIHeight = 192;
// The page saved without its last screen hole (BSAVE A$2000,L$1FF8) or without its last 4 bytes.
constexpr int64_t AppleIIShortSizes[] = {8184, 8188};
// A DOS 3.3 binary file: load address and length (words, little-endian), then the bytes.
constexpr int64_t AppleIIDosHeaderSize = 4;

// Where screen line AY starts in the page (Apple II Reference Manual, the hi-res memory map): the page is
// three interleaved thirds of 64 lines, each 40 bytes long, with line y at (y and 7) x 1024 + ((y shr 3)
// and 7) x 128 + (y div 64) x 40.
int32_t AppleIILineOffset(int32_t AY) {
  return (AY & 7) * 1024 + ((AY >> 3) & 7) * 128 + (AY / 64) * 40;
}

bool IsDosBinaryPage(const TPxLoadSource &ASource) {
  const uint8_t *d = ASource.Data();
  return d && ASource.Size() == AppleIIDosHeaderSize + AppleIIPageSize && LE16(d + 2) == AppleIIPageSize;
}

// Each byte shows 7 pixels, bit 0 the leftmost; bit 7 (the colour-group bit) is not shown.
class TPxAppleIIEngine final : public TPxSourceEngine {
public:
  TPxAppleIIEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource) : TPxSourceEngine(AClass, ASource) {
    // The page as memory holds it: bytes a short file leaves out are zero.
    const int64_t start = IsDosBinaryPage(ASource) ? AppleIIDosHeaderSize : 0;
    const int64_t count = std::clamp<int64_t>(ASource.Size() - start, 0, AppleIIPageSize);
    if (ASource.Data())
      std::copy_n(ASource.Data() + start, count, FPage.begin());
    Width = AppleIIWidth;
    Height = AppleIIHeight;
    BitsPerPixel = 1;
    Description = "Apple II" + SizeSuffix() + " B/W" + " image";
  }

  // The whole page: 10 with ".hgr", else 8.  Named ".hgr" also the saved forms: 10 for a page short of
  // its last 8 or 4 bytes, 11 for a DOS 3.3 binary file whose length is the page's.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (const uint8_t answer = PxExactSizeAnswer(ASource, AppleIIPageSize, ".hgr"))
      return answer;
    if (!ASource.Data() || ASource.Ext() != ".hgr")
      return 0;
    if (std::find(std::begin(AppleIIShortSizes), std::end(AppleIIShortSizes), ASource.Size()) !=
        std::end(AppleIIShortSizes))
      return 10;
    return IsDosBinaryPage(ASource) ? 11 : 0;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    SetBWPalette(false);
    auto bitmap = std::make_unique<TPxBitmap1>(Width, Height, Palette.get());
    for (int32_t y = 0; y < Height; ++y) {
      const uint8_t *line = FPage.data() + AppleIILineOffset(y);
      for (int32_t x = 0; x < Width; ++x)
        bitmap->SetPixel(x, y, (line[x / 7] >> (x % 7)) & 1);
    }
    return bitmap;
  }

private:
  std::array<uint8_t, AppleIIPageSize> FPage{};
};

const TPxReaderClass<TPxAppleIIEngine> AppleIIEngineClass("TPxAppleIIEngine", &TPxAppleIIEngine::CanOpen);

} // namespace

void RegisterOpenPlatformAppleII(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&AppleIIEngineClass);
}
