/*
 * Builds test pictures in three ways: by reading files, by filling a TPxPicture with a computed
 * pattern, and by driving libpng and libjpeg directly. The encoders are split in two: an outer
 * function owns the C++ buffers and library structs, and an inner one makes the library calls
 * behind a setjmp. A library error therefore returns false to the owner, which releases the
 * structs and then throws. Crc32 and AppendPngChunk let a test assemble PNG chunks by hand.
 */
#include "PictureFixtures.h"

#include <csetjmp>
#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

std::vector<uint8_t> ReadTestFile(const std::string &relativePath) {
  TMemoryStream s;
  s.LoadFromFile(std::string(PX_TEST_DATA) + "/" + relativePath);
  return s.Bytes();
}

TPxPicture MakePatternPicture(int32_t width, int32_t height, uint8_t bitsPerPixel, int colorCount) {
  TPxPicture p;
  p.SetSize(width, height, bitsPerPixel);
  if (p.Indexed()) {
    // With 4 bits and the default of 256 colours n is 16. It is the divisor of the pattern below,
    // so colorCount must be at least 1.
    const int n = std::min(1 << bitsPerPixel, colorCount);
    // Entries are 0xRRGGBB; entry 1 is (37, 98, 254), or 0x2562FE. The blue byte 255 - i differs
    // for each i, which keeps the colours distinct.
    for (int i = 0; i < n; ++i)
      p.Colors().push_back(static_cast<uint32_t>((i * 37) & 255) << 16 | ((i * 91 + 7) & 255) << 8 | (255 - i));
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        p.SetPixelIndex(x, y, static_cast<uint8_t>((x * 3 + y * 5) % n));
  } else {
    // Fills whole strides, so any padding bytes get the pattern too. Values wrap at 256: byte 10
    // of row 0 is 290 - 256 = 34.
    for (int32_t y = 0; y < height; ++y)
      for (int64_t i = 0; i < p.Stride(); ++i)
        p.ScanLine(y)[i] = static_cast<uint8_t>(i * 29 + y * 71);
  }
  return p;
}

std::vector<uint8_t> SavedBytes(const TPxPicture &picture, const std::string &format) {
  TMemoryStream s;
  // Any name other than "bmp" and "png" saves as GIF.
  if (format == "bmp")
    SaveBmpPicture(picture, s);
  else if (format == "png")
    SavePngPicture(picture, s);
  else
    SaveGifPicture(picture, s);
  return s.Bytes();
}

namespace {

// libpng hands over the file in pieces; they are appended in order to the vector registered with
// png_set_write_fn.
void PngMemoryWrite(png_structp png, png_bytep data, size_t length) {
  auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Needed although it does nothing: with a null flush libpng would use its default, which takes the
// io pointer for a FILE.
void PngNoFlush(png_structp) {}

// Plain values and borrowed pointers, so that PngEncode's frame holds no object with a destructor
// for longjmp to skip.
struct TPngEncodeJob {
  uint32_t Width, Height;
  int BitDepth, ColorType;
  bool Interlaced;
  png_bytepp Rows;
  png_colorp Palette;
  int PaletteCount;
};

// C style: libpng leaves by longjmp.
bool PngEncode(png_structp png, png_infop info, const TPngEncodeJob *job) {
  // Returns 0 when first passed; an error in any call below jumps back here with a nonzero value.
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_set_IHDR(png, info, job->Width, job->Height, job->BitDepth, job->ColorType,
               job->Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Must precede png_write_info, which writes the palette chunk along with the header.
  if (job->PaletteCount > 0)
    png_set_PLTE(png, info, job->Palette, job->PaletteCount);
  png_write_info(png, info);
  // Runs all the Adam7 passes itself when interlacing is on, so the full set of rows must be in
  // memory.
  png_write_image(png, job->Rows);
  png_write_end(png, info);
  return true;
}

// Mgr must stay the first member: JpegFailExit casts the library's pointer to it back to the whole
// struct.
struct TJpegFail {
  jpeg_error_mgr Mgr;
  std::jmp_buf Jump;
};
// Replaces libjpeg's default handler, which would end the process.
void JpegFailExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<TJpegFail *>(cinfo->err)->Jump, 1);
}

enum TJpegScans { JpegOneScan, JpegProgressive, JpegScanPerComponent };

// C style: libjpeg leaves by longjmp.
bool JpegEncode(jpeg_compress_struct *c, TJpegFail *fail, uint32_t width, uint32_t height, int components,
                TJpegScans scans, const uint8_t *samples, unsigned char **out, unsigned long *outSize) {
  // Declared at function level because c->scan_info points here until compression has finished.
  jpeg_scan_info perComponent[4] = {};
  // Armed before jpeg_create_compress, since that call can already report an error.
  if (setjmp(fail->Jump))
    return false;
  jpeg_create_compress(c);
  jpeg_mem_dest(c, out, outSize);
  c->image_width = width;
  c->image_height = height;
  c->input_components = components;
  c->in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  // Derives its settings from in_color_space, so the colour space has to be set first.
  jpeg_set_defaults(c);
  jpeg_set_quality(c, 95, TRUE);
  if (scans == JpegProgressive)
    jpeg_simple_progression(c);
  if (scans == JpegScanPerComponent) {
    for (int i = 0; i < components; ++i) {
      perComponent[i].comps_in_scan = 1;
      perComponent[i].component_index[0] = i;
      // With Ss, Ah and Al left at zero, each scan carries coefficients 0 to 63 at full precision,
      // which makes it sequential.
      perComponent[i].Se = 63;
    }
    c->scan_info = perComponent;
    c->num_scans = components;
  }
  jpeg_start_compress(c, TRUE);
  while (c->next_scanline < c->image_height) {
    // Samples are packed without row padding: at width 5 with 3 components, row 2 starts at byte
    // 30.
    JSAMPROW row = const_cast<JSAMPROW>(samples + size_t{c->next_scanline} * width * components);
    jpeg_write_scanlines(c, &row, 1);
  }
  jpeg_finish_compress(c);
  return true;
}

} // namespace

