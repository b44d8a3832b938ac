/*
 * Converts colours among sRGB bytes, linear RGB, HSL, XYZ, Lab and LCh, and tells picture formats
 * by their first bytes. A colour value keeps its bytes, a grey byte and one triple of doubles
 * whose kind names the representation it holds. Setters replace the source and drop what was
 * derived from it; getters walk from the source through linear RGB or XYZ to the form asked for
 * and set its valid flag. The first call of a getter may therefore write to the colour, so values
 * must be prepared before they are shared.
 */
#include "PxColor.h"

#include "Classes.h"
#include "SysUtils.h"

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>

// 2048 x 2048 values of 32 bytes come to 128 MiB, so a new field that does not fit in the 32 bytes
// is costly.
static_assert(sizeof(TPxColorValue) == 32, "TPxColorValue is held 4M times by a 2048 x 2048 working image");
static_assert(sizeof(TPxColor) == 48, "a palette entry is the colour and 16 bytes of bookkeeping");
static_assert(std::is_trivially_copyable_v<TPxColorValue> && std::is_trivially_copyable_v<TPxColor>,
              "colours are copied as blocks");

// Must not return: GetXYZ would otherwise go on with a result that was never assigned.
void RaiseInternalError() {
  throw Exception("Internal error");
}

void RaiseInvalidPalette() {
  throw Exception("Invalid palette");
}

// ---------------------------------------------------------------------------------------------------------
// sRGB transfer

namespace {

// Takes a level of 0..1. Bytes 0 to 10 fall on the straight piece (10 / 255 = 0.0392), 11 (0.0431)
// is the first on the power curve.
double DecodeSRGB(double c) {
  if (c <= 0.04045)
    return c / 12.92;
  return std::pow((c + 0.055) / 1.055, 2.4);
}

// Negative values take the straight piece, so pow gets no negative base; the result is not clamped
// here.
double EncodeSRGB(double v) {
  if (v <= 0.0031308)
    return 12.92 * v;
  return 1.055 * std::pow(v, 0.4166666666666667) - 0.055;
}

// Clamps to 0..AMax and rounds ties to even; NaN gives 0.
uint8_t ClampRound(double v, double AMax) {
  // Written as a negation so that NaN, which fails every comparison, also ends here and is never
  // cast to an integer.
  if (!(v > 0))
    return 0;
  if (v > AMax)
    v = AMax;
  return static_cast<uint8_t>(Round(v));
}

// SRGB8BitToLinear of every byte, computed by the same function.
const std::array<double, 256> SRGB8BitTable = [] {
  std::array<double, 256> t{};
  for (int i = 0; i < 256; ++i)
    t[i] = DecodeSRGB(i / 255.0);
  return t;
}();

} // namespace

double SRGB8BitToLinear(int x) {
  return DecodeSRGB(x / 255.0);
}
// The divisor is the highest level of the bit depth, so 0 gives 0 and 3 gives 1; the same holds
// for 7, 15, 31 and 63 below. The argument is not range-checked.
double SRGB2BitToLinear(int x) {
  return DecodeSRGB(x / 3.0);
}
double SRGB3BitToLinear(int x) {
  return DecodeSRGB(x / 7.0);
}
double SRGB4BitToLinear(int x) {
  return DecodeSRGB(x / 15.0);
}
double SRGB5BitToLinear(int x) {
  return DecodeSRGB(x / 31.0);
}
double SRGB6BitToLinear(int x) {
  return DecodeSRGB(x / 63.0);
}
double SRGBLevelToLinear(double c) {
  return DecodeSRGB(c);
}

// Neither rounded nor clamped: a linear 0.5 gives about 187.52, and values above 1 give more than
// 255.
double LinearToSRGB255(double v) {
  return EncodeSRGB(v) * 255;
}
uint8_t LinearToSRGB3Bit(double v) {
  return ClampRound(EncodeSRGB(v) * 7, 7);
}
uint8_t LinearToSRGB5Bit(double v) {
  return ClampRound(EncodeSRGB(v) * 31, 31);
}
uint8_t LinearToSRGB6Bit(double v) {
  return ClampRound(EncodeSRGB(v) * 63, 63);
}
uint8_t LinearToSRGBByte(double v) {
  return ClampRound(LinearToSRGB255(v), 255);
}

