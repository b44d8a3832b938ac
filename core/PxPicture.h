// An ordinary picture as its file holds it (BMP, PNG, GIF, JPEG): the stand-in for the platform's
// bitmap that picture import starts from and picture saving writes.  Plain value, one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PxLargeBuffer.h"

class TStream;

// How far a picture's data reaches: the whole picture, or an end before it is whole, where the reader keeps
// what the data holds and the rest of the picture is as the value says.
enum class TPxPictureEnd : uint8_t {
  peWhole,
  // JPEG data that ends within the scan bringing the picture's first values: the rest of the picture is
  // grey (libjpeg decodes what is missing as zeros).
  peJpegGrey,
  // JPEG data that ends within a later scan (of a picture stored in several, or a scan of colour only):
  // the picture lacks some of its detail or colour.
  peJpegDetail,
  // BMP data compressed by runs that ends before the picture is whole: the rest of the picture is the
  // first colour of its table (index 0).
  peBmpFirstColor,
};

class TPxPicture {
public:
  // Bits per pixel: 1, 2, 4 or 8 (indexed through Colors), 24 (bytes blue, green, red) or 32 (blue,
  // green, red and a fourth byte that nobody reads).
  // New size and depth, every byte 0, the data whole (DataEnd); the colour table is kept.  Refuses pictures
  // beyond the program's limits (CheckPictureSize) and depths other than those above (EOSError 87).
  void SetSize(int32_t width, int32_t height, uint8_t bitsPerPixel);

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  // The size of the picture in its file: Width() x Height() (as SetSize sets it), larger when a reader
  // kept the picture reduced (TPxPictureRows).
  int32_t FileWidth() const { return FFileWidth; }
  int32_t FileHeight() const { return FFileHeight; }
  // Sets the claimed size too.
  void SetFileSize(int32_t AWidth, int32_t AHeight) {
    FFileWidth = FClaimedWidth = AWidth;
    FFileHeight = FClaimedHeight = AHeight;
  }
  // The size of the whole picture its file describes: FileWidth() x FileHeight(), larger for a GIF whose
  // screen is larger than its first frame, of which only the frame is read.
  int32_t ClaimedWidth() const { return FClaimedWidth; }
  int32_t ClaimedHeight() const { return FClaimedHeight; }
  void SetClaimedSize(int32_t AWidth, int32_t AHeight) {
    FClaimedWidth = AWidth;
    FClaimedHeight = AHeight;
  }
  // Where the data of the picture's file ended: peWhole, or an end before the picture was whole, which a
  // reader sets after it read what the data holds.
  TPxPictureEnd DataEnd() const { return FDataEnd; }
  void SetDataEnd(TPxPictureEnd AEnd) { FDataEnd = AEnd; }
  uint8_t BitsPerPixel() const { return FBitsPerPixel; }
  bool Indexed() const { return FBitsPerPixel <= 8; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }

  // Bytes per row: rows are packed to the byte, without padding; top row first.  Within a byte of an
  // indexed picture the leftmost pixel sits in the most significant bits.
  int64_t Stride() const { return FStride; }
  uint8_t *ScanLine(int32_t y) { return FBits.data() + y * FStride; }
  const uint8_t *ScanLine(int32_t y) const { return FBits.data() + y * FStride; }
  // Colour index of pixel (x, y) of an indexed picture.
  uint8_t PixelIndex(int32_t x, int32_t y) const;
  void SetPixelIndex(int32_t x, int32_t y, uint8_t index);

  // The colour table as RGB quads ($00RRGGBB), in file order; at most 256 entries.  Empty for
  // true-colour pictures and for an indexed picture whose file has no table.
  std::vector<uint32_t> &Colors() { return FColors; }
  const std::vector<uint32_t> &Colors() const { return FColors; }

private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FFileWidth = 0;
  int32_t FFileHeight = 0;
  int32_t FClaimedWidth = 0;
  int32_t FClaimedHeight = 0;
  TPxPictureEnd FDataEnd = TPxPictureEnd::peWhole;
  uint8_t FBitsPerPixel = 24;
  int64_t FStride = 0;
  TPxLargeVector<uint8_t> FBits;
  std::vector<uint32_t> FColors;
};

// The most pixels a picture read is kept at: 8192 x 4096.  A larger picture is read into a reduced working
// copy (TPxPictureRows), so that the memory of reading and converting it does not grow with its size.
inline constexpr int64_t PxWorkingPixels = int64_t{1} << 25;

