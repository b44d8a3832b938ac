/*
 * Keeps a picture as byte-packed rows and shrinks it while a reader decodes it, so that it stays
 * within a pixel budget. LoadPicture picks the reader by content; the reader announces the full
 * size with TPxPictureRows::Start, which sizes the picture, then delivers pixels as whole rows,
 * single indexes or rows of interlaced passes. Sampled indexes go straight into the picture, while
 * true-colour samples are summed per block and divided later, so Finish has to follow the last row
 * of a true-colour picture. PictureReductionText words the outcome for the user.
 */
#include "PxPicture.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "PxColor.h"

#include "SysUtils.h"
#include "TBitmap32.h"

// Depth and size are checked before any member changes, so a refused call leaves the picture as it
// was.
void TPxPicture::SetSize(int32_t width, int32_t height, uint8_t bitsPerPixel) {
  if (bitsPerPixel != 1 && bitsPerPixel != 2 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24 &&
      bitsPerPixel != 32)
    throw EOSError(ERROR_INVALID_PARAMETER);
  CheckPictureSize(width, height);
  // Rounded up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes. The 64-bit
  // arithmetic carries over to the product with the height.
  const int64_t stride = (int64_t{width} * bitsPerPixel + 7) / 8;
  FBits.assign(static_cast<size_t>(stride * height), 0);
  FWidth = width;
  FHeight = height;
  // A reader that keeps the picture reduced must set the file's size after this call, which
  // overwrites it.
  FFileWidth = FClaimedWidth = width;
  FFileHeight = FClaimedHeight = height;
  FDataEnd = TPxPictureEnd::peWhole;
  FBitsPerPixel = bitsPerPixel;
  FStride = stride;
}

// x and y are not checked. At 2 bits, pixel 5 lies in byte 5 >> 2 = 1, shifted by 6 - 2 * 1 = 4
// bits.
uint8_t TPxPicture::PixelIndex(int32_t x, int32_t y) const {
  const uint8_t *row = ScanLine(y);
  switch (FBitsPerPixel) {
  case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
  case 2: return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
  case 4: return (row[x >> 1] >> (4 - 4 * (x & 1))) & 15;
  default: return row[x];
  }
}

// Clears the pixel's bits and then sets them. The index is masked to the depth, so an index too
// large for it cannot spill into the neighbouring pixels of the byte.
void TPxPicture::SetPixelIndex(int32_t x, int32_t y, uint8_t index) {
  uint8_t *row = ScanLine(y);
  switch (FBitsPerPixel) {
  case 1: {
    const int shift = 7 - (x & 7);
    row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~(1 << shift)) | ((index & 1) << shift));
    break;
  }
  case 2: {
    const int shift = 6 - 2 * (x & 3);
    row[x >> 2] = static_cast<uint8_t>((row[x >> 2] & ~(3 << shift)) | ((index & 3) << shift));
    break;
  }
  case 4: {
    const int shift = 4 - 4 * (x & 1);
    row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(15 << shift)) | ((index & 15) << shift));
    break;
  }
  default: row[x] = index;
  }
}

// Counts up from 1, so the first factor that fits is the smallest. With a budget of 33554432,
// 12000 x 9000 is too large at factor 1, but 6000 x 4500 = 27000000 fits at factor 2. The factor
// stops at the longer side, where the picture is down to one pixel.
int32_t TPxPictureRows::FactorFor(int64_t AWidth, int64_t AHeight, int64_t AWorkingPixels) {
  int64_t factor = 1;
  while (AWorkingPixels > 0 && factor < std::max(AWidth, AHeight) &&
         ((AWidth + factor - 1) / factor) * ((AHeight + factor - 1) / factor) > AWorkingPixels)
    ++factor;
  return static_cast<int32_t>(factor);
}

