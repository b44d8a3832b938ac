// The Timex conversions of a photo (fruits.jpg scaled by nearest neighbour to each mode's size), on one
// processor, two and all.  Items are picture pixels.  The hi-colour mode is the 8x1 attribute-cell
// conversion (6144 cells); the hi-res modes diffuse the error over 512 x 192 pixels.
#include <benchmark/benchmark.h>

#include "BenchCommon.h"
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxProgress.h"
#include "PxSavePlatformTimexModes.h"
#include "PxStreams.h"
#include "PxThreadJob.h"

#include <map>

namespace {

const TBitmap32 &Photo(int32_t AWidth, int32_t AHeight) {
  static std::map<std::pair<int32_t, int32_t>, TBitmap32> photos;
  auto found = photos.find({AWidth, AHeight});
  if (found == photos.end())
    found = photos.emplace(std::pair{AWidth, AHeight}, LoadScaledBenchPicture("fruits.jpg", AWidth, AHeight)).first;
  return found->second;
}

const TPxDestEngineClass &Engine(std::string_view AMode) {
  static const TPxDestEngineList list = [] {
    TPxDestEngineList result;
    RegisterPlatformTimex(result);
    return result;
  }();
  return *list.FindEngine("Timex", AMode);
}

// Argument: processors (0: all).
void BM_TimexConvert(benchmark::State &state, std::string_view AMode) {
  const TPxDestEngineClass &engine = Engine(AMode);
  auto probe = engine.CreateOptions();
  const TBitmap32 &photo = Photo(probe->GetWidth(), probe->GetHeight());
  SetProcessorCount(static_cast<int32_t>(state.range(0)));
  state.counters["processors"] = ProcessorCount();
  for (auto _ : state) {
    auto options = engine.CreateOptions();
    TPxDestProgress progress;
    std::unique_ptr<TPxStreamList> streams;
    auto preview = engine.Convert(nullptr, photo, nullptr, nullptr, *options, progress, streams);
    benchmark::DoNotOptimize(preview.get());
  }
  SetProcessorCount(0);
  state.SetItemsProcessed(int64_t(state.iterations()) * photo.Width() * photo.Height());
  ReportPeakMemory(state);
}

void Arguments(benchmark::internal::Benchmark *ABench) {
  ABench->ArgName("cpus")->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK_CAPTURE(BM_TimexConvert, hicolor, std::string_view("256x192x4"))->Apply(Arguments);
BENCHMARK_CAPTURE(BM_TimexConvert, hires, std::string_view("512x192x1"))->Apply(Arguments);
BENCHMARK_CAPTURE(BM_TimexConvert, hires_frames, std::string_view("512x192x2"))->Apply(Arguments);
