/*
 * Loads icons from icon, cursor and PNG files and resizes or converts them in memory. A location
 * text is expanded and split into file name and index, the file's first bytes select the reader,
 * and an icon file's directory is searched for the image that best fits the wanted size and depth.
 * Both image readers check sizes against limits or the remaining data before allocating pixels,
 * then pass the icon through ScaledTo. An icon is a colour bitmap with a mask, or for a monochrome
 * icon a mask alone, of double height, with the AND half above the XOR half. Most readers work
 * from the stream's current position, so the order of reads and seeks matters.
 */
#include "zorvShellBaseExtensionIcons.h"

#include <png.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "Classes.h"
#include "SysUtils.h"
#include "zorvShellBaseExtensionErrors.h"
#include "zorvShellBaseExtensionStreams.h"

namespace {

constexpr uint32_t PngSignature = 0x474E5089; // 0x89 'P' 'N' 'G' read little-endian
constexpr uint16_t ModuleSignature = 0x5A4D;  // 'M' 'Z'
// A PNG icon image larger than this is refused before it is read into memory.
constexpr int64_t MaxPngIconBytes = 64 << 20;
// Nor is a PNG icon image decoded into more pixels than this (256 MB at 32 bits, the allocation limit of
// Qt's image reader): a few bytes of header may claim a picture of gigabytes.
constexpr uint64_t MaxPngIconPixels = 64 << 20;

// These readers assemble values byte by byte, so neither the alignment of the buffer nor the byte
// order of the machine matters.
uint16_t Le16(const uint8_t *p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t *p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint32_t Be32(const uint8_t *p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Exactly count bytes, or EStreamError naming what was read, where, and how much data there is.
void ReadExact(TStream &stream, void *buffer, int64_t count, const char *what) {
  // Taken before the read, so the message names where the data began rather than where it ran out.
  int64_t position = stream.GetPosition();
  if (stream.Read(buffer, count) != count)
    throw EStreamError(std::string(what) + " truncated: " + std::to_string(count) + " bytes needed at offset " +
                       std::to_string(position) + ", the data has " + std::to_string(stream.GetSize()) + " bytes");
}

// The caller must supply all 40 bytes. Width and height are signed because a negative height marks
// rows stored from the top down.
TzorvBitmapInfoHeader ParseInfoHeader(const uint8_t *p) {
  TzorvBitmapInfoHeader h;
  h.Size = Le32(p);
  h.Width = static_cast<int32_t>(Le32(p + 4));
  h.Height = static_cast<int32_t>(Le32(p + 8));
  h.Planes = Le16(p + 12);
  h.BitCount = Le16(p + 14);
  h.Compression = Le32(p + 16);
  h.SizeImage = Le32(p + 20);
  h.XPelsPerMeter = static_cast<int32_t>(Le32(p + 24));
  h.YPelsPerMeter = static_cast<int32_t>(Le32(p + 28));
  h.ClrUsed = Le32(p + 32);
  h.ClrImportant = Le32(p + 36);
  return h;
}

// The size a bitmap image's header gives: the height counts colour and mask rows, 15 bits count as 16.
TIconSize DibImageSize(const TzorvBitmapInfoHeader &h) {
  // Widened before negating, since the lowest 32-bit value has no positive counterpart; after
  // halving, the result fits 32 bits again. A header height of 64 describes a 32-pixel icon.
  int64_t height = h.Height < 0 ? -int64_t(h.Height) : int64_t(h.Height);
  return TIconSize{h.Width, static_cast<int32_t>(height / 2), h.BitCount == 15 ? 16 : h.BitCount};
}

void CheckSide(const char *what, int64_t value) {
  if (value < 1 || value > MaxIconSide)
    throw EStreamError(std::string("Icon image ") + what + " " + std::to_string(value) + " is out of range 1.." +
                       std::to_string(MaxIconSide));
}

// The size of the image at the stream's position (left there): its bitmap header or its PNG header.
TIconSize PeekImageSize(TStream &stream) {
  int64_t start = stream.GetPosition();
  uint8_t head[40];
  // Four bytes are enough to recognise a PNG; the full 40 are asked for only when it is a bitmap.
  // The position is restored because both headers are read from the image's start.
  ReadExact(stream, head, 4, "Icon image");
  stream.SetPosition(start);
  if (Le32(head) == PngSignature) {
    TzorvPngDim dim = ReadPngDim(stream);
    stream.SetPosition(start);
    // Alpha counts towards the depth, so an 8-bit PNG with colour and alpha gives 24 + 8 = 32 and
    // competes with 32-bit bitmaps.
    return TIconSize{dim.Width, dim.Height, dim.ColorBits + dim.AlphaBits};
  }
  ReadExact(stream, head, 40, "Icon image header");
  stream.SetPosition(start);
  return DibImageSize(ParseInfoHeader(head));
}

std::unique_ptr<TzorvIcon> LoadImageAt(TStream &stream, int32_t width, int32_t height) {
  int64_t start = stream.GetPosition();
  uint8_t head[4];
  ReadExact(stream, head, 4, "Icon image");
  stream.SetPosition(start);
  return Le32(head) == PngSignature ? LoadPngIcon(stream, width, height) : LoadDibIcon(stream, width, height);
}

std::unique_ptr<TzorvIcon> ScaledTo(std::unique_ptr<TzorvIcon> icon, int32_t width, int32_t height) {
  // A zero in either dimension asks for the image's own size.
  if (width == 0 || height == 0)
    return icon;
  TSize size = GetIconSize(*icon);
  if (size.cx == width && size.cy == height)
    return icon;
  return ResizeIconTo(*icon, width, height);
}

// Reads count rows of stride bytes into the bitmap, bottom-up rows into its rows from the last up.
void ReadRows(TStream &stream, TzorvBitmap &bitmap, bool topDown) {
  // Top-down rows lie in the file as they do in memory, so one read fills the bitmap; bottom-up
  // rows are placed one at a time, starting with the last.
  if (topDown) {
    ReadExact(stream, bitmap.Bits().data(), static_cast<int64_t>(bitmap.Bits().size()), "Icon image rows");
    return;
  }
  for (int32_t y = bitmap.Height() - 1; y >= 0; --y)
    ReadExact(stream, bitmap.ScanLine(y), bitmap.Stride(), "Icon image rows");
}

[[noreturn]] void RaiseMonochromeExpected() {
  throw Exception("Monochrome bitmap expected");
}

std::unique_ptr<TzorvIcon> NewIconLike(const TzorvIcon &icon) {
  auto result = std::make_unique<TzorvIcon>();
  result->IsIcon = icon.IsIcon;
  result->HotspotX = icon.HotspotX;
  result->HotspotY = icon.HotspotY;
  return result;
}

std::unique_ptr<TzorvIcon> ResizeIconParts(const TzorvIcon &icon, TSize size) {
  if (!icon.Mask)
    RaiseOutOfResources();
  auto result = NewIconLike(icon);
  if (!icon.Color) {
    if (icon.Mask->BitsPerPixel() != 1)
      RaiseMonochromeExpected();
    // Both halves of a monochrome icon's mask scale together.
    result->Mask = ResizeBitmap(*icon.Mask, TSize{size.cx, size.cy * 2});
    return result;
  }
  result->Color = ResizeBitmap(*icon.Color, size);
  result->Mask = ResizeBitmap(*icon.Mask, size);
  // The mask of a colour icon may have more than one bit per pixel and is brought down to one
  // here.
  if (result->Mask->BitsPerPixel() != 1)
    result->Mask = CreateMonochromeMask(*result->Mask);
  return result;
}

bool MaskBit(const TzorvBitmap &mask, int32_t x, int32_t y) {
  // The leftmost pixel is the highest bit of a byte: x = 10 is in byte 1, shifted down by 7 - 2 =
  // 5.
  return (mask.ScanLine(y)[x / 8] >> (7 - x % 8)) & 1;
}

// A pixel of a mask of any depth is set when it is not black.
bool MaskSet(const TzorvBitmap &mask, int32_t x, int32_t y) {
  // Finds the pixel's byte and the bit within it: at 4 bits per pixel, x = 3 starts at bit 12,
  // which is byte 1, offset 4. The alpha byte is left out of the test, so opaque black still
  // counts as black.
  int64_t bit = int64_t(x) * mask.BitsPerPixel();
  const uint8_t *cursor = mask.ScanLine(y) + bit / 8;
  int32_t bitOffset = static_cast<int32_t>(bit % 8);
  return (ReadDibPixel(cursor, bitOffset, mask.BitsPerPixel(), mask.Palette()) & 0x00FFFFFF) != 0;
}

// Stores blue, green, red, alpha in that order, for 32-bit bitmaps only.
void PutPixel32(TzorvBitmap &bitmap, int32_t x, int32_t y, uint32_t argb) {
  uint8_t *p = bitmap.ScanLine(y) + 4 * x;
  p[0] = static_cast<uint8_t>(argb);
  p[1] = static_cast<uint8_t>(argb >> 8);
  p[2] = static_cast<uint8_t>(argb >> 16);
  p[3] = static_cast<uint8_t>(argb >> 24);
}

int32_t ParseIndex(const std::string &text) {
  int64_t value = 0;
  const char *first = text.data();
  const char *last = text.data() + text.size();
  // from_chars does not accept a leading plus sign, so it is skipped here.
  if (first != last && *first == '+')
    ++first;
  auto [end, error] = std::from_chars(first, last, value);
  // The whole text must be a number: "12a" and an empty text give 0, while "-101" gives 101.
  if (error != std::errc() || end != last || value < INT32_MIN || value > INT32_MAX)
    return 0;
  return static_cast<int32_t>(value < 0 ? -value : value);
}

} // namespace

std::string ExpandEnvironmentString(const std::string &text) {
  std::string result;
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find('%', i);
    size_t close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
    // Without a closing "%" the rest is copied as it stands.
    if (close == std::string::npos) {
      result.append(text, i, std::string::npos);
      break;
    }
    result.append(text, i, open - i);
    std::string name = text.substr(open + 1, close - open - 1);
    const char *value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value) {
      // The value goes straight to the result and is not scanned again, so a "%" inside it is not
      // expanded.
      result += value;
      i = close + 1;
    } else {
      // In "50%%HOME%/x" the first pair encloses nothing, so one "%" is kept and the second opens
      // HOME.
      result += '%'; // not a variable: the second '%' may open one
      i = open + 1;
    }
  }
  return result;
}

