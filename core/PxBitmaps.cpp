/*
 * Keeps indexed and 24-bit pictures in bottom-up device-independent bitmaps and turns them into
 * 32-bit ones. The base class owns the palette, the pixel block and any extra frames; each depth's
 * subclass allocates its block in its constructor and supplies pixel access, which the base's
 * scaling and conversion loops call. Pixel coordinates count from the top left, and row flipping
 * and mirroring are applied only when an address is formed. The two list classes own their bitmaps
 * and hand out references.
 */
#include "PxBitmaps.h"

#include <algorithm>

#include "PxPalette.h"
#include "PxPixelPacking.h"
#include "SysUtils.h"

// Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, rounded up to 96, so 12
// bytes. A depth of 15 takes 16 bits per pixel in memory. The sum is done in 64 bits so that width
// times depth can't overflow on the way.
int32_t PxDIBBytesPerLine(int32_t width, int32_t bitsPerPixel) {
  const int64_t bits = bitsPerPixel == 15 ? 16 : bitsPerPixel;
  return static_cast<int32_t>(((int64_t{width} * bits + 31) & ~int64_t{31}) / 8);
}

// Depths above 8 give 0, since their pixels hold the colour itself and need no table.
int32_t PxPaletteSizeForBits(int32_t bitsPerPixel) {
  return bitsPerPixel >= 1 && bitsPerPixel <= 8 ? 1 << bitsPerPixel : 0;
}

// Accepts 1, 4, 8 and 24 bits only; any other depth or a negative size raises an internal error
// before anything is allocated.
TBitmap32 PxDIBToBitmap32(const TPxDIB &dib) {
  const int32_t bits = dib.BitCount;
  if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || dib.Width < 0 || dib.Height < 0)
    RaiseInternalError();
  const int32_t stride = PxDIBBytesPerLine(dib.Width, bits);
  // Bits must hold every padded row, or the loop below would read past its end. The product is
  // 64-bit, as stride times height can exceed 32 bits.
  if (int64_t{stride} * dib.Height > static_cast<int64_t>(dib.Bits.size()))
    RaiseInternalError();
  TBitmap32 result(dib.Width, dib.Height);
  for (int32_t y = 0; y < dib.Height; ++y) {
    // The bottom row comes first in memory, so picture row 0 is read from the last stored row.
    const uint8_t *row = dib.Bits.data() + static_cast<size_t>(dib.Height - 1 - y) * static_cast<size_t>(stride);
    TColor32 *out = result.ScanLine(y);
    for (int32_t x = 0; x < dib.Width; ++x) {
      uint32_t color;
      if (bits == 24) {
        const uint8_t *p = row + static_cast<ptrdiff_t>(x) * 3;
        color = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
      } else {
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 is the low half of byte 1;
        // at 1 bit, x = 10 is byte 1 shifted right by 5.
        const size_t value = bits == 8   ? row[x]
                             : bits == 4 ? (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F
                                         : (row[x / 8] >> (7 - x % 8)) & 1;
        // A table may be shorter than the depth allows; values beyond its end become black. The
        // entry's top byte is masked off because the alpha is set separately below.
        color = value < dib.ColorTable.size() ? dib.ColorTable[value] & 0xFFFFFFu : 0;
      }
      out[x] = 0xFF000000u | color;
    }
  }
  return result;
}

