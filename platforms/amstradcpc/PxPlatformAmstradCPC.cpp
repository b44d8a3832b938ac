/*
 * Converts between Amstrad CPC screen bytes and pixel colours, fills palettes with the machine's
 * 27 colours and builds the headers and palette bodies of its picture files. A colour's position
 * in one table is its firmware number, and a second table leads back from gate-array numbers. The
 * ".pal" and ".pph" bodies look picture colours up in a hardware palette, which must hold all 27
 * colours in firmware order for the positions to mean anything. An AMSDOS header is built in a
 * fixed order: fields, name, then checksum, because the sum covers the other two. Callers provide
 * buffers large enough for the fixed sizes.
 */
#include "PxPlatformAmstradCPC.h"

#include "PxColor.h"
#include "PxPalette.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// One of the 27 colours: its gate-array number and its measured levels in percent, gate array then ASIC.
struct TCpcColor {
  // Where several numbers show the same colour, this is the one that gets written.
  // FirmwareOfHardware must lead back from it to this row: row 13 holds 0x40, and entry 0 there is
  // 13.
  uint8_t Hardware;
  double GateArray[3];
  double Asic[3];
};

// Firmware order.  The levels were measured on the video output of a CPC 464 (gate array) and of a 6128
// Plus (ASIC).
constexpr TCpcColor CpcColors[CpcColorCount] = {
    {0x54, {0, 0.9615, 0.4808}, {0.823, 2.8807, 0.823}},
    {0x44, {0, 0.9615, 41.8269}, {2.0576, 2.4691, 38.6831}},
    {0x55, {4.8077, 0.9615, 95.6731}, {2.0576, 2.8807, 94.6502}},
    {0x5C, {42.3077, 0.9615, 0.4808}, {40.3292, 2.4691, 0}},
    {0x58, {41.3462, 0.9615, 40.8654}, {40.7407, 2.8807, 39.0947}},
    {0x5D, {42.3077, 0.9615, 94.7115}, {40.7407, 2.8807, 94.6502}},
    {0x4C, {95.1923, 1.9231, 2.4038}, {99.177, 2.8807, 1.6461}},
    {0x45, {94.2308, 0.9615, 40.8654}, {100, 2.8807, 39.0947}},
    {0x4D, {95.1923, 0.9615, 95.6731}, {99.177, 2.8807, 95.0617}},
    {0x56, {0.9615, 47.1154, 0.4808}, {1.6461, 40.3292, 1.2346}},
    {0x46, {0, 47.1154, 40.8654}, {1.6461, 40.3292, 39.0947}},
    {0x57, {4.8077, 48.0769, 95.6731}, {2.0576, 40.3292, 94.6502}},
    {0x5E, {43.2692, 48.0769, 0.4808}, {40.7407, 40.3292, 1.6461}},
    {0x40, {43.2692, 49.0385, 41.8269}, {40.7407, 40.3292, 39.0947}},
    {0x5F, {43.2692, 48.0769, 96.6346}, {40.7407, 40.3292, 94.6502}},
    {0x4E, {95.1923, 49.0385, 5.2885}, {99.177, 40.3292, 1.6461}},
    {0x47, {95.1923, 49.0385, 41.8269}, {99.177, 40.3292, 38.6831}},
    {0x4F, {98.0769, 50, 97.5962}, {99.177, 40.3292, 94.6502}},
    {0x52, {0.9615, 94.2308, 0.4808}, {1.6461, 95.8848, 0.823}},
    {0x42, {0, 95.1923, 41.8269}, {1.6461, 95.8848, 38.2716}},
    {0x53, {5.7692, 95.1923, 94.7115}, {1.6461, 95.8848, 94.6502}},
    {0x5A, {44.2308, 96.1538, 1.4423}, {40.7407, 95.8848, 0}},
    {0x59, {44.2308, 95.1923, 41.8269}, {40.7407, 95.8848, 39.0947}},
    {0x5B, {44.2308, 95.1923, 95.6731}, {40.7407, 95.8848, 94.6502}},
    {0x4A, {95.1923, 95.1923, 5.2885}, {99.5885, 95.8848, 1.6461}},
    {0x43, {95.1923, 95.1923, 42.7885}, {99.177, 95.8848, 38.6831}},
    {0x4B, {100, 95.1923, 97.5962}, {99.177, 95.8848, 94.2387}},
};