std::unique_ptr<TzorvIcon> LoadIconFromLocation(const std::string &location, int32_t width, int32_t height,
                                                int32_t bitsPerPixel) {
  if (location.empty())
    return nullptr;
  // Whatever fails below, from a missing file to a damaged image, ends as null, so callers need
  // only one check.
  try {
    std::string text = ExpandEnvironmentString(location);
    size_t slash = text.find_last_of('/');
    size_t dot = text.find_last_of('.');
    std::string fileName = text;
    int32_t index = 0;
    // A comma introduces an index only after the extension: "/a/b.ico,3" is the file "/a/b.ico"
    // with index 3, while in "/a.d/x,2" the last dot belongs to the folder and the whole text is
    // the file name.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
      size_t comma = text.find_last_of(',');
      if (comma != std::string::npos && comma > dot) {
        index = ParseIndex(Trim(text.substr(comma + 1)));
        fileName = text.substr(0, comma);
        // The cast keeps UTF-8 bytes above 127 from comparing as negative and being trimmed like
        // blanks where char is signed.
        while (!fileName.empty() && static_cast<unsigned char>(fileName.back()) <= 32)
          fileName.pop_back();
      }
    }
    return LoadIconFromFile(fileName, index, width, height, bitsPerPixel);
  } catch (...) {
    return nullptr;
  }
}