namespace {

void CheckScale(int32_t scaleX, int32_t scaleY) {
  if (scaleX < 1 || scaleY < 1)
    RaiseInternalError();
}

// The scaled picture's size, refused (before anything is allocated) beyond the picture limits.
void CheckScaledSize(int32_t width, int32_t height, int32_t scaleX, int32_t scaleY) {
  // The factors are checked first, so the size check below sees only products with factors of 1 or
  // more. Those products are 64-bit and can't wrap to a small, acceptable size.
  CheckScale(scaleX, scaleY);
  CheckPictureSize(int64_t{width} * scaleX, int64_t{height} * scaleY);
}

// Pixel x of a 24-bit row: blue, green, red.
PX_PACKING_INLINE void SetPixel24(uint8_t *row, int32_t x, int32_t color) {
  uint8_t *p = row + 3 * static_cast<ptrdiff_t>(x);
  p[0] = static_cast<uint8_t>(color);
  p[1] = static_cast<uint8_t>(color >> 8);
  p[2] = static_cast<uint8_t>(color >> 16);
}

// Fills block (x, y) of size scaleX x scaleY of dest with color.
void FillBlock(TBitmap32 &dest, int32_t x, int32_t y, int32_t scaleX, int32_t scaleY, TColor32 color) {
  for (int32_t dy = 0; dy < scaleY; ++dy) {
    // With a scale of 3 x 2, block (4, 1) covers columns 12 to 14 of rows 2 and 3.
    TColor32 *row = dest.ScanLine(y * scaleY + dy) + static_cast<ptrdiff_t>(x) * scaleX;
    std::fill(row, row + scaleX, color);
  }
}

} // namespace

// No pixels exist yet after this constructor: the subclass must call AllocateDIB with its depth
// before any pixel is touched.
TPxBitmap::TPxBitmap(int32_t width, int32_t height, const TPxPalette256 *palette)
    : TPxBitmapData(width, height, nullptr), FPalette(std::make_unique<TPxPalette256>()) {
  FPalette->Assign(palette);
}

TPxBitmap::~TPxBitmap() = default;

// Creates the zeroed pixel block and sets FBits, FBytesPerLine and FBitsPerPixel to match it;
// GetScanline and SetPixels depend on these agreeing.
void TPxBitmap::AllocateDIB(int32_t bitsPerPixel, bool withPalette) {
  CheckPictureSize(FWidth, FHeight);
  auto dib = std::make_unique<TPxDIB>();
  dib->Width = FWidth;
  dib->Height = FHeight;
  dib->BitCount = static_cast<uint16_t>(bitsPerPixel);
  const int32_t bytesPerLine = PxDIBBytesPerLine(FWidth, bitsPerPixel);
  dib->SizeImage = static_cast<uint32_t>(int64_t{bytesPerLine} * FHeight);
  if (withPalette) {
    dib->ColorTable = ValueColors(bitsPerPixel);
    // The table is cut to the palette's real length: a 10-colour palette at 4 bits leaves 10
    // entries, not 16.
    dib->ColorTable.resize(std::min(dib->ColorTable.size(), static_cast<size_t>(FPalette->GetCount())));
  } else {
    // Without a palette the table is all black, except that at 1 bit value 1 is white.
    dib->ColorTable.assign(static_cast<size_t>(PxPaletteSizeForBits(bitsPerPixel)), 0);
    if (dib->ColorTable.size() == 2)
      dib->ColorTable[1] = 0xFFFFFF;
  }
  dib->Bits.assign(dib->SizeImage, 0);
  FHandle = std::move(dib);
  // FBits points into the DIB's own vector, so that vector must not be resized while the bitmap
  // uses it.
  FBits = FHandle->Bits.data();
  FBytesPerLine = bytesPerLine;
  FBitsPerPixel = bitsPerPixel;
}

// The index isn't checked. With a height of 192, row 0 starts 191 strides into the block and row
// 191 at its beginning.
uint8_t *TPxBitmap::GetScanline(int32_t index) const {
  return FBits + static_cast<intptr_t>(FHeight - index - 1) * FBytesPerLine;
}

