// The ZX Spectrum Spectra conversions of a 256 x 192 photo (fruits.jpg scaled by nearest neighbour), cell
// methods V1 and V2, on one, two and all processors.  Items are picture pixels.  Targets on two cores:
// "256x192 (8x8)" in "64 colors (double byte)" with V1 (2,080 candidates) under 100 ms, "256x192 (8x1)" in
// the same type under 400 ms with V1 and under 100 ms with V2, "256x192 (4x1)" in "15 colors (double
// byte)" (its default; pairs of cells, the cell method not used) under 200 ms.
#include "PxSavePlatformZxSpectrumSpectra.h"
#include "WriterBench.h"

namespace {

const TBitmap32 &Photo() {
  static const TBitmap32 photo = LoadScaledBenchPicture("fruits.jpg", 256, 192);
  return photo;
}

const TPxDestEngineClass &Mode(std::string_view AMode) {
  static const TPxDestEngineList list = [] {
    TPxDestEngineList result;
    RegisterPlatformZxSpectrumSpectra(result);
    return result;
  }();
  return *list.FindEngine("ZX Spectrum Spectra", AMode);
}

void BM_SpectraConvert(benchmark::State &state, std::string_view AMode) {
  RunCellModeBenchmark(state, Mode(AMode), Photo());
}

} // namespace

BENCHMARK_CAPTURE(BM_SpectraConvert, 8x8_64x2, "256x192 (8x8)")->Apply(CellModeArguments);
BENCHMARK_CAPTURE(BM_SpectraConvert, 8x1_64x2, "256x192 (8x1)")->Apply(CellModeArguments);
BENCHMARK_CAPTURE(BM_SpectraConvert, 4x1_15x2, "256x192 (4x1)")->Apply(V1ModeArguments);
