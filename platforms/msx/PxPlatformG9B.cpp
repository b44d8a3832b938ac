/*
 * Builds and checks G9B headers and packs or unpacks the pixel data with a block compression whose
 * two halves must agree bit for bit. CompressG9bData cuts the raw bytes into blocks,
 * CompressG9bBlock finds the matches inside one and TBlockWriter stores them; UnpackG9bData walks
 * the stored blocks and UnpackBlock replays one through TBlockReader. Writer and reader both open
 * a new bit byte at the moment the next bit is needed, so a change to the order of calls on one
 * side has to be mirrored on the other. BuildG9bHeader and CheckG9bFile take the valid modes from
 * the same ModePaletteEntries.
 */
#include "PxPlatformG9B.h"

#include "PxPalette.h"
#include "PxThreadJob.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t G9bMaxSide = 8000;
// The distance less 1 is stored in 11 bits, so 2048 is the largest that Copy can write.
constexpr int32_t MaxDistance = 2048;
constexpr int32_t MinMatch = 2;

// Palette entries of a mode; -1 for a pair that is none of the seven modes.
int32_t ModePaletteEntries(uint8_t ABits, uint8_t AColorType) {
  switch (ABits) {
  case 2: return AColorType == 0 ? 4 : -1;
  case 4: return AColorType == 0 ? 16 : -1;
  case 8:
    if (AColorType == 0)
      return 64;
    return AColorType == G9bColorTypeBD8 || AColorType == G9bColorTypeYJK || AColorType == G9bColorTypeYUV ? 0 : -1;
  case 16: return AColorType == 0 ? 0 : -1;
  default: return -1;
  }
}

// Bits and bytes of one block, in the order the reader asks for them.
class TBlockWriter {
public:
  TBlockWriter(uint8_t *AOutput, size_t ACapacity) : FOut(AOutput), FCapacity(ACapacity) {}

  bool Byte(uint8_t AValue) {
    if (FSize >= FCapacity)
      return false;
    FOut[FSize++] = AValue;
    return true;
  }
  bool Bit(int32_t AValue) {
    if (FBitsLeft == 0) {
      if (FSize >= FCapacity)
        return false;
      // The index is kept because literal and distance bytes are appended behind this byte while
      // its remaining bits are still being filled.
      FBitByte = FSize;
      FOut[FSize++] = 0;
      FBitsLeft = 8;
    }
    --FBitsLeft;
    if (AValue)
      FOut[FBitByte] |= static_cast<uint8_t>(1u << FBitsLeft);
    return true;
  }
  bool Literal(uint8_t AValue) { return Bit(0) && Byte(AValue); }
  bool Copy(int32_t ALength, int32_t ADistance) {
    if (!Bit(1))
      return false;
    // Length 6 gives v = 5, binary 101: after the copy bit come 1 0 and 1 1 for the two digits
    // below the leading 1, then the closing 0. Length 2 gives v = 1, which has no such digits, so
    // the closing 0 follows at once.
    const uint32_t v = static_cast<uint32_t>(ALength - 1);
    int32_t top = 31;
    while (top > 0 && (v >> top) == 0)
      --top;
    for (int32_t i = top - 1; i >= 0; --i)
      if (!Bit(1) || !Bit((v >> i) & 1))
        return false;
    if (!Bit(0))
      return false;
    // Distance 300 gives o = 299: the byte is 43 + 128 = 171, and bits 10 to 7 follow as 0 0 1 0,
    // which the reader adds up as 43 + 256.
    const int32_t o = ADistance - 1;
    if (o < 128)
      return Byte(static_cast<uint8_t>(o));
    return Byte(static_cast<uint8_t>((o & 127) | 128)) && Bit((o >> 10) & 1) && Bit((o >> 9) & 1) &&
           Bit((o >> 8) & 1) && Bit((o >> 7) & 1);
  }
  bool End() {
    // 33 bits are one copy bit and 16 pairs of 1 1. The reader takes this as a length too long to
    // be real: the longest copy in a block, 15999 bytes, needs only 13 pairs.
    for (int32_t i = 0; i < 33; ++i)
      if (!Bit(1))
        return false;
    // These bits go into a byte that is already open, so they need no capacity and cannot fail.
    while (FBitsLeft > 0)
      Bit(1);
    return true;
  }
  size_t Size() const { return FSize; }

private:
  uint8_t *FOut;
  size_t FCapacity;
  size_t FSize = 0;
  size_t FBitByte = 0;
  int32_t FBitsLeft = 0;
};