// P is the low and Q the high channel level, H the hue in turns. The value rises from P to Q in
// the first sixth, stays at Q up to one half, falls back to P at two thirds and stays there. Only
// one turn is added or taken off, so H must lie within -1..2; HSLToLinRGB passes a hue moved by at
// most a third.
double HueToRGB(double P, double Q, double H) {
  if (H < 0)
    H = H + 1;
  else if (H > 1)
    H = H - 1;
  if (6 * H < 1)
    return P + (Q - P) * 6 * H;
  if (2 * H < 1)
    return Q;
  if (3 * H < 2)
    return P + (Q - P) * (2.0 / 3.0 - H) * 6;
  return P;
}

// Minimum and maximum are tested independently, since the first colour may have to move both. A
// NaN channel moves neither.
void TPxLinRGBColor::ExtendBounds(TPxLinRGBColor &AMin, TPxLinRGBColor &AMax) const {
  if (AMin.R > R)
    AMin.R = R;
  if (AMin.G > G)
    AMin.G = G;
  if (AMin.B > B)
    AMin.B = B;
  if (AMax.R < R)
    AMax.R = R;
  if (AMax.G < G)
    AMax.G = G;
  if (AMax.B < B)
    AMax.B = B;
}

// ---------------------------------------------------------------------------------------------------------
// Colour-space conversions, each the one computation used for its pair of representations.