void TPxPictureRows::Start(int32_t AWidth, int32_t AHeight, uint8_t ABitsPerPixel) {
  FWidth = AWidth;
  FHeight = AHeight;
  FFactor = FactorFor(AWidth, AHeight, FBudget);
  FPicture.SetSize((AWidth + FFactor - 1) / FFactor, (AHeight + FFactor - 1) / FFactor, ABitsPerPixel);
  // Must come after SetSize, which has just recorded the reduced size as the file's.
  FPicture.SetFileSize(AWidth, AHeight);
  FChannels = ABitsPerPixel <= 8 ? 0 : ABitsPerPixel / 8;
  FBlock = -1;
  FBlockRows = 0;
  FPasses = false;
  FHigh8 = {};
  FHigh32 = {};
  // At factor 1 Row points into the picture itself, so no row buffer or sums are needed.
  if (FFactor == 1)
    return;
  FRow.assign(static_cast<size_t>((int64_t{AWidth} * ABitsPerPixel + 7) / 8), 0);
  FSums.assign(FChannels == 0 ? 0 : static_cast<size_t>(FPicture.Width()) * FChannels, 0);
}

void TPxPictureRows::RowDone(int32_t y) {
  if (FFactor == 1)
    return;
  if (FChannels == 0) {
    // Only the top row of each block supplies indexes; the other rows are dropped, since averaging
    // indexes would give meaningless colours.
    if (y % FFactor != 0)
      return;
    const uint8_t depth = FPicture.BitsPerPixel();
    for (int32_t x = 0, to = 0; x < FWidth; x += FFactor, ++to) {
      // The pixel's first bit, counted from the most significant. At depth 4, pixel 3 starts at
      // bit 12: byte 1, bit 4, hence a shift of 8 - 4 - 4 = 0. The product is 64-bit because it
      // can exceed 32 bits in a wide row.
      const int32_t bit = static_cast<int32_t>(int64_t{x} * depth % 8);
      const uint8_t byte = FRow[static_cast<size_t>(int64_t{x} * depth / 8)];
      FPicture.SetPixelIndex(to, y / FFactor, static_cast<uint8_t>((byte >> (8 - depth - bit)) & ((1 << depth) - 1)));
    }
    return;
  }
  // A row of another block closes the one being summed. This is why the rows of a block must
  // arrive together: a block resumed later would overwrite its first mean.
  if (y / FFactor != FBlock) {
    StoreBlock();
    FBlock = y / FFactor;
  }
  const uint8_t *src = FRow.data();
  uint64_t *sums = FSums.data();
  for (int32_t x = 0; x < FWidth; sums += FChannels) {
    // The last block is cut at the picture's right edge; StoreBlock divides by the same narrower
    // width.
    const int32_t end = std::min(FWidth, x + FFactor);
    for (; x < end; ++x, src += FChannels)
      for (int c = 0; c < FChannels; ++c)
        sums[c] += src[c];
  }
  ++FBlockRows;
}

void TPxPictureRows::SetPixelIndex(int32_t x, int32_t y, uint8_t index) {
  if (FFactor == 1)
    FPicture.SetPixelIndex(x, y, index);
  else if (x % FFactor == 0 && y % FFactor == 0)
    FPicture.SetPixelIndex(x / FFactor, y / FFactor, index);
}

void TPxPictureRows::PassRow(int32_t y, int32_t AFirst, int32_t AStep, const uint8_t *APixels, int32_t ACount) {
  // The high parts of the sums are allocated on the first pass row only, so pictures read by
  // RowDone don't pay for them. The low parts start at 0 because SetSize cleared the picture.
  if (!FPasses) {
    FPasses = true;
    if (FFactor > 1 && FChannels > 0) {
      const size_t samples = static_cast<size_t>(FPicture.Width()) * FPicture.Height() * FChannels;
      // The largest sum of a block is 255 * k * k. At factor 16 that is 65280, whose high part
      // fits one byte; at 17 it is 73695 and needs the wider buffer.
      if (255 * int64_t{FFactor} * FFactor <= 0xFFFF)
        FHigh8.assign(samples, 0);
      else
        FHigh32.assign(samples, 0);
    }
  }
  if (FChannels == 0) {
    if (y % FFactor != 0)
      return;
    const uint8_t depth = FPicture.BitsPerPixel();
    for (int32_t i = 0, x = AFirst; i < ACount; ++i, x += AStep) {
      if (x % FFactor != 0)
        continue;
      // The source is packed by i, the pixel's place in the pass, while x is its column in the
      // full picture.
      const int32_t bit = static_cast<int32_t>(int64_t{i} * depth % 8);
      const uint8_t byte = APixels[static_cast<size_t>(int64_t{i} * depth / 8)];
      FPicture.SetPixelIndex(x / FFactor, y / FFactor,
                             static_cast<uint8_t>((byte >> (8 - depth - bit)) & ((1 << depth) - 1)));
    }
    return;
  }
  if (FFactor == 1) {
    uint8_t *row = FPicture.ScanLine(y);
    for (int32_t i = 0, x = AFirst; i < ACount; ++i, x += AStep, APixels += FChannels)
      std::memcpy(row + static_cast<size_t>(x) * FChannels, APixels, static_cast<size_t>(FChannels));
    return;
  }
  if (!FHigh8.empty())
    AddPassRow(FHigh8.data(), y, AFirst, AStep, APixels, ACount);
  else
    AddPassRow(FHigh32.data(), y, AFirst, AStep, APixels, ACount);
}

