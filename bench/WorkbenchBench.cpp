// The workbench pipeline: opening a photo, resizing its region and converting it through the driver, and
// the Lanczos resize alone.
#include "BenchCommon.h"

#include "PxDest.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxPlatformModules.h"
#include "PxSource.h"

#include <chrono>
#include <thread>

namespace {

const std::string Coffee = std::string(PX_TEST_DATA) + "/pictures/coffee.png"; // 600 x 400

// Open coffee.png, convert it to "Common" / "Palette" with 16 colours at AWidth x AHeight (0: the region's
// own size, so the resize is a copy), and poll the driver as the timers do, without waiting between ticks.
void OpenResizeConvert(benchmark::State &state, int32_t AWidth, int32_t AHeight) {
  PxRegisterPlatformModules();
  const TPxDestEngineClass &palette = *PxDestEngineRegistry().FindEngine("Common", "Palette");
  int64_t pixels = 0;
  for (auto _ : state) {
    TPxSource source;
    source.LoadFromFile(Coffee);
    TPxDest dest;
    dest.SetSource(&source);
    dest.BeginUpdate();
    dest.SetEngine(palette);
    {
      TPxOptionsUpdate update(*dest.Options());
      dest.Options()->SetMaxColorCount(16);
      if (AWidth > 0) {
        dest.Options()->SetWidth(AWidth);
        dest.Options()->SetHeight(AHeight);
      }
    }
    dest.EndUpdate();
    while (dest.ResizeTimerEnabled() || dest.WorkTimerEnabled()) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      if (dest.ResizeTimerEnabled())
        dest.ResizeTick();
      if (dest.WorkTimerEnabled())
        dest.WorkTick();
    }
    if (!dest.Result())
      state.SkipWithError("no result");
    pixels += int64_t{dest.Options()->GetWidth()} * dest.Options()->GetHeight();
  }
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
  ReportPeakMemory(state);
}

void BM_OpenResizeConvertPalette16(benchmark::State &state) {
  OpenResizeConvert(state, 0, 0);
}
BENCHMARK(BM_OpenResizeConvertPalette16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenResizeConvertPalette16To320x200(benchmark::State &state) {
  OpenResizeConvert(state, 320, 200);
}
BENCHMARK(BM_OpenResizeConvertPalette16To320x200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The resize job alone: 600 x 400 to 2048 x 2048 (arg: position mode 1 fit result in source, 2 stretched).
void BM_Resize600x400To2048x2048(benchmark::State &state) {
  const TBitmap32 photo = LoadBenchPicture("coffee.png");
  for (auto _ : state) {
    TPxDestResizeJob job;
    job.Source = &photo;
    job.Width = 2048;
    job.Height = 2048;
    job.PositionMode = static_cast<TPxPositionMode>(state.range(0));
    job.Run();
    benchmark::DoNotOptimize(job.Resized->Bits());
  }
  state.counters["pixels/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 2048 * 2048, benchmark::Counter::kIsRate);
  ReportPeakMemory(state);
}
BENCHMARK(BM_Resize600x400To2048x2048)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