// Writes a run of values in row y, with the same result as SetPixel on each but with the row,
// depth and mirroring worked out once. Nothing is clipped: x and x + count must stay within the
// width.
void TPxBitmap::SetPixels(int32_t x, int32_t y, const int32_t *values, int32_t count) {
  uint8_t *row = GetScanline(y);
  // The columns in memory: x, x + 1, ... or, mirrored, Width - 1 - x, Width - 2 - x, ...
  const int32_t step = FMirror ? -1 : 1;
  // Mirrored, a run from x = 0 in a 256-pixel row fills columns 255, 254 and so on downwards.
  int32_t column = FMirror ? FWidth - 1 - x : x;
  switch (FBitsPerPixel) {
  case 1:
    for (int32_t i = 0; i < count; ++i, column += step)
      SetPacked1(row, column, values[i]);
    break;
  case 4:
    for (int32_t i = 0; i < count; ++i, column += step)
      SetPacked4(row, column, values[i]);
    break;
  case 8:
    for (int32_t i = 0; i < count; ++i, column += step)
      row[column] = static_cast<uint8_t>(values[i]);
    break;
  default:
    for (int32_t i = 0; i < count; ++i, column += step)
      SetPixel24(row, column, values[i]);
    break;
  }
}

// The result has the full size for the depth, with black for entries the palette lacks, and is
// empty above 8 bits.
std::vector<uint32_t> TPxBitmap::ValueColors(int32_t bitsPerPixel) const {
  std::vector<uint32_t> colors(static_cast<size_t>(PxPaletteSizeForBits(bitsPerPixel)), 0);
  const int32_t n = std::min(static_cast<int32_t>(colors.size()), FPalette->GetCount());
  for (int32_t i = 0; i < n; ++i)
    colors[static_cast<size_t>(i)] = FPalette->GetRGBQuad(i);
  return colors;
}

TBitmap32 TPxBitmap::ToBitmap32(int32_t scaleX, int32_t scaleY) const {
  CheckScaledSize(FWidth, FHeight, scaleX, scaleY);
  const std::vector<uint32_t> colors = ValueColors(FBitsPerPixel);
  TBitmap32 result(FWidth * scaleX, FHeight * scaleY);
  for (int32_t y = 0; y < FHeight; ++y)
    for (int32_t x = 0; x < FWidth; ++x) {
      const auto value = static_cast<size_t>(GetPixel(x, y));
      FillBlock(result, x, y, scaleX, scaleY, (value < colors.size() ? colors[value] : 0) | 0xFF000000u);
    }
  return result;
}

// Copies pixel values, not colours. Both sides go through GetPixel and SetPixel, so mirroring of
// either bitmap is already accounted for.
std::unique_ptr<TPxBitmap> TPxBitmap::CreateScaledCopy(int32_t scaleX, int32_t scaleY) const {
  CheckScaledSize(FWidth, FHeight, scaleX, scaleY);
  std::unique_ptr<TPxBitmap> result = CreateSame(FWidth * scaleX, FHeight * scaleY);
  for (int32_t y = 0; y < FHeight; ++y)
    for (int32_t x = 0; x < FWidth; ++x) {
      const int32_t value = GetPixel(x, y);
      for (int32_t dy = 0; dy < scaleY; ++dy)
        for (int32_t dx = 0; dx < scaleX; ++dx)
          result->SetPixel(x * scaleX + dx, y * scaleY + dy, value);
    }
  return result;
}

// Picks the smallest depth that holds the palette: 2 colours take 1 bit, 3 take 4 bits, 17 take 8.
// A null palette counts as 257 and so gives a 24-bit frame. The frame has this bitmap's size and
// belongs to FFrames, which is created with the first one.
TPxBitmap &TPxBitmap::AddFrame(const TPxPalette256 *palette) {
  std::unique_ptr<TPxBitmap> frame;
  const int32_t colors = palette != nullptr ? palette->GetCount() : 257;
  if (colors <= 2)
    frame = std::make_unique<TPxBitmap1>(FWidth, FHeight, palette);
  else if (colors <= 16)
    frame = std::make_unique<TPxBitmap4>(FWidth, FHeight, palette);
  else if (colors <= 256)
    frame = std::make_unique<TPxBitmap8>(FWidth, FHeight, palette);
  else
    frame = std::make_unique<TPxBitmap24>(FWidth, FHeight);
  if (!FFrames)
    FFrames = std::make_unique<TPxBitmapList>();
  return FFrames->GetBitmap(FFrames->Add(std::move(frame)));
}

