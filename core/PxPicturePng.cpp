// PNG reading and writing through libpng.  libpng reports errors by longjmp: every function that calls
// into libpng under a setjmp holds no C++ object with a destructor, and the stream callbacks catch C++
// exceptions before they would cross libpng's C frames, keeping them to be rethrown afterwards.
#include "Classes.h"
#include "PxColor.h"
#include "PxPicture.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>

namespace {

// Deflate cannot pack more than 1032 bytes into one: a file shorter than its rows / 1032 is damaged.
constexpr int64_t DeflateMaxRatio = 1032;

struct TPngIo {
  TStream *Stream = nullptr;
  std::exception_ptr Error; // a stream exception caught in a callback
  char Message[256] = {};
  int64_t Left = 0; // reading: the bytes the file still holds after what was read
};

void PngErrorFn(png_structp png, png_const_charp message) {
  auto *io = static_cast<TPngIo *>(png_get_error_ptr(png));
  std::snprintf(io->Message, sizeof io->Message, "%s", message);
  png_longjmp(png, 1);
}

void PngWarningFn(png_structp, png_const_charp) {}

void PngReadFn(png_structp png, png_bytep data, size_t length) {
  auto *io = static_cast<TPngIo *>(png_get_io_ptr(png));
  int64_t got = -1;
  try {
    got = io->Stream->Read(data, static_cast<int64_t>(length));
  } catch (...) {
    io->Error = std::current_exception();
  }
  if (got != static_cast<int64_t>(length))
    png_error(png, "unexpected end of data");
  io->Left -= got;
  // A chunk whose length claims more than the bytes the file still holds is refused at once, by its name:
  // the file is damaged there, where skipping the chunk would read on to the file's end and say only that
  // the data ended.
  if (length == 8 && (png_get_io_state(png) & PNG_IO_MASK_LOC) == PNG_IO_CHUNK_HDR) {
    const uint32_t claimed = uint32_t{data[0]} << 24 | uint32_t{data[1]} << 16 | uint32_t{data[2]} << 8 | data[3];
    if (claimed > io->Left) {
      const bool named =
          std::all_of(data + 4, data + 8, [](png_byte c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
      char message[160];
      std::snprintf(message, sizeof message,
                    "a chunk %.4s%sof %u bytes cannot be held in the %lld bytes left of the file",
                    named ? reinterpret_cast<const char *>(data + 4) : "", named ? " " : "", claimed,
                    static_cast<long long>(io->Left));
      png_error(png, message);
    }
  }
}

void PngWriteFn(png_structp png, png_bytep data, size_t length) {
  auto *io = static_cast<TPngIo *>(png_get_io_ptr(png));
  int64_t put = -1;
  try {
    put = io->Stream->Write(data, static_cast<int64_t>(length));
  } catch (...) {
    io->Error = std::current_exception();
  }
  if (put != static_cast<int64_t>(length))
    png_error(png, "stream write error");
}

void PngFlushFn(png_structp) {}

struct TPngHeader {
  png_uint_32 Width = 0, Height = 0;
  int BitDepth = 0, ColorType = 0;
  int OutBitsPerPixel = 0;
  int GreyRampSize = 0; // grey pictures: entries of the grey ramp
  int PaletteCount = 0;
  png_color Palette[256] = {};
  size_t RowBytes = 0;
  bool Interlaced = false;
  int64_t WorkingPixels = 0; // in: the reader's working size
  bool ByPasses = false;     // interlaced and over the working size: read pass by pass
};

// Reads the chunks up to the pixels and sets the transformations.  C style: left by longjmp on errors.
bool PngReadHeader(png_structp png, png_infop info, TPngHeader *h) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  // Every size libpng can read reaches our own checks, so a picture too large for the program gets the
  // program's message; nothing that depends on the size is made before them.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  // Only the chunks that make the pixels are read (IHDR, PLTE, IDAT, IEND, and tRNS, which libpng always
  // keeps and which is at most 256 bytes); every other chunk, known or not, is skipped through a small
  // buffer as it comes.  libpng would otherwise keep what they hold: up to 1000 text chunks of 8 MiB each
  // once inflated, gigabytes from a file of a few hundred kilobytes, and none of it is used here.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(png, info);
  int interlace = 0;
  png_get_IHDR(png, info, &h->Width, &h->Height, &h->BitDepth, &h->ColorType, &interlace, nullptr, nullptr);
  if (h->Width == 0 || h->Height == 0 || h->Width > MaxPictureSide || h->Height > MaxPictureSide ||
      int64_t{h->Width} * h->Height > MaxPicturePixels)
    return true;
  if (h->BitDepth == 16)
    png_set_strip_16(png);
  if (h->BitDepth < 4)
    png_set_packing(png);
  switch (h->ColorType) {
  case PNG_COLOR_TYPE_PALETTE: {
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) && palette && count > 0 && count <= 256) {
      h->PaletteCount = count;
      for (int i = 0; i < count; ++i)
        h->Palette[i] = palette[i];
    }
    h->OutBitsPerPixel = h->BitDepth == 4 ? 4 : 8;
    break;
  }
  case PNG_COLOR_TYPE_GRAY:
    h->OutBitsPerPixel = h->BitDepth == 4 ? 4 : 8;
    h->GreyRampSize = h->BitDepth >= 8 ? 256 : 1 << h->BitDepth;
    break;
  case PNG_COLOR_TYPE_GRAY_ALPHA:
    png_set_strip_alpha(png);
    h->OutBitsPerPixel = 8;
    h->GreyRampSize = 256;
    break;
  case PNG_COLOR_TYPE_RGB:
    png_set_bgr(png);
    h->OutBitsPerPixel = 24;
    break;
  default: // RGBA
    png_set_bgr(png);
    h->OutBitsPerPixel = 32;
    break;
  }
  h->Interlaced = interlace != PNG_INTERLACE_NONE;
  h->ByPasses = h->Interlaced && TPxPictureRows::FactorFor(h->Width, h->Height, h->WorkingPixels) > 1;
  if (h->Interlaced && !h->ByPasses)
    png_set_interlace_handling(png);
  png_read_update_info(png, info);
  h->RowBytes = png_get_rowbytes(png, info);
  return true;
}