std::unique_ptr<TzorvIcon> LoadIconFromFile(const std::string &fileName, int32_t /*index*/, int32_t width,
                                            int32_t height, int32_t bitsPerPixel) {
  if (fileName.find('/') == std::string::npos)
    throw EOSError(ERROR_MOD_NOT_FOUND); // only the module search would find a bare name
  uint8_t head[4];
  {
    // Opened in its own block so that this stream is closed again and the real reader starts at
    // the beginning with a new one. A file shorter than four bytes raises here.
    auto stream = OpenFileStream(fileName, zfmOpenRead);
    ReadExact(*stream, head, 4, "Icon file");
  }
  // A Windows module keeps its icons as resources, which these readers do not parse.
  if (Le16(head) == ModuleSignature)
    throw EOSError(ERROR_NOT_SUPPORTED);
  if (Le32(head) == PngSignature)
    return LoadPngIconFromFile(fileName, width, height);
  auto stream = OpenFileStream(fileName, zfmOpenRead);
  return LoadIcoIconFromFileStream(*stream, width, height, bitsPerPixel);
}

std::unique_ptr<TzorvIcon> LoadIcoIconFromFileStream(TStream &stream, int32_t width, int32_t height,
                                                     int32_t bitsPerPixel) {
  uint8_t head[6];
  ReadExact(stream, head, 6, "Icon file");
  uint16_t type = Le16(head + 2);
  // The reserved word must be 0 and the type 1 for icons or 2 for cursors; another file gives null
  // rather than an exception.
  if (Le16(head) != 0 || (type != 1 && type != 2))
    return nullptr;
  return LoadIcoIcon(stream, width, height, bitsPerPixel);
}

