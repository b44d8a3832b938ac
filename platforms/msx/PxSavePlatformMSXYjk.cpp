/*
 * Turns pictures into bytes in which four neighbouring pixels share two chroma values while each
 * has its own Y, and offers this as the MSX modes SCREEN 10 and 12. A picture is first diffused to
 * RGB555 colour numbers; after that the groups are independent, so lines run as parallel jobs that
 * write only their own pixels. ChooseGroup picks the chroma for plain YJK and YUV, while
 * ConvertYjkYae searches with palette pixels included and repeats whole passes to improve the
 * palette. The engine at the end checks the options, runs the matching encoder over a byte plane
 * and passes plane and palette to the file writers.
 */
#include "PxSavePlatformMSXYjk.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxData.h"
#include "PxDestEngineOptions.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformMAG.h"
#include "PxProgress.h"
#include "PxQuantization.h"
#include "PxStreams.h"
#include "PxThreadJob.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Squared linear distances between the 32 levels of a 5-bit channel.
struct TLevelDistances {
  // Indexed by two 5-bit levels, so the distance of two colours becomes three lookups and two
  // additions. The searches take the wanted level as the row and read along it for the candidates.
  double D[32][32];
  TLevelDistances() {
    for (int32_t a = 0; a < 32; ++a)
      for (int32_t b = 0; b < 32; ++b) {
        const double d = SRGB5BitToLinear(a) - SRGB5BitToLinear(b);
        D[a][b] = d * d;
      }
  }
};
const TLevelDistances &Distances() {
  // A function-local static is built on first use and C++ makes other threads wait for that, so
  // jobs may arrive here together.
  static const TLevelDistances distances;
  return distances;
}

// Start value of the minimum searches, which has to exceed every real error. With linear channels
// from 0 to 1 a pixel is off by at most 3 and a group of four by at most 12.
constexpr double StartError = 10000;

// What the group values give at each Y: the 5-bit levels of the 32 (or 16 even) Y values.
struct TCandidateLevels {
  // Entry i belongs to Y = i * Step. With even Y only, entry 5 is Y 10 and just the first 16
  // entries are filled, so loops must stop at Count.
  TPxLevels5 L[32];
  int32_t Count, Step;
  TCandidateLevels(TPxYjkTableKind AKind, int32_t AC2, int32_t AC1) {
    Step = AKind == TPxYjkTableKind::YjkEven ? 2 : 1;
    Count = 32 / Step;
    for (int32_t i = 0; i < Count; ++i)
      L[i] = AKind == TPxYjkTableKind::Yuv ? YuvToLevels(i * Step, AC2, AC1) : YjkToLevels(i * Step, AC2, AC1);
  }
  // The first Y of the least distance to the colour and that distance.
  int32_t Best(int32_t AColor, double &AError) const {
    const TLevelDistances &d = Distances();
    // AColor holds red in bits 10 to 14, green in 5 to 9 and blue in 0 to 4: colour 1057 is level
    // 1 in all three channels. The red shift has no mask, so a value above 32767 would leave the
    // table.
    const double *dr = d.D[AColor >> 10], *dg = d.D[(AColor >> 5) & 31], *db = d.D[AColor & 31];
    double best = StartError;
    int32_t y = 0;
    for (int32_t i = 0; i < Count; ++i) {
      const double e = dr[L[i].R] + dg[L[i].G] + db[L[i].B];
      if (e < best) {
        best = e;
        y = i * Step;
      }
    }
    AError = best;
    return y;
  }
};

// The candidate ranges of four colours: the table ranges' bounding box.
void CandidateRanges(TPxYjkTableKind AKind, const int32_t AColors[4], int32_t &AC2Low, int32_t &AC2High,
                     int32_t &AC1Low, int32_t &AC1High) {
  const TPxYjkTableEntry *table = YjkTable(AKind);
  // The box starts inverted at the ends of the signed 6-bit range, so the first colour replaces
  // the limits. It can be much larger than the ranges it covers: C2 0..2 with C1 5..6 and C2 8..9
  // with C1 -1..0 give 0..9 by -1..6, which is 80 pairs instead of 10.
  AC2Low = 31, AC2High = -32, AC1Low = 31, AC1High = -32;
  for (int32_t i = 0; i < 4; ++i) {
    const TPxYjkTableEntry &e = table[AColors[i]];
    AC2Low = std::min<int32_t>(AC2Low, e.C2Min);
    AC2High = std::max<int32_t>(AC2High, e.C2Max);
    AC1Low = std::min<int32_t>(AC1Low, e.C1Min);
    AC1High = std::max<int32_t>(AC1High, e.C1Max);
  }
}