// Row by row into the working copy (not interlaced).  C style: left by longjmp on errors.
bool PngReadRows(png_structp png, png_uint_32 height, TPxPictureRows *rows) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  for (png_uint_32 y = 0; y < height; ++y) {
    png_read_row(png, rows->Row(static_cast<int32_t>(y)), nullptr);
    rows->RowDone(static_cast<int32_t>(y));
  }
  return true;
}

// The passes of an interlaced picture one by one, each pass's rows into the working copy.  Without libpng's
// interlace handling each row read holds only the pixels of its pass; passes without a pixel are not in the
// file.  C style: left by longjmp on errors.
bool PngReadPasses(png_structp png, png_uint_32 width, png_uint_32 height, png_bytep row, TPxPictureRows *rows) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  for (int pass = 0; pass < 7; ++pass) {
    const png_uint_32 columns = PNG_PASS_COLS(width, pass), lines = PNG_PASS_ROWS(height, pass);
    if (columns == 0 || lines == 0)
      continue;
    for (png_uint_32 line = 0; line < lines; ++line) {
      png_read_row(png, row, nullptr);
      rows->PassRow(static_cast<int32_t>(PNG_ROW_FROM_PASS_ROW(line, pass)),
                    static_cast<int32_t>(PNG_PASS_START_COL(pass)), static_cast<int32_t>(PNG_PASS_COL_OFFSET(pass)),
                    row, static_cast<int32_t>(columns));
    }
  }
  return true;
}

// Every pass of an interlaced picture into the whole of it.  C style: left by longjmp on errors.
bool PngReadImage(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_read_image(png, rows);
  return true;
}

struct TPngWriteJob {
  png_uint_32 Width = 0, Height = 0;
  int BitDepth = 0, ColorType = 0;
  bool Bgr = false, Filler = false;
  int PaletteCount = 0;
  png_color Palette[256] = {};
  int CompressionLevel = 9;
  png_bytepp Rows = nullptr;
};

// Adds the text chunk every PNG of the program carries: keyword "Software", text "Pixtrel".
void AddSoftwareChunk(png_structp png, png_infop info) {
  static char key[] = "Software";
  static char text[] = "Pixtrel";
  png_text chunk{};
  chunk.compression = PNG_TEXT_COMPRESSION_NONE;
  chunk.key = key;
  chunk.text = text;
  chunk.text_length = sizeof text - 1;
  png_set_text(png, info, &chunk, 1);
}

// C style: left by longjmp on errors.
bool PngWriteAll(png_structp png, png_infop info, const TPngWriteJob *job) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_set_IHDR(png, info, job->Width, job->Height, job->BitDepth, job->ColorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (job->PaletteCount > 0)
    png_set_PLTE(png, info, job->Palette, job->PaletteCount);
  AddSoftwareChunk(png, info);
  png_set_compression_level(png, job->CompressionLevel);
  png_write_info(png, info);
  if (job->Bgr)
    png_set_bgr(png);
  if (job->Filler)
    png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_write_image(png, job->Rows);
  png_write_end(png, info);
  return true;
}

struct TPngReadGuard {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~TPngReadGuard() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
};

struct TPngWriteGuard {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~TPngWriteGuard() { png_destroy_write_struct(&Png, Info ? &Info : nullptr); }
};

[[noreturn]] void PngFailed(const TPngIo &io, const char *what) {
  if (io.Error)
    std::rethrow_exception(io.Error);
  throw Exception(std::string(what) + io.Message);
}

} // namespace

