// Colour values, error raisers and picture-kind detection.
//
// All colour arithmetic is done in linear light with doubles; colours become bytes only at the edges
// (files, previews, the user interface).  Thread safety: the free functions keep no state and run on any
// thread.  A TPxColor is not thread-safe: its getters fill caches (see TPxColor).
#pragma once

#include <cstddef>
#include <cstdint>

class TStream;

[[noreturn]] void RaiseInternalError();
[[noreturn]] void RaiseInvalidPalette();

// ---------------------------------------------------------------------------------------------------------
// Plain colour records

// A colour as stored in files and shown on screen: sRGB-encoded bytes, red, green, blue.
struct TPxStdRGBColor {
  uint8_t R, G, B;
  friend bool operator==(const TPxStdRGBColor &, const TPxStdRGBColor &) = default;
};

// The working colour: linear light, 0.0 no light, 1.0 full intensity.  Never clamped: HSL or XYZ
// conversions, error diffusion and averages may leave 0..1.
struct TPxLinRGBColor {
  double R, G, B;

  // Lowers each channel of AMin and raises each channel of AMax so that the pair encloses this colour.
  void ExtendBounds(TPxLinRGBColor &AMin, TPxLinRGBColor &AMax) const;
  friend bool operator==(const TPxLinRGBColor &, const TPxLinRGBColor &) = default;
};
using PPxLinRGBColor = TPxLinRGBColor *;

// Hue, saturation, lightness, each 0..1, computed from linear RGB.
struct TPxHSLColor {
  double H, S, L;
  friend bool operator==(const TPxHSLColor &, const TPxHSLColor &) = default;
};

// CIE XYZ scaled so that the reference white has Y = 100.
struct TPxXYZColor {
  double X, Y, Z;
  friend bool operator==(const TPxXYZColor &, const TPxXYZColor &) = default;
};

// CIE L*a*b*.
struct TPxLabColor {
  double L, A, B;
  friend bool operator==(const TPxLabColor &, const TPxLabColor &) = default;
};

// CIE LCh: lightness, chroma, hue angle in degrees.
struct TPxLChColor {
  double L, C, H;
  friend bool operator==(const TPxLChColor &, const TPxLChColor &) = default;
};

inline TPxStdRGBColor MakeStdRGBColor(uint8_t R, uint8_t G, uint8_t B) {
  return {R, G, B};
}
inline TPxLinRGBColor MakeLinRGBColor(double R, double G, double B) {
  return {R, G, B};
}

// Channel-wise mean (A + B) / 2: the colour seen when A and B alternate.
inline TPxLinRGBColor AverageLinRGB(const TPxLinRGBColor &A, const TPxLinRGBColor &B) {
  return {(A.R + B.R) / 2, (A.G + B.G) / 2, (A.B + B.B) / 2};
}

// Linear luminance Y = 0.212655 R + 0.715158 G + 0.072187 B, as TPxColor::GetLuminance computes it.
inline double LuminanceOfLinRGB(const TPxLinRGBColor &C) {
  return 0.212655 * C.R + 0.715158 * C.G + 0.072187 * C.B;
}

// ---------------------------------------------------------------------------------------------------------
// Constants

// Half intensity in linear light is 0.5; its sRGB byte is 188, not 128.
inline constexpr TPxLinRGBColor LinBlack{0, 0, 0};
inline constexpr TPxLinRGBColor LinGray{0.5, 0.5, 0.5};
inline constexpr TPxLinRGBColor LinWhite{1, 1, 1};
inline constexpr TPxLinRGBColor LinRed{1, 0, 0};
inline constexpr TPxLinRGBColor LinDarkRed{0.5, 0, 0};
inline constexpr TPxLinRGBColor LinGreen{0, 1, 0};
inline constexpr TPxLinRGBColor LinDarkGreen{0, 0.5, 0};
inline constexpr TPxLinRGBColor LinBlue{0, 0, 1};
inline constexpr TPxLinRGBColor LinDarkBlue{0, 0, 0.5};
inline constexpr TPxLinRGBColor LinYellow{1, 1, 0};
inline constexpr TPxLinRGBColor LinDarkYellow{0.5, 0.5, 0};
inline constexpr TPxLinRGBColor LinMagenta{1, 0, 1};
inline constexpr TPxLinRGBColor LinDarkMagenta{0.5, 0, 0.5};
inline constexpr TPxLinRGBColor LinCyan{0, 1, 1};
inline constexpr TPxLinRGBColor LinDarkCyan{0, 0.5, 0.5};

