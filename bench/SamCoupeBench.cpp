// The SAM Coupé conversions of a 256 x 192 photo (fruits.jpg scaled by nearest neighbour) on one and two
// processors: mode 4 in "Сolor" (16 colours quantised from the 128-colour table; the quantisation alone
// beside it, for its share) should take under 100 ms, the per-line mode "HAM1/127" (dithering onto the
// table, the per-line plan alone beside it, the conversion) under 300 ms.  Items are picture pixels.
#include "PxHAMPalette.h"
#include "PxImage.h"
#include "PxPlatformSAMCoupe.h"
#include "PxSavePlatformSAMCoupe.h"
#include "WriterBench.h"

namespace {

const TBitmap32 &Photo() {
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 256, 192);
  return photo;
}

// Argument: processors.
void BM_SamCoupeMode4Color(benchmark::State &state) {
  static const TPxDestEngineClass &engine = BenchMode(RegisterPlatformSAMCoupe, "SAM Coupé", "4 256x192x4");
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  RunBenchConversion(state, engine, Photo(), [](TPxDestEngineOptions &) {});
  SetProcessorCount(0);
  ReportPeakMemory(state);
}

// The palette step of the conversion above: 16 colours of the table for the picture.
void BM_SamCoupeMode4Quantize(benchmark::State &state) {
  static const TPxDestEngineClass &engine = BenchMode(RegisterPlatformSAMCoupe, "SAM Coupé", "4 256x192x4");
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  TPxPalette256 table;
  FillSamCoupePalette(table);
  for (auto _ : state) {
    auto options = engine.CreateOptions();
    TPxImage image(Photo());
    TPxDestEngineClass::QuantizePalette(nullptr, image, table, 16, *options);
    benchmark::DoNotOptimize(options->GetPalette().GetCount());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 256 * 192);
  SetProcessorCount(0);
}

void BM_SamCoupeHam(benchmark::State &state) {
  static const TPxDestEngineClass &engine = BenchMode(RegisterPlatformSAMCoupe, "SAM Coupé", "4 256x192x4 HAM1/127");
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  RunBenchConversion(state, engine, Photo(), [](TPxDestEngineOptions &) {});
  SetProcessorCount(0);
  ReportPeakMemory(state);
}

// The per-line plan of the conversion above, on the picture already dithered onto the table.
void BM_SamCoupeHamPlan(benchmark::State &state) {
  static const TPxDestEngineClass &engine = BenchMode(RegisterPlatformSAMCoupe, "SAM Coupé", "4 256x192x4 HAM1/127");
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  TPxPalette256 table;
  FillSamCoupePalette(table);
  auto options = engine.CreateOptions();
  TPxImage dithered(Photo());
  dithered.DitherInPlace(nullptr, *options, &table, false);
  for (auto _ : state) {
    std::unique_ptr<TPxImage> image = TPxImage::CreateCopy(dithered);
    TPxHAMPalette plan(nullptr, *image, &table, 16, 1, SamMaxRecords, 2);
    benchmark::DoNotOptimize(plan.LineCount());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 256 * 192);
  SetProcessorCount(0);
}

} // namespace

BENCHMARK(BM_SamCoupeMode4Color)->ArgName("cpus")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SamCoupeMode4Quantize)->ArgName("cpus")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SamCoupeHam)->ArgName("cpus")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SamCoupeHamPlan)->ArgName("cpus")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
