/*
 * Encodes pixels as a MAG picture and locates the parts of an existing one. EncodeMag gives each
 * two-byte unit a four-bit flag, either a copy of an equal earlier unit or 0 for two bytes in the
 * pixel stream, and stores the flags as changes against the line above: flag A has a bit per flag
 * byte, flag B the changed bytes. The streams are collected behind the header in memory, so their
 * offsets can be filled in before signature, comment and header stream are written in that order.
 * For reading, FindMagHeader yields the header and the size counted from it, which the validation
 * and the block getters expect.
 */
#include "PxPlatformMAG.h"

#include "PxColor.h"
#include "PxPalette.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Indexed by flag: how many units to the left and how many lines up the copy source lies. Flag 1
// is the unit before, flag 15 the same unit 16 lines up; entry 0 stands for no copy.
const uint8_t MagCopyDx[16] = {0, 1, 2, 4, 0, 1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
const uint8_t MagCopyDy[16] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 4, 4, 4, 8, 8, 8, 16};

namespace {

constexpr char MagSignature[] = "MAKI02  ";
constexpr size_t MagSignatureLength = 8;

uint16_t Unit(const uint8_t *AUnit) {
  uint16_t value;
  // Copied rather than cast, as the address need not be aligned. The values are only compared for
  // equality, so the byte order of the machine does not matter.
  std::memcpy(&value, AUnit, sizeof(value));
  return value;
}

// The flag of the unit at AUnit (index AX of line AY): the previous line's flag APreferred when its
// source unit is equal (which keeps the XOR-ed flag byte zero), else the first equal source in flag
// order, else 0 with the unit's bytes appended to the pixel stream.
uint8_t ChooseFlag(const uint8_t *AUnit, int32_t AX, int32_t AY, uint8_t APreferred, int32_t AUnitsPerLine,
                   std::vector<uint8_t> &APixels) {
  const uint16_t value = Unit(AUnit);
  const auto equal = [&](uint8_t AFlag) {
    // Keeps the source inside the picture: without the first test a copy to the left would reach
    // into the previous line, without the second it would read before the first. The very first
    // unit has no source at all, so the pixel stream holds at least its two bytes.
    if (AX < MagCopyDx[AFlag] || AY < MagCopyDy[AFlag])
      return false;
    // Counted in units, hence the factor 2 below: flag 8 (2 left, 2 up) with 320 units per line is
    // 642 units or 1284 bytes back.
    const ptrdiff_t back = ptrdiff_t(MagCopyDy[AFlag]) * AUnitsPerLine + MagCopyDx[AFlag];
    return Unit(AUnit - 2 * back) == value;
  };
  if (APreferred != 0 && equal(APreferred))
    return APreferred;
  for (uint8_t flag = 1; flag < 16; ++flag)
    if (equal(flag))
      return flag;
  APixels.push_back(AUnit[0]);
  APixels.push_back(AUnit[1]);
  return 0;
}

// Flag A's bits, most significant first.
class TBitWriter {
public:
  explicit TBitWriter(std::vector<uint8_t> &AOut) : FOut(AOut) {}
  void Write(bool ABit) {
    // A mask of 0 means that no byte is open, so Flush after a multiple of 8 bits appends nothing.
    if (FMask == 0) {
      FMask = 0x80;
      FByte = 0;
    }
    if (ABit)
      FByte |= FMask;
    FMask >>= 1;
    if (FMask == 0)
      FOut.push_back(FByte);
  }
  // Appends a partly filled byte, its remaining bits 0.
  void Flush() {
    if (FMask != 0)
      FOut.push_back(FByte);
    FMask = 0;
  }

private:
  std::vector<uint8_t> &FOut;
  uint8_t FMask = 0;
  uint8_t FByte = 0;
};

} // namespace