std::unique_ptr<TzorvIcon> LoadIcoIcon(TStream &stream, int32_t width, int32_t height, int32_t bitsPerPixel) {
  // Undoes the header read of LoadIcoIconFromFileStream. It also means the stream must hold the
  // icon file from its first byte, as the directory's offsets are counted from there.
  stream.SetPosition(0);
  uint8_t head[6];
  ReadExact(stream, head, 6, "Icon file");
  uint16_t count = Le16(head + 4);
  if (count == 0)
    return nullptr;
  // The count has 16 bits, so the directory takes at most 65535 * 16 = 1048560 bytes.
  std::vector<uint8_t> entries(size_t(count) * 16);
  ReadExact(stream, entries.data(), static_cast<int64_t>(entries.size()), "Icon directory");
  TIconSizes sizes;
  for (uint16_t i = 0; i < count; ++i) {
    // Bytes 12 to 15 of an entry hold the image's offset. Size and depth are taken from the image
    // itself, not from the entry, and sizes keeps the directory's order so that the chosen index
    // fits both.
    stream.SetPosition(Le32(&entries[size_t(i) * 16 + 12]));
    sizes.push_back(PeekImageSize(stream));
  }
  int32_t chosen = ChooseIconSize(width, height, bitsPerPixel, sizes);
  stream.SetPosition(Le32(&entries[size_t(chosen) * 16 + 12]));
  return LoadImageAt(stream, width, height);
}

std::unique_ptr<TzorvIcon> LoadPngIconFromFile(const std::string &fileName, int32_t width, int32_t height) {
  auto stream = OpenFileStream(fileName, zfmOpenRead);
  return LoadPngIcon(*stream, width, height);
}

std::unique_ptr<TzorvIcon> LoadPngIcon(TStream &stream, int32_t width, int32_t height) {
  // Counts everything up to the end of the stream, so for a PNG within an icon file it includes
  // any images that follow.
  int64_t left = stream.GetSize() - stream.GetPosition();
  if (left <= 0)
    return nullptr;
  if (left > MaxPngIconBytes)
    throw EStreamError("PNG icon image of " + std::to_string(left) + " bytes is larger than " +
                       std::to_string(MaxPngIconBytes) + " bytes");
  std::vector<uint8_t> bytes(static_cast<size_t>(left));
  ReadExact(stream, bytes.data(), left, "PNG icon image");
  // libpng's simplified reader turns every PNG colour type (palettes with transparency, grey with alpha,
  // 16 bits) into 8-bit blue, green, red and straight alpha; it reports errors in the image, never by
  // longjmp into our frames.
  struct TPngImage {
    png_image Image{};
    // Frees libpng's state on every way out, including the exceptions below.
    ~TPngImage() { png_image_free(&Image); }
  } png;
  png.Image.version = PNG_IMAGE_VERSION;
  const auto raise = [&png] { throw EStreamError(std::string("PNG icon image cannot be read: ") + png.Image.message); };
  if (!png_image_begin_read_from_memory(&png.Image, bytes.data(), bytes.size()))
    raise();
  CheckSide("width", png.Image.width);
  CheckSide("height", png.Image.height);
  // Multiplied in 64 bits so that the product cannot wrap. 8192 x 8192 is exactly the limit of
  // 67108864 and passes this test.
  if (uint64_t{png.Image.width} * png.Image.height > MaxPngIconPixels)
    throw EStreamError("PNG icon image of " + std::to_string(png.Image.width) + " x " +
                       std::to_string(png.Image.height) + " pixels is larger than " + std::to_string(MaxPngIconPixels) +
                       " pixels");
  // Set after the header is read and before the pixels are, since it selects the layout that
  // libpng writes. With one byte per channel the row stride in components equals the stride in
  // bytes.
  png.Image.format = PNG_FORMAT_BGRA;
  auto color = NewDibSection(static_cast<int32_t>(png.Image.width), static_cast<int32_t>(png.Image.height), 32);
  if (!png_image_finish_read(&png.Image, nullptr, color->Bits().data(), color->Stride(), nullptr))
    raise();
  return ScaledTo(IconFromAlphaBitmap(std::move(color)), width, height);
}