// Hardware numbers 0x40..0x5F to firmware numbers (several numbers show the same colour).
constexpr uint8_t FirmwareOfHardware[32] = {13, 13, 19, 25, 1, 7, 10, 16, 7, 25, 24, 26, 6, 8, 15, 17,
                                            1,  19, 18, 20, 0, 2, 9,  11, 4, 22, 21, 23, 3, 5, 12, 14};

constexpr uint8_t DisplayRoutine[CpcDisplayRoutineSize] = {
    0x3A, 0xD0, 0xD7, 0xCD, 0x1C, 0xBD, 0x21, 0xE1, 0xD7, 0x46, 0x48, 0xCD, 0x38, 0xBC, 0xAF, 0x21, 0xD1, 0xD7,
    0x46, 0x48, 0xF5, 0xE5, 0xCD, 0x32, 0xBC, 0xE1, 0xF1, 0x23, 0x3C, 0xFE, 0x10, 0x20, 0xF1, 0xC3, 0x18, 0xBB};

// A short BASIC line that calls the machine code after it, which programs the CRTC for 96 x 34 character
// rows, sets the mode, the inks (or the Plus palette through the ASIC) and waits for a key.
constexpr uint8_t OverscanLoader[CpcLoaderSize] = {
    0x0E, 0x00, 0x0A, 0x00, 0x01, 0xC0, 0x20, 0x69, 0x4D, 0x50, 0x20, 0x76, 0x32, 0x00, 0x0D, 0x00, //
    0x14, 0x00, 0xAD, 0x20, 0x0E, 0x01, 0x83, 0x1C, 0xAD, 0x01, 0x00, 0x00, 0x00, 0x01, 0x30, 0x02, //
    0x32, 0x06, 0x22, 0x07, 0x23, 0x0C, 0x0D, 0xD0, 0x00, 0x00, 0x3F, 0xFF, 0x00, 0xFF, 0x77, 0xB3, //
    0x51, 0xA8, 0xD4, 0x62, 0x39, 0x9C, 0x46, 0x2B, 0x15, 0x8A, 0xCD, 0xEE, 0x00, 0xF3, 0x21, 0x8D, //
    0x01, 0x3E, 0x06, 0x01, 0xBE, 0xBD, 0xED, 0xA3, 0x41, 0xED, 0xA3, 0x3D, 0x20, 0xF8, 0x01, 0x00, //
    0x7F, 0x1E, 0x10, 0x0A, 0xED, 0x49, 0xED, 0x79, 0x0C, 0x1D, 0x20, 0xF7, 0x3A, 0xAC, 0x01, 0xFE, //
    0x01, 0x20, 0x22, 0x21, 0x9B, 0x01, 0x01, 0x11, 0xBC, 0x7E, 0xED, 0x79, 0x2C, 0x0D, 0x20, 0xF9, //
    0x01, 0xB8, 0x7F, 0xED, 0x49, 0x21, 0x01, 0x08, 0x11, 0x00, 0x64, 0x01, 0x20, 0x00, 0xED, 0xB0, //
    0x01, 0xA0, 0x7F, 0xED, 0x49, 0x21, 0xF9, 0xB7, 0xCD, 0xDD, 0xBC, 0xFB, 0xC3, 0x18, 0xBB, 0x00};

// Rounds to the nearest byte: 42.3077 percent gives 107.88, so 108. The clamp keeps a level
// outside 0..100 from wrapping in the cast.
uint8_t PercentByte(double APercent) {
  return static_cast<uint8_t>(std::clamp<int64_t>(Round(APercent * 255 / 100), 0, 255));
}

// AFirmware indexes the table unchecked, so it must be 0..26. A type that is not one of the ASIC
// pair would silently get gate-array levels, which is why FillCpcColors rejects foreign types
// first.
void AddCpcColor(TPxPalette256 &APalette, int32_t AFirmware, TPxPaletteType AType) {
  const TCpcColor &c = CpcColors[AFirmware];
  const double *levels = AType == ptCPCASIC || AType == ptCPCASICRGB ? c.Asic : c.GateArray;
  if (AType == ptCPCGateArray || AType == ptCPCASIC)
    APalette.AddLinRGB({levels[0] / 100, levels[1] / 100, levels[2] / 100});
  else
    APalette.AddStdRGB({PercentByte(levels[0]), PercentByte(levels[1]), PercentByte(levels[2])});
}

