// GIF reading and writing through giflib (which reports errors by return codes, not by longjmp).  The
// stream callbacks catch C++ exceptions before they would cross giflib's C frames.
#include "Classes.h"
#include "PxColor.h"
#include "PxPicture.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <gif_lib.h>

#include <algorithm>
#include <exception>
#include <string>

namespace {

// An LZW code takes at least one bit and yields at most 4096 pixels: a frame cannot hold more pixels
// than 8 * 4096 per byte of its file.
constexpr int64_t LzwMaxPixelsPerByte = 8 * 4096;

// Context that giflib hands back to the callbacks through UserData. It must outlive the
// GifFileType, since closing a file being written can still call GifWrite.
struct TGifIo {
  TStream *Stream = nullptr;
  std::exception_ptr Error;
};

int GifRead(GifFileType *gif, GifByteType *data, int length) {
  auto *io = static_cast<TGifIo *>(gif->UserData);
  try {
    return static_cast<int>(io->Stream->Read(data, length));
  } catch (...) {
    // Returning 0 makes giflib see a short read and fail; the caller then reaches GifFailed, which
    // rethrows the exception kept here.
    io->Error = std::current_exception();
    return 0;
  }
}

int GifWrite(GifFileType *gif, const GifByteType *data, int length) {
  auto *io = static_cast<TGifIo *>(gif->UserData);
  try {
    return static_cast<int>(io->Stream->Write(data, length));
  } catch (...) {
    io->Error = std::current_exception();
    return 0;
  }
}

struct TGifReadGuard {
  GifFileType *Gif = nullptr;
  ~TGifReadGuard() {
    int error = 0;
    if (Gif)
      DGifCloseFile(Gif, &error);
  }
};

// Gif is closed here only when saving fails midway, as SaveGifPicture clears it before its own
// checked close. Map is freed here on success too.
struct TGifWriteGuard {
  GifFileType *Gif = nullptr;
  ColorMapObject *Map = nullptr;
  ~TGifWriteGuard() {
    int error = 0;
    if (Gif)
      EGifCloseFile(Gif, &error);
    if (Map)
      GifFreeMapObject(Map);
  }
};

// A stored stream exception goes first, since giflib's code would name only the failed read or
// write that it led to.
[[noreturn]] void GifFailed(const TGifIo &io, const char *what, int error) {
  if (io.Error)
    std::rethrow_exception(io.Error);
  // GifErrorString gives null for a code it does not know, and a string must not be built from
  // null.
  const char *text = GifErrorString(error);
  throw Exception(std::string(what) + (text ? text : "unknown error"));
}

} // namespace