std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, int bitDepth, int colorType, bool interlaced,
                               const std::vector<std::vector<uint8_t>> &rows, const std::vector<uint32_t> &palette) {
  std::vector<uint8_t> out;
  std::vector<png_bytep> rowPointers;
  for (auto &r : rows)
    rowPointers.push_back(const_cast<png_bytep>(r.data()));
  std::vector<png_color> colors;
  for (uint32_t c : palette)
    colors.push_back(
        png_color{static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
  TPngEncodeJob job{width,         height,
                    bitDepth,      colorType,
                    interlaced,    rowPointers.data(),
                    colors.data(), static_cast<int>(colors.size())};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, PngMemoryWrite, PngNoFlush);
  const bool ok = PngEncode(png, info, &job);
  // Runs on success and on failure, before the throw, so neither struct leaks.
  png_destroy_write_struct(&png, &info);
  if (!ok)
    throw std::runtime_error("test PNG encoding failed");
  return out;
}

namespace {

std::vector<uint8_t> EncodeJpegScans(uint32_t width, uint32_t height, int components, TJpegScans scans,
                                     const std::vector<uint8_t> &samples) {
  jpeg_compress_struct c{};
  TJpegFail fail{};
  c.err = jpeg_std_error(&fail.Mgr);
  // Set after jpeg_std_error, which fills in the whole manager and would overwrite it.
  fail.Mgr.error_exit = JpegFailExit;
  unsigned char *buffer = nullptr;
  unsigned long size = 0;
  const bool ok = JpegEncode(&c, &fail, width, height, components, scans, samples.data(), &buffer, &size);
  jpeg_destroy_compress(&c);
  // After a failure the range is empty, whatever the buffer holds. The buffer comes from malloc
  // inside libjpeg, and destroying the compressor does not release it.
  std::vector<uint8_t> out(buffer, buffer + (ok ? size : 0));
  std::free(buffer);
  if (!ok)
    throw std::runtime_error("test JPEG encoding failed");
  return out;
}

} // namespace

std::vector<uint8_t> EncodeJpeg(uint32_t width, uint32_t height, int components, bool progressive,
                                const std::vector<uint8_t> &samples) {
  return EncodeJpegScans(width, height, components, progressive ? JpegProgressive : JpegOneScan, samples);
}

std::vector<uint8_t> EncodeJpegScanPerComponent(uint32_t width, uint32_t height, int components,
                                                const std::vector<uint8_t> &samples) {
  return EncodeJpegScans(width, height, components, JpegScanPerComponent, samples);
}

uint32_t Crc32(const uint8_t *data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The mask 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied without a branch. The ASCII digits "123456789" give 0xCBF43926; empty
    // input gives 0.
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

void AppendPngChunk(std::vector<uint8_t> &APng, const char *AType, const std::vector<uint8_t> &AData) {
  const uint32_t n = static_cast<uint32_t>(AData.size());
  for (int shift = 24; shift >= 0; shift -= 8)
    APng.push_back(static_cast<uint8_t>(n >> shift));
  // The check value covers type and data but not the length, so its start is noted after the
  // length is written. The length counts the data alone, high byte first: 13 bytes give 00 00 00
  // 0D.
  const size_t crcFrom = APng.size();
  APng.insert(APng.end(), AType, AType + 4);
  APng.insert(APng.end(), AData.begin(), AData.end());
  const uint32_t crc = Crc32(APng.data() + crcFrom, APng.size() - crcFrom);
  for (int shift = 24; shift >= 0; shift -= 8)
    APng.push_back(static_cast<uint8_t>(crc >> shift));
}