std::unique_ptr<TzorvIcon> LoadDibIcon(TStream &stream, int32_t width, int32_t height) {
  uint8_t head[40];
  ReadExact(stream, head, 40, "Icon image header");
  TzorvBitmapInfoHeader header = ParseInfoHeader(head);
  TIconSize size = DibImageSize(header);
  // The sides are checked first because the strides and the byte count below are computed from
  // them.
  CheckSide("width", size.Width);
  CheckSide("height", size.Height);
  int32_t bits = size.BitsPerPixel;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    throw EStreamError("Icon image has " + std::to_string(header.BitCount) + " bits per pixel");

  // Everything the image needs must be there before anything is allocated.
  int64_t colors = DibColorCount(bits);
  // Colour table, colour rows and 1-bit mask rows together: 32 x 32 at 4 bits with 16 colours
  // needs 64 + (16 + 4) * 32 = 704 bytes.
  int64_t needed = colors * 4 + (int64_t(DibStride(size.Width, bits)) + DibStride(size.Width, 1)) * size.Height;
  int64_t left = stream.GetSize() - stream.GetPosition();
  if (needed > left)
    throw EStreamError("Icon image of " + std::to_string(size.Width) + " x " + std::to_string(size.Height) + " at " +
                       std::to_string(bits) + " bits needs " + std::to_string(needed) + " bytes, " +
                       std::to_string(left < 0 ? 0 : left) + " remain");
  std::array<uint32_t, 256> palette{};
  if (colors > 0) {
    // Room for 256 colours of 4 bytes, the largest table, at 8 bits per pixel.
    uint8_t table[1024];
    ReadExact(stream, table, colors * 4, "Icon colour table");
    for (int64_t i = 0; i < colors; ++i)
      palette[static_cast<size_t>(i)] = Le32(table + 4 * i);
  }
  auto icon = std::make_unique<TzorvIcon>();
  icon->Color = NewDibSection(size.Width, size.Height, bits, &palette);
  icon->Mask = NewDibSection(size.Width, size.Height, 1);
  // Taken from the header because DibImageSize has already dropped the sign.
  bool topDown = header.Height < 0;
  // The mask rows follow the colour rows in the data, so this order is fixed.
  ReadRows(stream, *icon->Color, topDown);
  ReadRows(stream, *icon->Mask, topDown);
  return ScaledTo(std::move(icon), width, height);
}

TzorvPngDim ReadPngDim(TStream &stream) {
  TzorvPngDim dim;
  // Skips the signature; the stream must stand at its first byte.
  stream.Seek(8, TSeekOrigin::soCurrent);
  for (;;) {
    uint8_t chunk[8];
    ReadExact(stream, chunk, 8, "PNG image");
    uint32_t length = Be32(chunk);
    if (std::memcmp(chunk + 4, "IHDR", 4) != 0) {
      // A picture that ends without a header chunk leaves the dimensions at their initial values.
      if (std::memcmp(chunk + 4, "IEND", 4) == 0)
        return dim;
      // Passes over the chunk's data and its 4-byte checksum; the length is widened so that the
      // sum cannot wrap.
      stream.Seek(int64_t(length) + 4, TSeekOrigin::soCurrent);
      continue;
    }
    uint8_t ihdr[10];
    // Width, height, depth and colour type are the first 10 bytes of the header. The stream is
    // left inside the chunk, and PeekImageSize puts it back.
    ReadExact(stream, ihdr, 10, "PNG image header");
    dim.Width = static_cast<int32_t>(Be32(ihdr));
    dim.Height = static_cast<int32_t>(Be32(ihdr + 4));
    int32_t depth = ihdr[8];
    // The depth is per channel: grey and palette images have one channel, colour three, and types
    // 4 and 6 add alpha. At depth 8, type 6 gives 24 colour and 8 alpha bits.
    switch (ihdr[9]) {
    case 0:
    case 3: dim.ColorBits = depth; break;
    case 2: dim.ColorBits = 3 * depth; break;
    case 4: dim.ColorBits = dim.AlphaBits = depth; break;
    case 6:
      dim.ColorBits = 3 * depth;
      dim.AlphaBits = depth;
      break;
    default: break;
    }
    return dim;
  }
}