// Packs one pixel: the code in the upper five bits, three chroma bits below. Masking with 63 turns
// a negative chroma into its 6-bit two's complement. For C2 = -5 that is 59, binary 111011, so
// with code 20 pixel 0 becomes 160 + 3 = 163 and pixel 1 becomes 160 + 7 = 167.
uint8_t GroupByte(int32_t ACode, int32_t APixel, int32_t AC2, int32_t AC1) {
  const int32_t chroma = APixel < 2 ? AC2 & 63 : AC1 & 63;
  return static_cast<uint8_t>(ACode * 8 + ((APixel % 2 == 0 ? chroma : chroma >> 3) & 7));
}

void CheckCancel(TPxCancel ACancel) {
  // A null ACancel means that the work cannot be cancelled. Relaxed order is enough because the
  // flag guards no other data. The exception leaves all loops of the line at once, so plane and
  // preview stay partly filled.
  if (ACancel && ACancel->load(std::memory_order_relaxed) != 0)
    throw EAbort();
}

// The group pass: ALine(y) for every line, one job per processor on the pool; the progress steps once per
// line.  The jobs take bands of LinesPerBand lines from a shared counter: lines differ in cost (a group's
// chroma ranges follow its colours), so fixed halves left one processor idle while the other finished, and a
// thread that the machine holds back delays one band rather than its share of the picture.
template <class TLine> void RunLines(TPxCancel ACancel, int32_t AHeight, TPxDestProgress *AProgress, TLine ALine) {
  constexpr int32_t LinesPerBand = 4;
  std::atomic<int32_t> nextBand{0};
  const int32_t bands = (AHeight + LinesPerBand - 1) / LinesPerBand;
  PxRunRanges(
      PxSplitRanges(bands),
      [&](int32_t, const TPxRange &) {
        // The job ignores the range it was given and draws bands until the counter passes the end.
        // fetch_add hands out each number once, so no line runs twice. Each job adds one more step
        // beyond the end before it stops, which the comparison absorbs. ALine and StepProgress are
        // called from several threads at a time.
        for (int32_t b; (b = nextBand.fetch_add(1, std::memory_order_relaxed)) < bands;)
          for (int32_t y = b * LinesPerBand; y < std::min(AHeight, (b + 1) * LinesPerBand); ++y) {
            ALine(y);
            if (AProgress)
              AProgress->StepProgress();
          }
      },
      ACancel);
}