// The working copy of a picture as a reader decodes it.  A picture of at most AWorkingPixels pixels is kept
// as it is, its rows written in place.  A larger one is kept reduced by the smallest whole factor k that
// brings it within AWorkingPixels, each side divided by k and rounded up: a true-colour picture keeps the
// mean of each block of k x k pixels (of the pixels the picture has, at its right and bottom edges), an
// indexed one the block's top-left pixel, so that its pixels stay colours of its table.  The reader
// decodes one row at a time into Row and hands it over with RowDone, so that no more than a row of the
// full picture is ever held.  An interlaced picture, whose passes bring scattered pixels of every row in
// turn, hands over each pass's row with PassRow instead: a reduced true-colour picture then holds the sums
// of its blocks until Finish, the working copy's bytes and one more byte per sample (four when a block
// has more than 256 pixels).  One reader at a time; the picture must outlive it.
class TPxPictureRows {
public:
  TPxPictureRows(TPxPicture &APicture, int64_t AWorkingPixels) : FPicture(APicture), FBudget(AWorkingPixels) {}

  // The full size and depth of the picture: sizes the picture to its working size (TPxPicture::SetSize;
  // its colour table is kept) and gives it the full size as its file's.
  void Start(int32_t AWidth, int32_t AHeight, uint8_t ABitsPerPixel);
  int32_t Factor() const { return FFactor; }
  // The factor a picture of AWidth x AHeight is reduced by (1: kept as it is); AWorkingPixels <= 0 keeps
  // every picture as it is.
  static int32_t FactorFor(int64_t AWidth, int64_t AHeight, int64_t AWorkingPixels);
  // Where row y of the full picture is decoded, as TPxPicture lays out a row of the full width.
  uint8_t *Row(int32_t y) { return FFactor == 1 ? FPicture.ScanLine(y) : FRow.data(); }
  // Row y is complete.  Rows may come in any order, but a true-colour picture's rows of one block must
  // come one after another (top-down and bottom-up orders do).
  void RowDone(int32_t y);
  // Pixel (x, y) of the full picture, for indexed pictures decoded pixel by pixel.
  void SetPixelIndex(int32_t x, int32_t y, uint8_t index);
  // The pixels of row y at columns AFirst, AFirst + AStep, ... (ACount of them), packed as a row of the
  // picture ACount pixels wide: one row of an interlaced picture's pass.  Every pixel of the picture comes
  // once, in any order; a picture read this way uses PassRow only.
  void PassRow(int32_t y, int32_t AFirst, int32_t AStep, const uint8_t *APixels, int32_t ACount);
  // After the last row: the last block of a reduced true-colour picture is stored (by PassRow: every block).
  void Finish();

private:
  void StoreBlock();
  template <class THigh>
  void AddPassRow(THigh *AHigh, int32_t y, int32_t AFirst, int32_t AStep, const uint8_t *APixels, int32_t ACount);
  template <class THigh> void StorePassBlocks(const THigh *AHigh);

  TPxPicture &FPicture;
  int64_t FBudget;
  int32_t FWidth = 0, FHeight = 0, FFactor = 1;
  int FChannels = 0; // bytes per pixel of a true-colour picture, 0 for an indexed one
  std::vector<uint8_t> FRow;
  std::vector<uint64_t> FSums; // a reduced true-colour picture: the sums of the block row being read
  int32_t FBlock = -1, FBlockRows = 0;
  // A reduced true-colour picture read by PassRow: each block's sums, their low byte in the working copy's
  // own byte and the rest here (one byte each while a block's sum stays below 65536, else four).
  TPxLargeVector<uint8_t> FHigh8;
  TPxLargeVector<uint32_t> FHigh32;
  bool FPasses = false;
};

