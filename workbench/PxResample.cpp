#include "PxResample.h"

#include "PxThreadJob.h"
#include "TBitmap32.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double Radius = 3;

double Lanczos(double x) {
  x = std::fabs(x);
  if (x < 1e-12)
    return 1;
  if (x >= Radius)
    return 0;
  const double px = std::numbers::pi * x;
  return Radius * std::sin(px) * std::sin(px / Radius) / (px * px);
}

// The taps of one axis: for each target position, the first entry in Index/Weight and their count.
struct TContributions {
  std::vector<int32_t> First, Count, Index;
  std::vector<float> Weight;
  int32_t MaxCount = 0;
};

// Target positions AFrom .. ATo - 1 of a span of ATargetSize positions that shows ASourceSize positions;
// indexes beyond the source are clamped to its edge.
TContributions Contributions(int32_t ASourceSize, int32_t ATargetSize, int32_t AFrom, int32_t ATo) {
  TContributions c;
  const double ratio = static_cast<double>(ASourceSize) / ATargetSize;
  const double scale = std::max(ratio, 1.0);
  const double support = Radius * scale;
  for (int32_t t = AFrom; t < ATo; ++t) {
    const double center = (t + 0.5) * ratio - 0.5;
    const int32_t lo = static_cast<int32_t>(std::ceil(center - support));
    const int32_t hi = static_cast<int32_t>(std::floor(center + support));
    const size_t start = c.Weight.size();
    double sum = 0;
    for (int32_t i = lo; i <= hi; ++i) {
      const double w = Lanczos((i - center) / scale);
      if (w == 0)
        continue;
      c.Index.push_back(std::clamp(i, 0, ASourceSize - 1));
      c.Weight.push_back(static_cast<float>(w));
      sum += w;
    }
    if (c.Weight.size() == start) { // cannot happen for positive sizes; keep the nearest pixel
      c.Index.push_back(std::clamp(static_cast<int32_t>(std::lround(center)), 0, ASourceSize - 1));
      c.Weight.push_back(1.0f);
      sum = 1;
    }
    for (size_t k = start; k < c.Weight.size(); ++k)
      c.Weight[k] = static_cast<float>(c.Weight[k] / sum);
    c.First.push_back(static_cast<int32_t>(start));
    c.Count.push_back(static_cast<int32_t>(c.Weight.size() - start));
    c.MaxCount = std::max(c.MaxCount, c.Count.back());
  }
  return c;
}

uint32_t ToByte(float v) {
  const float r = std::nearbyint(v);
  return r <= 0 ? 0u : r >= 255 ? 255u : static_cast<uint32_t>(r);
}

struct TResampleInput {
  const TBitmap32 *Source;
  TBitmap32 *Dest;
  int32_t X0, Y0;      // first target pixel drawn (absolute)
  int32_t Columns;     // target pixels drawn per row
  TContributions Horz; // per drawn column
  TContributions Vert; // per drawn row
};

// Draws target rows AFirst .. ALast (indexes into Vert).  Horizontally filtered source rows are kept in a
// ring as large as the most taps of a row, so memory stays small for any shrink factor.
void ResampleRows(const TResampleInput &AIn, int32_t AFirst, int32_t ALast) {
  const int32_t ring = AIn.Vert.MaxCount;
  const size_t rowFloats = static_cast<size_t>(AIn.Columns) * 3;
  std::vector<float> rows(rowFloats * ring);
  std::vector<int32_t> slotRow(ring, -1);
  std::vector<float> acc(rowFloats);
  const auto filtered = [&](int32_t ASourceRow) -> const float * {
    const int32_t slot = ASourceRow % ring;
    float *out = rows.data() + rowFloats * slot;
    if (slotRow[slot] == ASourceRow)
      return out;
    slotRow[slot] = ASourceRow;
    const TColor32 *src = AIn.Source->ScanLine(ASourceRow);
    for (int32_t x = 0; x < AIn.Columns; ++x) {
      const int32_t first = AIn.Horz.First[x], count = AIn.Horz.Count[x];
      float r = 0, g = 0, b = 0;
      for (int32_t k = 0; k < count; ++k) {
        const TColor32 p = src[AIn.Horz.Index[first + k]];
        const float w = AIn.Horz.Weight[first + k];
        r += w * static_cast<float>((p >> 16) & 0xFF);
        g += w * static_cast<float>((p >> 8) & 0xFF);
        b += w * static_cast<float>(p & 0xFF);
      }
      out[3 * x] = r;
      out[3 * x + 1] = g;
      out[3 * x + 2] = b;
    }
    return out;
  };
  for (int32_t y = AFirst; y <= ALast; ++y) {
    const int32_t first = AIn.Vert.First[y], count = AIn.Vert.Count[y];
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (int32_t k = 0; k < count; ++k) {
      const float *row = filtered(AIn.Vert.Index[first + k]);
      const float w = AIn.Vert.Weight[first + k];
      for (size_t i = 0; i < rowFloats; ++i)
        acc[i] += w * row[i];
    }
    TColor32 *dst = AIn.Dest->ScanLine(AIn.Y0 + y) + AIn.X0;
    for (int32_t x = 0; x < AIn.Columns; ++x)
      dst[x] = 0xFF000000u | (ToByte(acc[3 * x]) << 16) | (ToByte(acc[3 * x + 1]) << 8) | ToByte(acc[3 * x + 2]);
  }
}

} // namespace

void PxStretchLanczos(TBitmap32 &ADest, const TRect &ADestRect, const TBitmap32 &ASource) {
  if (ASource.Empty() || ADestRect.IsEmpty())
    return;
  const int32_t x0 = std::max(ADestRect.Left, 0), x1 = std::min(ADestRect.Right, ADest.Width());
  const int32_t y0 = std::max(ADestRect.Top, 0), y1 = std::min(ADestRect.Bottom, ADest.Height());
  if (x0 >= x1 || y0 >= y1)
    return;
  TResampleInput in{&ASource, &ADest, x0, y0, x1 - x0, {}, {}};
  in.Horz = Contributions(ASource.Width(), ADestRect.Width(), x0 - ADestRect.Left, x1 - ADestRect.Left);
  in.Vert = Contributions(ASource.Height(), ADestRect.Height(), y0 - ADestRect.Top, y1 - ADestRect.Top);
  const int32_t rows = y1 - y0;
  // Bands of at least 16 rows: below that the ring refills cost more than the threads save.
  const int32_t bands = std::min(ProcessorCount(), std::max(1, rows / 16));
  if (bands < 2) {
    ResampleRows(in, 0, rows - 1);
    return;
  }
  PxRunRanges(PxSplitRanges(bands), [&](int32_t, const TPxRange &ABands) {
    ResampleRows(in, static_cast<int32_t>(int64_t{ABands.First} * rows / bands),
                 static_cast<int32_t>(int64_t{ABands.Last + 1} * rows / bands) - 1);
  });
}