// Ownership passes to the caller, and the result is null if no frame was added. A later AddFrame
// starts a new list.
std::unique_ptr<TPxBitmapList> TPxBitmap::ExtractFrames() {
  return std::move(FFrames);
}

// FBits keeps pointing into the block handed over, so pixel calls on this bitmap afterwards need
// the caller to keep that DIB alive.
std::unique_ptr<TPxDIB> TPxBitmap::DetachHandle() {
  return std::move(FHandle);
}

TPxBitmap1::TPxBitmap1(int32_t width, int32_t height, const TPxPalette256 *palette)
    : TPxBitmap(width, height, palette) {
  AllocateDIB(1, palette != nullptr);
}

int32_t TPxBitmap1::GetPixel(int32_t x, int32_t y) const {
  return GetPacked1(GetScanline(y), MirrorX(x));
}

void TPxBitmap1::SetPixel(int32_t x, int32_t y, int32_t color) {
  SetPacked1(GetScanline(y), MirrorX(x), color);
}

std::unique_ptr<TPxBitmap> TPxBitmap1::CreateSame(int32_t width, int32_t height) const {
  return std::make_unique<TPxBitmap1>(width, height);
}

TPxStdRGBColor TPxBitmap1::GetStdRGBPixel(int32_t x, int32_t y) const {
  return GetPixel(x, y) != 0 ? TPxStdRGBColor{255, 255, 255} : TPxStdRGBColor{0, 0, 0};
}

// Flips the stored values 0 and 1; the colour table is left alone.
void TPxBitmap1::InvertPixels() {
  for (int32_t y = 0; y < FHeight; ++y)
    for (int32_t x = 0; x < FWidth; ++x)
      SetPixel(x, y, 1 - GetPixel(x, y));
}

TPxBitmap4::TPxBitmap4(int32_t width, int32_t height, const TPxPalette256 *palette)
    : TPxBitmap(width, height, palette) {
  AllocateDIB(4, palette != nullptr);
}

int32_t TPxBitmap4::GetPixel(int32_t x, int32_t y) const {
  return GetPacked4(GetScanline(y), MirrorX(x));
}

void TPxBitmap4::SetPixel(int32_t x, int32_t y, int32_t color) {
  SetPacked4(GetScanline(y), MirrorX(x), color);
}

// Passing on the palette keeps copied pixel values meaning the same colours; the 8-bit version
// does likewise.
std::unique_ptr<TPxBitmap> TPxBitmap4::CreateSame(int32_t width, int32_t height) const {
  return std::make_unique<TPxBitmap4>(width, height, &Palette());
}

TPxStdRGBColor TPxBitmap4::GetStdRGBPixel(int32_t x, int32_t y) const {
  return Palette().GetStdRGB(GetPixel(x, y));
}

TPxBitmap8::TPxBitmap8(int32_t width, int32_t height, const TPxPalette256 *palette)
    : TPxBitmap(width, height, palette) {
  AllocateDIB(8, palette != nullptr);
}

int32_t TPxBitmap8::GetPixel(int32_t x, int32_t y) const {
  return GetScanline(y)[MirrorX(x)];
}

void TPxBitmap8::SetPixel(int32_t x, int32_t y, int32_t color) {
  GetScanline(y)[MirrorX(x)] = static_cast<uint8_t>(color);
}

std::unique_ptr<TPxBitmap> TPxBitmap8::CreateSame(int32_t width, int32_t height) const {
  return std::make_unique<TPxBitmap8>(width, height, &Palette());
}