namespace {

// A sample's sum goes on in the block's byte of the working copy (its low byte) and in AHigh (the rest).
template <int Channels, class THigh>
void AddPassPixels(uint8_t *ALow, THigh *AHigh, int32_t AFactor, int32_t AFirst, int32_t AStep, const uint8_t *APixels,
                   int32_t ACount) {
  // The same offset serves both buffers, because the picture's rows have no padding.
  size_t at = static_cast<size_t>(AFirst / AFactor) * Channels;
  int32_t within = AFirst % AFactor; // the column's place in its block
  for (int32_t i = 0; i < ACount; ++i, APixels += Channels) {
    for (int c = 0; c < Channels; ++c) {
      // At most 510, so the carry is 0 or 1: 200 + 100 = 300 leaves 44 in the low byte and adds 1
      // to the high part.
      const uint32_t sum = uint32_t{ALow[at + c]} + APixels[c];
      ALow[at + c] = static_cast<uint8_t>(sum);
      AHigh[at + c] = static_cast<THigh>(AHigh[at + c] + (sum >> 8));
    }
    // Moves on to the block of the next column without dividing. With factor 4, place 3 and step
    // 8, 11 drops to 7 and then 3, two blocks further on.
    for (within += AStep; within >= AFactor; within -= AFactor)
      at += Channels;
  }
}

} // namespace

template <class THigh>
void TPxPictureRows::AddPassRow(THigh *AHigh, int32_t y, int32_t AFirst, int32_t AStep, const uint8_t *APixels,
                                int32_t ACount) {
  const int32_t by = y / FFactor;
  uint8_t *low = FPicture.ScanLine(by);
  THigh *high = AHigh + static_cast<size_t>(by) * FPicture.Width() * FChannels;
  // True-colour pictures have 3 or 4 channels, as SetSize accepts no other depth above 8.
  if (FChannels == 3)
    AddPassPixels<3>(low, high, FFactor, AFirst, AStep, APixels, ACount);
  else
    AddPassPixels<4>(low, high, FFactor, AFirst, AStep, APixels, ACount);
}

template <class THigh> void TPxPictureRows::StorePassBlocks(const THigh *AHigh) {
  for (int32_t by = 0; by < FPicture.Height(); ++by) {
    uint8_t *low = FPicture.ScanLine(by);
    const THigh *high = AHigh + static_cast<size_t>(by) * FPicture.Width() * FChannels;
    // Blocks at the bottom edge have fewer rows: height 10 at factor 4 leaves 10 - 8 = 2 for the
    // last. The count is computed, not tallied, so it relies on the passes having delivered each
    // pixel once.
    const uint64_t rows = static_cast<uint64_t>(std::min(FFactor, FHeight - by * FFactor));
    for (int32_t bx = 0; bx < FPicture.Width(); ++bx) {
      const uint64_t count = static_cast<uint64_t>(std::min(FFactor, FWidth - bx * FFactor)) * rows;
      for (int c = 0; c < FChannels; ++c) {
        const size_t at = static_cast<size_t>(bx) * FChannels + c;
        const uint64_t sum = uint64_t{high[at]} << 8 | low[at];
        // The mean replaces the low byte of its own sum, so this may run only once per picture;
        // Finish empties the high buffers afterwards to ensure that.
        low[at] = static_cast<uint8_t>((sum + count / 2) / count);
      }
    }
  }
}

