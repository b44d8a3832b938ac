/*
 * Turns a decoded picture into a 32-bit bitmap and up to two palettes, as the requested parts say.
 * The stream functions first decode into a TPxPicture and then hand it to PictureToBitmap32, which
 * picks one of two paths by bit depth. Pictures of 1, 4 and 8 bits go through their colour table,
 * while the others are converted pixel by pixel and their colours gathered in a hash table.
 * Outputs are cleared before conversion and cleared again if it throws, so a caller never receives
 * a partly built set.
 */
#include "PxPictureImport.h"

#include "PxColor.h"
#include "PxPalette.h"
#include "PxPicture.h"
#include "TBitmap32.h"
#include "Types.h"

#include <array>
#include <vector>

namespace {

constexpr TColor32 OpaqueAlpha = 0xFF000000;

// The distinct colours of a picture in order of first appearance, each with its pixel count: what
// AddUniqueRGB of every pixel into an empty palette would give, found with a hash table instead of a
// linear search per pixel.  Gives up (Overflow) at the 730th colour, as such a palette is dropped.
class TDistinctColors {
public:
  // Zero is a valid index into FColors, so free slots need the separate mark Empty.
  TDistinctColors() { FSlots.fill(Empty); }

  // The top byte of rgb must be zero, or it could match the starting value of FLastRgb before any
  // colour is stored.
  void Add(uint32_t rgb) {
    if (FOverflow)
      return;
    // Runs of one colour are counted without a hash lookup.
    if (rgb == FLastRgb) {
      ++FCounts[FLastIndex];
      return;
    }
    // The top 11 bits of the 32-bit product choose the slot: colour 1 gives 2654435761 >> 21 =
    // 1265.
    uint32_t h = (rgb * 2654435761u) >> (32 - SlotBits);
    // A taken slot leads to the next one, wrapping from 2047 to 0. The search ends because the
    // colour limit keeps most slots empty.
    for (;; h = (h + 1) & (SlotCount - 1)) {
      const int32_t i = FSlots[h];
      if (i == Empty)
        break;
      if (FColors[i] == rgb) {
        ++FCounts[i];
        FLastRgb = rgb;
        FLastIndex = i;
        return;
      }
    }
    // Reached only for a colour not yet stored, so a picture with exactly MaxColors colours does
    // not overflow however often they repeat.
    if (static_cast<int>(FColors.size()) == TPxPalette256::MaxColors) {
      FOverflow = true;
      return;
    }
    // The index is taken before the push, when the size is still the new colour's position.
    // FColors and FCounts must grow together, as one index serves both.
    FSlots[h] = static_cast<int32_t>(FColors.size());
    FLastIndex = FSlots[h];
    FLastRgb = rgb;
    FColors.push_back(rgb);
    FCounts.push_back(1);
  }

  bool Overflow() const { return FOverflow; }

  // The palette AddUniqueRGB of every pixel would have built, UseCount included.
  std::unique_ptr<TPxPalette256> MakePalette() const {
    auto p = std::make_unique<TPxPalette256>();
    for (size_t i = 0; i < FColors.size(); ++i) {
      const uint32_t c = FColors[i];
      const int index =
          p->AddUniqueRGB(static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c));
      // UseCount counts repeats beyond the first pixel: a colour with 5 pixels gets 4.
      p->GetPColor(index)->UseCount = FCounts[i] - 1;
    }
    return p;
  }

private:
  static constexpr int SlotBits = 11; // 2048 slots for at most 729 colours
  static constexpr uint32_t SlotCount = 1u << SlotBits;
  static constexpr int32_t Empty = -1;
  std::array<int32_t, SlotCount> FSlots;
  std::vector<uint32_t> FColors;
  std::vector<int32_t> FCounts;
  uint32_t FLastRgb = 0xFFFFFFFF; // no pixel is $FFxxxxxx: only 24 bits are compared
  int32_t FLastIndex = 0;
  bool FOverflow = false;
};

// The colour of each index: the table's, black beyond it.
std::array<uint32_t, 256> IndexColors(TPxPalette256 &palette) {
  std::array<uint32_t, 256> colors{};
  // The palette class can hold more than 256 entries, but an 8-bit index cannot reach them.
  for (int i = 0; i < palette.GetCount() && i < 256; ++i)
    colors[i] = palette.GetRGBQuad(i);
  return colors;
}