int32_t Abs(int32_t A) {
  return A < 0 ? -A : A;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// YJK and YUV

TPxYJKImage::TPxYJKImage(const TBitmap32 &ABitmap, TPxYjkTableKind AKind) : TPxImage(ABitmap), FKind(AKind) {}

int32_t TPxYJKImage::BestY(TPxYjkTableKind AKind, int32_t AColor, int32_t AC2, int32_t AC1, double *AError) {
  double error = 0;
  // Converts every Y of the chroma pair to judge a single colour. That is fine for one query but
  // costly inside a chroma search, which is why ChooseGroup works from shared tables.
  const int32_t y = TCandidateLevels(AKind, AC2, AC1).Best(AColor, error);
  if (AError)
    *AError = error;
  return y;
}

TPxYJKImage::TGroup TPxYJKImage::ChooseGroup(TPxYjkTableKind AKind, const int32_t AColors[4]) {
  int32_t c2Low, c2High, c1Low, c1High;
  CandidateRanges(AKind, AColors, c2Low, c2High, c1Low, c1High);
  TGroup group;
  double best = StartError;
  if (c2Low <= c2High && c1Low <= c1High) {
    // A colour's distance at Y is (red term + green term) + blue term, each term read from a table of the
    // one value it depends on: Y + C1 for red; Y + C2 and the blue (YJK) or green (YUV) level of
    // (5 Y - T + 2) / 4, T = 2 C1 + C2, for the other two.  So each (C2, C1) adds up table rows instead
    // of converting 32 Y values, with the same double operations in the same order as the levels give.
    const bool yuv = AKind == TPxYjkTableKind::Yuv;
    const int32_t step = AKind == TPxYjkTableKind::YjkEven ? 2 : 1, count = 32 / step;
    const int32_t n1 = c1High - c1Low + 1, n2 = c2High - c2Low + 1, tLow = 2 * c1Low + c2Low;
    // T = 2 C1 + C2 takes every value from tLow upwards, one row each. For C1 -2..3 and C2 0..4
    // there are 6 and 5 rows, T runs from -4 to 10 and adds 15, so a colour needs 26 rows and the
    // group 4 x 26 x 32 = 3328 doubles.
    const int32_t nt = 2 * c1High + c2High - tLow + 1;
    const size_t rows = static_cast<size_t>(n1 + n2 + nt);
    // Kept per thread and only ever enlarged, so most groups need no allocation. Old contents do
    // no harm: the loops below rewrite every entry that this group reads.
    thread_local std::vector<double> tables;
    if (tables.size() < 4 * rows * 32)
      tables.resize(4 * rows * 32);
    const TLevelDistances &d = Distances();
    for (int32_t a = 0; a < 4; ++a) {
      // Red depends on Y + C1 in both systems. YJK takes green from Y + C2 and blue from the mixed
      // term; YUV swaps these two, and so the distance rows are swapped here.
      const double *dr = d.D[AColors[a] >> 10], *dg = d.D[(AColors[a] >> 5) & 31], *db = d.D[AColors[a] & 31];
      const double *plain = yuv ? db : dg, *mixed = yuv ? dg : db;
      double *t = tables.data() + static_cast<size_t>(a) * rows * 32;
      for (int32_t c1 = c1Low; c1 <= c1High; ++c1, t += 32)
        for (int32_t i = 0; i < count; ++i)
          t[i] = dr[Clamp5Bit(i * step + c1)];
      for (int32_t c2 = c2Low; c2 <= c2High; ++c2, t += 32)
        for (int32_t i = 0; i < count; ++i)
          t[i] = plain[Clamp5Bit(i * step + c2)];
      // The rows of a colour lie in the order red, plain, mixed, and t runs on through all three
      // loops; the offsets in the lambda below rely on this order. As an example for YJK, Y 10, C1
      // 3 and C2 -2 give T = 4 and the levels red 13, green 8 and blue (50 - 4 + 2) / 4 = 12.
      for (int32_t m = tLow; m < tLow + nt; ++m, t += 32)
        for (int32_t i = 0; i < count; ++i)
          t[i] = mixed[Clamp5Bit((5 * i * step - m + 2) / 4)];
    }
    // The least distance of colour a at (C2, C1): the least over Y of the sums, in four running minima
    // (a minimum does not depend on the order).
    auto least = [&](int32_t a, int32_t c2, int32_t c1) {
      const double *base = tables.data() + static_cast<size_t>(a) * rows * 32;
      const double *red = base + static_cast<size_t>(c1 - c1Low) * 32;
      const double *plain = base + static_cast<size_t>(n1 + c2 - c2Low) * 32;
      const double *mixed = base + static_cast<size_t>(n1 + n2 + 2 * c1 + c2 - tLow) * 32;
      // Restores the order red, green, blue for the sum. Floating-point addition depends on its
      // order, and another one could differ from TCandidateLevels in the last bit and so settle
      // ties differently.
      const double *second = yuv ? mixed : plain, *third = yuv ? plain : mixed;
      typedef double TVec2 __attribute__((vector_size(16)));
      auto load = [](const double *AFrom) {
        TVec2 v;
        // memcpy reads two doubles without asking for 16-byte alignment, which the row pointers do
        // not promise.
        std::memcpy(&v, AFrom, sizeof v);
        return v;
      };
      TVec2 m0 = {StartError, StartError}, m1 = m0;
      // Four Y values per step, two in each vector. This covers every entry because count is 32 or
      // 16, both multiples of 4.
      for (int32_t i = 0; i < count; i += 4) {
        const TVec2 e0 = load(red + i) + load(second + i) + load(third + i);
        const TVec2 e1 = load(red + i + 2) + load(second + i + 2) + load(third + i + 2);
        // On vectors the comparison and the choice work lane by lane, so each lane keeps a minimum
        // of its own until the two lines after the loop merge them.
        m0 = e0 < m0 ? e0 : m0;
        m1 = e1 < m1 ? e1 : m1;
      }
      const TVec2 m = m0 < m1 ? m0 : m1;
      return m[0] < m[1] ? m[0] : m[1];
    };
    for (int32_t c2 = c2Low; c2 <= c2High; ++c2)
      for (int32_t c1 = c1Low; c1 <= c1High; ++c1) {
        double total = 0;
        // Stops as soon as the partial sum exceeds the best total, since further distances only
        // add to it. The test must allow equality, otherwise a tie would be judged on fewer than
        // four pixels. A sum cut short is above best and fails both conditions below.
        for (int32_t i = 0; i < 4 && total <= best; ++i)
          total += least(i, c2, c1);
        // Equal totals go to the pair with the smaller |C2| + |C1|, and if that is equal too the
        // pair met first stays. The result is therefore fixed by the colours alone.
        if (total < best || (total == best && Abs(c2) + Abs(c1) < Abs(group.C2) + Abs(group.C1))) {
          best = total;
          group.C2 = c2;
          group.C1 = c1;
        }
      }
  }
  // The search kept only distances, so the Y values are looked up again for the winning pair. If
  // the box was inverted no pair was tried, and the pixels get their best Y at C2 = C1 = 0.
  const TCandidateLevels levels(AKind, group.C2, group.C1);
  for (int32_t i = 0; i < 4; ++i) {
    double e = 0;
    group.Y[i] = levels.Best(AColors[i], e);
  }
  return group;
}

std::vector<uint16_t> DiffuseToRgb555(TPxImage &AImage, TPxCancel ACancel, const TPxDestEngineOptions &AOptions) {
  const std::unique_ptr<TPxPaletteRGB> levels = TPxPaletteRGB::CreateFromType(ptRGB555, false);
  AImage.DitherInPlace(ACancel, AOptions, levels.get(), false);
  AImage.SetMirror(false);
  // Every pixel is now a level colour: its index is the nearest one's.
  std::vector<uint16_t> colors(AImage.PixelCount());
  TPxColorValue *pixels = AImage.PixelData();
  // The numbers run from 0 to 32767 and so fit 16 bits. Later code splits them by shifts into red,
  // green and blue and uses them directly as indices of the chroma table and the histogram.
  for (size_t i = 0; i < colors.size(); ++i)
    colors[i] = static_cast<uint16_t>(levels->FindNearestLevels(pixels[i].GetLinRGB()));
  return colors;
}

namespace {
// The four colours of group g of line y (black beyond the width).
void GroupColors(const std::vector<uint16_t> &AColors, int32_t AWidth, int32_t AY, int32_t AGroup, int32_t AOut[4]) {
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t x = 4 * AGroup + i;
    // With a width of 6, group 1 holds pixels 4 and 5 and two zeros. The zeros take part in the
    // search, so they can influence the chroma of the real pixels.
    AOut[i] = x < AWidth ? AColors[size_t(AY) * size_t(AWidth) + size_t(x)] : 0;
  }
}
} // namespace