void LoadPngPicture(TStream &stream, TPxPicture &picture, int64_t AWorkingPixels) {
  const int64_t available = stream.GetSize() - stream.GetPosition();
  TPngIo io;
  io.Stream = &stream;
  io.Left = available;
  TPngReadGuard guard;
  guard.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, PngErrorFn, PngWarningFn);
  if (!guard.Png)
    throw std::bad_alloc();
  guard.Info = png_create_info_struct(guard.Png);
  if (!guard.Info)
    throw std::bad_alloc();
  png_set_read_fn(guard.Png, &io, PngReadFn);

  auto header = std::make_unique<TPngHeader>();
  header->WorkingPixels = AWorkingPixels;
  if (!PngReadHeader(guard.Png, guard.Info, header.get()))
    PngFailed(io, "Invalid PNG picture: ");
  const TPngHeader &h = *header;
  CheckPictureSides("PNG", h.Width, h.Height);
  CheckPictureSize(h.Width, h.Height);
  static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
  const int64_t rawBytes =
      ((int64_t{h.Width} * channels[h.ColorType & 7] * h.BitDepth + 7) / 8 + 1) * int64_t{h.Height};
  if (rawBytes / DeflateMaxRatio > available)
    throw Exception("Invalid PNG picture: " + std::to_string(h.Width) + " x " + std::to_string(h.Height) +
                    " pixels cannot be held in a file of " + std::to_string(available) + " bytes");

  TPxPicture result;
  if (h.ColorType == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < h.PaletteCount; ++i)
      result.Colors().push_back(static_cast<uint32_t>(h.Palette[i].red) << 16 | h.Palette[i].green << 8 |
                                h.Palette[i].blue);
  } else if (h.GreyRampSize > 0) {
    for (int i = 0; i < h.GreyRampSize; ++i) {
      const uint32_t v = static_cast<uint32_t>(i * 255 / (h.GreyRampSize - 1));
      result.Colors().push_back(v << 16 | v << 8 | v);
    }
  }
  TPxPictureRows rows(result, AWorkingPixels);
  rows.Start(static_cast<int32_t>(h.Width), static_cast<int32_t>(h.Height), static_cast<uint8_t>(h.OutBitsPerPixel));
  if (static_cast<int64_t>(h.RowBytes) != (int64_t{h.Width} * h.OutBitsPerPixel + 7) / 8)
    throw Exception("Invalid PNG picture: unexpected row size");
  bool read;
  if (!h.Interlaced) {
    read = PngReadRows(guard.Png, h.Height, &rows);
  } else if (h.ByPasses) {
    // A picture over the working size: each pass goes into the reduced copy as it comes.
    std::vector<uint8_t> row(h.RowBytes);
    read = PngReadPasses(guard.Png, h.Width, h.Height, row.data(), &rows);
  } else {
    // Within the working size the passes fill the picture's own rows in turn.
    std::vector<png_bytep> all(h.Height);
    for (png_uint_32 y = 0; y < h.Height; ++y)
      all[y] = result.ScanLine(static_cast<int32_t>(y));
    read = PngReadImage(guard.Png, all.data());
  }
  if (!read)
    PngFailed(io, "Invalid PNG picture: ");
  rows.Finish();
  picture = std::move(result);
}

void SavePngPicture(const TPxPicture &picture, TStream &stream, int compressionLevel) {
  if (compressionLevel < 0 || compressionLevel > 9)
    throw EOSError(ERROR_INVALID_PARAMETER);
  auto job = std::make_unique<TPngWriteJob>();
  job->Width = static_cast<png_uint_32>(picture.Width());
  job->Height = static_cast<png_uint_32>(picture.Height());
  job->CompressionLevel = compressionLevel;
  if (picture.Indexed()) {
    if (picture.Colors().empty())
      RaiseInvalidPalette();
    job->ColorType = PNG_COLOR_TYPE_PALETTE;
    job->BitDepth = picture.BitsPerPixel();
    job->PaletteCount = static_cast<int>(std::min<size_t>(picture.Colors().size(), size_t{1} << job->BitDepth));
    for (int i = 0; i < job->PaletteCount; ++i) {
      const uint32_t c = picture.Colors()[i];
      job->Palette[i] =
          png_color{static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)};
    }
  } else {
    job->ColorType = PNG_COLOR_TYPE_RGB;
    job->BitDepth = 8;
    job->Bgr = true;
    job->Filler = picture.BitsPerPixel() == 32;
  }
  std::vector<png_bytep> rows(job->Height);
  for (png_uint_32 y = 0; y < job->Height; ++y)
    rows[y] = const_cast<png_bytep>(picture.ScanLine(static_cast<int32_t>(y))); // libpng copies each row
  job->Rows = rows.data();

  TPngIo io;
  io.Stream = &stream;
  TPngWriteGuard guard;
  guard.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, PngErrorFn, PngWarningFn);
  if (!guard.Png)
    throw std::bad_alloc();
  guard.Info = png_create_info_struct(guard.Png);
  if (!guard.Info)
    throw std::bad_alloc();
  png_set_write_fn(guard.Png, &io, PngWriteFn, PngFlushFn);
  if (!PngWriteAll(guard.Png, guard.Info, job.get()))
    PngFailed(io, "The PNG picture could not be written: ");
}
