// Helpers shared by the benchmark programs.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

// Adds the process's peak resident memory so far (MiB) to the benchmark's counters.
inline void ReportPeakMemory(benchmark::State &state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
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