std::unique_ptr<TPxBitmap> TPxYJKImage::Convert(TPxCancel ACancel, TPxDestProgress *AProgress,
                                                const TPxDestEngineOptions &AOptions, TPxData &AScreen) {
  const std::vector<uint16_t> colors = DiffuseToRgb555(*this, ACancel, AOptions);
  const int32_t width = Width(), height = Height();
  auto preview = std::make_unique<TPxBitmap24>(width, height);
  if (AProgress)
    AProgress->SetProgress(height, 0);
  // Asks for the table once on this thread, before the jobs need it.
  YjkTable(FKind);
  const TPxYjkTableKind kind = FKind;
  RunLines(ACancel, height, AProgress, [&](int32_t y) {
    for (int32_t g = 0; g * 4 < width; ++g) {
      CheckCancel(ACancel);
      int32_t pixels[4];
      GroupColors(colors, width, y, g, pixels);
      const TGroup group = ChooseGroup(kind, pixels);
      // The second condition drops the padding pixels of a cut group, which have no place in the
      // preview or the plane.
      for (int32_t i = 0; i < 4 && 4 * g + i < width; ++i) {
        const int32_t x = 4 * g + i;
        preview->SetPixel(x, y,
                          kind == TPxYjkTableKind::Yuv ? YuvToRgb(group.Y[i], group.C2, group.C1)
                                                       : YjkToRgb(group.Y[i], group.C2, group.C1));
        AScreen.SetPixel(x, y, GroupByte(group.Y[i], i, group.C2, group.C1));
      }
    }
  });
  return preview;
}