// The four bytes of 2-bit sRGB levels.
inline constexpr uint8_t StdLevels2Bit[4] = {0, 85, 170, 255};

// CIE D65, 2 degree observer, scaled to Y = 100.
inline constexpr TPxXYZColor XYZReferenceWhite{95.047, 100.0, 108.883};

// ---------------------------------------------------------------------------------------------------------
// sRGB transfer (IEC 61966-2-1).  Decoders take a level of the given depth, encoders a linear value.

double SRGB8BitToLinear(int x);
double SRGB2BitToLinear(int x);
double SRGB3BitToLinear(int x);
double SRGB4BitToLinear(int x);
double SRGB5BitToLinear(int x);
double SRGB6BitToLinear(int x);
// The decoding of a level c in 0..1 of any depth (level tables of other depths use it).
double SRGBLevelToLinear(double c);
// encode(v) * 255, neither clamped nor rounded.
double LinearToSRGB255(double v);
// encode(v) * (2^bits - 1), clamped to the level range, rounded (ties to even).
uint8_t LinearToSRGB3Bit(double v);
uint8_t LinearToSRGB5Bit(double v);
uint8_t LinearToSRGB6Bit(double v);
// The one way a linear value becomes a byte: LinearToSRGB255, clamped to 0..255, rounded (ties to even).
// A NaN gives 0.
uint8_t LinearToSRGBByte(double v);

// One channel of the HSL-to-RGB conversion.
double HueToRGB(double P, double Q, double H);

// ---------------------------------------------------------------------------------------------------------
// TPxColor

// One colour that remembers the representation it was given (sRGB bytes, linear RGB, HSL, XYZ, Lab or
// LCh) and computes the others on demand.  Each representation has a valid flag; a getter returns the
// value its flag marks as current, otherwise computes it, sets the flag and returns it, so reading may
// write.  Every setter does nothing when its own representation is valid and exactly equal to the new
// value, else clears all valid flags (InvalidateCaches) and stores the value as the colour's source.
//
// TPxColorValue is the colour alone: the record of a working image's pixel.  TPxColor adds the palette
// bookkeeping; whatever takes a TPxColorValue takes a palette entry too.
//
// Layout (32 bytes, see docs/design/colours.md): the linear value and the source representation share one
// triple.  Caches that are not stored are recomputed from the source on every read; the computations are
// deterministic, so every getter returns exactly what the cached value would have been.
//
// Thread safety: not thread-safe.  Several threads may read one colour only after the representations
// they read have been read once (their flags set); from then on those getters write nothing.
struct TPxColorValue {
  void Reset();
  void InitRGB(uint8_t R, uint8_t G, uint8_t B);
  void InitStdRGB(const TPxStdRGBColor &C);
  void InitLinRGB(const TPxLinRGBColor &C);

  TPxStdRGBColor GetStdRGB();
  void SetStdRGB(const TPxStdRGBColor &C);
  // The sRGB bytes as $00RRGGBB.
  uint32_t GetRGBQuad();
  void SetRGBQuad(uint32_t AQuad);
  inline TPxLinRGBColor GetLinRGB();
  void SetLinRGB(const TPxLinRGBColor &C);
  // Linear luminance Y = 0.212655 R + 0.715158 G + 0.072187 B.
  double GetLuminance();
  // Makes the colour the grey (Y, Y, Y) and stores Y as its luminance.
  void SetLuminance(double Y);
  // GetLinRGB and GetLuminance for their caching alone, on ACount records from AFirst: each ends bit for bit
  // as after both calls, in a few instructions when its sRGB bytes are its only representation (a picture's
  // fresh record).
  static void CacheLinRGBAndLuminance(TPxColorValue *AFirst, size_t ACount);
  // The sRGB byte of the luminance.
  uint8_t GetGray();
  TPxHSLColor GetHSL();
  void SetHSL(const TPxHSLColor &C);
  TPxXYZColor GetXYZ();
  // Make the given XYZ, Lab or LCh values the colour's stored representation; the other forms are derived
  // from it on demand (setting the value it already holds changes nothing).
  void SetXYZ(const TPxXYZColor &C);
  TPxLabColor GetLab();
  void SetLab(const TPxLabColor &C);
  void SetLCh(const TPxLChColor &C);
  // True when the sRGB bytes have R = G = B.
  bool IsGray();
  // The grey of equal luminance.
  void MakeGray();
  // Clears the eight valid flags and nothing else.
  void InvalidateCaches() { FValid = 0; }

