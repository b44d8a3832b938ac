// The MSX bitmap modes on a 256 x 212 photo (fruits.jpg scaled by nearest neighbour), on one processor and
// on all; items are picture pixels.  BM_MsxConvert runs a whole conversion with its files ("8 256x212x8":
// aim under 30 ms on two cores); SCREEN 5's "Сolor" is also timed in its two steps, the palette search
// (BM_Scr5PaletteSearch) and the conversion into the chosen 16 colours (BM_Scr5Conversion: aim under
// 50 ms).  BM_MagEncode encodes a converted 512 x 424 SCREEN 7 plane (items: plane bytes; aim under 10 ms).
#include <benchmark/benchmark.h>

#include "BenchCommon.h"
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPaletteRGB.h"
#include "PxPaletteType.h"
#include "PxPlatformMAG.h"
#include "PxProgress.h"
#include "PxSavePlatformMSX.h"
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

} // namespace

BENCHMARK_CAPTURE(BM_MsxConvert, screen8, std::string_view("8 256x212x8"))->Apply(Processors);
BENCHMARK_CAPTURE(BM_MsxConvert, screen5, std::string_view("5 256x212x4"))->Apply(Processors);
BENCHMARK(BM_Scr5PaletteSearch)->Apply(Processors);
BENCHMARK(BM_Scr5Conversion)->Apply(Processors);
BENCHMARK(BM_MagEncode)->Unit(benchmark::kMillisecond);