std::unique_ptr<TPxBitmap> TPxYJKYAEImage::ConvertYjk(TPxCancel ACancel, TPxDestProgress *AProgress,
                                                      const TPxDestEngineOptions &AOptions, TPxData &AScreen) {
  // This object's kind is YjkEven, so every code written is even. An odd one would mark the pixel
  // as a palette colour.
  return Convert(ACancel, AProgress, AOptions, AScreen);
}

namespace {

// One pixel's choice in YJK+YAE: the even Y or 2n + 1 for attribute colour n, and the errors.
struct TYaeChoice {
  int32_t Code;
  double Error, YjkError;
};

// The attribute palette's nearest colour of every RGB555 colour a group meets, computed when first met.
struct TPaletteNearest {
  // -1 when the attribute palette is empty; the pixel then has to be shown as YJK.
  int32_t Index;
  double Error;
};

} // namespace

std::unique_ptr<TPxBitmap> TPxYJKYAEImage::ConvertYjkYae(TPxCancel ACancel, TPxDestProgress *AProgress,
                                                         TPxDestEngineOptions &AOptions, TPxData &AScreen,
                                                         int32_t *APasses) {
  const std::vector<uint16_t> colors = DiffuseToRgb555(*this, ACancel, AOptions);
  const int32_t width = Width(), height = Height();
  const std::unique_ptr<TPxPaletteRGB> rgb555 = TPxPaletteRGB::CreateFromType(ptRGB555, false);
  const std::unique_ptr<TPxPaletteRGB> chip = TPxPaletteRGB::CreateFromType(ptMSX9958, false);
  TPxPalette256 &fixed = AOptions.GetFixedPalette();
  TPxPalette256 &work = AOptions.GetPalette();
  // Sixteen fixed colours fill the attribute palette and leave nothing to choose, so one pass is
  // final.
  const bool onePass = fixed.GetCount() == 16;
  if (AProgress)
    AProgress->SetProgress(onePass ? height : 17 * height, 0);
  YjkTable(TPxYjkTableKind::YjkEven);
  auto preview = std::make_unique<TPxBitmap24>(width, height);
  // The error weights of a pass, gathered per line and added up in line order afterwards, so that the
  // sums do not depend on how the lines were split.
  struct TWeight {
    int32_t Cell;
    double Value;
  };
  // One list per line lets the jobs collect weights without a lock.
  std::vector<std::vector<TWeight>> lineWeights(static_cast<size_t>(height));
  std::vector<double> histogram(YjkTableSize, 0.0);
  TPxPalette256 attributes;
  int32_t passes = 0;
  for (int32_t pass = 0; pass < 16; ++pass) {
    if (pass == 0)
      attributes.Assign(&fixed);
    else {
      // If YJK met every pixel exactly there is no weight to quantise, and the fixed colours alone
      // are used.
      bool any = false;
      for (const double w : histogram)
        any = any || w != 0;
      if (any) {
        TPxQuantization quantization;
        quantization.QuantizeHistogram(ACancel, histogram.data(), 16, false, attributes, &fixed, *rgb555, chip.get());
      } else
        attributes.Assign(&fixed);
      // The work palette still holds the colours of the pass before. The same colours would give
      // the same picture, so the preview and plane of that pass stand as the result.
      if (attributes.SameColors(&work))
        break;
    }
    // Must come before the jobs, which search this palette concurrently through
    // FindNearestPrepared.
    attributes.PrepareCaches();
    // Copied before the pixels are drawn, so that the options' palette matches the plane whichever
    // way the loop ends.
    work.Assign(&attributes);
    std::fill(histogram.begin(), histogram.end(), 0.0);
    const int32_t paletteCount = attributes.GetCount();
    std::vector<TPxLinRGBColor> paletteLin(static_cast<size_t>(paletteCount));
    for (int32_t n = 0; n < paletteCount; ++n)
      paletteLin[size_t(n)] = attributes.GetLinRGB(n);
    RunLines(ACancel, height, AProgress, [&](int32_t y) {
      std::vector<TWeight> &weights = lineWeights[size_t(y)];
      weights.clear();
      for (int32_t g = 0; g * 4 < width; ++g) {
        CheckCancel(ACancel);
        int32_t pixels[4];
        GroupColors(colors, width, y, g, pixels);
        TPaletteNearest nearest[4];
        // The nearest palette colour does not depend on the chroma, so it is found once per group
        // rather than for every pair tried below.
        for (int32_t i = 0; i < 4; ++i) {
          nearest[i] = {-1, StartError};
          if (paletteCount == 0)
            continue;
          const TPxLinRGBColor c = rgb555->GetLinRGB(pixels[i]);
          nearest[i].Index = attributes.FindNearestPrepared(c);
          const TPxLinRGBColor &p = paletteLin[size_t(nearest[i].Index)];
          nearest[i].Error = (c.R - p.R) * (c.R - p.R) + (c.G - p.G) * (c.G - p.G) + (c.B - p.B) * (c.B - p.B);
        }
        const auto choose = [&](const TCandidateLevels &ALevels, int32_t i) {
          TYaeChoice choice{0, 0, 0};
          choice.Code = ALevels.Best(pixels[i], choice.YjkError);
          choice.Error = choice.YjkError;
          // A palette colour must be strictly better; on a tie the pixel stays YJK. YjkError is
          // kept in either case because the weights need it.
          if (nearest[i].Index >= 0 && nearest[i].Error < choice.YjkError) {
            choice.Code = 2 * nearest[i].Index + 1;
            choice.Error = nearest[i].Error;
          }
          return choice;
        };
        int32_t c2Low, c2High, c1Low, c1High;
        CandidateRanges(TPxYjkTableKind::YjkEven, pixels, c2Low, c2High, c1Low, c1High);
        double best = StartError;
        // A group has at most four palette pixels, so 5 loses against any real count.
        int32_t bestPaletteCount = 5, bestK = 0, bestJ = 0;
        for (int32_t k = c2Low; k <= c2High; ++k)
          for (int32_t j = c1Low; j <= c1High; ++j) {
            const TCandidateLevels levels(TPxYjkTableKind::YjkEven, k, j);
            double total = 0;
            int32_t count = 0;
            for (int32_t i = 0; i < 4 && total <= best; ++i) {
              const TYaeChoice choice = choose(levels, i);
              total += choice.Error;
              count += choice.Code % 2;
            }
            // Compares in three steps: the smaller error, then fewer palette pixels, then the
            // smaller |C2| + |C1|. A total cut short by the loop above is larger than best, so its
            // incomplete count is never used.
            if (total < best ||
                (total == best && (count < bestPaletteCount ||
                                   (count == bestPaletteCount && Abs(k) + Abs(j) < Abs(bestK) + Abs(bestJ))))) {
              best = total;
              bestPaletteCount = count;
              bestK = k;
              bestJ = j;
            }
          }
        const TCandidateLevels levels(TPxYjkTableKind::YjkEven, bestK, bestJ);
        for (int32_t i = 0; i < 4; ++i) {
          const int32_t x = 4 * g + i;
          if (x >= width)
            continue;
          const TYaeChoice choice = choose(levels, i);
          // Weighs by the YJK error even where a palette colour was chosen. With the remaining
          // error instead, a colour that the palette now shows exactly would drop out of the
          // histogram and could be missing from the next palette.
          if (choice.YjkError > 0)
            weights.push_back({pixels[i], choice.YjkError * 100000});
          preview->SetPixel(x, y, YjkYaeToRgb(attributes, choice.Code, bestK, bestJ));
          // Palette pixels carry chroma bits too, because their neighbours need them. Colour 7 has
          // code 15, so as pixel 0 with C2 = -5 it becomes 15 * 8 + 3 = 123.
          AScreen.SetPixel(x, y, GroupByte(choice.Code, i, bestK, bestJ));
        }
      }
    });
    for (const std::vector<TWeight> &line : lineWeights)
      for (const TWeight &w : line)
        histogram[size_t(w.Cell)] += w.Value;
    ++passes;
    if (onePass)
      break;
  }
  if (APasses)
    *APasses = passes;
  return preview;
}