// Bits and bytes of one block on the reading side; false once the block's input is used up.
class TBlockReader {
public:
  TBlockReader(const uint8_t *AData, size_t ALength) : FData(AData), FLength(ALength) {}
  bool Byte(int32_t &AValue) {
    if (FPos >= FLength)
      return false;
    AValue = FData[FPos++];
    return true;
  }
  bool Bit(int32_t &AValue) {
    if (FBitsLeft == 0) {
      if (FPos >= FLength)
        return false;
      FBitByte = FData[FPos++];
      FBitsLeft = 8;
    }
    --FBitsLeft;
    AValue = (FBitByte >> FBitsLeft) & 1;
    return true;
  }

private:
  const uint8_t *FData;
  size_t FLength;
  size_t FPos = 0;
  uint8_t FBitByte = 0;
  int32_t FBitsLeft = 0;
};

// How decoding a block ended: with its end marker, with its input used up, or at a fault.
enum class TBlockEnd { Marker, UsedUp, Fault };

// Decodes one block into ARaw from AOut on.
TBlockEnd UnpackBlock(const uint8_t *AData, size_t ALength, std::vector<uint8_t> &ARaw, size_t &AOut) {
  TBlockReader in(AData, ALength);
  // Output of earlier blocks lies before this index and may not serve as a copy source.
  const size_t start = AOut;
  for (;;) {
    int32_t bit = 0;
    if (!in.Bit(bit))
      return TBlockEnd::UsedUp;
    if (bit == 0) {
      int32_t value = 0;
      if (!in.Byte(value))
        return TBlockEnd::UsedUp;
      if (AOut >= ARaw.size())
        return TBlockEnd::Fault;
      ARaw[AOut++] = static_cast<uint8_t>(value);
      continue;
    }
    // The leading 1 of length - 1 is not stored, so n starts with it and each digit is shifted in
    // below.
    int32_t n = 1;
    for (;;) {
      int32_t more = 0, digit = 0;
      if (!in.Bit(more))
        return TBlockEnd::UsedUp;
      if (more == 0)
        break;
      if (!in.Bit(digit))
        return TBlockEnd::UsedUp;
      // After 15 digits n has its bit 15 set, so a 16th pair can only belong to the end marker.
      // The test comes after the digit is read, which makes the marker exactly 1 + 2 * 16 = 33
      // bits.
      if (n & 0x8000)
        return TBlockEnd::Marker;
      n = 2 * n + digit;
    }
    const int32_t length = n + 1;
    int32_t o = 0;
    if (!in.Byte(o))
      return TBlockEnd::UsedUp;
    if (o & 128) {
      o &= 127;
      for (const int32_t weight : {1024, 512, 256, 128}) {
        int32_t b = 0;
        if (!in.Bit(b))
          return TBlockEnd::UsedUp;
        o += weight * b;
      }
    }
    const size_t distance = static_cast<size_t>(o) + 1;
    if (distance > AOut - start)
      return TBlockEnd::Fault;
    // Byte by byte on purpose: with a distance shorter than the length the source runs into bytes
    // written by this same loop. Distance 1 repeats the last byte, which a memcpy would not do.
    for (int32_t i = 0; i < length; ++i, ++AOut) {
      if (AOut >= ARaw.size())
        return TBlockEnd::Fault;
      ARaw[AOut] = ARaw[AOut - distance];
    }
  }
}

} // namespace

int64_t G9bRawDataSize(uint8_t ABitsPerPixel, int32_t AWidth, int32_t AHeight) {
  const int64_t w = AWidth, h = AHeight;
  switch (ABitsPerPixel) {
  // A line is rounded up to whole bytes: a width of 5 at 2 bits takes 2 bytes per line.
  case 2: return (w + 3) / 4 * h;
  case 4: return (w + 1) / 2 * h;
  case 8: return w * h;
  case 16: return 2 * w * h;
  default: return 0;
  }
}

int64_t BuildG9bHeader(uint8_t *AHeader, uint8_t ABitsPerPixel, uint8_t AColorType, int32_t AWidth, int32_t AHeight) {
  // Besides the fields not set below, this gives the zero high byte of the header size and
  // compression 0. It runs before the checks, so the buffer is cleared even when they raise.
  std::memset(AHeader, 0, G9bHeaderSize);
  const int32_t entries = ModePaletteEntries(ABitsPerPixel, AColorType);
  if (entries < 0 || AWidth < 1 || AWidth > G9bMaxSide || AHeight < 1 || AHeight > G9bMaxSide ||
      (ABitsPerPixel == 2 && AWidth % 4 != 0) || (ABitsPerPixel == 4 && AWidth % 2 != 0))
    RaiseInternalError();
  const int64_t size = G9bRawDataSize(ABitsPerPixel, AWidth, AHeight);
  std::memcpy(AHeader, "G9B", 3);
  AHeader[3] = 11;
  AHeader[5] = ABitsPerPixel;
  AHeader[6] = AColorType;
  AHeader[7] = static_cast<uint8_t>(entries);
  PutLE16(AHeader + 8, static_cast<uint32_t>(AWidth));
  PutLE16(AHeader + 10, static_cast<uint32_t>(AHeight));
  // The limit of the 24-bit field is enforced here: 8000 x 8000 at 16 bits passes the checks
  // above, but its 128000000 bytes raise the error.
  SetG9bDataSize(AHeader, size);
  return size;
}

