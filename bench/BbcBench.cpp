// The BBC Micro conversions of a photo (fruits.jpg scaled by nearest neighbour) in mode 0 (two colours,
// 640 x 256) and mode 2 (8 colours, 160 x 256): dithering and the character-cell screen bytes.  Items are
// picture pixels.
#include "PxSavePlatformBBCMicro.h"
#include "WriterBench.h"

namespace {

void RunBbcMode(benchmark::State &state, std::string_view AMode, int32_t AWidth) {
  const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", AWidth, 256);
  const TPxDestEngineClass &engine = BenchMode(RegisterPlatformBBCMicro, "BBC Micro", AMode);
  RunBenchConversion(state, engine, photo, [](TPxDestEngineOptions &) {});
}

void BM_BbcMode0Convert(benchmark::State &state) {
  RunBbcMode(state, "0 640x256x1", 640);
}

void BM_BbcMode2Convert(benchmark::State &state) {
  RunBbcMode(state, "2 160x256x4", 160);
}

} // namespace

BENCHMARK(BM_BbcMode0Convert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BbcMode2Convert)->Unit(benchmark::kMillisecond)->UseRealTime();