// ---------------------------------------------------------------------------------------------------------
// SCREEN 10 and 12

namespace {

// Width rounded up to whole groups; the interlaced options add even heights and twice the lines.
template <TPxPaletteType AType> class TPxMSXYjkEngineOptions : public TPxDestEngineOptions {
public:
  using TPxDestEngineOptions::TPxDestEngineOptions;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(256, MsxScreenLines); }
  // Rounds up to whole groups, for example 250 to 252, while 256 stays.
  void SetWidth(int32_t AValue) override { TPxDestEngineOptions::SetWidth((AValue + 3) / 4 * 4); }

protected:
  // SCREEN 10 with palette colours offers the V9958's 512 colours to the palette editors.
  void DoUpdatePalette() override {
    SetMasterPalette(PaletteType() == ptMSXYJK_YAE ? TPxPaletteRGB::CreateFromType(ptMSX9958, false) : nullptr);
  }
  void Create() override {
    TPxDestEngineOptions::Create();
    SetPixelAspect(12); // "1.138:1"
    SetPaletteType(AType);
  }
};
class TPxMSXScr10EngineOptions : public TPxMSXYjkEngineOptions<ptMSXYJK> {
public:
  using TPxMSXYjkEngineOptions::TPxMSXYjkEngineOptions;
};
class TPxMSXScr12EngineOptions : public TPxMSXYjkEngineOptions<ptMSXYJK> {
public:
  using TPxMSXYjkEngineOptions::TPxMSXYjkEngineOptions;
};
using TPxMSXScr10InterlacedEngineOptions = TPxMSXInterlacedEngineOptions<TPxMSXScr10EngineOptions, 18>;
using TPxMSXScr12InterlacedEngineOptions = TPxMSXInterlacedEngineOptions<TPxMSXScr12EngineOptions, 18>;

