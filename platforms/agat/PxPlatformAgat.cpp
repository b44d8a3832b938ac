/*
 * Converts between UTF-8 text and Agat character codes, builds the Agat palettes and fills the
 * header and trailer of a ".fil" file in buffers the caller owns. Text goes through NextCodePoint
 * and UnicodeToAgatChar into bytes, and back through AgatCharToUnicode and AppendUtf8.
 * FillAgatPalette is the base of the grey and the black-and-white variants, which build the full
 * palette first and then pick from it. InitFilHeader and InitFilTrailer lay down the padding, so
 * they have to run before a name, a later comment or the palette nibbles are written.
 */
#include "PxPlatformAgat.h"

#include "PxColor.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Table A: codes 0x40..0x5E.
constexpr std::u16string_view TableA = u"`abcdefghijklmnopqrstuvwxyz{|}`";
// Table B: codes 0x60..0x7F.
constexpr std::u16string_view TableB = u"юабцдефгхийклмнопярстужвьызшэщчъ";
// Table C: codes 0xA0..0xFF.
constexpr std::u16string_view TableC = u" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
                                       u"ЮАБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЫЗШЭЩЧЪ";
// Codes are computed from positions in these tables, so a lost or added character would shift the
// codes behind it; 0x40..0x5E makes 31 positions.
static_assert(TableA.size() == 31 && TableB.size() == 32 && TableC.size() == 96);

// Position 0x3F of table C, where '_' itself stands, so an underscore and an unknown character get
// the same code.
constexpr uint8_t Underscore = 0xDF;
// The code of a space, position 0 of table C.
constexpr uint8_t NamePadding = 0xA0;
// The code of '*', position 10 of table C.
constexpr uint8_t CommentPadding = 0xAA;

// The Agat-7 colours (bit 0 red, bit 1 green, bit 2 blue, bit 3 bright) and the grey levels of the
// monochrome monitor, by the same index.
constexpr uint8_t ColorTable[16][3] = {{0x00, 0x00, 0x00}, {0xD9, 0x00, 0x00}, {0x00, 0xD9, 0x00}, {0xD9, 0xD9, 0x00},
                                       {0x00, 0x00, 0xD9}, {0xD9, 0x00, 0xD9}, {0x00, 0xD9, 0xD9}, {0xD9, 0xD9, 0xD9},
                                       {0x26, 0x26, 0x26}, {0xFF, 0x26, 0x26}, {0x26, 0xFF, 0x26}, {0xFF, 0xFF, 0x26},
                                       {0x26, 0x26, 0xFF}, {0xFF, 0x26, 0xFF}, {0x26, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}};
constexpr uint8_t GrayTable[16] = {0x00, 0x82, 0x59, 0xDD, 0x41, 0xC2, 0x97, 0xF1,
                                   0x27, 0xB9, 0x94, 0xF4, 0x6C, 0xE5, 0xC5, 0xFF};

// AIndex is used unchecked, here and in AddGray, so it must lie in 0..15.
void AddColor(TPxPalette256 &APalette, int32_t AIndex) {
  const uint8_t *c = ColorTable[AIndex];
  APalette.AddStdRGB({c[0], c[1], c[2]});
}

void AddGray(TPxPalette256 &APalette, int32_t AIndex) {
  const uint8_t g = GrayTable[AIndex];
  APalette.AddStdRGB({g, g, g});
}

void AppendUtf8(std::string &AText, char16_t AChar) {
  if (AChar < 0x80)
    AText += static_cast<char>(AChar);
  else if (AChar < 0x800) {
    // U+044E, for example, gives 0xC0 | 0x11 = 0xD1 and 0x80 | 0x0E = 0x8E.
    AText += static_cast<char>(0xC0 | (AChar >> 6));
    AText += static_cast<char>(0x80 | (AChar & 0x3F));
  } else {
    AText += static_cast<char>(0xE0 | (AChar >> 12));
    AText += static_cast<char>(0x80 | ((AChar >> 6) & 0x3F));
    AText += static_cast<char>(0x80 | (AChar & 0x3F));
  }
}

// The next character of AText from APos as a code point (APos moves past it); an invalid sequence is
// one byte and answers 0xFFFD.
char32_t NextCodePoint(std::string_view AText, size_t &APos) {
  // APos must be below AText.size(): the lead byte is read without a check.
  const auto lead = static_cast<uint8_t>(AText[APos++]);
  if (lead < 0x80)
    return lead;
  int32_t more;
  char32_t value;
  if ((lead & 0xE0) == 0xC0) {
    more = 1;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    more = 2;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    more = 3;
    value = lead & 0x07;
  } else
    return 0xFFFD;
  // A sequence cut off by the end of the text consumes its lead byte alone; continuation bytes
  // left over match no lead pattern and answer 0xFFFD one by one.
  if (APos + static_cast<size_t>(more) > AText.size())
    return 0xFFFD;
  for (int32_t i = 0; i < more; ++i) {
    const auto next = static_cast<uint8_t>(AText[APos + static_cast<size_t>(i)]);
    if ((next & 0xC0) != 0x80)
      return 0xFFFD;
    value = (value << 6) | (next & 0x3F);
  }
  // APos moves on only after the continuation bytes have passed, so after a bad one reading
  // resumes right behind the lead byte.
  APos += static_cast<size_t>(more);
  return value;
}

} // namespace

