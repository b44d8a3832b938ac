// The MSX bitmap modes on a 256 x 212 photo (fruits.jpg scaled by nearest neighbour), on one processor and
// on all; items are picture pixels.  BM_MsxConvert runs a whole conversion with its files ("8 256x212x8":
// aim under 30 ms on two cores); SCREEN 5's "Сolor" is also timed in its two steps, the palette search
// (BM_Scr5PaletteSearch) and the conversion into the chosen 16 colours (BM_Scr5Conversion: aim under
// 50 ms).  BM_MagEncode encodes a converted 512 x 424 SCREEN 7 plane (items: plane bytes; aim under 10 ms),
// BM_MagDecode opens it again through the MAG reader (aim under 10 ms) and BM_SpriteLines gathers the
// sprites of a SCREEN 5 file with 32 sprites over its 212 lines (aim under 10 ms).
#include <benchmark/benchmark.h>

#include "BenchCommon.h"
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxOpenPlatformMAG.h"
#include "PxPaletteRGB.h"
#include "PxPaletteType.h"
#include "PxPlatformMAG.h"
#include "PxPlatformMSX.h"
#include "PxProgress.h"
#include "PxSavePlatformMSX.h"
#include "PxSourceEngines.h"
#include "PxStreams.h"
#include "PxThreadJob.h"

namespace {

TBitmap32 Scaled(int32_t AWidth, int32_t AHeight) {
  const TBitmap32 full = LoadBenchPicture("fruits.jpg");
  TBitmap32 small(AWidth, AHeight);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x)
      small.SetPixel(x, y, full.Pixel(x * full.Width() / AWidth, y * full.Height() / AHeight));
  return small;
}

const TBitmap32 &Photo() {
  static const TBitmap32 photo = Scaled(256, 212);
  return photo;
}

const TPxDestEngineClass &Engine(std::string_view AMode) {
  static const TPxDestEngineList list = [] {
    TPxDestEngineList result;
    RegisterPlatformMSX(result);
    return result;
  }();
  return *list.FindEngine("MSX", AMode);
}