// Gives each options class a plain function whose address can stand in the constexpr traits below.
template <class TOptions> std::unique_ptr<TPxDestEngineOptions> MakeOptions() {
  return PxCreateOptions<TOptions>();
}

// The YJK screens: the MSX bitmap engine's files, the MAG picture written as the "MSX+" stores it (each
// byte as two 16-colour pixels, so twice the plane's width, with the 16 attribute colours).
class TPxMSXYjkEngine : public TPxMSXBitmapEngine {
public:
  TPxMSXYjkEngine(const TPxMSXModeTraits &ATraits, bool AAttributes)
      : TPxMSXBitmapEngine(ATraits), FAttributes(AAttributes) {}

  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override {
    ABuilder.AddDimensionControls(true);
    ABuilder.AddPositionControls(0);
    if (FAttributes) {
      ABuilder.AddPaletteSeparator();
      ABuilder.AddCustomPaletteCombo({ptMSXYJK, ptMSXYJK_YAE}, AOptions.PaletteType());
      ABuilder.AddResultPalette(16, 1, true);
      ABuilder.AddFixedPaletteControls(16, 1);
    }
    ABuilder.AddDitheringControls(false, false);
    ABuilder.AddCommentSeparator();
    ABuilder.AddCommentEdit();
  }

  void WriteMag(TPxDestEngineOptions &AOptions, std::unique_ptr<TPxStreamList> &AStreams, const TPxBitmapData &APlane,
                TPxPalette256 &APalette) const override {
    // The caller may pass an empty pointer; the list is made when the first stream is needed.
    if (!AStreams)
      AStreams = std::make_unique<TPxStreamList>();
    TPxStream &stream = AStreams->Add("mag", 0);
    // A plane of 256 bytes per line is passed as 512 pixels of 4 bits.
    EncodeMag("MSX+", MagMachineMsxCode, Traits().MagMachineFlag, Traits().MagScreenMode, APlane.Bits(),
              2 * APlane.Width(), APlane.BytesPerLine() / 2, APlane.Height(), &APalette, 16, AOptions.Comment(),
              stream);
  }

  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    const TPxPaletteType type = AOptions.PaletteType();
    // Palette pixels address 16 colours: a larger fixed palette would not fit their 4 bits.
    if ((type != ptMSXYJK && !(FAttributes && type == ptMSXYJK_YAE)) || AOptions.GetFixedPalette().GetCount() > 16)
      throw EOSError(ERROR_INVALID_PARAMETER);
    TPxMSXScreen8 plane(ASource.Width(), ASource.Height());
    TPxPalette256 &work = AOptions.GetPalette();
    // Removes the colours of an earlier conversion. Only ConvertYjkYae fills the palette again, so
    // with YJK pixels alone it reaches the file writer empty.
    work.Clear();
    std::unique_ptr<TPxBitmap> preview;
    // Stays null for SCREEN 12, which has no attribute palette.
    std::unique_ptr<TPxPaletteRGB> levels;
    if (FAttributes) {
      TPxYJKYAEImage image(ASource);
      preview = type == ptMSXYJK ? image.ConvertYjk(ACancel, &AProgress, AOptions, plane)
                                 : image.ConvertYjkYae(ACancel, &AProgress, AOptions, plane);
      levels = TPxPaletteRGB::CreateFromType(ptMSX9958, false);
    } else {
      TPxYJKImage image(ASource, TPxYjkTableKind::Yjk);
      preview = image.Convert(ACancel, &AProgress, AOptions, plane);
    }
    // The encoder reads both fixes from the options while it diffuses, so they may be cleared only
    // after it has returned.
    AOptions.SetLightnessFix(0);
    AOptions.SetSaturationFix(0);
    WriteFiles(AOptions, AStreams, plane, work, levels.get());
    return preview;
  }