// The position found is added to the table's first code: 'A' is at 33 in table C and becomes 0xA0
// + 33 = 0xC1.
uint8_t UnicodeToAgatChar(char16_t AChar) {
  size_t at = TableA.find(AChar);
  if (at != std::u16string_view::npos)
    return static_cast<uint8_t>(0x40 + at);
  at = TableB.find(AChar);
  if (at != std::u16string_view::npos)
    return static_cast<uint8_t>(0x60 + at);
  at = TableC.find(AChar);
  if (at != std::u16string_view::npos)
    return static_cast<uint8_t>(0xA0 + at);
  return Underscore;
}

// Not an exact inverse of UnicodeToAgatChar: 0x5E decodes to the backtick, which encodes as 0x40.
char16_t AgatCharToUnicode(uint8_t ACode) {
  if (ACode >= 0x40 && ACode <= 0x5E)
    return TableA[ACode - 0x40];
  if (ACode >= 0x60 && ACode <= 0x7F)
    return TableB[ACode - 0x60];
  if (ACode >= 0xA0)
    return TableC[ACode - 0xA0];
  return u'_';
}

int32_t AgatTextToBytes(std::string_view AText, uint8_t *ADest, int32_t AMaxCount) {
  int32_t count = 0;
  size_t pos = 0;
  while (pos < AText.size() && count < AMaxCount) {
    const char32_t c = NextCodePoint(AText, pos);
    if (c > 0xFFFF) {
      // Two UTF-16 units, both surrogates: neither is an Agat character.
      ADest[count++] = Underscore;
      if (count < AMaxCount)
        ADest[count++] = Underscore;
    } else
      ADest[count++] = UnicodeToAgatChar(static_cast<char16_t>(c));
  }
  // Bytes of ADest from count on are untouched, which is how the name and comment fields keep
  // their padding.
  return count;
}

std::string AgatBytesToText(const uint8_t *AData, int32_t ACount) {
  std::string text;
  for (int32_t i = 0; i < ACount; ++i)
    AppendUtf8(text, AgatCharToUnicode(AData[i]));
  return text;
}

void FillAgatPalette(TPxPalette256 &APalette, TPxPaletteType AType) {
  APalette.Clear();
  switch (AType) {
  case ptColored15:
    // Leaving out entry 8 moves colours 9..15 down to entries 8..14, so here an entry's index is
    // not its colour number.
    for (int32_t i = 0; i < 16; ++i)
      if (i != 8)
        AddColor(APalette, i);
    break;
  case ptColored8: APalette.FillPrimaries8BGR(); break;
  case ptColored16:
    for (int32_t i = 0; i < 16; ++i)
      AddColor(APalette, i);
    break;
  case ptColoredBRGB:
  case ptColoredWRGB:
    for (int32_t i : {AType == ptColoredBRGB ? 0 : 7, 1, 2, 4})
      AddColor(APalette, i);
    APalette.NormalizeBrightest(0, 0);
    break;
  case ptGray8:
    for (int32_t i = 0; i < 8; ++i)
      AddGray(APalette, i);
    APalette.NormalizeBrightest(0, 0);
    break;
  case ptGray16:
    for (int32_t i = 0; i < 16; ++i)
      AddGray(APalette, i);
    break;
  case ptGrayBRGB:
  case ptGrayWRGB:
    for (int32_t i : {AType == ptGrayBRGB ? 0 : 7, 1, 2, 4})
      AddGray(APalette, i);
    APalette.NormalizeBrightest(0, 0);
    // The W variant has no black entry, its darkest grey being the 0x41 of colour 4, so the dark
    // end is normalised too.
    if (AType == ptGrayWRGB)
      APalette.NormalizeDarkest(0, 0);
    break;
  default: RaiseLastOSError(ERROR_INVALID_PARAMETER);
  }
}

void FillAgatGrayPalette(TPxPalette256 &APalette, TPxPaletteType AType) {
  auto full = std::make_unique<TPxPalette256>();
  FillAgatPalette(*full, AType);
  APalette.Clear();
  // For ptColored16 these are colours 0, 7, 8 and 15, which the sort puts in the order 0x00, 0x26,
  // 0xD9, 0xFF.
  for (int32_t i = 0; i < full->GetCount(); ++i)
    if (full->GetPColor(i)->IsGray())
      APalette.AddUniqueLinRGB(full->GetLinRGB(i));
  // ptColoredBRGB, for one, has black as its single neutral entry and takes this way.
  if (APalette.GetCount() < 2) {
    APalette.Clear();
    int32_t dark, light;
    double difference;
    full->GetLuminanceRange(dark, light, difference);
    APalette.AddUniqueStdRGB(full->GetStdRGB(dark));
    APalette.AddUniqueStdRGB(full->GetStdRGB(light));
  }
  APalette.SortByLuminance(0);
}

