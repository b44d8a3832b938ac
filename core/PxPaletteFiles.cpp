// Palette files: raw colour tables (".act"), "JASC-PAL" and "GIMP Palette" text, RIFF palettes and the
// colour tables of BMP, PNG and GIF pictures; "JASC-PAL" is also written.
#include "PxPaletteFiles.h"

#include "Classes.h"
#include "PxPalette.h"
#include "PxPicture.h"
#include "PxPictureImport.h"
#include "TBitmap32.h"
#include "zorvSwap.h"

#include <cstring>
#include <filesystem>
#include <string_view>

namespace {

// 256 colours of three bytes; the longer form adds a trailer of four bytes.
constexpr int64_t ActSize = 768;
constexpr int64_t ActSizeWithCount = 772;
// A line may grow to this many bytes (the reader's buffer doubles from 100 while it is at most 1024).
constexpr size_t MaxTextLine = 1600;
// A palette of 256 colours needs 4 + 8 + 4 + 1024 = 1040 bytes, which leaves 1008 for other
// chunks.
constexpr uint32_t MaxRiffSize = 2048;
constexpr int MaxPictureColors = 256;

// The cast matters where char is signed: bytes from 128 up would be negative there and would be
// trimmed as blanks.
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && static_cast<uint8_t>(s.back()) <= 32)
    s.remove_suffix(1);
  return s;
}

// A decimal number of digits only, within 0..AMax.
bool ParseDecimal(std::string_view s, int AMax, int &AValue) {
  if (s.empty())
    return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9')
      return false;
    // The limit is tested after each digit, so a long run of digits cannot overflow v. With a
    // limit of 255, "256" fails at its last digit, while "007" gives 7. AValue is written only on
    // success.
    v = v * 10 + (c - '0');
    if (v > AMax)
      return false;
  }
  AValue = static_cast<int>(v);
  return true;
}

int ColorByte(std::string_view s) {
  int v = 0;
  if (!ParseDecimal(s, 255, v))
    RaiseInvalidPalette();
  return v;
}

// Splits s at its first space: the text before it, and the rest trimmed.  "Invalid palette" without a space.
std::string SplitAtSpace(const std::string &s, std::string &ARest) {
  // Only a space separates, not a tab. Trimming the rest takes care of repeated spaces: "12  34
  // 56" gives "12" and "34 56". s and ARest must be different strings, because ARest is written
  // before s is read for the last time.
  const size_t space = s.find(' ');
  if (space == std::string::npos)
    RaiseInvalidPalette();
  ARest = Trim(std::string_view(s).substr(space + 1));
  return s.substr(0, space);
}

std::string ReadLineOrFail(TStream &AStream) {
  std::string line;
  if (!ReadPaletteTextLine(AStream, line))
    RaiseInvalidPalette();
  return line;
}

} // namespace

// Line ends are skipped before a line rather than after it, so CR, LF and CR LF all work and blank
// lines are never returned. A returned line has at least one byte, which LoadGimpStream relies on
// when it reads line[0]. False means that no further line was found before the end of the stream.
bool ReadPaletteTextLine(TStream &AStream, std::string &ALine) {
  ALine.clear();
  uint8_t b = 0;
  do {
    if (AStream.Read(&b, 1) != 1)
      return false;
  } while (b == 13 || b == 10);
  for (;;) {
    // A line of exactly 1600 bytes is accepted; one more byte before the line end raises.
    if (ALine.size() == MaxTextLine)
      RaiseInvalidPalette();
    ALine.push_back(static_cast<char>(b));
    // The end of the stream also completes a line, so the last one needs no line break.
    if (AStream.Read(&b, 1) != 1 || b == 13 || b == 10)
      return true;
  }
}

void TPxPalette256::LoadFromFile(const std::string &AFileName) {
  FilePath = AFileName;
  FileName = std::filesystem::path(AFileName).filename().string();
  TFileStream stream(AFileName, TFileMode::fmOpenRead);
  const int64_t size = stream.GetSize();
  // Raw colour tables have no signature and their first bytes could pass for one of another
  // format, so size and extension are tested before the content is.
  if ((size == ActSize || size == ActSizeWithCount) &&
      SameText(std::filesystem::path(AFileName).extension().string(), ".act"))
    LoadActStream(stream);
  else
    LoadFromStream(stream);
}

void TPxPalette256::LoadFromStream(TStream &AStream, bool AIgnoreUnknown) {
  // The loaders read their signature again, so detection has to leave the stream where it was.
  switch (DetectPictureKind(AStream)) {
  case TPxPictureKind::pkBMP: LoadBmpStream(AStream); return;
  case TPxPictureKind::pkPNG: LoadPngStream(AStream); return;
  case TPxPictureKind::pkGIF: LoadGifStream(AStream); return;
  case TPxPictureKind::pkJascPalette: LoadJascStream(AStream); return;
  case TPxPictureKind::pkGimpPalette: LoadGimpStream(AStream); return;
  case TPxPictureKind::pkRIFF: LoadRiffStream(AStream); return;
  case TPxPictureKind::pkUnknown: {
    // Counted from the current position, so a table at the end of a longer stream is recognised
    // too.
    const int64_t left = AStream.GetSize() - AStream.GetPosition();
    if (left == ActSize || left == ActSizeWithCount) {
      LoadActStream(AStream);
      return;
    }
    break;
  }
  default: break;
  }
  // With AIgnoreUnknown an unknown kind leaves the palette as it was. Errors inside a recognised
  // format are raised either way.
  if (!AIgnoreUnknown)
    throw Exception("Unknown palette type");
}

