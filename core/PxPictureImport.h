// Picture import: an ordinary picture becomes the working picture (TBitmap32) and the two source palettes
// of a conversion, the picture's own colour table and the colours its pixels use.
//
// The helpers keep no state; they run on the thread that owns the objects (the main thread when a
// picture is opened, the batch thread during batch conversion).
#pragma once

#include <cstdint>
#include <memory>

struct TSize;
class TBitmap32;
class TPxPalette256;
class TPxPicture;
class TStream;

enum class TPxPictureEnd : uint8_t;

// What PictureToBitmap32 builds: a set held in one byte.
enum class TPxPictureParts : uint8_t {
  ppNone = 0,
  ppBitmap32 = 1,   // the working picture
  ppPalette = 2,    // the picture's palette
  ppUsedColors = 4, // the palette of the colours the pixels use
  ppAll = 7,
};
constexpr TPxPictureParts operator|(TPxPictureParts a, TPxPictureParts b) {
  return static_cast<TPxPictureParts>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool HasPart(TPxPictureParts set, TPxPictureParts part) {
  return (static_cast<uint8_t>(set) & static_cast<uint8_t>(part)) != 0;
}

// Builds the parts asked for; every output not asked for is nullptr, and the caller owns what is returned.
// - Indexed pictures (1, 4, 8 bits): the palette is the colour table ("Invalid palette" when there is none
//   or it has more than 256 entries); a pixel index beyond it gives black.  The used colours are the
//   table itself at 1 bit, otherwise the distinct colours of the pixels in order of first appearance.
// - 24 and 32 bits and other depths: both palettes are the distinct colours in order of first appearance
//   (UseCount = pixels of the colour - 1); a palette that would exceed 729 colours is dropped (nullptr)
//   and the rest goes on.
// Pixels become $FFRRGGBB: the source's alpha is not kept.  On any other failure every output is freed,
// all three are nullptr and the exception passes on.
void PictureToBitmap32(const TPxPicture &APicture, std::unique_ptr<TBitmap32> &ABitmap32,
                       std::unique_ptr<TPxPalette256> &APalette, std::unique_ptr<TPxPalette256> &AUsedColors,
                       TPxPictureParts AParts);

// Read a PNG or GIF picture from the stream (raising the reader's errors), then PictureToBitmap32.
void PngToBitmap32(TStream &AStream, std::unique_ptr<TBitmap32> &ABitmap32, std::unique_ptr<TPxPalette256> &APalette,
                   std::unique_ptr<TPxPalette256> &AUsedColors, TPxPictureParts AParts);
void GifToBitmap32(TStream &AStream, std::unique_ptr<TBitmap32> &ABitmap32, std::unique_ptr<TPxPalette256> &APalette,
                   std::unique_ptr<TPxPalette256> &AUsedColors, TPxPictureParts AParts);

// The one way an ordinary picture is read for work: the picture at the stream's position as LoadPicture
// reads it (BMP, JPEG, PNG or GIF by its content, a large one reduced; "Unknown image type" for anything
// else, before the outputs change), then PictureToBitmap32 with AParts.  A JPEG picture gives no palettes:
// its colours come from lossy compression, not from a table.  AFileSize, when given, receives the picture's
// size in its file: the working picture's own, or larger when the picture was read reduced; AClaimedSize
// the size its file claims (TPxPicture::ClaimedWidth); AEnd where its data ended (TPxPicture::DataEnd).
void LoadPictureToBitmap32(TStream &AStream, std::unique_ptr<TBitmap32> &ABitmap32,
                           std::unique_ptr<TPxPalette256> &APalette, std::unique_ptr<TPxPalette256> &AUsedColors,
                           TPxPictureParts AParts, TSize *AFileSize = nullptr, TSize *AClaimedSize = nullptr,
                           TPxPictureEnd *AEnd = nullptr);