// Settles the depth first and only then the size. The list must not be empty, as the last
// candidate is returned when none is large enough; LoadIcoIcon returns before this for an empty
// directory.
int32_t ChooseIconSize(int32_t width, int32_t height, int32_t bitsPerPixel, const TIconSizes &sizes) {
  std::vector<int32_t> candidates;
  int32_t maxBits = INT32_MIN, minBits = INT32_MAX;
  for (const TIconSize &s : sizes) {
    maxBits = std::max(maxBits, s.BitsPerPixel);
    minBits = std::min(minBits, s.BitsPerPixel);
  }
  int32_t keep;
  if (maxBits < bitsPerPixel) {
    keep = maxBits;
  } else if (bitsPerPixel < minBits) {
    keep = minBits;
  } else {
    // Takes the deepest image not above the request: of 4, 8 and 32 bits, a request for 24 gives
    // 8. The branches above cover requests beyond either end, so 2 gives 4 and 64 gives 32.
    keep = INT32_MIN;
    for (const TIconSize &s : sizes)
      if (s.BitsPerPixel <= bitsPerPixel)
        keep = std::max(keep, s.BitsPerPixel);
  }
  for (size_t i = 0; i < sizes.size(); ++i)
    if (sizes[i].BitsPerPixel == keep)
      candidates.push_back(static_cast<int32_t>(i));

  auto area = [&](int32_t i) { return int64_t(sizes[size_t(i)].Width) * sizes[size_t(i)].Height; };
  // Sorts by area, smallest first. Only strictly smaller images move, so equal ones keep the
  // directory's order. The bounds add 1 rather than subtract it because the sizes are unsigned.
  for (size_t pass = 0; pass + 1 < candidates.size(); ++pass)
    for (size_t j = 0; j + 1 < candidates.size() - pass; ++j)
      if (area(candidates[j + 1]) < area(candidates[j]))
        std::swap(candidates[j], candidates[j + 1]);
  // The first that covers both sides is the smallest fit: of 16, 32 and 48 pixels, 24 gives 32 and
  // 64 falls back to 48. A request of 0 x 0 gives the smallest.
  for (int32_t i : candidates)
    if (sizes[size_t(i)].Width >= width && sizes[size_t(i)].Height >= height)
      return i;
  return candidates.back();
}

TSize GetIconSize(const TzorvIcon &icon) {
  if (!icon.Mask)
    RaiseOutOfResources();
  if (icon.Color)
    return GetBitmapSize(*icon.Color);
  // Without a colour bitmap the mask holds two halves, so a 32 x 64 mask is a 32 x 32 icon.
  return TSize{icon.Mask->Width(), icon.Mask->Height() / 2};
}

// Copies the bitmaps themselves, so the result shares nothing with the source; a part that is
// absent stays absent.
std::unique_ptr<TzorvIcon> CopyIcon(const TzorvIcon &icon) {
  auto result = NewIconLike(icon);
  if (icon.Color)
    result->Color = std::make_unique<TzorvBitmap>(*icon.Color);
  if (icon.Mask)
    result->Mask = std::make_unique<TzorvBitmap>(*icon.Mask);
  return result;
}