void IndexedToBitmap32(const TPxPicture &APicture, TPxPalette256 &P, TBitmap32 *bitmap, TPxPalette256 *usedColors) {
  const std::array<uint32_t, 256> colors = IndexColors(P);
  const int32_t width = APicture.Width(), height = APicture.Height();
  if (APicture.BitsPerPixel() == 1) {
    if (usedColors)
      usedColors->Assign(&P);
    if (bitmap)
      for (int32_t y = 0; y < height; ++y) {
        const uint8_t *row = APicture.ScanLine(y);
        TColor32 *dst = bitmap->ScanLine(y);
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
        for (int32_t x = 0; x < width; ++x)
          dst[x] = OpaqueAlpha | colors[(row[x >> 3] >> (7 - (x & 7))) & 1];
      }
    return;
  }
  // 4 and 8 bits: the used colours follow the pixels; indexes beyond the table count for nothing.
  const int count = P.GetCount();
  std::array<int64_t, 256> pixels{};
  std::vector<uint8_t> order; // indexes in order of first appearance
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t *row = APicture.ScanLine(y);
    TColor32 *dst = bitmap ? bitmap->ScanLine(y) : nullptr;
    for (int32_t x = 0; x < width; ++x) {
      // At 4 bits the even pixel is the high half of the byte: x = 5 reads the low half of row[2].
      const uint8_t index = APicture.BitsPerPixel() == 4 ? (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15 : row[x];
      if (dst)
        dst[x] = OpaqueAlpha | colors[index];
      // The range test comes first so that an index beyond the table is neither counted nor
      // listed; the old count of 0 marks a first appearance.
      if (index < count && pixels[index]++ == 0)
        order.push_back(index);
    }
  }
  if (usedColors)
    for (uint8_t index : order) {
      const int entry = usedColors->AddUniqueStdRGB(P.GetStdRGB(index));
      // Added rather than set, because two indexes may hold the same colour and share one entry.
      // An index with 10 pixels adds 9, the first being left to the AddUniqueStdRGB call.
      usedColors->GetPColor(entry)->UseCount += static_cast<int32_t>(pixels[index] - 1);
    }
}

// 24 and 32 bits (blue, green, red first) and the depths the program has no own path for (2 bits).
void TrueColorToBitmap32(const TPxPicture &APicture, TBitmap32 *bitmap, std::unique_ptr<TPxPalette256> *palette,
                         std::unique_ptr<TPxPalette256> *usedColors) {
  const bool collect = palette || usedColors;
  auto distinct = collect ? std::make_unique<TDistinctColors>() : nullptr;
  const int32_t width = APicture.Width(), height = APicture.Height();
  // 3 or 4 bytes a pixel; it is 0 at 2 bits, where PixelIndex is used instead.
  const int step = APicture.BitsPerPixel() / 8;
  std::array<uint32_t, 256> indexColors{};
  if (APicture.Indexed())
    for (size_t i = 0; i < APicture.Colors().size() && i < 256; ++i)
      indexColors[i] = APicture.Colors()[i] & 0xFFFFFF;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t *row = APicture.ScanLine(y);
    TColor32 *dst = bitmap ? bitmap->ScanLine(y) : nullptr;
    for (int32_t x = 0; x < width; ++x) {
      uint32_t rgb;
      if (APicture.Indexed()) {
        rgb = indexColors[APicture.PixelIndex(x, y)];
      } else {
        const uint8_t *px = row + x * step;
        rgb = static_cast<uint32_t>(px[2]) << 16 | px[1] << 8 | px[0];
      }
      if (dst)
        dst[x] = OpaqueAlpha | rgb;
      if (distinct)
        distinct->Add(rgb);
    }
  }
  // The bitmap is already complete here; on overflow the palettes simply stay null, as the caller
  // reset them.
  if (!distinct || distinct->Overflow())
    return;
  // Each output gets a palette of its own, since the caller owns and may change them separately.
  if (palette)
    *palette = distinct->MakePalette();
  if (usedColors)
    *usedColors = distinct->MakePalette();
}

} // namespace