void Processors(benchmark::internal::Benchmark *ABench) {
  ABench->ArgName("cpus")->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Argument: processors (0: all).
void BM_MsxConvert(benchmark::State &state, std::string_view AMode) {
  const TPxDestEngineClass &engine = Engine(AMode);
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  state.counters["processors"] = ProcessorCount();
  for (auto _ : state) {
    auto options = engine.CreateOptions();
    TPxDestProgress progress;
    std::unique_ptr<TPxStreamList> streams;
    auto preview = engine.Convert(nullptr, Photo(), nullptr, nullptr, *options, progress, streams);
    benchmark::DoNotOptimize(preview.get());
  }
  SetProcessorCount(0);
  state.SetItemsProcessed(int64_t(state.iterations()) * 256 * 212);
  ReportPeakMemory(state);
}

// The working palette of 16 colours of the V9938's 512 for the photo, as "Сolor" chooses it.
void BM_Scr5PaletteSearch(benchmark::State &state) {
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  state.counters["processors"] = ProcessorCount();
  auto model = TPxPaletteRGB::CreateFromType(ptMSX9938, false);
  for (auto _ : state) {
    auto options = Engine("5 256x212x4").CreateOptions();
    TPxImage image(Photo());
    TPxDestEngineClass::QuantizePalette(nullptr, image, *model, 16, *options);
    benchmark::DoNotOptimize(options->GetPalette().GetCount());
  }
  SetProcessorCount(0);
  state.SetItemsProcessed(int64_t(state.iterations()) * 256 * 212);
  ReportPeakMemory(state);
}

// The photo dithered into that palette and written into the SCREEN 5 plane.
void BM_Scr5Conversion(benchmark::State &state) {
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  state.counters["processors"] = ProcessorCount();
  auto options = Engine("5 256x212x4").CreateOptions();
  auto model = TPxPaletteRGB::CreateFromType(ptMSX9938, false);
  {
    TPxImage image(Photo());
    TPxDestEngineClass::QuantizePalette(nullptr, image, *model, 16, *options);
  }
  TPxPalette256 &work = options->GetPalette();
  for (auto _ : state) {
    TPxImage image(Photo());
    image.FitLuminanceToPalette(work);
    TPxMSXScreen4 plane(256, 212);
    auto preview = image.ConvertToPalette(nullptr, *options, &plane, &work, nullptr);
    benchmark::DoNotOptimize(preview.get());
  }
  SetProcessorCount(0);
  state.SetItemsProcessed(int64_t(state.iterations()) * 256 * 212);
  ReportPeakMemory(state);
}

// A SCREEN 7 interlaced plane of the photo: 512 x 424 pixels of 4 bits, 128 units a line.
void BM_MagEncode(benchmark::State &state) {
  const TBitmap32 photo = Scaled(512, 424);
  const TPxDestEngineClass &engine = Engine("7 512x424x4 Interlaced");
  auto options = engine.CreateOptions();
  TPxDestProgress progress;
  std::unique_ptr<TPxStreamList> streams;
  auto preview = engine.Convert(nullptr, photo, nullptr, nullptr, *options, progress, streams);
  TPxMSXScreen4 plane(512, 424);
  for (int32_t y = 0; y < 424; ++y)
    for (int32_t x = 0; x < 512; ++x)
      plane.SetPixel(x, y, preview->GetPixel(x, y));
  int64_t bytes = 0;
  for (auto _ : state) {
    TMemoryStream mag;
    EncodeMag("MSX2", 3, 0x00, 0, plane.Bits(), 512, plane.BytesPerLine() / 2, 424, &options->GetPalette(), 16, "",
              mag);
    bytes = mag.GetSize();
    benchmark::DoNotOptimize(mag.Memory());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(int64_t(state.iterations()) * 256 * 424);
  ReportPeakMemory(state);
}

// Opening that MAG picture again: header, palette, flags and copies, the 4-bit picture.
void BM_MagDecode(benchmark::State &state) {
  const TBitmap32 photo = Scaled(512, 424);
  const TPxDestEngineClass &engine = Engine("7 512x424x4 Interlaced");
  auto options = engine.CreateOptions();
  TPxDestProgress progress;
  std::unique_ptr<TPxStreamList> streams;
  engine.Convert(nullptr, photo, nullptr, nullptr, *options, progress, streams);
  TPxStream *mag = nullptr;
  for (int32_t i = 0; i < streams->Count(); ++i)
    if (streams->GetStream(i).Extension() == "mag")
      mag = &streams->GetStream(i);
  std::vector<const TPxSourceEngineClass *> readers;
  RegisterOpenPlatformMAG(readers);
  TPxMemoryLoadSource source("bench.mag", mag->Memory(), static_cast<int32_t>(mag->GetSize()), false);
  std::unique_ptr<TPxSourceEngine> reader = readers[0]->Create(source);
  for (auto _ : state) {
    std::unique_ptr<TPxBitmap> picture = reader->GetBitmap();
    benchmark::DoNotOptimize(picture->GetScanline(0));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 512 * 424);
  ReportPeakMemory(state);
}

// The sprites of a full SCREEN 5 file over its 212 lines: 32 sprites spread over the screen, each line
// meeting up to 8 of them, some colour-combining, some with the early clock.
void BM_SpriteLines(benchmark::State &state) {
  std::vector<uint8_t> vram(0x8000, 0);
  for (int32_t i = 0; i < 32 * 32; ++i)
    vram[0x7800 + i] = static_cast<uint8_t>(i * 37 + 11);
  for (int32_t k = 0; k < 32; ++k) {
    uint8_t *e = vram.data() + 0x7600 + 4 * k;
    e[0] = static_cast<uint8_t>((k * 53) % 200), e[1] = static_cast<uint8_t>(k * 71),
    e[2] = static_cast<uint8_t>(4 * k);
    for (int32_t line = 0; line < 16; ++line)
      vram[0x7400 + 16 * k + line] = static_cast<uint8_t>((k % 5 == 1 ? 0x40 : 0) | (k % 7 == 3 ? 0x80 : 0) | (k & 15));
  }
  int32_t colors[256];
  for (auto _ : state)
    for (int32_t y = 0; y < 212; ++y) {
      GatherMsxSpriteLine(vram.data(), vram.size(), true, 0x7600, 0x7800, y, colors);
      benchmark::DoNotOptimize(colors);
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * 256 * 212);
}

} // namespace

BENCHMARK_CAPTURE(BM_MsxConvert, screen8, std::string_view("8 256x212x8"))->Apply(Processors);
BENCHMARK_CAPTURE(BM_MsxConvert, screen5, std::string_view("5 256x212x4"))->Apply(Processors);
BENCHMARK(BM_Scr5PaletteSearch)->Apply(Processors);
BENCHMARK(BM_Scr5Conversion)->Apply(Processors);
BENCHMARK(BM_MagEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MagDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpriteLines)->Unit(benchmark::kMillisecond);