  bool StdRGBValid() const { return FValid & vStdRGB; }
  bool LinRGBValid() const { return FValid & vLinRGB; }
  bool GrayValid() const { return FValid & vGray; }
  bool LuminanceValid() const { return FValid & vLuminance; }
  bool HSLValid() const { return FValid & vHSL; }
  bool XYZValid() const { return FValid & vXYZ; }
  bool LabValid() const { return FValid & vLab; }
  bool LChValid() const { return FValid & vLCh; }

private:
  enum : uint8_t {
    vStdRGB = 1,
    vLinRGB = 2,
    vGray = 4,
    vLuminance = 8,
    vHSL = 16,
    vXYZ = 32,
    vLab = 64,
    vLCh = 128,
  };
  // What FTriple holds.  tkLinRGB: the linear value (given, or decoded from the bytes); the others: the
  // source representation, from which the linear value is recomputed.
  enum : uint8_t { tkNone = 0, tkLinRGB = 1, tkHSL = 2, tkXYZ = 3, tkLab = 4, tkLCh = 5 };
  // FFlags: the triple kind in the low 3 bits, then the luminance kept by SetLuminance.
  enum : uint8_t { fKindMask = 7, fLumIsRed = 8, fLumNegRed = 16 };

  TPxLinRGBColor ComputeLinRGB();
  TPxXYZColor ComputeXYZ();
  TPxLabColor ComputeLab();
  void SetSource(uint8_t AKind, uint8_t AValid, double A, double B, double C);
  uint8_t Kind() const { return FFlags & fKindMask; }

  double FTriple[3];
  uint8_t FStdRGB[3];
  uint8_t FGray;
  uint8_t FValid;
  uint8_t FFlags;
};
using PPxColorValue = TPxColorValue *;

// The setters of the linear value are inline: the cell writers set a record per pixel and share.
inline void TPxColorValue::SetSource(uint8_t AKind, uint8_t AValid, double A, double B, double C) {
  FValid = AValid;
  FFlags = AKind;
  FTriple[0] = A;
  FTriple[1] = B;
  FTriple[2] = C;
}

inline void TPxColorValue::InitLinRGB(const TPxLinRGBColor &C) {
  SetSource(tkLinRGB, vLinRGB, C.R, C.G, C.B);
}

inline void TPxColorValue::SetLinRGB(const TPxLinRGBColor &C) {
  if ((FValid & vLinRGB) && GetLinRGB() == C)
    return;
  SetSource(tkLinRGB, vLinRGB, C.R, C.G, C.B);
}

inline TPxLinRGBColor TPxColorValue::GetLinRGB() {
  if ((FValid & vLinRGB) && Kind() == tkLinRGB)
    return {FTriple[0], FTriple[1], FTriple[2]};
  return ComputeLinRGB();
}

// A palette entry: a colour with the palette's bookkeeping.  Excluded, UseCount and Scratch are left alone
// by InvalidateCaches and the setters; Reset clears them, InitRGB/InitStdRGB/InitLinRGB clear Excluded
// only; copies carry all three (a TPxColorValue assigned from a TPxColor takes the colour alone).
struct TPxColor : TPxColorValue {
  void Reset();
  void InitRGB(uint8_t R, uint8_t G, uint8_t B) {
    Excluded = false;
    TPxColorValue::InitRGB(R, G, B);
  }
  void InitStdRGB(const TPxStdRGBColor &C) { InitRGB(C.R, C.G, C.B); }
  void InitLinRGB(const TPxLinRGBColor &C) {
    Excluded = false;
    TPxColorValue::InitLinRGB(C);
  }

  // Scratch: work value of palette fitting.  UseCount: how often the palette met this colour again.
  // Excluded: the palette entry must not be offered.
  double Scratch;
  int32_t UseCount;
  bool Excluded;
};
using PPxColor = TPxColor *;

// ---------------------------------------------------------------------------------------------------------
// Picture-kind detection

enum class TPxPictureKind : uint8_t {
  pkUnknown = 0,
  pkBMP = 1,
  pkJPEG = 2,
  pkPNG = 3,
  pkGIF = 4,
  pkJascPalette = 5,
  pkGimpPalette = 6,
  pkRIFF = 7,
};

// Recognises ordinary pictures and palette files by their first bytes.  The stream position is the same
// afterwards.  Fewer than 8 bytes left raises EReadError (the position is then not restored).
TPxPictureKind DetectPictureKind(TStream &AStream);