namespace {

// Works on the linear channels, not on sRGB levels. For (1, 0.5, 0): L = 0.5, d = 1, S = 1, dG =
// 0.5833, dB = 0.6667, so H = 0.0833, a twelfth of a turn.
TPxHSLColor LinRGBToHSL(const TPxLinRGBColor &c) {
  double mx = c.R, mn = c.R;
  if (c.G > mx)
    mx = c.G;
  if (c.B > mx)
    mx = c.B;
  if (c.G < mn)
    mn = c.G;
  if (c.B < mn)
    mn = c.B;
  TPxHSLColor r;
  r.L = (mx + mn) / 2;
  double d = mx - mn;
  // Greys leave before the divisions by d, and black before the one by mx + mn; their hue is set
  // to 0 by convention.
  if (d == 0) {
    r.H = 0;
    r.S = 0;
    return r;
  }
  if (r.L < 0.5)
    r.S = d / (mx + mn);
  else
    r.S = d / (2 - mx - mn);
  double dR = ((mx - c.R) / 6 + d / 2) / d;
  double dG = ((mx - c.G) / 6 + d / 2) / d;
  double dB = ((mx - c.B) / 6 + d / 2) / d;
  // The exact comparison works because mx is a copy of one of the channels. On a tie red goes
  // before green, and green before blue.
  if (c.R == mx)
    r.H = dB - dG;
  else if (c.G == mx)
    r.H = 1.0 / 3.0 + dR - dB;
  else
    r.H = 2.0 / 3.0 + dG - dR;
  // Hues between magenta and red come out negative: (1, 0, 0.5) gives -0.0833, which wraps to
  // 0.9167.
  if (r.H < 0)
    r.H = r.H + 1;
  if (r.H > 1)
    r.H = r.H - 1;
  return r;
}

TPxLinRGBColor HSLToLinRGB(const TPxHSLColor &c) {
  if (c.S == 0)
    return {c.L, c.L, c.L};
  // q and p are the highest and lowest channel, with L midway between them. H = 1/12, S = 1, L =
  // 0.5 gives q = 1, p = 0 and the channels 1, 0.5 and 0.
  double q = c.L < 0.5 ? c.L * (1 + c.S) : c.L + c.S - c.L * c.S;
  double p = 2 * c.L - q;
  return {HueToRGB(p, q, c.H + 1.0 / 3.0), HueToRGB(p, q, c.H), HueToRGB(p, q, c.H - 1.0 / 3.0)};
}

TPxXYZColor LinRGBToXYZ(const TPxLinRGBColor &c) {
  // XYZ is on a scale where white has a Y of about 100; XYZToLinRGB divides by the same 100.
  double r = c.R * 100, g = c.G * 100, b = c.B * 100;
  return {0.4124564 * r + 0.3575761 * g + 0.1804375 * b, 0.2126729 * r + 0.7151522 * g + 0.072175 * b,
          0.0193339 * r + 0.119192 * g + 0.9503041 * b};
}

TPxLinRGBColor XYZToLinRGB(const TPxXYZColor &c) {
  double x = c.X / 100, y = c.Y / 100, z = c.Z / 100;
  // Not clamped: colours outside the RGB gamut give channels below 0 or above 1, which are cut off
  // only when bytes are made.
  return {3.2404542 * x - 1.5371385 * y - 0.4985314 * z, -0.969266 * x + 1.8760108 * y + 0.041556 * z,
          0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
}

double LabFInv(double f) {
  double f3 = f * f * f;
  // The cube is the ratio LabF started from, so testing it against LabF's threshold picks the
  // matching piece. L = 0 gives f = 16/116, whose cube 0.0026 is below it, and the result is 0.
  if (f3 > 0.008856)
    return f3;
  return (f - 16.0 / 116.0) / 7.787;
}

TPxXYZColor LabToXYZ(const TPxLabColor &c) {
  double fy = (c.L + 16) / 116;
  double fx = c.A / 500 + fy;
  double fz = fy - c.B / 200;
  return {LabFInv(fx) * XYZReferenceWhite.X, LabFInv(fy) * XYZReferenceWhite.Y, LabFInv(fz) * XYZReferenceWhite.Z};
}

double LabF(double t) {
  // The straight piece also takes zero and negative ratios, for which pow with a fractional
  // exponent would give NaN if negative.
  if (t > 0.008856)
    return std::pow(t, 1.0 / 3.0);
  return 7.787 * t + 16.0 / 116.0;
}

TPxLabColor XYZToLab(const TPxXYZColor &c) {
  double fx = LabF(c.X / XYZReferenceWhite.X);
  double fy = LabF(c.Y / XYZReferenceWhite.Y);
  double fz = LabF(c.Z / XYZReferenceWhite.Z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

TPxLabColor LChToLab(const TPxLChColor &c) {
  // The hue is in degrees: C = 10 and H = 90 give A near 0 and B = 10.
  double h = c.H * std::numbers::pi / 180;
  return {c.L, c.C * std::cos(h), c.C * std::sin(h)};
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TPxColorValue
//
// Which value a representation has is fixed by the colour's source (the triple kind, or the bytes when the
// kind is tkNone): a cached value was computed along the route its source dictates, and nothing but a setter
// changes the source.  So a flag that is set but whose value is not stored is recomputed along the same
// route, giving the same bits, and without writing (which keeps prepared colours safe to share).

void TPxColorValue::Reset() {
  // Clears the valid flags too, so GetXYZ raises an error until a value is set.
  std::memset(static_cast<void *>(this), 0, sizeof(*this));
}

void TPxColor::Reset() {
  std::memset(static_cast<void *>(this), 0, sizeof(*this));
}

void TPxColorValue::InitRGB(uint8_t R, uint8_t G, uint8_t B) {
  // Reads nothing of the old state, unlike SetStdRGB, so it also suits memory that holds no colour
  // yet. The triple and grey byte keep old contents, which count for nothing without their flags.
  FValid = vStdRGB;
  FFlags = tkNone;
  FStdRGB[0] = R;
  FStdRGB[1] = G;
  FStdRGB[2] = B;
}

void TPxColorValue::InitStdRGB(const TPxStdRGBColor &C) {
  InitRGB(C.R, C.G, C.B);
}

TPxStdRGBColor TPxColorValue::GetStdRGB() {
  if (!(FValid & vStdRGB)) {
    TPxLinRGBColor c = GetLinRGB();
    FStdRGB[0] = LinearToSRGBByte(c.R);
    FStdRGB[1] = LinearToSRGBByte(c.G);
    FStdRGB[2] = LinearToSRGBByte(c.B);
    FValid |= vStdRGB;
  }
  return {FStdRGB[0], FStdRGB[1], FStdRGB[2]};
}

void TPxColorValue::SetStdRGB(const TPxStdRGBColor &C) {
  // Setting the bytes a colour already shows keeps its finer source: a Lab colour whose bytes were
  // fetched stays Lab instead of being rounded to 8 bits.
  if ((FValid & vStdRGB) && FStdRGB[0] == C.R && FStdRGB[1] == C.G && FStdRGB[2] == C.B)
    return;
  FValid = vStdRGB;
  FFlags = tkNone;
  FStdRGB[0] = C.R;
  FStdRGB[1] = C.G;
  FStdRGB[2] = C.B;
}

uint32_t TPxColorValue::GetRGBQuad() {
  TPxStdRGBColor c = GetStdRGB();
  // Red is in bits 16 to 23 and the top byte is 0: (255, 128, 0) gives 0xFF8000. SetRGBQuad
  // ignores the top byte.
  return (uint32_t(c.R) << 16) | (uint32_t(c.G) << 8) | c.B;
}

void TPxColorValue::SetRGBQuad(uint32_t AQuad) {
  SetStdRGB({uint8_t(AQuad >> 16), uint8_t(AQuad >> 8), uint8_t(AQuad)});
}

TPxLinRGBColor TPxColorValue::ComputeLinRGB() {
  // Must be tested before vStdRGB: GetStdRGB sets that flag on colours of any source, and the
  // bytes branch below would then overwrite the source triple with rounded values.
  if (FValid & vLinRGB) {
    switch (Kind()) {
    case tkLinRGB: return {FTriple[0], FTriple[1], FTriple[2]};
    case tkHSL: return HSLToLinRGB({FTriple[0], FTriple[1], FTriple[2]});
    default: return XYZToLinRGB(ComputeXYZ());
    }
  }
  TPxLinRGBColor r;
  if (FValid & vStdRGB) {
    // The bytes are the source: keep the decoded value in the triple.
    r = {SRGB8BitTable[FStdRGB[0]], SRGB8BitTable[FStdRGB[1]], SRGB8BitTable[FStdRGB[2]]};
    FTriple[0] = r.R;
    FTriple[1] = r.G;
    FTriple[2] = r.B;
    // From here on the triple counts as the source, while the bytes stay valid and are returned
    // without encoding them again.
    FFlags = (FFlags & ~fKindMask) | tkLinRGB;
  } else if (FValid & vHSL)
    r = HSLToLinRGB({FTriple[0], FTriple[1], FTriple[2]});
  else
    r = XYZToLinRGB(GetXYZ());
  FValid |= vLinRGB;
  return r;
}

double TPxColorValue::GetLuminance() {
  if (FValid & vLuminance) {
    // The luminance itself has no field: it is either the red channel, as SetLuminance arranged,
    // or the weighted sum computed anew.
    if (FFlags & fLumIsRed) {
      double r = GetLinRGB().R;
      return (FFlags & fLumNegRed) ? -r : r;
    }
    return LuminanceOfLinRGB(GetLinRGB());
  }
  double y = LuminanceOfLinRGB(GetLinRGB());
  FFlags &= ~(fLumIsRed | fLumNegRed);
  FValid |= vLuminance;
  return y;
}

void TPxColorValue::CacheLinRGBAndLuminance(TPxColorValue *AFirst, size_t ACount) {
  for (TPxColorValue *c = AFirst, *end = AFirst + ACount; c != end; ++c) {
    // True only for colours with bytes and nothing derived yet, whose triple is free to be filled;
    // the others go through the getters.
    if ((c->FValid & (vStdRGB | vLinRGB | vLuminance)) == vStdRGB) {
      // What ComputeLinRGB does for bytes, then GetLuminance's flags (the luminance itself is not kept).
      c->FTriple[0] = SRGB8BitTable[c->FStdRGB[0]];
      c->FTriple[1] = SRGB8BitTable[c->FStdRGB[1]];
      c->FTriple[2] = SRGB8BitTable[c->FStdRGB[2]];
      c->FFlags = static_cast<uint8_t>((c->FFlags & ~(fKindMask | fLumIsRed | fLumNegRed)) | tkLinRGB);
      c->FValid |= vLinRGB | vLuminance;
      continue;
    }
    c->GetLinRGB();
    c->GetLuminance();
  }
}

void TPxColorValue::SetLuminance(double Y) {
  SetLinRGB({Y, Y, Y});
  // The linear red channel now equals Y (SetLinRGB stored it or found it equal); only the sign of a zero
  // may differ, which the second bit restores.
  double r = GetLinRGB().R;
  // The weighted sum of three equal channels may round to a neighbour of Y; the flag makes
  // GetLuminance return Y itself.
  FFlags = (FFlags & ~(fLumIsRed | fLumNegRed)) | fLumIsRed;
  if (std::signbit(r) != std::signbit(Y))
    FFlags |= fLumNegRed;
  FValid |= vLuminance;
}

uint8_t TPxColorValue::GetGray() {
  if (!(FValid & vGray)) {
    // The grey of equal luminance, not the mean of the bytes: luminance 0.5 gives 188.
    FGray = LinearToSRGBByte(GetLuminance());
    FValid |= vGray;
  }
  return FGray;
}

TPxHSLColor TPxColorValue::GetHSL() {
  if (FValid & vHSL) {
    if (Kind() == tkHSL)
      return {FTriple[0], FTriple[1], FTriple[2]};
    return LinRGBToHSL(GetLinRGB());
  }
  TPxHSLColor r = LinRGBToHSL(GetLinRGB());
  // Only the flag is kept, as the triple still holds the source; later calls compute the HSL
  // values again.
  FValid |= vHSL;
  return r;
}

void TPxColorValue::SetHSL(const TPxHSLColor &C) {
  if ((FValid & vHSL) && GetHSL() == C)
    return;
  SetSource(tkHSL, vHSL, C.H, C.S, C.L);
}

TPxXYZColor TPxColorValue::ComputeXYZ() {
  switch (Kind()) {
  case tkXYZ: return {FTriple[0], FTriple[1], FTriple[2]};
  case tkLab:
  case tkLCh: return LabToXYZ(ComputeLab());
  default: return LinRGBToXYZ(GetLinRGB());
  }
}

TPxXYZColor TPxColorValue::GetXYZ() {
  if (FValid & vXYZ)
    return ComputeXYZ();
  TPxXYZColor r;
  // A Lab or LCh source reaches linear RGB only by way of GetXYZ, which sets vXYZ, so one of these
  // flags without vXYZ means an RGB or HSL source.
  if (FValid & (vStdRGB | vLinRGB | vHSL))
    r = LinRGBToXYZ(GetLinRGB());
  else if (FValid & (vLab | vLCh))
    r = LabToXYZ(GetLab());
  else
    RaiseInternalError(); // no representation at all: the colour was never given a value
  FValid |= vXYZ;
  return r;
}

void TPxColorValue::SetXYZ(const TPxXYZColor &C) {
  if ((FValid & vXYZ) && GetXYZ() == C)
    return;
  SetSource(tkXYZ, vXYZ, C.X, C.Y, C.Z);
}

TPxLabColor TPxColorValue::ComputeLab() {
  switch (Kind()) {
  case tkLab: return {FTriple[0], FTriple[1], FTriple[2]};
  case tkLCh: return LChToLab({FTriple[0], FTriple[1], FTriple[2]});
  default: return XYZToLab(ComputeXYZ());
  }
}

TPxLabColor TPxColorValue::GetLab() {
  if (FValid & vLab)
    return ComputeLab();
  TPxLabColor r;
  // Reads the triple directly, as SetLCh does, so vLCh may be set only while the triple itself
  // holds LCh.
  if (FValid & vLCh)
    r = LChToLab({FTriple[0], FTriple[1], FTriple[2]});
  else
    r = XYZToLab(GetXYZ());
  FValid |= vLab;
  return r;
}

void TPxColorValue::SetLab(const TPxLabColor &C) {
  if ((FValid & vLab) && GetLab() == C)
    return;
  SetSource(tkLab, vLab, C.L, C.A, C.B);
}

void TPxColorValue::SetLCh(const TPxLChColor &C) {
  if ((FValid & vLCh) && FTriple[0] == C.L && FTriple[1] == C.C && FTriple[2] == C.H)
    return;
  SetSource(tkLCh, vLCh, C.L, C.C, C.H);
}

bool TPxColorValue::IsGray() {
  // Judged on the rounded bytes, so linear channels that differ by less than a byte step can count
  // as grey.
  TPxStdRGBColor c = GetStdRGB();
  return c.R == c.G && c.G == c.B;
}

void TPxColorValue::MakeGray() {
  // The luminance is read before the setter replaces the source it is computed from.
  SetLuminance(GetLuminance());
}

// ---------------------------------------------------------------------------------------------------------
// Picture-kind detection

TPxPictureKind DetectPictureKind(TStream &AStream) {
  int64_t pos = AStream.GetPosition();
  uint8_t b[12];
  AStream.ReadBuffer(b, 8);
  // Put back before the tests, so that every return leaves the stream where the caller had it.
  AStream.SetPosition(pos);
  if (std::memcmp(b, "BM", 2) == 0)
    return TPxPictureKind::pkBMP;
  if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
    return TPxPictureKind::pkJPEG;
  if (b[0] == 0x89 && std::memcmp(b + 1, "PNG", 3) == 0)
    return TPxPictureKind::pkPNG;
  if (std::memcmp(b, "GIF89a", 6) == 0 || std::memcmp(b, "GIF87a", 6) == 0)
    return TPxPictureKind::pkGIF;
  if (std::memcmp(b, "JASC-PAL", 8) == 0)
    return TPxPictureKind::pkJascPalette;
  // Only the container's tag is tested, not the form type that follows it.
  if (std::memcmp(b, "RIFF", 4) == 0)
    return TPxPictureKind::pkRIFF;
  // The full signature is 12 bytes, more than the 8 read above, so it is read again from the
  // start. A shorter stream fails the count test and ends as unknown.
  if (std::memcmp(b, "GIMP Pal", 8) == 0) {
    int64_t n = AStream.Read(b, 12);
    AStream.SetPosition(pos);
    if (n == 12 && std::memcmp(b, "GIMP Palette", 12) == 0)
      return TPxPictureKind::pkGimpPalette;
  }
  return TPxPictureKind::pkUnknown;
}
