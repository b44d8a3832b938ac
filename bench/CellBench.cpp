// Attribute-cell conversion of a 256 x 192 photo (baboon.jpg scaled by nearest neighbour) in 8 x 8 cells
// of two colours: 768 cells, each trying every candidate of its list.  Lists of 72 candidates (two sets
// of 8 colours, singles and pairs within a set, as on two-colour attribute screens) and of 2080 (the 64
// colours of 2-bit levels, singles and all pairs).  Arguments: candidates, processors (0: all), cell
// method (0 V1, 1 V2), carried error applied after the choice (1, the default) or before it (0).  Items
// are pixels converted; the image is built outside the timing, and the list is built once and kept, as a
// platform that shares it between conversions does (BM_BuildCandidateList times building it).
#include <benchmark/benchmark.h>

#include "BenchCommon.h"
#include "PxBitmaps.h"
#include "PxCellImage.h"
#include "PxCellPalette.h"
#include "PxDestEngineOptions.h"
#include "PxPalette.h"
#include "PxThreadJob.h"

#include <memory>

namespace {

const TBitmap32 &Photo() {
  static const TBitmap32 photo = [] {
    TBitmap32 src = LoadBenchPicture("baboon.jpg");
    TBitmap32 dst(256, 192);
    for (int32_t y = 0; y < 192; ++y)
      for (int32_t x = 0; x < 256; ++x)
        dst.SetPixel(x, y,
                     src.Pixel(int32_t(int64_t(x) * src.Width() / 256), int32_t(int64_t(y) * src.Height() / 192)));
    return dst;
  }();
  return photo;
}

// 72 candidates: colours 0..7 and 8..15 of a 16-colour palette, singles and pairs within each half; 2080:
// 64 colours, singles and every pair.
std::unique_ptr<TPxPalette256> PlatformPalette(int ACandidates) {
  auto p = std::make_unique<TPxPalette256>();
  if (ACandidates == 72) {
    for (uint8_t on : {uint8_t(192), uint8_t(255)})
      for (int i = 0; i < 8; ++i)
        p->AddRGB(i & 2 ? on : 0, i & 4 ? on : 0, i & 1 ? on : 0);
  } else {
    for (int r = 0; r < 4; ++r)
      for (int g = 0; g < 4; ++g)
        for (int b = 0; b < 4; ++b)
          p->AddRGB(StdLevels2Bit[r], StdLevels2Bit[g], StdLevels2Bit[b]);
  }
  return p;
}

std::unique_ptr<TPxCellPaletteList> CandidateList(TPxPalette256 &APalette, int ACandidates) {
  auto list = std::make_unique<TPxCellPaletteList>();
  const int groups = ACandidates == 72 ? 2 : 1, size = APalette.GetCount() / groups;
  for (int g = 0; g < groups; ++g)
    for (int i = g * size; i < (g + 1) * size; ++i) {
      list->Add(std::make_unique<TPxCellPaperIncPalette>(APalette, -1, i, true, 0));
      for (int j = i + 1; j < (g + 1) * size; ++j)
        list->Add(std::make_unique<TPxCellPaperIncPalette>(APalette, i, j));
    }
  return list;
}

class TBenchCellImage : public TPxCellImage {
public:
  TBenchCellImage(const TBitmap32 &ABitmap, TPxCellPaletteList &AList) : TPxCellImage(8, 8, ABitmap), FList(AList) {}
  TPxCellPaletteList *CreatePaletteList() override { return &FList; }
  void FreePaletteList(TPxCellPaletteList *) override {}
  std::unique_ptr<TPxBitmap> CreatePreviewBitmap() override {
    return std::make_unique<TPxBitmap8>(Width(), Height(), Palette);
  }
  void EncodeCellAttribute(TPxData *, int32_t, int32_t, TPxCellPalette *) override {}
  void PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                       int32_t AColorIndex) override {
    auto *p = static_cast<TPxCellPaperIncPalette *>(ACellPalette);
    APreview->SetPixel(X, Y, p->SingleColor ? p->Index2 : AColorIndex == 0 ? p->Index1 : p->Index2);
  }
  void PutScreenPixel(TPxData *, int32_t, int32_t, TPxCellPalette *, int32_t) override {}

private:
  TPxCellPaletteList &FList;
};

void BM_CellConversion(benchmark::State &state) {
  const int candidates = int(state.range(0));
  SetProcessorCount(int32_t(state.range(1)));
  auto palette = PlatformPalette(candidates);
  auto list = CandidateList(*palette, candidates);
  auto options = PxCreateOptions<TPxDestEngineOptions>();
  options->SetPalette(palette.get());
  options->SetCellMethod(static_cast<TPxCellMethod>(state.range(2)));
  options->SetLimitErrorAtBlockBoundary(state.range(3) != 0);
  std::atomic<uint8_t> cancel{0};
  for (auto _ : state) {
    state.PauseTiming();
    TBenchCellImage image(Photo(), *list);
    auto copy = PxCreateOptions<TPxDestEngineOptions>();
    copy->Assign(*options);
    state.ResumeTiming();
    benchmark::DoNotOptimize(image.Convert(&cancel, *copy, nullptr, nullptr));
  }
  state.counters["candidates"] = double(list->Count());
  state.counters["processors"] = double(ProcessorCount());
  state.SetItemsProcessed(int64_t(state.iterations()) * 256 * 192);
  ReportPeakMemory(state);
  SetProcessorCount(0);
}
BENCHMARK(BM_CellConversion)
    ->ArgNames({"candidates", "processors", "method", "limitAtBoundary"})
    ->Args({72, 1, 0, 1})
    ->Args({72, 0, 0, 1})
    ->Args({2080, 1, 0, 1})
    ->Args({2080, 0, 0, 1})
    ->Args({72, 1, 0, 0})
    ->Args({72, 0, 0, 0})
    ->Args({2080, 1, 0, 0})
    ->Args({2080, 0, 0, 0})
    ->Args({2080, 1, 1, 1})
    ->Args({2080, 0, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BuildCandidateList(benchmark::State &state) {
  const int candidates = int(state.range(0));
  auto palette = PlatformPalette(candidates);
  for (auto _ : state)
    benchmark::DoNotOptimize(CandidateList(*palette, candidates));
  ReportPeakMemory(state);
}
BENCHMARK(BM_BuildCandidateList)->Arg(72)->Arg(2080)->Unit(benchmark::kMillisecond);

} // namespace