// The order of AFirmware sets the palette positions. In a shortened list a position is no longer a
// firmware number: with {0, 26}, white sits at position 1.
void FillCpcColors(TPxPalette256 &APalette, TPxPaletteType AType, std::initializer_list<int32_t> AFirmware) {
  APalette.Clear();
  // The range test relies on the four CPC types being neighbours in the enumeration, with
  // ptCPCGateArray first and ptCPCASICRGB last.
  if (AType < ptCPCGateArray || AType > ptCPCASICRGB)
    RaiseLastOSError(ERROR_INVALID_PARAMETER);
  for (int32_t f : AFirmware)
    AddCpcColor(APalette, f, AType);
}

bool AllowedNameChar(char AChar) {
  const auto c = static_cast<unsigned char>(AChar);
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
    return true;
  // The dot is not in the set, so a dot left inside a base name becomes "-".
  return std::string_view("!\"#$&'+-@^{}").find(AChar) != std::string_view::npos;
}

// One byte per UTF-16 unit of the UTF-8 text: ASCII as it is, anything else "-" (two for a character
// beyond the basic plane; one for each byte of a broken sequence).
std::string AmsdosBytes(std::string_view AText) {
  std::string result;
  for (size_t i = 0; i < AText.size();) {
    const auto lead = static_cast<unsigned char>(AText[i]);
    // The high bits of the first byte tell the sequence length. A stray continuation byte
    // (0x80..0xBF) or a byte from 0xF8 up gives 0 and counts as broken.
    int32_t length = lead < 0x80             ? 1
                     : (lead & 0xE0) == 0xC0 ? 2
                     : (lead & 0xF0) == 0xE0 ? 3
                     : (lead & 0xF8) == 0xF0 ? 4
                                             : 0;
    // The length is tested against the end of the text before the loop below reads the following
    // bytes.
    bool valid = length > 0 && i + static_cast<size_t>(length) <= AText.size();
    for (int32_t k = 1; valid && k < length; ++k)
      valid = (static_cast<unsigned char>(AText[i + static_cast<size_t>(k)]) & 0xC0) == 0x80;
    // Only one byte is skipped, so the rest is examined afresh and a good character after a broken
    // sequence survives: E2 82 41 gives "--A".
    if (!valid) {
      result += '-';
      ++i;
      continue;
    }
    // Upper-casing by arithmetic touches a..z only and does not depend on the locale.
    if (length == 1)
      result += static_cast<char>(lead >= 'a' && lead <= 'z' ? lead - 32 : lead);
    else
      result.append(length == 4 ? 2 : 1, '-');
    i += static_cast<size_t>(length);
  }
  return result;
}

// Trimmed, cut to AWidth, characters outside the allowed set as "-", padded with spaces.
void PutNamePart(uint8_t *ADest, std::string_view APart, size_t AWidth) {
  std::string part = Trim(APart);
  if (part.size() > AWidth)
    part.resize(AWidth);
  for (char &c : part)
    if (!AllowedNameChar(c))
      c = '-';
  // Padding comes after the replacement, otherwise the filling spaces would turn into "-" as inner
  // spaces do. An empty part ends up as all spaces.
  part.resize(AWidth, ' ');
  std::memcpy(ADest, part.data(), AWidth);
}

} // namespace

// Only the lowest bit of APosition counts, so a picture x coordinate works as well as a position
// in the byte. Colour bits above the fourth are dropped.
uint8_t CpcSetMode0Pixel(uint8_t AByte, int32_t APosition, int32_t AColor) noexcept {
  const int32_t shift = APosition & 1; // the right pixel uses the bits one lower
  // Spreads the colour over the left pixel's bits. Colour 6 has bits 1 and 2 set, which gives
  // 0x28; for the right pixel it is shifted to 0x14.
  const int32_t bits = ((AColor & 1) << 7) | ((AColor & 2) << 2) | ((AColor & 4) << 3) | ((AColor & 8) >> 2);
  const uint8_t mask = static_cast<uint8_t>(0xAA >> shift);
  return static_cast<uint8_t>((AByte & ~mask) | (bits >> shift));
}

// The two bits of a pixel lie four apart, hence the mask 0x88 moved right by the position. Colour
// 3 at position 1 sets 0x44.
uint8_t CpcSetMode1Pixel(uint8_t AByte, int32_t APosition, int32_t AColor) noexcept {
  const int32_t p = APosition & 3;
  const uint8_t mask = static_cast<uint8_t>(0x88 >> p);
  const int32_t bits = ((AColor & 1) << 7) | ((AColor & 2) << 2);
  return static_cast<uint8_t>((AByte & ~mask) | (bits >> p));
}

// Any colour other than 0 sets the bit.
uint8_t CpcSetMode2Pixel(uint8_t AByte, int32_t APosition, int32_t AColor) noexcept {
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (APosition & 7));
  return static_cast<uint8_t>(AColor ? AByte | bit : AByte & ~bit);
}