int64_t G9bPaletteOffset(const uint8_t *AHeader) {
  // The stored header size does not count the 3 magic bytes and its own 2 bytes: 11 + 5 = 16.
  return int64_t{LE16(AHeader + 3)} + 5;
}

int64_t G9bDataOffset(const uint8_t *AHeader) {
  // With 64 palette entries this is 11 + 192 + 5 = 208.
  return int64_t{LE16(AHeader + 3)} + 3 * int64_t{AHeader[7]} + 5;
}

int64_t GetG9bDataSize(const uint8_t *AHeader) {
  return LE24(AHeader + 13);
}

void SetG9bDataSize(uint8_t *AHeader, int64_t ASize) {
  if (ASize < 0 || ASize > G9bMaxDataSize)
    RaiseInternalError();
  PutLE16(AHeader + 13, static_cast<uint32_t>(ASize));
  AHeader[15] = static_cast<uint8_t>(ASize >> 16);
}

bool CheckG9bFile(const uint8_t *AData, size_t ASize) {
  if (!AData || ASize < G9bHeaderSize || std::memcmp(AData, "G9B", 3) != 0)
    return false;
  const int64_t headerSize = LE16(AData + 3);
  if (headerSize < 11 || int64_t(ASize) < headerSize + 5)
    return false;
  const int32_t width = LE16(AData + 8), height = LE16(AData + 10);
  if (width < 1 || width > G9bMaxSide || height < 1 || height > G9bMaxSide)
    return false;
  const int32_t entries = ModePaletteEntries(AData[5], AData[6]);
  if (entries < 0 || AData[7] > entries)
    return false;
  const int64_t dataOffset = G9bDataOffset(AData);
  // This must precede the palette loop: the palette ends where the data starts, so data inside the
  // file means that the loop reads inside it too.
  if (dataOffset >= int64_t(ASize))
    return false;
  const int64_t palette = G9bPaletteOffset(AData);
  for (int64_t i = 0; i < 3 * int64_t{AData[7]}; ++i)
    if (AData[palette + i] >= 32)
      return false;
  return true;
}

void FillV9990Bd8Palette(TPxPalette256 &APalette) {
  static constexpr int32_t RedGreen[8] = {0, 4, 9, 13, 18, 22, 27, 31};
  static constexpr int32_t Blue[4] = {0, 11, 21, 31};
  // Rounds to the nearest 8-bit value: level 4 gives 1035 / 31 = 33, level 31 gives 255.
  const auto expand = [](int32_t ALevel) { return static_cast<uint8_t>((ALevel * 255 + 15) / 31); };
  TPxPaletteUpdate update(APalette);
  APalette.Clear();
  // The nesting sets the index, 32 * g + 4 * r + b: entry 37 has g, r and b all 1 and becomes red
  // 33, green 33, blue 90.
  for (int32_t g = 0; g < 8; ++g)
    for (int32_t r = 0; r < 8; ++r)
      for (int32_t b = 0; b < 4; ++b)
        APalette.AddStdRGB(MakeStdRGBColor(expand(RedGreen[r]), expand(RedGreen[g]), expand(Blue[b])));
}