void FillAgatBlackWhitePalette(TPxPalette256 &APalette, TPxPaletteType AType) {
  auto full = std::make_unique<TPxPalette256>();
  FillAgatPalette(*full, AType);
  int32_t dark, light;
  double difference;
  full->GetLuminanceRange(dark, light, difference);
  APalette.Clear();
  APalette.AddUniqueStdRGB(full->GetStdRGB(dark));
  APalette.AddUniqueStdRGB(full->GetStdRGB(light));
}

void InitFilHeader(uint8_t *AHeader, uint16_t ADataLength) {
  // The zero fill covers the name field too, so it has to come before the padding.
  std::memset(AHeader, 0, AgatFilHeaderSize);
  std::memset(AHeader, NamePadding, AgatFilNameLength);
  AHeader[39] = 4;
  AHeader[41] = 32;
  PutLE16(AHeader + AgatFilLengthOffset, ADataLength);
}

void InitFilTrailer(uint8_t *ATrailer, uint8_t AModeByte, uint8_t APaletteByte, std::string_view AComment) {
  std::memset(ATrailer, 0, AgatFilTrailerSize);
  PutLE16(ATrailer, AgatFilMarker);
  ATrailer[2] = AModeByte;
  ATrailer[3] = APaletteByte;
  std::memset(ATrailer + AgatFilCommentOffset, CommentPadding, AgatFilCommentLength);
  SetFilComment(ATrailer, AComment);
}

void SetFilComment(uint8_t *ATrailer, std::string_view AComment) {
  AgatTextToBytes(AComment, ATrailer + AgatFilCommentOffset, AgatFilCommentLength);
}

void SetFilName(uint8_t *AHeader, std::string_view ABareName) {
  // "a.b.png" becomes "a.b"; a name whose only dot comes first becomes empty and leaves the field
  // as it is.
  const size_t dot = ABareName.rfind('.');
  if (dot != std::string_view::npos)
    ABareName = ABareName.substr(0, dot);
  AgatTextToBytes(ABareName, AHeader, AgatFilNameLength);
}

void SetFilPaletteNibbles(uint8_t *ATrailer, TPxPalette256 &APalette) {
  // The trailer has room for 16 entries.
  if (APalette.GetCount() > AgatFilPaletteEntries)
    RaiseInternalError();
  auto levels = TPxPaletteRGB::CreateBits(4, 4, 4, false);
  for (int32_t i = 0; i < APalette.GetCount(); ++i) {
    const int32_t nearest = levels->FindNearestLevels(APalette.GetLinRGB(i));
    uint8_t r, g, b;
    levels->StdRGBToLevels(levels->GetStdRGB(nearest), r, g, b);
    const int32_t at = i / 2;
    for (auto [offset, level] : {std::pair{AgatFilRedOffset, r}, {AgatFilGreenOffset, g}, {AgatFilBlueOffset, b}}) {
      uint8_t &byte = ATrailer[offset + at];
      // The even entry overwrites the whole byte and the odd one adds its level, so entries must
      // run upwards: red levels 10 and 5 of entries 2 and 3 give 0xA5 at offset 4 + 1.
      if (i % 2 == 0)
        byte = static_cast<uint8_t>(level * 16);
      else
        byte = static_cast<uint8_t>(byte | level);
    }
  }
}

uint8_t AgatPaletteByte16(TPxPaletteType AType) {
  switch (AType) {
  case ptColored4096: return 0xF0;
  case ptGray8:
  case ptGray16: return 0x80;
  default: return 0;
  }
}

uint8_t AgatPaletteByte4(TPxPaletteType AType) {
  switch (AType) {
  case ptColoredWRGB: return 0x10;
  case ptColored4096: return 0xF0;
  case ptGrayBRGB: return 0x80;
  case ptGrayWRGB: return 0x90;
  default: return 0;
  }
}

// Modes are in decimal here: 77, 29, 93, 125, 109 and 141 are the two-frame bytes, 13 above 64,
// 16, 80, 112, 96 and 128. p3 holds the bytes AgatPaletteByte16 can give, p5 those of
// AgatPaletteByte4.
bool AgatFilModeAccepted(int32_t ALength, uint8_t AMode, uint8_t APalette) {
  const bool p3 = APalette == 0 || APalette == 128 || APalette == 240;
  const bool p5 = p3 || APalette == 16 || APalette == 144;
  switch (ALength) {
  case 2048: return AMode == 64 && p3;
  case 4096: return AMode == 77 && p3;
  case 8192: return AMode == 16 || (AMode == 80 && p3);
  case 8960: return AMode == 80 && APalette == AgatPaletteHam;
  case 16384: return AMode == 29 || AMode == 112 || ((AMode == 93 || AMode == 128) && p3) || (AMode == 96 && p5);
  case 32768: return AMode == 125 || (AMode == 109 && p5) || (AMode == 141 && p3);
  default: return false;
  }
}