// Moves the right pixel onto the left pixel's bits, then gathers them in colour order, undoing
// CpcSetMode0Pixel: 0x28 at position 0 gives 6, as does 0x14 at position 1.
int32_t CpcMode0Pixel(uint8_t AByte, int32_t APosition) noexcept {
  const int32_t b = (AByte << (APosition & 1)) & 0xAA;
  return ((b >> 7) & 1) | ((b >> 2) & 2) | ((b >> 3) & 4) | ((b << 2) & 8);
}

// The shift brings the wanted pixel to bits 7 and 3. Bits pushed above 7 stay in the wider
// integer, but the single-bit masks ignore them: 0x44 at position 1 becomes 0x88 and gives 3.
int32_t CpcMode1Pixel(uint8_t AByte, int32_t APosition) noexcept {
  const int32_t b = AByte << (APosition & 3);
  return ((b >> 7) & 1) | ((b >> 2) & 2);
}

// A number out of range falls back to colour 0, so the result is a valid gate-array number for
// every input.
uint8_t CpcHardwareNumber(int32_t AFirmware) noexcept {
  return AFirmware >= 0 && AFirmware < CpcColorCount ? CpcColors[AFirmware].Hardware : CpcColors[0].Hardware;
}

// Going there and back can change the number: 0x41 gives colour 13, which CpcHardwareNumber writes
// as 0x40.
int32_t CpcFirmwareNumber(uint8_t AHardware) noexcept {
  return AHardware >= 0x40 && AHardware <= 0x5F ? FirmwareOfHardware[AHardware - 0x40] : 0;
}

// All 27 colours in order make the palette position equal the firmware number, which CpcFirmwareOf
// and CpcBorderFirmware return as their result.
void FillAmstradCpcPalette(TPxPalette256 &APalette, TPxPaletteType AType) {
  FillCpcColors(APalette, AType,
                {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26});
}

void FillAmstradCpcBlackWhitePalette(TPxPalette256 &APalette, TPxPaletteType AType) {
  FillCpcColors(APalette, AType, {0, 26});
}

void FillAmstradCpcGrayPalette(TPxPalette256 &APalette, TPxPaletteType AType) {
  FillCpcColors(APalette, AType, {0, 13, 26});
}

void FillAmstradCpcBrightPalette(TPxPalette256 &APalette, TPxPaletteType AType) {
  // Cleared before the type is checked, so a wrong type leaves APalette empty here as in the other
  // fill functions, although the error arises while filling the temporary palette.
  APalette.Clear();
  TPxPalette256 all;
  FillAmstradCpcPalette(all, AType);
  APalette.FillPrimaries16GBRSnapped(&all);
}

// Wipes all 128 bytes, name and checksum included, so it must run before SetAmsdosFileName and
// SetAmsdosChecksum. The length has 16 bits, so byte 66 stays zero, as CheckAmsdosHeader demands.
void InitAmsdosHeader(uint8_t *AHeader, uint8_t AType, uint16_t ALoad, uint16_t ALength, uint16_t AEntry) {
  std::memset(AHeader, 0, AmsdosHeaderSize);
  AHeader[18] = AType;
  PutLE16(AHeader + 19, ALength);
  PutLE16(AHeader + 21, ALoad);
  PutLE16(AHeader + 24, ALength);
  PutLE16(AHeader + 26, AEntry);
  PutLE16(AHeader + 64, ALength);
}

// "C:\art\My pic.v2.scr" gives "MY-PIC-V" and "SCR". Changing the name alters summed bytes, so the
// checksum has to be set again afterwards.
void SetAmsdosFileName(uint8_t *AHeader, std::string_view AFileName) {
  std::string name = AmsdosBytes(AFileName);
  // The folder goes first, so that a dot in a folder name is not taken for the start of the
  // extension.
  const size_t folder = name.find_last_of("\\:/");
  if (folder != std::string::npos)
    name.erase(0, folder + 1);
  // Both are views into name, which must not change from here on.
  std::string_view base = name, extension;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    base = std::string_view(name).substr(0, dot);
    extension = std::string_view(name).substr(dot + 1);
  }
  PutNamePart(AHeader + 1, base, 8);
  PutNamePart(AHeader + 9, extension, 3);
}

// Stops before the checksum's own place at 67, so setting it twice gives the same value. The 67
// bytes add up to at most 17085.
uint16_t CalcAmsdosChecksum(const uint8_t *AHeader) noexcept {
  uint32_t sum = 0;
  for (int32_t i = 0; i <= 66; ++i)
    sum += AHeader[i];
  return static_cast<uint16_t>(sum & 0xFFFF);
}