std::unique_ptr<TzorvIcon> ResizeIcon(const TzorvIcon &icon, TSize size) {
  // Raises when there is no mask, which is why the mask is used below without a test.
  TSize current = GetIconSize(icon);
  if (current == size)
    return CopyIcon(icon);
  int32_t depth = icon.Color ? icon.Color->BitsPerPixel() : 1;
  // A depth of 32 implies a colour bitmap, so the second test does not dereference null.
  if (depth != 32 || BitmapHasAlpha(*icon.Color))
    return ResizeIconParts(icon, size);
  // A 32-bit image without alpha: masked pixels become transparent black, all others opaque.
  TzorvIcon temporary;
  temporary.IsIcon = icon.IsIcon;
  temporary.HotspotX = icon.HotspotX;
  temporary.HotspotY = icon.HotspotY;
  temporary.Color = std::make_unique<TzorvBitmap>(*icon.Color);
  temporary.Mask = std::make_unique<TzorvBitmap>(*icon.Mask);
  for (int32_t y = 0; y < current.cy; ++y)
    for (int32_t x = 0; x < current.cx; ++x) {
      uint8_t *p = temporary.Color->ScanLine(y) + 4 * x;
      // Works on a copy because the source is const. Writing the mask into the alpha bytes before
      // scaling lets the colour image carry its transparency along.
      if (MaskSet(*icon.Mask, x, y))
        std::memset(p, 0, 4);
      else
        p[3] = 0xFF;
    }
  return ResizeIconParts(temporary, size);
}

std::unique_ptr<TzorvIcon> ResizeIconTo(const TzorvIcon &icon, int32_t width, int32_t height) {
  return ResizeIcon(icon, TSize{width, height});
}

std::unique_ptr<TzorvIcon> ConvertIconTo32Bit(const TzorvIcon &icon) {
  if (!icon.Mask)
    RaiseOutOfResources();
  TSize size = GetIconSize(icon);
  auto result = NewIconLike(icon);
  result->Color = NewDibSection(size.cx, size.cy, 32);
  if (!icon.Color) {
    // A monochrome icon: the XOR half below the AND half gives black and white.
    if (icon.Mask->BitsPerPixel() != 1)
      RaiseMonochromeExpected();
    // The new mask takes only the upper, AND half, as the XOR half moves into the colour bitmap.
    result->Mask = NewDibSection(size.cx, size.cy, 1);
    for (int32_t y = 0; y < size.cy; ++y) {
      std::memcpy(result->Mask->ScanLine(y), icon.Mask->ScanLine(y), static_cast<size_t>(result->Mask->Stride()));
      for (int32_t x = 0; x < size.cx; ++x)
        PutPixel32(*result->Color, x, y,
                   MaskBit(*icon.Mask, x, y)             ? 0
                   : MaskBit(*icon.Mask, x, y + size.cy) ? 0xFFFFFFFF
                                                         : 0xFF000000);
    }
    return result;
  }
  bool alpha = BitmapHasAlpha(*icon.Color);
  for (int32_t y = 0; y < size.cy; ++y) {
    const uint8_t *cursor = icon.Color->ScanLine(y);
    int32_t bitOffset = 0;
    for (int32_t x = 0; x < size.cx; ++x) {
      // The loop relies on this call to move the cursor and the bit offset on to the next pixel;
      // they are set only at the start of a row.
      uint32_t c = ReadDibPixel(cursor, bitOffset, icon.Color->BitsPerPixel(), icon.Color->Palette());
      // Without real alpha the top byte means nothing, so the mask decides between transparent
      // black and opaque.
      if (!alpha)
        c = MaskSet(*icon.Mask, x, y) ? 0 : (c | 0xFF000000);
      PutPixel32(*result->Color, x, y, c);
    }
  }
  // Copied as it is, at whatever depth it has.
  result->Mask = std::make_unique<TzorvBitmap>(*icon.Mask);
  return result;
}

// Takes over the bitmap, which must have 32 bits per pixel because the alpha is read from every
// fourth byte.
std::unique_ptr<TzorvIcon> IconFromAlphaBitmap(std::unique_ptr<TzorvBitmap> color) {
  auto icon = std::make_unique<TzorvIcon>();
  icon->Mask = NewDibSection(color->Width(), color->Height(), 1);
  for (int32_t y = 0; y < color->Height(); ++y) {
    const uint8_t *row = color->ScanLine(y);
    uint8_t *mask = icon->Mask->ScanLine(y);
    for (int32_t x = 0; x < color->Width(); ++x)
      if (row[4 * x + 3] < 128)
        mask[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
  // Moved only now, since the loop above still reads its rows.
  icon->Color = std::move(color);
  return icon;
}