TPxMagv2Header2Stream::TPxMagv2Header2Stream(TPxPalette *APalette, int32_t ACount) {
  // Everything starts at 0, including the first header byte, by which FindMagHeader recognises the
  // header. Entries that the palette does not have stay black.
  std::vector<uint8_t> bytes(MagHeaderSize + 3 * size_t(ACount > 0 ? ACount : 0), 0);
  const int32_t colors = APalette ? APalette->GetCount() : 0;
  for (int32_t i = 0; i < ACount && i < colors; ++i) {
    const TPxStdRGBColor c = APalette->GetStdRGB(i);
    uint8_t *entry = bytes.data() + MagHeaderSize + 3 * size_t(i);
    // The file stores green before red.
    entry[0] = c.G;
    entry[1] = c.R;
    entry[2] = c.B;
  }
  WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

void EncodeMag(std::string_view AMachineName, uint8_t AMachineCode, uint8_t AMachineFlag, uint8_t AScreenMode,
               const uint8_t *APixels, int32_t AWidth, int32_t AUnitsPerLine, int32_t AHeight, TPxPalette *APalette,
               int32_t APaletteCount, std::string_view AComment, TStream &AStream) {
  // A flag byte covers two units, so their number per line must be even. Sides up to 65536 are
  // possible because the last coordinate is stored, 65535 at most.
  if (!APixels || AUnitsPerLine <= 0 || AUnitsPerLine % 2 != 0 || AWidth < 1 || AWidth > 65536 || AHeight < 1 ||
      AHeight > 65536 || APaletteCount < 0)
    RaiseInternalError();
  TPxMagv2Header2Stream header(APalette, APaletteCount);

  const int32_t pairs = AUnitsPerLine / 2;
  std::vector<uint8_t> flagA, flagB, pixels;
  flagA.reserve(size_t(pairs) * size_t(AHeight) / 8 + 1);
  // Holds the flag bytes of the line above, with zeros before the first line, the state from which
  // a decoder has to start as well.
  std::vector<uint8_t> flagLine(size_t(AUnitsPerLine), 0); // only the first half is used
  TBitWriter bits(flagA);
  const uint8_t *unit = APixels;
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t i = 0; i < pairs; ++i) {
      const uint8_t previous = flagLine[size_t(i)];
      // The left unit goes first, into the high four bits; since a flag of 0 appends pixel bytes,
      // the order of the two calls is the order of the pixel stream.
      const uint8_t high = ChooseFlag(unit, 2 * i, y, previous >> 4, AUnitsPerLine, pixels);
      unit += 2;
      const uint8_t low = ChooseFlag(unit, 2 * i + 1, y, previous & 15, AUnitsPerLine, pixels);
      unit += 2;
      const auto flags = static_cast<uint8_t>(high * 16 + low);
      bits.Write(flags != previous);
      // With 0x11 above and 0x14 here, flag A gets a 1 and flag B gets 0x05. An equal byte costs a
      // single 0 bit, which is why ChooseFlag tries the flag from above first.
      if (flags != previous) {
        flagB.push_back(static_cast<uint8_t>(flags ^ previous));
        flagLine[size_t(i)] = flags;
      }
    }
  bits.Flush();
  if (flagB.empty())
    flagB.push_back(0); // a file's flag B is never empty

  // The stream begins with the header, so its size before each write is the offset from the
  // header's start that the file needs.
  const auto flagAOffset = static_cast<uint32_t>(header.GetSize());
  header.WriteBuffer(flagA.data(), int64_t(flagA.size()));
  const auto flagBOffset = static_cast<uint32_t>(header.GetSize());
  header.WriteBuffer(flagB.data(), int64_t(flagB.size()));
  const auto pixelOffset = static_cast<uint32_t>(header.GetSize());
  if (!pixels.empty())
    header.WriteBuffer(pixels.data(), int64_t(pixels.size()));
  uint8_t *h = header.Header();
  h[MagMachineCode] = AMachineCode;
  h[MagMachineFlag] = AMachineFlag;
  h[MagScreenMode] = AScreenMode;
  // The end coordinates are inclusive; the start coordinates stay 0 from the cleared header.
  PutLE16(h + MagXEnd, uint32_t(AWidth - 1));
  PutLE16(h + MagYEnd, uint32_t(AHeight - 1));
  PutLE32(h + MagFlagAOffset, flagAOffset);
  PutLE32(h + MagFlagBOffset, flagBOffset);
  PutLE32(h + MagFlagBSize, pixelOffset - flagBOffset);
  PutLE32(h + MagPixelOffset, pixelOffset);
  PutLE32(h + MagPixelSize, static_cast<uint32_t>(header.GetSize()) - pixelOffset);

  char signature[MagSignatureSize];
  std::memcpy(signature, MagSignature, MagSignatureLength);
  // The machine name takes exactly four characters: longer names are cut, shorter ones filled with
  // spaces.
  for (size_t i = 0; i < 4; ++i)
    signature[MagSignatureLength + i] = i < AMachineName.size() ? AMachineName[i] : ' ';
  AStream.WriteBuffer(signature, MagSignatureSize);
  std::string comment = Utf8ToCodePage932(Trim(AComment));
  if (comment.size() < MagMinCommentSize)
    comment.append(MagMinCommentSize - comment.size(), ' ');
  // Ends the comment; FindMagHeader and ReadMagComment both search for this byte.
  comment += '\x1A';
  AStream.WriteBuffer(comment.data(), int64_t(comment.size()));
  AStream.WriteBuffer(header.Memory(), header.GetSize());
}