void TPxPictureRows::Finish() {
  // Does nothing after PassRow, which leaves FBlock at -1.
  StoreBlock();
  if (!FHigh8.empty())
    StorePassBlocks(FHigh8.data());
  else if (!FHigh32.empty())
    StorePassBlocks(FHigh32.data());
  FHigh8 = {};
  FHigh32 = {};
}

void TPxPictureRows::StoreBlock() {
  if (FBlock < 0 || FBlockRows == 0)
    return;
  uint8_t *dst = FPicture.ScanLine(FBlock);
  for (int32_t to = 0; to < FPicture.Width(); ++to) {
    // Uses the rows actually handed over, so a shorter block at the bottom edge gets a true mean.
    const uint64_t count = static_cast<uint64_t>(std::min(FFactor, FWidth - to * FFactor)) * FBlockRows;
    for (int c = 0; c < FChannels; ++c) {
      uint64_t &sum = FSums[static_cast<size_t>(to) * FChannels + c];
      // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3.
      dst[static_cast<size_t>(to) * FChannels + c] = static_cast<uint8_t>((sum + count / 2) / count);
      // The sums are reused for the next block and must start from 0.
      sum = 0;
    }
  }
  FBlock = -1;
  FBlockRows = 0;
}

std::string PictureReductionText(int32_t AFileWidth, int32_t AFileHeight, int32_t AWidth, int32_t AHeight,
                                 int32_t AClaimedWidth, int32_t AClaimedHeight, TPxPictureEnd AEnd) {
  const auto size = [](int32_t AX, int32_t AY) { return std::to_string(AX) + " x " + std::to_string(AY); };
  const bool reduced = AFileWidth != AWidth || AFileHeight != AHeight;
  std::string text;
  if ((AClaimedWidth == 0 && AClaimedHeight == 0) || (AClaimedWidth == AFileWidth && AClaimedHeight == AFileHeight))
    text = reduced ? "read reduced from " + size(AFileWidth, AFileHeight) + " to " + size(AWidth, AHeight) + " pixels"
                   : std::string();
  else
    text = "read as its first frame, " + size(AFileWidth, AFileHeight) + " of the " +
           size(AClaimedWidth, AClaimedHeight) + " screen" + (reduced ? ", reduced to " + size(AWidth, AHeight) : "");
  const char *early = nullptr;
  switch (AEnd) {
  case TPxPictureEnd::peWhole: return text;
  case TPxPictureEnd::peJpegGrey: early = "JPEG data that ends early: the rest of the picture is grey"; break;
  case TPxPictureEnd::peJpegDetail:
    early = "JPEG data that ends early: the picture lacks some of its detail or colour";
    break;
  case TPxPictureEnd::peBmpFirstColor:
    early = "BMP data that ends early: the rest of the picture is the first colour of its table";
    break;
  }
  // With nothing else to tell, the sentence starts at "read"; otherwise the cause is appended to
  // the sizes after a comma.
  return (text.empty() ? "read" : text + ",") + " from " + early;
}

void CheckPictureSides(const char *AFormat, int64_t width, int64_t height) {
  if (width <= 0 || height <= 0)
    throw Exception(std::string("Invalid ") + AFormat + " picture: a size of " + std::to_string(width) + " x " +
                    std::to_string(height) + " pixels");
}

void LoadPicture(TStream &stream, TPxPicture &picture, int64_t AWorkingPixels) {
  switch (DetectPictureKind(stream)) {
  case TPxPictureKind::pkBMP: LoadBmpPicture(stream, picture, AWorkingPixels); break;
  case TPxPictureKind::pkJPEG: LoadJpegPicture(stream, picture, AWorkingPixels); break;
  case TPxPictureKind::pkPNG: LoadPngPicture(stream, picture, AWorkingPixels); break;
  case TPxPictureKind::pkGIF: LoadGifPicture(stream, picture, AWorkingPixels); break;
  default: throw Exception("Unknown image type");
  }
}
