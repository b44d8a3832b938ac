// The Vector-06C conversions of a 256 x 256 photo (fruits.jpg scaled by nearest neighbour): "256x256x4" in
// "Сolor" (the palette quantised to 16 colours, then one error-diffusion pass), and the per-line modes
// "256x256x4 HAM1" and "HAM2" (dithering onto the 256 colours, the plan of the registers of every line, the
// conversion), each on one and two processors; and the readers' recognition of an ".spr", which unpacks
// the whole screen on trial.  Items are picture pixels.  Targets on two cores: "Сolor" under 120 ms, the
// per-line modes under 400 ms, recognition under 1 ms.
#include "PxOpenPlatformVector.h"
#include "PxSavePlatformVector.h"
#include "PxSourceEngines.h"
#include "WriterBench.h"

#include <vector>

namespace {

// Mode 0 "256x256x4", 1 "256x256x4 HAM1", 2 "256x256x4 HAM2".
const TPxDestEngineClass &VectorMode(int64_t AIndex) {
  static const TPxDestEngineClass *const modes[] = {&BenchMode(RegisterPlatformVector, "Vector-06C", "256x256x4"),
                                                    &BenchMode(RegisterPlatformVector, "Vector-06C", "256x256x4 HAM1"),
                                                    &BenchMode(RegisterPlatformVector, "Vector-06C", "256x256x4 HAM2")};
  return *modes[AIndex];
}

// Arguments: mode (0 "256x256x4", 1 HAM1, 2 HAM2), processors.
void BM_VectorConvert(benchmark::State &state) {
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 256, 256);
  const TPxDestEngineClass &engine = VectorMode(state.range(0));
  SetProcessorCount(static_cast<int32_t>(state.range(1)));
  state.counters["processors"] = ProcessorCount();
  RunBenchConversion(state, engine, photo, [](TPxDestEngineOptions &) {});
  SetProcessorCount(0);
  ReportPeakMemory(state);
}

// The ".spr" that "256x256x4" writes from the photo, offered to the ".spr" reader's recognition.
void BM_VectorSprRecognition(benchmark::State &state) {
  static const std::vector<uint8_t> spr = [] {
    const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 256, 256);
    auto options = VectorMode(0).CreateOptions();
    TPxDestProgress progress;
    std::unique_ptr<TPxStreamList> streams;
    VectorMode(0).Convert(nullptr, photo, nullptr, nullptr, *options, progress, streams);
    TPxStream &stream = streams->GetStream(0);
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize());
  }();
  std::vector<const TPxSourceEngineClass *> readers;
  RegisterOpenPlatformVector(readers);
  const TPxSourceEngineClass &sprReader = *readers[1];
  for (auto _ : state) {
    TPxMemoryLoadSource source("picture.spr", spr.data(), static_cast<int32_t>(spr.size()), false);
    benchmark::DoNotOptimize(sprReader.CanOpen(source));
  }
  state.counters["file_bytes"] = static_cast<double>(spr.size());
  state.SetItemsProcessed(int64_t(state.iterations()) * 256 * 256);
}

} // namespace

BENCHMARK(BM_VectorConvert)
    ->ArgNames({"mode", "cpus"})
    ->ArgsProduct({{0, 1, 2}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_VectorSprRecognition)->Unit(benchmark::kMicrosecond);