const uint8_t *FindMagHeader(const uint8_t *AData, int64_t &ASize) {
  if (!AData || ASize <= int64_t(MagSignatureSize))
    return nullptr;
  const uint8_t *end = AData + ASize;
  const auto *eof =
      static_cast<const uint8_t *>(std::memchr(AData + MagSignatureSize, 0x1A, size_t(ASize) - MagSignatureSize));
  if (!eof)
    return nullptr;
  // Bytes between the end of the comment and the first zero byte are skipped. ASize changes only
  // on success, when it becomes the size from the header on.
  const auto *header = static_cast<const uint8_t *>(std::memchr(eof + 1, 0, size_t(end - eof - 1)));
  if (!header)
    return nullptr;
  ASize = end - header;
  return header;
}

bool ValidateMagHeader(const uint8_t *AHeader, int64_t ASize) {
  if (!AHeader || ASize <= int64_t(MagHeaderSize) || AHeader[0] != 0)
    return false;
  if (LE16(AHeader + MagXStart) > LE16(AHeader + MagXEnd) || LE16(AHeader + MagYStart) > LE16(AHeader + MagYEnd))
    return false;
  const int64_t flagA = LE32(AHeader + MagFlagAOffset), flagB = LE32(AHeader + MagFlagBOffset),
                pixels = LE32(AHeader + MagPixelOffset);
  for (int64_t offset : {flagA, flagB, pixels})
    if (offset < int64_t(MagHeaderSize) || offset >= ASize)
      return false;
  // Flag A must not be empty, while flag B may be, with its offset equal to that of the pixels.
  if (!(flagA < flagB && flagB <= pixels))
    return false;
  const uint8_t mode = AHeader[MagScreenMode];
  if (mode > 7 && mode != 0x80 && mode != 0x81 && mode != 0x84 && mode != 0x85)
    return false;
  return AHeader[MagMachineCode] != 3 || (AHeader[MagMachineFlag] >> 4) < 7;
}

bool CheckMagFile(const uint8_t *AData, int64_t ASize) {
  if (!AData || ASize < MagMinFileSize || std::memcmp(AData, MagSignature, MagSignatureLength) != 0)
    return false;
  // A copy, because FindMagHeader reduces the size it is given.
  int64_t size = ASize;
  const uint8_t *header = FindMagHeader(AData, size);
  return header && ValidateMagHeader(header, size);
}

std::string ReadMagComment(const uint8_t *AData, int64_t ASize) {
  if (!AData || ASize <= int64_t(MagSignatureSize))
    return std::string();
  const auto *start = reinterpret_cast<const char *>(AData + MagSignatureSize);
  const auto length = size_t(ASize) - MagSignatureSize;
  // The second byte of a double-byte character in code page 932 is at least 0x40, so this search
  // cannot stop inside a character. Without an end byte the rest of the data counts as the
  // comment.
  const auto *eof = static_cast<const char *>(std::memchr(start, 0x1A, length));
  return Trim(CodePage932ToUtf8(std::string_view(start, eof ? size_t(eof - start) : length)));
}

namespace {

// The bytes from AFrom to ATo of a header of ASize bytes, both cut to ASize.
TPxMagBlock Block(const uint8_t *AHeader, int64_t ASize, int64_t AFrom, int64_t ATo) {
  // Cutting both ends lets a damaged header yield a shorter or empty block instead of one beyond
  // the data: from 200 to 1400 in 1000 bytes gives 800 bytes.
  const int64_t from = std::min(AFrom, ASize), to = std::min(ATo, ASize);
  return {AHeader + from, from < to ? to - from : 0};
}

bool HasHeader(const uint8_t *AHeader, int64_t ASize) {
  return AHeader && ASize >= int64_t(MagHeaderSize);
}

} // namespace

TPxMagBlock GetMagPaletteBlock(const uint8_t *AHeader, int64_t ASize) {
  if (!HasHeader(AHeader, ASize))
    return {};
  return Block(AHeader, ASize, MagHeaderSize, LE32(AHeader + MagFlagAOffset));
}

TPxMagBlock GetMagFlagABlock(const uint8_t *AHeader, int64_t ASize) {
  if (!HasHeader(AHeader, ASize))
    return {};
  return Block(AHeader, ASize, LE32(AHeader + MagFlagAOffset), LE32(AHeader + MagFlagBOffset));
}

TPxMagBlock GetMagFlagBBlock(const uint8_t *AHeader, int64_t ASize) {
  if (!HasHeader(AHeader, ASize))
    return {};
  // The end comes from the pixel offset, not from the stored flag B size.
  return Block(AHeader, ASize, LE32(AHeader + MagFlagBOffset), LE32(AHeader + MagPixelOffset));
}

TPxMagBlock GetMagPixelBlock(const uint8_t *AHeader, int64_t ASize) {
  if (!HasHeader(AHeader, ASize))
    return {};
  // Runs to the end of the data whatever pixel size the header states, so a truncated file still
  // gives the bytes it has.
  return Block(AHeader, ASize, LE32(AHeader + MagPixelOffset), ASize);
}