void LoadGifPicture(TStream &stream, TPxPicture &picture, int64_t AWorkingPixels) {
  // Measured before DGifOpen moves the stream, so the header and extensions count too and the
  // pixel bound below errs on the large side.
  const int64_t available = stream.GetSize() - stream.GetPosition();
  TGifIo io;
  io.Stream = &stream;
  int error = 0;
  TGifReadGuard guard;
  guard.Gif = DGifOpen(&io, GifRead, &error);
  if (!guard.Gif)
    GifFailed(io, "Invalid GIF picture: ", error);
  GifFileType *gif = guard.Gif;

  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK)
      GifFailed(io, "Invalid GIF picture: ", gif->Error);
    if (type == TERMINATE_RECORD_TYPE)
      throw Exception("Invalid GIF picture: the file holds no image");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType *block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK)
        GifFailed(io, "Invalid GIF picture: ", gif->Error);
      // Walks the sub-blocks until giflib sets block to null. Stopping earlier would make the next
      // record type be read from the middle of the extension's data.
      while (block)
        if (DGifGetExtensionNext(gif, &block) != GIF_OK)
          GifFailed(io, "Invalid GIF picture: ", gif->Error);
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE)
      throw Exception("Invalid GIF picture: unknown record");
    if (DGifGetImageDesc(gif) != GIF_OK)
      GifFailed(io, "Invalid GIF picture: ", gif->Error);
    break;
  }

  const GifImageDesc &desc = gif->Image;
  const int64_t width = desc.Width, height = desc.Height;
  CheckPictureSides("GIF", width, height);
  CheckPictureSize(width, height);
  // Tested before rows.Start is given the claimed size: 100 bytes allow 3,276,800 pixels, so a
  // claim of 4000 x 4000 is refused.
  if (width * height > available * LzwMaxPixelsPerByte)
    throw Exception("Invalid GIF picture: " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels cannot be held in a file of " + std::to_string(available) + " bytes");
  // Rows go into a local picture that is moved out at the end, so a failure midway leaves the
  // caller's picture as it was.
  TPxPicture result;
  TPxPictureRows rows(result, AWorkingPixels);
  rows.Start(static_cast<int32_t>(width), static_cast<int32_t>(height), 8);
  // Only the first frame is read: a screen larger than it is the size the file claims, which the user is
  // told beside the frame's.
  if (gif->SWidth >= width && gif->SHeight >= height && (gif->SWidth > width || gif->SHeight > height))
    result.SetClaimedSize(gif->SWidth, gif->SHeight);
  // The frame's own table wins over the screen's; with neither, the result's colour table stays
  // empty.
  const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (map && map->Colors) {
    const int count = std::clamp(map->ColorCount, 0, 256);
    for (int i = 0; i < count; ++i) {
      const GifColorType &c = map->Colors[i];
      result.Colors().push_back(static_cast<uint32_t>(c.Red) << 16 | c.Green << 8 | c.Blue);
    }
  }
  if (width > 0 && height > 0) {
    // Interlaced rows arrive in four passes, and the file order must be kept because LZW data can
    // only be read forward. For 10 rows: 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    static const int32_t passStart[4] = {0, 4, 2, 1}, passStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int32_t first = desc.Interlace ? passStart[pass] : 0, step = desc.Interlace ? passStep[pass] : 1;
      for (int32_t y = first; y < height; y += step) {
        if (DGifGetLine(gif, rows.Row(y), static_cast<int>(width)) != GIF_OK)
          GifFailed(io, "Invalid GIF picture: ", gif->Error);
        rows.RowDone(y);
      }
    }
  }
  picture = std::move(result);
}

void SaveGifPicture(const TPxPicture &picture, TStream &stream) {
  if (!picture.Indexed())
    throw Exception("A GIF picture holds at most 256 colours: only pictures of 8 bits per pixel or fewer can be "
                    "saved as GIF");
  if (picture.Colors().empty())
    RaiseInvalidPalette();
  const int count = static_cast<int>(std::min<size_t>(picture.Colors().size(), 256));
  // GifMakeMapObject accepts only powers of two. Five colours give 2, 4, 8, and entries 5 to 7 are
  // filled with black below; a single colour still gets a map of 2.
  int mapSize = 2;
  while (mapSize < count)
    mapSize *= 2;

  TGifIo io;
  io.Stream = &stream;
  TGifWriteGuard guard;
  guard.Map = GifMakeMapObject(mapSize, nullptr);
  if (!guard.Map)
    throw std::bad_alloc();
  for (int i = 0; i < mapSize; ++i) {
    const uint32_t c = i < count ? picture.Colors()[i] : 0;
    guard.Map->Colors[i] =
        GifColorType{static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8), static_cast<GifByteType>(c)};
  }
  int error = 0;
  guard.Gif = EGifOpen(&io, GifWrite, &error);
  if (!guard.Gif)
    GifFailed(io, "The GIF picture could not be written: ", error);
  GifFileType *gif = guard.Gif;
  const int width = picture.Width(), height = picture.Height();
  // The frame gets no map of its own and so uses the screen's. giflib copies the map it is given,
  // which leaves guard.Map still to be freed.
  if (EGifPutScreenDesc(gif, width, height, guard.Map->BitsPerPixel, 0, guard.Map) != GIF_OK ||
      EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) != GIF_OK)
    GifFailed(io, "The GIF picture could not be written: ", gif->Error);
  std::vector<GifPixelType> line(static_cast<size_t>(std::max(width, 1)));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x)
      line[x] = picture.PixelIndex(x, y);
    if (EGifPutLine(gif, line.data(), width) != GIF_OK)
      GifFailed(io, "The GIF picture could not be written: ", gif->Error);
  }
  // EGifCloseFile frees gif even when it fails, so the guard must let go first or it would be
  // closed twice. The explicit close is needed because the last bytes are written here, and the
  // guard's destructor would drop their error.
  guard.Gif = nullptr;
  if (EGifCloseFile(gif, &error) != GIF_OK) {
    if (io.Error)
      std::rethrow_exception(io.Error);
    throw Exception(std::string("The GIF picture could not be written: ") + GifErrorString(error));
  }
}