// Readers.  Each reads one picture from the stream's position and replaces the picture.  Malformed,
// truncated or oversized data raises an Exception that names the format and the fault; stream errors
// pass through.  Two kinds of data that end before the picture is whole are read as far as they go, and
// the picture's DataEnd says so: a Huffman-coded JPEG scan that meets a marker before its end (a file cut
// short whose end marker was kept), and BMP runs that end before the last row.  A JPEG cut short that
// cannot be told from a whole one reads as whole: arithmetic-coded data (it may end at a marker in any
// scan) and a progressive file cut between two scans.  What a reader keeps:
// - BMP: depth 1, 4 or 8 with its colour table (RLE4 and RLE8 decoded); 16 bits and bit-field layouts
//   become 24 bits (32 when the file has an alpha mask); 24 and 32 bits as they are.
// - PNG: palette pictures indexed with their PLTE (1 and 2 bits widened to 8); grey of 1 to 8 bits
//   indexed with a grey ramp of 2^depth entries (1 and 2 bits widened to 8); 16-bit grey as 8-bit grey;
//   RGB as 24 bits, RGBA as 32 bits (alpha in the fourth byte, which import ignores); grey with alpha as
//   grey.  Only the chunks that make the pixels are read: text, gamma, colour profiles and every other
//   ancillary chunk are skipped unkept, so that no chunk costs memory; transparency is not applied.
// - GIF: the first frame at its own size, 8 bits, its local colour table or else the global one; a screen
//   larger than the frame (and nowhere smaller) is its claimed size.
// - JPEG: 24 bits (grey and CMYK pictures converted).  libjpeg decodes a picture stored in several scans
//   whole, holding 2 bytes a sample: such a picture is refused when that needs more than a picture of
//   AWorkingPixels pixels can need at most (8 bytes a pixel, and a little more).  A picture stored in more
//   than 256 scans is refused once that many are read: libjpeg walks the whole picture for each scan.
// A picture of more than AWorkingPixels pixels is read reduced, as TPxPictureRows keeps it; without
// AWorkingPixels, PxWorkingPixels.
void LoadBmpPicture(TStream &stream, TPxPicture &picture, int64_t AWorkingPixels);
void LoadPngPicture(TStream &stream, TPxPicture &picture, int64_t AWorkingPixels);
void LoadGifPicture(TStream &stream, TPxPicture &picture, int64_t AWorkingPixels);
void LoadJpegPicture(TStream &stream, TPxPicture &picture, int64_t AWorkingPixels);
inline void LoadBmpPicture(TStream &stream, TPxPicture &picture) {
  LoadBmpPicture(stream, picture, PxWorkingPixels);
}
inline void LoadPngPicture(TStream &stream, TPxPicture &picture) {
  LoadPngPicture(stream, picture, PxWorkingPixels);
}
inline void LoadGifPicture(TStream &stream, TPxPicture &picture) {
  LoadGifPicture(stream, picture, PxWorkingPixels);
}
inline void LoadJpegPicture(TStream &stream, TPxPicture &picture) {
  LoadJpegPicture(stream, picture, PxWorkingPixels);
}

// What the user is told of a picture read otherwise than whole; empty for one read whole.  Kept reduced:
// "read reduced from 12000 x 9000 to 6000 x 4500 pixels" (its size in the file, then the size it is worked
// at).  Given a larger claimed size (TPxPicture::ClaimedWidth: a GIF's screen around its first frame, which
// is read): "read as its first frame, 32 x 24 of the 64 x 48 screen", and ", reduced to 5000 x 5000" after
// it when the frame was kept reduced.  A claimed size of 0 x 0 is the size in the file.
// Data that ends before the picture is whole (AEnd) adds where the rest comes from, "read from JPEG data
// that ends early: the rest of the picture is grey", or after the sizes "read reduced from ... pixels, from
// JPEG data ...".
std::string PictureReductionText(int32_t AFileWidth, int32_t AFileHeight, int32_t AWidth, int32_t AHeight,
                                 int32_t AClaimedWidth = 0, int32_t AClaimedHeight = 0,
                                 TPxPictureEnd AEnd = TPxPictureEnd::peWhole);

// Readers refuse a picture with a side of 0 (or less) pixels: "Invalid <AFormat> picture: a size of
// W x H pixels".
void CheckPictureSides(const char *AFormat, int64_t width, int64_t height);

// The reader the content asks for (DetectPictureKind): BMP, JPEG, PNG or GIF; anything else raises
// "Unknown image type" before the picture changes.
void LoadPicture(TStream &stream, TPxPicture &picture, int64_t AWorkingPixels = PxWorkingPixels);

// Writers: the whole picture at the stream's position.
// BMP: bottom-up BI_RGB with the colour table; 2-bit pictures are written with 4 bits.
void SaveBmpPicture(const TPxPicture &picture, TStream &stream);
// PNG with the tEXt chunk "Software" = "Pixtrel"; zlib compression level 0..9.  Indexed pictures are
// palette PNGs of their own depth; 32-bit pictures are written as RGB.  An indexed picture without a
// colour table raises "Invalid palette".
void SavePngPicture(const TPxPicture &picture, TStream &stream, int compressionLevel = 9);
// GIF of one image whose colour table is the picture's, as the file's global table (padded with black to
// a power of two).  Only for pictures of 8 bits or fewer; others raise an Exception.
void SaveGifPicture(const TPxPicture &picture, TStream &stream);