void TPxPalette256::LoadActStream(TStream &AStream) {
  TPxPaletteUpdate update(*this);
  Clear();
  uint8_t table[ActSize];
  AStream.ReadBuffer(table, ActSize);
  // Repeated colours are kept, so an entry's index equals its place in the table and the trailer's
  // count can cut off the end.
  for (int i = 0; i < 256; ++i)
    AddRGB(table[3 * i], table[3 * i + 1], table[3 * i + 2]);
  // Optional trailer: colour count and transparent index, big-endian; only "no transparent colour"
  // (FFFF) makes the count count.
  uint8_t trailer[4];
  if (AStream.Read(trailer, 4) == 4) {
    const int n = BE16(trailer);
    const int transparent = BE16(trailer + 2);
    // A count of 16 with FFFF keeps entries 0 to 15. Deleting from the end leaves the remaining
    // indices unchanged.
    if (n <= 256 && transparent == 0xFFFF)
      while (GetCount() > n)
        Delete(GetCount() - 1);
  }
}

void TPxPalette256::LoadJascStream(TStream &AStream) {
  if (TrimRight(ReadLineOrFail(AStream)) != "JASC-PAL")
    RaiseInvalidPalette();
  if (Trim(ReadLineOrFail(AStream)) != "0100")
    RaiseInvalidPalette();
  // Up to the palette's capacity, not only 256: the writer saves every palette, mix palettes included.
  int count = 0;
  if (!ParseDecimal(Trim(ReadLineOrFail(AStream)), MaxColors, count) || count < 1)
    RaiseInvalidPalette();
  TPxPaletteUpdate update(*this);
  Clear();
  // Exactly count colour lines are read: a missing one raises, and anything after them is ignored.
  for (int i = 0; i < count; ++i) {
    const std::string line = ReadLineOrFail(AStream);
    std::string rest, blue;
    const int r = ColorByte(SplitAtSpace(Trim(line), rest));
    const int g = ColorByte(SplitAtSpace(rest, blue));
    // Blue is all that remains of the line, so any text after the third number makes it invalid,
    // unlike in the GIMP format.
    const int b = ColorByte(blue);
    AddRGB(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
  }
}

void TPxPalette256::LoadGimpStream(TStream &AStream) {
  if (TrimRight(ReadLineOrFail(AStream)) != "GIMP Palette")
    RaiseInvalidPalette();
  TPxPaletteUpdate update(*this);
  Clear();
  bool colorsAllowed = false;
  std::string line;
  while (ReadPaletteTextLine(AStream, line)) {
    if (line[0] == '#') {
      colorsAllowed = true;
      continue;
    }
    // Lines before the first "#" line, such as a name or a column count, are skipped. After it
    // every line without "#" must be a colour.
    if (!colorsAllowed)
      continue;
    std::string rest, blueAndName;
    const int r = ColorByte(SplitAtSpace(Trim(line), rest));
    const int g = ColorByte(SplitAtSpace(rest, blueAndName));
    // The blue value ends at the first space or tab, and a colour name may follow: "255 128 0
    // Orange" gives blue 0. Without a name the search finds nothing and the whole rest is used.
    const int b = ColorByte(std::string_view(blueAndName).substr(0, blueAndName.find_first_of(" \t")));
    AddUniqueRGB(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
  }
  if (GetCount() == 0)
    RaiseInvalidPalette();
}

void TPxPalette256::LoadRiffStream(TStream &AStream) {
  uint8_t head[8];
  AStream.ReadBuffer(head, 8);
  // Sizes are unsigned and bounded by the RIFF size, itself at most 2048: every chunk moves forward and
  // nothing is read beyond the copied bytes.
  const uint32_t riffSize = LE32(head + 4);
  if (std::memcmp(head, "RIFF", 4) != 0 || riffSize > MaxRiffSize)
    RaiseInvalidPalette();
  std::vector<uint8_t> body(riffSize);
  AStream.ReadBuffer(body.data(), riffSize);
  size_t pos = 0;
  // Called before each read from body and each step of pos. That keeps pos within body, so the
  // unsigned subtraction cannot wrap around.
  auto need = [&](size_t n) {
    if (body.size() - pos < n)
      throw EReadError();
  };
  need(4);
  if (std::memcmp(body.data(), "PAL ", 4) != 0)
    RaiseInvalidPalette();
  pos = 4;
  uint32_t dataSize = 0;
  // Chunks other than "data" are skipped. Without a "data" chunk the loop ends when need finds
  // fewer than 8 bytes left.
  for (;;) {
    need(8);
    const uint8_t *chunk = body.data() + pos;
    const uint32_t size = LE32(chunk + 4);
    pos += 8;
    if (std::memcmp(chunk, "data", 4) == 0) {
      dataSize = size;
      break;
    }
    need(size);
    pos += size;
  }
  if (dataSize < 5)
    RaiseInvalidPalette();
  need(4);
  const uint16_t version = LE16(body.data() + pos);
  const uint16_t n = LE16(body.data() + pos + 2);
  // The chunk must hold exactly the version, the count and n entries of four bytes: 16 colours
  // need 68 bytes. All checks come before Clear, so a rejected file does not touch the present
  // colours.
  if (version != 0x0300 || n < 1 || n > 256 || dataSize != 4u * n + 4)
    RaiseInvalidPalette();
  pos += 4;
  need(4u * n);
  TPxPaletteUpdate update(*this);
  Clear();
  // The fourth byte of each entry holds flags and is not used. Repeated colours are merged, so the
  // palette can end up smaller than n.
  for (int i = 0; i < n; ++i, pos += 4)
    AddUniqueRGB(body[pos], body[pos + 1], body[pos + 2]);
}

namespace {

using TPictureToBitmap32 = void (*)(TStream &, std::unique_ptr<TBitmap32> &, std::unique_ptr<TPxPalette256> &,
                                    std::unique_ptr<TPxPalette256> &, TPxPictureParts);

// Gives the two-step BMP path the signature of TPictureToBitmap32, so that LoadPicturePalette can
// treat all three formats alike.
void BmpToBitmap32(TStream &AStream, std::unique_ptr<TBitmap32> &ABitmap32, std::unique_ptr<TPxPalette256> &APalette,
                   std::unique_ptr<TPxPalette256> &AUsedColors, TPxPictureParts AParts) {
  TPxPicture picture;
  LoadBmpPicture(AStream, picture);
  PictureToBitmap32(picture, ABitmap32, APalette, AUsedColors, AParts);
}

// The palette of a picture file into APalette: "Invalid palette" when the picture yields none (more than
// 729 distinct colours), "Too many colors" above 256.
void LoadPicturePalette(TPxPalette256 &APalette, TStream &AStream, TPictureToBitmap32 AConvert) {
  std::unique_ptr<TBitmap32> bitmap;
  std::unique_ptr<TPxPalette256> palette, used;
  AConvert(AStream, bitmap, palette, used, TPxPictureParts::ppPalette);
  if (!palette)
    RaiseInvalidPalette();
  if (palette->GetCount() > MaxPictureColors)
    throw ETooManyColors();
  // The picture is converted and its colour count checked first; a file that fails leaves the old
  // colours in place.
  TPxPaletteUpdate update(APalette);
  APalette.Clear();
  for (int i = 0; i < palette->GetCount(); ++i)
    APalette.AddColor(*palette->GetPColor(i));
}

} // namespace

void TPxPalette256::LoadBmpStream(TStream &AStream) {
  LoadPicturePalette(*this, AStream, BmpToBitmap32);
}

void TPxPalette256::LoadPngStream(TStream &AStream) {
  LoadPicturePalette(*this, AStream, PngToBitmap32);
}

void TPxPalette256::LoadGifStream(TStream &AStream) {
  LoadPicturePalette(*this, AStream, GifToBitmap32);
}

void TPxPalette256::LoadFromHPalette(const std::vector<uint32_t> &AEntries) {
  // Each entry holds red in bits 16 to 23, green in bits 8 to 15 and blue in the low byte:
  // 0x00FF8000 becomes 255, 128, 0. The top byte is ignored.
  if (AEntries.empty() || AEntries.size() > 256)
    RaiseInvalidPalette();
  TPxPaletteUpdate update(*this);
  Clear();
  for (uint32_t c : AEntries)
    AddRGB(static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c));
}

void TPxPalette256::SaveToJascStream(TStream &AStream) {
  // A file without colours could not be read back.
  if (GetCount() == 0)
    RaiseInvalidPalette();
  std::string text = "JASC-PAL\r\n0100\r\n" + std::to_string(GetCount()) + "\r\n";
  for (int i = 0; i < GetCount(); ++i) {
    const TPxStdRGBColor c = GetStdRGB(i);
    text += std::to_string(c.R) + ' ' + std::to_string(c.G) + ' ' + std::to_string(c.B) + "\r\n";
  }
  // The text is complete before the single write, so no partly built palette reaches the stream.
  AStream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TPxPalette256::SaveToJascFile(const std::string &AFileName) {
  if (GetCount() == 0)
    RaiseInvalidPalette();
  // The text is built in memory first, so an error while building it leaves an existing file
  // untouched.
  TMemoryStream text;
  SaveToJascStream(text);
  text.SaveToFile(AFileName);
}
