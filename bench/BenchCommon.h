// Helpers shared by the benchmark programs.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "PxThreadJob.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

// Starts the peak memory afresh (Linux: the process's high-water mark is set back to what it holds now),
// so that the next ReportPeakMemory gives the peak of one case whatever ran before it.
inline void ResetPeakMemory() {
  if (std::FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// Adds the process's peak resident memory (MiB) since the last ResetPeakMemory (else since the start) to
// the benchmark's counters.
inline void ReportPeakMemory(benchmark::State &state) {
  double peak = -1;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0)
      peak = std::strtod(line.c_str() + 6, nullptr) / 1024.0; // kB
  if (peak < 0) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    peak = static_cast<double>(usage.ru_maxrss) / 1024.0;
  }
  state.counters["peak_MiB"] = peak;
}

// With PX_BENCH_KEEP_MEMORY set in the environment the program keeps conversion memory as the window does
// (PxKeepConversionMemory), for figures of the live preview.  Once per program.
inline void KeepConversionMemoryIfAsked() {
  static const bool keep = [] {
    if (!std::getenv("PX_BENCH_KEEP_MEMORY"))
      return false;
    PxKeepConversionMemory();
    return true;
  }();
  (void)keep;
}

// Pages the process has faulted in so far (minor faults: fresh memory touched for the first time).
inline int64_t PageFaultCount() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

#include "Classes.h"
#include "PxPalette.h"
#include "PxPicture.h"
#include "PxPictureImport.h"
#include "TBitmap32.h"

#include <string>

// A picture of tests/data/pictures (BMP, PNG, GIF or JPEG, by content) as the working picture, the way a
// picture is opened: alpha 255, no palettes.
inline TBitmap32 LoadBenchPicture(const std::string &fileName) {
  TMemoryStream stream;
  stream.LoadFromFile(std::string(PX_TEST_DATA) + "/pictures/" + fileName);
  TPxPicture picture;
  LoadPicture(stream, picture);
  std::unique_ptr<TBitmap32> bitmap;
  std::unique_ptr<TPxPalette256> palette, used;
  PictureToBitmap32(picture, bitmap, palette, used, TPxPictureParts::ppBitmap32);
  return std::move(*bitmap);
}

// The same picture scaled to AWidth x AHeight by nearest neighbour (the driver's resize is not what the
// writer benchmarks measure).
inline TBitmap32 LoadScaledBenchPicture(const std::string &fileName, int32_t AWidth, int32_t AHeight) {
  const TBitmap32 full = LoadBenchPicture(fileName);
  TBitmap32 scaled(AWidth, AHeight);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x)
      scaled.SetPixel(x, y,
                      full.Pixel(static_cast<int32_t>(int64_t(x) * full.Width() / AWidth),
                                 static_cast<int32_t>(int64_t(y) * full.Height() / AHeight)));
  return scaled;
}