private:
  bool FAttributes;
};

// Machine flags of the MAG header: screen 2 (SCREEN 10) or 4 (SCREEN 12) in the high nibble, bit 2 for
// the 212-line modes.
constexpr TPxMSXModeTraits Scr10Traits{"10 256x212x12",
                                       MakeOptions<TPxMSXScr10EngineOptions>,
                                       8,
                                       16,
                                       0,
                                       &MsxScr10ScreenMS,
                                       nullptr,
                                       "gla",
                                       "pla",
                                       0x24,
                                       1,
                                       false};
// The 424-line mode names two screen descriptions where the plain mode has one, and its flag byte
// leaves bit 2 clear.
constexpr TPxMSXModeTraits Scr10InterlacedTraits{"10 256x424x12 Interlaced",
                                                 MakeOptions<TPxMSXScr10InterlacedEngineOptions>,
                                                 8,
                                                 16,
                                                 0,
                                                 &MsxScr10InterlacedScreenMS0,
                                                 &MsxScr10InterlacedScreenMS1,
                                                 nullptr,
                                                 nullptr,
                                                 0x20,
                                                 0,
                                                 false};
constexpr TPxMSXModeTraits Scr12Traits{"12 256x212x15",
                                       MakeOptions<TPxMSXScr12EngineOptions>,
                                       8,
                                       16,
                                       0,
                                       &MsxScr12ScreenMS,
                                       nullptr,
                                       "glc",
                                       nullptr,
                                       0x44,
                                       1,
                                       false};
constexpr TPxMSXModeTraits Scr12InterlacedTraits{"12 256x424x15 Interlaced",
                                                 MakeOptions<TPxMSXScr12InterlacedEngineOptions>,
                                                 8,
                                                 16,
                                                 0,
                                                 &MsxScr12InterlacedScreenMS0,
                                                 &MsxScr12InterlacedScreenMS1,
                                                 nullptr,
                                                 nullptr,
                                                 0x40,
                                                 0,
                                                 false};

// The flag must agree with the mode: true adds the palette controls and allows palette pixels,
// false restricts the engine to YJK.
const TPxMSXYjkEngine MSXScr10Engine(Scr10Traits, true);
const TPxMSXYjkEngine MSXScr10InterlacedEngine(Scr10InterlacedTraits, true);
const TPxMSXYjkEngine MSXScr12Engine(Scr12Traits, false);
const TPxMSXYjkEngine MSXScr12InterlacedEngine(Scr12InterlacedTraits, false);

} // namespace

void RegisterMSXYjkModes(TPxDestEngineList &AList) {
  AList.AddEngine(MSXScr10Engine);
  AList.AddEngine(MSXScr10InterlacedEngine);
  AList.AddEngine(MSXScr12Engine);
  AList.AddEngine(MSXScr12InterlacedEngine);
}
