// Colour quantisation of real photos to 4, 16 and 256 colours: time, and the mean squared error in linear
// light of every pixel against its nearest palette colour (per channel, no dithering).  When the system's
// libimagequant is found at build time, it quantises the same pictures beside ours and a table compares
// the two at the end.
//
// BM_CommonPalette256: the whole "Common" "Palette" conversion to 256 colours (quantising, dithering, the
// written file) of photos resampled by the program's own Lanczos to 256x192, 1024x768 and 2048x2048 (many
// distinct colours, as a photo of that size has), on 1, 2, 4 and 8 processors, warm and cold (see
// WriterBench.h).  Its peak_MiB is the case's own peak, the test picture (4 bytes a pixel) included; run a
// 2048x2048 case alone for the figure of one processor count.
#include "BenchCommon.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxQuantization.h"
#include "PxResample.h"
#include "PxSavePlatformCommon.h"
#include "WriterBench.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#ifdef PX_HAVE_LIBIMAGEQUANT
#include <libimagequant.h>
#endif

namespace {

const char *const Pictures[] = {"astronaut.png", "baboon.jpg", "chelsea.png", "coffee.png", "fruits.jpg"};
const int Counts[] = {4, 16, 256};

struct TResult {
  double Seconds = 0;
  double Error = 0;
  int Colors = 0;
};
// (picture, N, quantiser) -> the last run's figures, for the table at the end.
std::map<std::tuple<std::string, int, std::string>, TResult> Results;

struct TPicture {
  TBitmap32 Bitmap;
  std::vector<TPxLinRGBColor> Linear; // every pixel in linear light
};

const TPicture &Picture(const std::string &AName) {
  static std::map<std::string, TPicture> cache;
  auto it = cache.find(AName);
  if (it == cache.end()) {
    TPicture p{LoadBenchPicture(AName), {}};
    TPxImage image(p.Bitmap);
    for (size_t i = 0; i < image.PixelCount(); ++i)
      p.Linear.push_back(image.PixelData()[i].GetLinRGB());
    it = cache.emplace(AName, std::move(p)).first;
  }
  return it->second;
}

// Mean over pixels and channels of the squared linear difference to the nearest palette colour.
double LinearError(const TPicture &APicture, TPxPalette256 &APalette) {
  APalette.PrepareCaches();
  double sum = 0;
  for (const TPxLinRGBColor &c : APicture.Linear) {
    const TPxLinRGBColor p = APalette.GetLinRGB(APalette.FindNearest(c));
    const double r = c.R - p.R, g = c.G - p.G, b = c.B - p.B;
    sum += r * r + g * g + b * b;
  }
  return sum / (3.0 * static_cast<double>(APicture.Linear.size()));
}

void Report(benchmark::State &AState, const std::string &AName, int AN, const std::string &AWho,
            TPxPalette256 &APalette, double ASeconds) {
  const TPicture &picture = Picture(AName);
  const double error = LinearError(picture, APalette);
  AState.counters["mse_linear"] = error;
  AState.counters["colors"] = APalette.GetCount();
  AState.counters["pixels_per_s"] =
      benchmark::Counter(static_cast<double>(picture.Linear.size()) * static_cast<double>(AState.iterations()),
                         benchmark::Counter::kIsRate);
  ReportPeakMemory(AState);
  Results[{AName, AN, AWho}] = {ASeconds / static_cast<double>(AState.iterations()), error, APalette.GetCount()};
}

void BM_Pixtrel(benchmark::State &AState, std::string AName, int AN) {
  const TPicture &picture = Picture(AName);
  TPxImage image(picture.Bitmap);
  TPxQuantization quantization;
  TPxPalette256 palette;
  double seconds = 0;
  for (auto _ : AState) {
    auto start = std::chrono::steady_clock::now();
    quantization.QuantizeImage(nullptr, image, AN, false, palette, nullptr, nullptr);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  Report(AState, AName, AN, "Pixtrel", palette, seconds);
  AState.counters["rounds"] = quantization.RefineRounds();
}

#ifdef PX_HAVE_LIBIMAGEQUANT
void BM_LibImageQuant(benchmark::State &AState, std::string AName, int AN) {
  const TPicture &picture = Picture(AName);
  const int w = picture.Bitmap.Width(), h = picture.Bitmap.Height();
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = picture.Bitmap.Pixel(x, y);
      uint8_t *p = &rgba[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(c >> 16);
      p[1] = uint8_t(c >> 8);
      p[2] = uint8_t(c);
      p[3] = 255;
    }
  TPxPalette256 palette;
  double seconds = 0;
  for (auto _ : AState) {
    auto start = std::chrono::steady_clock::now();
    liq_attr *attr = liq_attr_create();
    liq_set_max_colors(attr, AN);
    liq_image *image = liq_image_create_rgba(attr, rgba.data(), w, h, 0);
    liq_result *result = nullptr;
    if (liq_image_quantize(image, attr, &result) != LIQ_OK) {
      AState.SkipWithError("libimagequant failed");
      break;
    }
    const liq_palette *lp = liq_get_palette(result);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    palette.Clear();
    for (unsigned i = 0; i < lp->count; ++i)
      palette.AddStdRGB({lp->entries[i].r, lp->entries[i].g, lp->entries[i].b});
    liq_result_destroy(result);
    liq_image_destroy(image);
    liq_attr_destroy(attr);
  }
  Report(AState, AName, AN, "libimagequant", palette, seconds);
}
#endif

// The photo resampled to AWidth x AHeight (kept for the program's life).
const TBitmap32 &ResampledPhoto(const std::string &AName, int32_t AWidth, int32_t AHeight) {
  static std::map<std::tuple<std::string, int32_t, int32_t>, TBitmap32> cache;
  auto it = cache.find({AName, AWidth, AHeight});
  if (it == cache.end()) {
    TBitmap32 resampled(AWidth, AHeight);
    PxStretchLanczos(resampled, TRect{0, 0, AWidth, AHeight}, Picture(AName).Bitmap);
    it = cache.emplace(std::make_tuple(AName, AWidth, AHeight), std::move(resampled)).first;
  }
  return it->second;
}

const struct { int32_t Width, Height; } PaletteSizes[] = {{256, 192}, {1024, 768}, {2048, 2048}};

// Arguments: size (index into PaletteSizes), processors, warm (0) or cold (1).
void BM_CommonPalette256(benchmark::State &AState, std::string AName) {
  static const TPxDestEngineClass &palette = BenchMode(RegisterPlatformCommon, "Common", "Palette");
  const auto size = PaletteSizes[AState.range(0)];
  const TBitmap32 &photo = ResampledPhoto(AName, size.Width, size.Height);
  SetProcessorCount(static_cast<int32_t>(AState.range(1)));
  AState.counters["processors"] = ProcessorCount();
  RunBenchConversion(
      AState, palette, photo,
      [&](TPxDestEngineOptions &AOptions) {
        AOptions.SetWidth(size.Width);
        AOptions.SetHeight(size.Height);
        AOptions.SetMaxColorCount(256);
      },
      AState.range(2) != 0 ? TBenchMemory::Cold : TBenchMemory::Warm);
  SetProcessorCount(0);
}

void RegisterAll() {
  for (const char *name : Pictures)
    benchmark::RegisterBenchmark(("CommonPalette256/" + std::string(name)).c_str(), BM_CommonPalette256,
                                 std::string(name))
        ->ArgNames({"size", "cpus", "cold"})
        ->ArgsProduct({{0, 1, 2}, {1, 2, 4, 8}, {0, 1}})
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
  for (const char *name : Pictures)
    for (int n : Counts) {
      const std::string suffix = std::string(name) + "/" + std::to_string(n);
      benchmark::RegisterBenchmark(("Pixtrel/" + suffix).c_str(), BM_Pixtrel, std::string(name), n)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
#ifdef PX_HAVE_LIBIMAGEQUANT
      benchmark::RegisterBenchmark(("libimagequant/" + suffix).c_str(), BM_LibImageQuant, std::string(name), n)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
#endif
    }
}

void PrintTable() {
  std::printf("\n%-14s %4s | %10s %12s | %10s %12s\n", "picture", "N", "Pixtrel ms", "Pixtrel MSE", "liq ms",
              "liq MSE");
  for (const char *name : Pictures)
    for (int n : Counts) {
      auto ours = Results.find({name, n, "Pixtrel"});
      if (ours == Results.end())
        continue;
      std::printf("%-14s %4d | %10.1f %12.3e |", name, n, ours->second.Seconds * 1000, ours->second.Error);
      auto liq = Results.find({name, n, "libimagequant"});
      if (liq != Results.end())
        std::printf(" %10.1f %12.3e\n", liq->second.Seconds * 1000, liq->second.Error);
      else
        std::printf(" %10s %12s\n", "-", "-");
    }
}

} // namespace

int main(int argc, char **argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable();
  return 0;
}