TPxStdRGBColor TPxBitmap8::GetStdRGBPixel(int32_t x, int32_t y) const {
  return Palette().GetStdRGB(GetPixel(x, y));
}

TPxBitmap24::TPxBitmap24(int32_t width, int32_t height) : TPxBitmap(width, height, nullptr) {
  AllocateDIB(24, false);
}

// The delegated constructor allocates the block first, so SetPixel has memory to write to. Alpha
// is dropped.
TPxBitmap24::TPxBitmap24(const TBitmap32 &bitmap) : TPxBitmap24(bitmap.Width(), bitmap.Height()) {
  for (int32_t y = 0; y < FHeight; ++y)
    for (int32_t x = 0; x < FWidth; ++x)
      SetPixel(x, y, static_cast<int32_t>(bitmap.Pixel(x, y) & 0xFFFFFF));
}

// Reassembles the stored blue, green, red bytes as 0xRRGGBB, the form SetPixel takes and
// GetStdRGBPixel splits.
int32_t TPxBitmap24::GetPixel(int32_t x, int32_t y) const {
  const uint8_t *p = GetScanline(y) + 3 * static_cast<ptrdiff_t>(MirrorX(x));
  return (p[2] << 16) | (p[1] << 8) | p[0];
}

void TPxBitmap24::SetPixel(int32_t x, int32_t y, int32_t color) {
  SetPixel24(GetScanline(y), MirrorX(x), color);
}

std::unique_ptr<TPxBitmap> TPxBitmap24::CreateSame(int32_t width, int32_t height) const {
  return std::make_unique<TPxBitmap24>(width, height);
}

TPxStdRGBColor TPxBitmap24::GetStdRGBPixel(int32_t x, int32_t y) const {
  const int32_t v = GetPixel(x, y);
  return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// The base version looks values up in a table, which is empty at 24 bits, and would paint
// everything black; here the pixel is the colour.
TBitmap32 TPxBitmap24::ToBitmap32(int32_t scaleX, int32_t scaleY) const {
  CheckScaledSize(FWidth, FHeight, scaleX, scaleY);
  TBitmap32 result(FWidth * scaleX, FHeight * scaleY);
  for (int32_t y = 0; y < FHeight; ++y)
    for (int32_t x = 0; x < FWidth; ++x)
      FillBlock(result, x, y, scaleX, scaleY, static_cast<TColor32>(GetPixel(x, y)) | 0xFF000000u);
  return result;
}

// Bitmaps are destroyed one by one from the last added to the first.
TPxBitmapList::~TPxBitmapList() {
  while (!FItems.empty())
    FItems.pop_back();
}

// Takes ownership and returns the new item's index. Null is refused here, which lets GetBitmap
// dereference without a test.
int32_t TPxBitmapList::Add(std::unique_ptr<TPxBitmap> bitmap) {
  if (!bitmap)
    RaiseInternalError();
  FItems.push_back(std::move(bitmap));
  return Count() - 1;
}

// The list keeps ownership; the reference stays good when more bitmaps are added, since only the
// pointers to them can move.
TPxBitmap &TPxBitmapList::GetBitmap(int32_t index) const {
  if (index < 0 || index >= Count())
    RaiseListIndexError(index);
  return *FItems[static_cast<size_t>(index)];
}

TPxBitmap32List::~TPxBitmap32List() {
  while (!FItems.empty())
    FItems.pop_back();
}

// Follows the same rules as TPxBitmapList: null raises an error, and the returned index is the one
// GetBitmap accepts.
int32_t TPxBitmap32List::Add(std::unique_ptr<TBitmap32> bitmap) {
  if (!bitmap)
    RaiseInternalError();
  FItems.push_back(std::move(bitmap));
  return Count() - 1;
}

TBitmap32 &TPxBitmap32List::GetBitmap(int32_t index) const {
  if (index < 0 || index >= Count())
    RaiseListIndexError(index);
  return *FItems[static_cast<size_t>(index)];
}