void PictureToBitmap32(const TPxPicture &APicture, std::unique_ptr<TBitmap32> &ABitmap32,
                       std::unique_ptr<TPxPalette256> &APalette, std::unique_ptr<TPxPalette256> &AUsedColors,
                       TPxPictureParts AParts) {
  ABitmap32.reset();
  APalette.reset();
  AUsedColors.reset();
  if (AParts == TPxPictureParts::ppNone)
    return;
  const bool wantBitmap = HasPart(AParts, TPxPictureParts::ppBitmap32);
  const bool wantPalette = HasPart(AParts, TPxPictureParts::ppPalette);
  const bool wantUsed = HasPart(AParts, TPxPictureParts::ppUsedColors);
  try {
    std::unique_ptr<TBitmap32> bitmap;
    if (wantBitmap)
      bitmap = std::make_unique<TBitmap32>(APicture.Width(), APicture.Height());
    const uint8_t bpp = APicture.BitsPerPixel();
    if (bpp == 1 || bpp == 4 || bpp == 8) {
      if (APicture.Colors().empty())
        RaiseInvalidPalette();
      auto P = std::make_unique<TPxPalette256>();
      P->LoadFromHPalette(APicture.Colors());
      std::unique_ptr<TPxPalette256> used;
      if (wantUsed)
        used = std::make_unique<TPxPalette256>();
      // The used colours need the pixel walk even without a bitmap; a request for the palette
      // alone skips it.
      if (wantBitmap || wantUsed)
        IndexedToBitmap32(APicture, *P, bitmap.get(), used.get());
      // P is given away only now, as IndexedToBitmap32 reads from it.
      if (wantPalette)
        APalette = std::move(P);
      AUsedColors = std::move(used);
    } else {
      TrueColorToBitmap32(APicture, bitmap.get(), wantPalette ? &APalette : nullptr, wantUsed ? &AUsedColors : nullptr);
    }
    ABitmap32 = std::move(bitmap);
  } catch (...) {
    // APalette may already be filled when building the second palette throws, so the outputs are
    // cleared here too.
    ABitmap32.reset();
    APalette.reset();
    AUsedColors.reset();
    throw;
  }
}

void PngToBitmap32(TStream &AStream, std::unique_ptr<TBitmap32> &ABitmap32, std::unique_ptr<TPxPalette256> &APalette,
                   std::unique_ptr<TPxPalette256> &AUsedColors, TPxPictureParts AParts) {
  // Cleared before reading, so that a reader's error also leaves the outputs null.
  ABitmap32.reset();
  APalette.reset();
  AUsedColors.reset();
  TPxPicture picture;
  LoadPngPicture(AStream, picture);
  PictureToBitmap32(picture, ABitmap32, APalette, AUsedColors, AParts);
}

void GifToBitmap32(TStream &AStream, std::unique_ptr<TBitmap32> &ABitmap32, std::unique_ptr<TPxPalette256> &APalette,
                   std::unique_ptr<TPxPalette256> &AUsedColors, TPxPictureParts AParts) {
  ABitmap32.reset();
  APalette.reset();
  AUsedColors.reset();
  TPxPicture picture;
  LoadGifPicture(AStream, picture);
  PictureToBitmap32(picture, ABitmap32, APalette, AUsedColors, AParts);
}

void LoadPictureToBitmap32(TStream &AStream, std::unique_ptr<TBitmap32> &ABitmap32,
                           std::unique_ptr<TPxPalette256> &APalette, std::unique_ptr<TPxPalette256> &AUsedColors,
                           TPxPictureParts AParts, TSize *AFileSize, TSize *AClaimedSize, TPxPictureEnd *AEnd) {
  // The kind must be found before LoadPicture moves the stream on.
  const bool jpeg = DetectPictureKind(AStream) == TPxPictureKind::pkJPEG;
  TPxPicture picture;
  LoadPicture(AStream, picture);
  // Only the bitmap request survives for a JPEG: ppAll becomes ppBitmap32, and ppPalette alone
  // becomes ppNone, which leaves the three outputs null.
  if (jpeg)
    AParts = HasPart(AParts, TPxPictureParts::ppBitmap32) ? TPxPictureParts::ppBitmap32 : TPxPictureParts::ppNone;
  PictureToBitmap32(picture, ABitmap32, APalette, AUsedColors, AParts);
  // The optional results are written last, so an exception leaves them untouched.
  if (AFileSize)
    *AFileSize = TSize{picture.FileWidth(), picture.FileHeight()};
  if (AClaimedSize)
    *AClaimedSize = TSize{picture.ClaimedWidth(), picture.ClaimedHeight()};
  if (AEnd)
    *AEnd = picture.DataEnd();
}