uint16_t SetAmsdosChecksum(uint8_t *AHeader) noexcept {
  const uint16_t sum = CalcAmsdosChecksum(AHeader);
  PutLE16(AHeader + 67, sum);
  return sum;
}

// The pointer and size tests come first and guard the reads after them.
bool CheckAmsdosHeader(const uint8_t *AHeader, int32_t ASize, uint8_t AType, uint16_t ALength) noexcept {
  return AHeader && ASize >= AmsdosHeaderSize && AHeader[18] == AType && LE16(AHeader + 24) == ALength &&
         LE16(AHeader + 64) == ALength && AHeader[66] == 0 && LE16(AHeader + 67) == CalcAmsdosChecksum(AHeader);
}

// Points to constant data that lasts as long as the program, CpcDisplayRoutineSize bytes without a
// terminator.
const uint8_t *CpcDisplayRoutine() noexcept {
  return DisplayRoutine;
}

const uint8_t *CpcOverscanLoader() noexcept {
  return OverscanLoader;
}

// The comparison is made on sRGB bytes, so the picture must have been reduced to exactly the
// colours of AHardwarePalette beforehand. The border is matched by nearness instead.
int32_t CpcFirmwareOf(TPxPalette256 &AHardwarePalette, TPxPalette256 &APicture, int32_t AIndex) {
  return AHardwarePalette.ExactIndexOfStdRGB(APicture.GetStdRGB(AIndex));
}

int32_t CpcBorderFirmware(TPxPalette256 &AHardwarePalette, uint32_t ABorderColor) {
  const TPxStdRGBColor border{static_cast<uint8_t>(ABorderColor >> 16), static_cast<uint8_t>(ABorderColor >> 8),
                              static_cast<uint8_t>(ABorderColor)};
  return AHardwarePalette.FindNearestStdRGB(border);
}

void InitCpcPalData(uint8_t *AData, uint8_t AMode, TPxPalette256 &AHardwarePalette, TPxPalette256 &APicturePalette,
                    uint32_t ABorderColor) {
  std::memset(AData, 0, CpcPalDataSize);
  AData[0] = AMode;
  for (int32_t i = 0; i < 16; ++i) {
    // Pens without a picture colour get 0x40, firmware colour 13, not black. Picture colours after
    // the sixteenth are ignored.
    const uint8_t hardware = i < APicturePalette.GetCount()
                                 ? CpcHardwareNumber(CpcFirmwareOf(AHardwarePalette, APicturePalette, i))
                                 : uint8_t{0x40};
    // Ink 15 fills bytes 183 to 194, so the border follows directly at 195 and ends at 206; the
    // rest stays zero.
    std::memset(AData + 3 + 12 * i, hardware, 12);
  }
  std::memset(AData + CpcPalBorderOffset, CpcHardwareNumber(CpcBorderFirmware(AHardwarePalette, ABorderColor)), 12);
}

// Mode R's kind 3 is refused as well. There is no return after the raise, so RaiseLastOSError must
// not come back.
int32_t GetPphInkCount(uint8_t AFrameMode) {
  if (AFrameMode == CpcPphModeB0)
    return 16;
  if (AFrameMode == CpcPphModeB1)
    return 4;
  RaiseLastOSError(ERROR_INVALID_PARAMETER);
}

void InitPphHeader(uint8_t *AData, uint8_t AFrameMode, uint16_t AWidth, uint16_t AHeight,
                   TPxPalette256 &AHardwarePalette, TPxPalette256 &AFramePalette) {
  // Asked for first, so a wrong frame mode raises before AData is touched. The buffer needs 22
  // bytes for mode 4 and 10 for mode 5.
  const int32_t inks = GetPphInkCount(AFrameMode);
  std::memset(AData, 0, static_cast<size_t>(CpcPphInkOffset + inks));
  AData[0] = AFrameMode;
  PutLE16(AData + 1, AWidth);
  PutLE16(AData + 3, AHeight);
  AData[5] = 1;
  // Inks are stored as firmware numbers, unlike the hardware numbers of a ".pal". Those beyond a
  // short frame palette keep the zero from above, which is black.
  for (int32_t i = 0; i < inks && i < AFramePalette.GetCount(); ++i)
    AData[CpcPphInkOffset + i] = static_cast<uint8_t>(CpcFirmwareOf(AHardwarePalette, AFramePalette, i));
}
