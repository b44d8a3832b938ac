// The YJK encoders and G9B compression on a 256 x 212 photo (fruits.jpg scaled by nearest neighbour), on
// one processor, two and all; items are picture pixels (bytes for the compression).
//   BM_YjkConvert: a whole conversion with its files: "12 256x212x15" (aim under 100 ms on two cores),
//     "10 256x212x12" with palette pixels and an empty fixed palette, up to 16 passes (aim under 1 s),
//     and the V9990's "BYUV 256x212x8".
//   BM_YjkTable: building one search table by its rule.
//   BM_G9bCompress: the BD16 plane of the photo, 108544 bytes in 7 blocks (aim under 50 ms), and 255
//     blocks of noise (aim under 1 s).
#include <benchmark/benchmark.h>

#include "BenchCommon.h"
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPaletteType.h"
#include "PxPlatformG9B.h"
#include "PxPlatformMSXYjk.h"
#include "PxProgress.h"
#include "PxSavePlatformMSX.h"
#include "PxSavePlatformV9990.h"
#include "PxStreams.h"
#include "PxThreadJob.h"

#include <random>
#include <vector>

namespace {

const TBitmap32 &Photo() {
  static const TBitmap32 photo = [] {
    const TBitmap32 full = LoadBenchPicture("fruits.jpg");
    TBitmap32 small(256, 212);
    for (int32_t y = 0; y < 212; ++y)
      for (int32_t x = 0; x < 256; ++x)
        small.SetPixel(x, y, full.Pixel(x * full.Width() / 256, y * full.Height() / 212));
    return small;
  }();
  return photo;
}

const TPxDestEngineClass &Engine(std::string_view APlatform, std::string_view AMode) {
  static const TPxDestEngineList list = [] {
    TPxDestEngineList result;
    RegisterPlatformMSX(result);
    RegisterPlatformMSXV9990(result);
    return result;
  }();
  return *list.FindEngine(APlatform, AMode);
}

void Processors(benchmark::internal::Benchmark *ABench) {
  ABench->ArgName("cpus")->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Argument: processors (0: all).
void BM_YjkConvert(benchmark::State &state, std::string_view APlatform, std::string_view AMode, TPxPaletteType AType) {
  const TPxDestEngineClass &engine = Engine(APlatform, AMode);
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  state.counters["processors"] = ProcessorCount();
  for (auto _ : state) {
    auto options = engine.CreateOptions();
    options->SetPaletteType(AType);
    TPxDestProgress progress;
    std::unique_ptr<TPxStreamList> streams;
    auto preview = engine.Convert(nullptr, Photo(), nullptr, nullptr, *options, progress, streams);
    benchmark::DoNotOptimize(preview.get());
  }
  SetProcessorCount(0);
  state.SetItemsProcessed(int64_t(state.iterations()) * 256 * 212);
  ReportPeakMemory(state);
}

void BM_YjkTable(benchmark::State &state) {
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  state.counters["processors"] = ProcessorCount();
  std::vector<TPxYjkTableEntry> entries(YjkTableSize);
  for (auto _ : state) {
    BuildYjkTable(TPxYjkTableKind::YjkEven, entries.data());
    benchmark::DoNotOptimize(entries.data());
  }
  SetProcessorCount(0);
}

// Argument 1: 0 the photo's BD16 plane, 1 noise of 255 blocks.
void BM_G9bCompress(benchmark::State &state) {
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  state.counters["processors"] = ProcessorCount();
  std::vector<uint8_t> data;
  if (state.range(1) == 0) {
    for (int32_t y = 0; y < 212; ++y)
      for (int32_t x = 0; x < 256; ++x) {
        const uint32_t c = Photo().Pixel(x, y);
        const uint32_t word = ((c >> 11) & 31) * 1024 + ((c >> 19) & 31) * 32 + ((c >> 3) & 31);
        data.push_back(uint8_t(word));
        data.push_back(uint8_t(word >> 8));
      }
  } else {
    std::mt19937 random(1);
    data.resize(size_t(G9bMaxBlocks) * G9bBlockSize);
    for (uint8_t &b : data)
      b = uint8_t(random());
  }
  std::vector<uint8_t> out(data.size() * 2);
  size_t size = 0;
  for (auto _ : state) {
    size = CompressG9bData(data.data(), data.size(), out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  SetProcessorCount(0);
  state.counters["packed_bytes"] = static_cast<double>(size);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

} // namespace

BENCHMARK_CAPTURE(BM_YjkConvert, screen12, std::string_view("MSX"), std::string_view("12 256x212x15"), ptMSXYJK)
    ->Apply(Processors);
BENCHMARK_CAPTURE(BM_YjkConvert, screen10_yae, std::string_view("MSX"), std::string_view("10 256x212x12"), ptMSXYJK_YAE)
    ->Apply(Processors);
BENCHMARK_CAPTURE(BM_YjkConvert, byuv, std::string_view("MSX V9990 VDP"), std::string_view("BYUV 256x212x8"), ptMSXYUV)
    ->Apply(Processors);
BENCHMARK(BM_YjkTable)->Apply(Processors);
BENCHMARK(BM_G9bCompress)
    ->ArgNames({"cpus", "noise"})
    ->ArgsProduct({{1, 2, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