size_t CompressG9bBlock(const uint8_t *AData, size_t ALength, uint8_t *AOutput, size_t ACapacity) {
  // Chains of the earlier positions of every two-byte prefix, latest first: a match of two or more bytes
  // starts with its prefix, so walking the chain finds every one, the smallest distance first.
  const int32_t length = static_cast<int32_t>(std::min<size_t>(ALength, G9bBlockSize));
  // head holds the latest position of each byte pair, previous the one before it with the same
  // pair; -1 ends a chain.
  std::vector<int32_t> head(65536, -1), previous(size_t(std::max(length, 1)), -1);
  const auto insert = [&](int32_t APos) {
    // The last byte of the block starts no pair.
    if (APos + 1 >= length)
      return;
    const int32_t key = AData[APos] << 8 | AData[APos + 1];
    previous[size_t(APos)] = head[size_t(key)];
    head[size_t(key)] = APos;
  };
  TBlockWriter out(AOutput, ACapacity);
  int32_t pos = 0;
  while (pos < length) {
    const int32_t remaining = length - pos;
    int32_t bestLength = 0, bestDistance = 0;
    if (remaining >= MinMatch) {
      // Positions along a chain only decrease, so the first one beyond MaxDistance ends the
      // search.
      for (int32_t candidate = head[size_t(AData[pos] << 8 | AData[pos + 1])];
           candidate >= 0 && pos - candidate <= MaxDistance; candidate = previous[size_t(candidate)]) {
        int32_t n = MinMatch;
        // The comparison may run past pos into the bytes being matched. Ten equal bytes become one
        // literal and a copy of length 9 at distance 1.
        while (n < remaining && AData[candidate + n] == AData[pos + n])
          ++n;
        // Strictly greater, so that among equal lengths the nearest candidate found first is kept.
        if (n > bestLength) {
          bestLength = n;
          bestDistance = pos - candidate;
          if (n == remaining)
            break;
        }
      }
    }
    if (bestLength >= MinMatch) {
      if (!out.Copy(bestLength, bestDistance))
        return 0;
    } else {
      bestLength = 1;
      if (!out.Literal(AData[pos]))
        return 0;
    }
    // Positions inside a copy are entered as well, so later matches can start in the middle of it.
    // They go in after the search, which keeps pos from finding itself.
    for (int32_t i = 0; i < bestLength; ++i)
      insert(pos + i);
    pos += bestLength;
  }
  return out.End() ? out.Size() : 0;
}

size_t CompressG9bData(const uint8_t *AData, size_t ALength, uint8_t *AOutput, size_t ACapacity) {
  const int64_t blocks = G9bBlockCount(int64_t(ALength));
  if (blocks < 1 || blocks > G9bMaxBlocks || ACapacity < 1)
    return 0;
  // Each block into a buffer of its own that any block fits (a literal costs 9 bits, the end 5 bytes).
  constexpr size_t BlockCapacity = G9bBlockSize + G9bBlockSize / 8 + 8;
  std::vector<std::vector<uint8_t>> packed(static_cast<size_t>(blocks));
  std::vector<size_t> sizes(size_t(blocks), 0);
  // Each job writes only the elements of packed and sizes that belong to its own blocks, so no
  // lock is needed; joining them in block order below makes the result independent of the job
  // order.
  PxRunRanges(PxSplitRanges(int32_t(blocks)), [&](int32_t, const TPxRange &ARange) {
    for (int32_t b = ARange.First; b <= ARange.Last; ++b) {
      const size_t first = size_t(b) * G9bBlockSize;
      packed[size_t(b)].resize(BlockCapacity);
      sizes[size_t(b)] = CompressG9bBlock(AData + first, std::min<size_t>(G9bBlockSize, ALength - first),
                                          packed[size_t(b)].data(), BlockCapacity);
    }
  });
  size_t at = 0;
  AOutput[at++] = static_cast<uint8_t>(blocks);
  for (int64_t b = 0; b < blocks; ++b) {
    const size_t size = sizes[size_t(b)];
    // A size of 0 is a block that failed, and a length above 0xFFFF would not fit its 16-bit
    // field. On a return of 0 the output may already hold the blocks before this one.
    if (size == 0 || size > 0xFFFF || at + 2 + size > ACapacity)
      return 0;
    PutLE16(AOutput + at, static_cast<uint32_t>(size));
    std::memcpy(AOutput + at + 2, packed[size_t(b)].data(), size);
    at += 2 + size;
  }
  return at;
}

bool UnpackG9bData(const uint8_t *AData, size_t ALength, std::vector<uint8_t> &ARaw) {
  size_t out = 0;
  // Whether the data ran out with raw bytes still to come.
  const auto endsEarly = [&](bool AUsedUp) { return AUsedUp && out < ARaw.size(); };
  if (ALength == 0)
    return endsEarly(true);
  if (AData[0] == 0)
    return false;
  const int32_t blocks = AData[0];
  size_t pos = 1;
  for (int32_t b = 0; b < blocks; ++b) {
    // pos never passes ALength, so the unsigned subtraction cannot wrap.
    if (ALength - pos < 2)
      return endsEarly(true);
    const size_t length = LE16(AData + pos);
    pos += 2;
    if (length == 0)
      return false;
    const size_t available = std::min(length, ALength - pos);
    const TBlockEnd end = UnpackBlock(AData + pos, available, ARaw, out);
    // Input used up counts as an early end only if the block was cut by the end of the data. A
    // complete block that lacks its marker is a fault and gives false.
    if (end != TBlockEnd::Marker)
      return endsEarly(end == TBlockEnd::UsedUp && available < length);
    // Moves on by the stored length, not by the bytes decoded, so anything behind the end marker
    // inside a block is skipped.
    pos += available;
  }
  return false;
}
