// Picture import: decoding the test pictures, and turning a decoded picture into the working picture with
// both source palettes (the distinct-colour count runs over every pixel).
#include "BenchCommon.h"

namespace {

// Called ahead of the timed loop in BM_PictureToBitmap32, so file reading and decoding stay out of
// the conversion's figure.
TPxPicture Decoded(const std::string &fileName) {
  TMemoryStream stream;
  stream.LoadFromFile(std::string(PX_TEST_DATA) + "/pictures/" + fileName);
  TPxPicture picture;
  LoadPicture(stream, picture);
  return picture;
}

// The file is read into memory once, so the loop times decoding without disk access; every pass
// decodes into the same picture object.
void BM_Decode(benchmark::State &state, const std::string &fileName) {
  TMemoryStream stream;
  stream.LoadFromFile(std::string(PX_TEST_DATA) + "/pictures/" + fileName);
  TPxPicture picture;
  for (auto _ : state) {
    // Decoding moves the stream position, so each pass has to rewind or it would start where the
    // last one stopped.
    stream.SetPosition(0);
    LoadPicture(stream, picture);
    benchmark::DoNotOptimize(picture.ScanLine(0));
  }
  // Read after the loop because the picture has its size only once decoded. kIsRate divides the
  // total by CPU time: 200 x 100 pixels over 50 iterations in 2 s gives 500,000.
  state.counters["pixels_per_s"] = benchmark::Counter(static_cast<double>(picture.Width()) * picture.Height() *
                                                          static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
  ReportPeakMemory(state);
}

void BM_PictureToBitmap32(benchmark::State &state, const std::string &fileName) {
  const TPxPicture picture = Decoded(fileName);
  // Declared outside the loop, so each call after the first receives pointers still holding the
  // previous pass's results.
  std::unique_ptr<TBitmap32> bitmap;
  std::unique_ptr<TPxPalette256> palette, used;
  for (auto _ : state) {
    PictureToBitmap32(picture, bitmap, palette, used, TPxPictureParts::ppAll);
    benchmark::DoNotOptimize(bitmap->Bits());
  }
  state.counters["pixels_per_s"] = benchmark::Counter(static_cast<double>(picture.Width()) * picture.Height() *
                                                          static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
  ReportPeakMemory(state);
}

} // namespace

// The second argument only names the case (BM_Decode/png_rgb_astronaut); the third is passed as
// fileName.
BENCHMARK_CAPTURE(BM_Decode, png_rgb_astronaut, std::string("astronaut.png"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, jpeg_baboon, std::string("baboon.jpg"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, gif_tiny, std::string("no_time_for_that_tiny.gif"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PictureToBitmap32, rgb_astronaut, std::string("astronaut.png"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PictureToBitmap32, indexed_palette_color, std::string("palette_color.png"))
    ->Unit(benchmark::kMicrosecond);
