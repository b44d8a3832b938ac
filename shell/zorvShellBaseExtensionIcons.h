// Icons of a wanted size and depth from icon and cursor files (images stored as bitmaps or PNG) and PNG
// files: the best of the stored sizes is chosen and scaled to exactly the wanted size.  Icon bytes are
// distrusted: every size and offset is checked against the data, and bad data raises EStreamError naming
// the field and the numbers.  No state is kept.  Qt-free (pxshellbase; PNG images are decoded with
// libpng); zorvShellBaseExtensionImages.h converts icons to and from QImage.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Types.h"
#include "zorvShellBaseExtensionBitmaps.h"

class TStream;

// An icon: a colour bitmap and a 1-bit mask of the same size (mask bit 1: the screen shows through), or,
// for a monochrome icon, no colour bitmap and a mask of twice the height (the AND half above the XOR half).
struct TzorvIcon {
  std::unique_ptr<TzorvBitmap> Color;
  std::unique_ptr<TzorvBitmap> Mask;
  bool IsIcon = true;
  int32_t HotspotX = 0;
  int32_t HotspotY = 0;
};

// One image of an icon as its directory lists it.
struct TIconSize {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitsPerPixel = 0;
};
using TIconSizes = std::vector<TIconSize>;

// The header facts of a PNG image.
struct TzorvPngDim {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t ColorBits = 0;
  int32_t AlphaBits = 0;
};

// The largest side of an icon image that the readers accept.
inline constexpr int32_t MaxIconSide = 32768;

// A width or height of 0 below means the stored size (no scaling).

// An icon from a location text "file name,index" (environment variables as %NAME% expanded first; the
// index follows a comma in the file name's extension and selects an icon group of a program module, so an
// icon or PNG file ignores it).  Null on any failure.
std::unique_ptr<TzorvIcon> LoadIconFromLocation(const std::string &location, int32_t width, int32_t height,
                                                int32_t bitsPerPixel);
// An icon from an icon, cursor or PNG file, told apart by their first bytes; null when the file is none of
// them.  Icons of program modules are a Windows facility: a name without a folder raises EOSError 126 and
// a program file EOSError 50.
std::unique_ptr<TzorvIcon> LoadIconFromFile(const std::string &fileName, int32_t index, int32_t width, int32_t height,
                                            int32_t bitsPerPixel);
// Null when the stream does not start with the head of an icon or cursor file, else LoadIcoIcon.
std::unique_ptr<TzorvIcon> LoadIcoIconFromFileStream(TStream &stream, int32_t width, int32_t height,
                                                     int32_t bitsPerPixel);
// Reads the directory from position 0 and loads the image ChooseIconSize picks (null for no image).  The
// sizes in the directory entries are not used: each image's own header tells.  A cursor's hotspot is not
// kept.
std::unique_ptr<TzorvIcon> LoadIcoIcon(TStream &stream, int32_t width, int32_t height, int32_t bitsPerPixel);
std::unique_ptr<TzorvIcon> LoadPngIconFromFile(const std::string &fileName, int32_t width, int32_t height);
// The PNG image from the stream's position to its end as a 32-bit icon (mask bit 1 where alpha < 128);
// null when nothing is left.
std::unique_ptr<TzorvIcon> LoadPngIcon(TStream &stream, int32_t width, int32_t height);
// The bitmap icon image at the stream's position: a 40-byte header whose height counts the colour rows
// and the mask rows, the colour table, the colour rows, the mask rows.
std::unique_ptr<TzorvIcon> LoadDibIcon(TStream &stream, int32_t width, int32_t height);
// The width, height and bits of the PNG image at the stream's position, from its IHDR chunk.
TzorvPngDim ReadPngDim(TStream &stream);
// The index of the best image: the depth nearest to bitsPerPixel from below (the least depth when all are
// deeper, the greatest when all are shallower), then the smallest image at least width x height, else the
// largest of that depth.  sizes must not be empty.
int32_t ChooseIconSize(int32_t width, int32_t height, int32_t bitsPerPixel, const TIconSizes &sizes);

// The size of the colour bitmap, or the mask's width and half its height; an icon without a mask raises
// EOutOfResources.
TSize GetIconSize(const TzorvIcon &icon);
std::unique_ptr<TzorvIcon> CopyIcon(const TzorvIcon &icon);
// A new icon of exactly that size (nearest neighbour); the same size gives a copy.  A 32-bit colour image
// without alpha takes its transparency from the mask first.
std::unique_ptr<TzorvIcon> ResizeIcon(const TzorvIcon &icon, TSize size);
std::unique_ptr<TzorvIcon> ResizeIconTo(const TzorvIcon &icon, int32_t width, int32_t height);
// A new icon whose colour image has 32 bits with alpha; the mask, flag and hotspot stay.
std::unique_ptr<TzorvIcon> ConvertIconTo32Bit(const TzorvIcon &icon);

// %NAME% replaced by the environment's value; unknown names stay as they are.
std::string ExpandEnvironmentString(const std::string &text);

// A 32-bit icon of a 32-bit bitmap with straight alpha (blue, green, red, alpha in memory), which it takes
// over: the mask bit is 1 where alpha < 128.
std::unique_ptr<TzorvIcon> IconFromAlphaBitmap(std::unique_ptr<TzorvBitmap> color);
