// Icon and cursor files made byte by byte, and PNG images made with libpng, for the icon reader's tests.
#pragma once

#include <png.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Classes.h"
#include "zorvShellBaseExtensionIcons.h"

using TBytes = std::vector<uint8_t>;

inline void Put16(TBytes &b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(TBytes &b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// The colour the fixtures give pixel (x, y) of an image with a tint, as ReadDibPixel reads it: red y,
// green x, blue the tint for 24 and 32 bits; for fewer bits the index (x + y) mod 2^bits, whose table
// entry is the tint in red and the index in blue.
inline uint32_t Expected(int bits, uint8_t tint, int x, int y) {
  if (bits > 8)
    return 0xFF000000 | (uint32_t(y) << 16) | (uint32_t(x) << 8) | tint;
  return 0xFF000000 | (uint32_t(tint) << 16) | uint32_t((x + y) % (1 << bits));
}

// A bitmap icon image: the header (its height counts the colour and the mask rows), the table, the colour
// rows and the mask rows, bottom-up unless topDown.  The mask is set at (0, 0) only.
inline TBytes DibImage(int w, int h, int bits, uint8_t tint, bool topDown = false) {
  const int stride = ((w * bits + 31) & ~31) / 8, maskStride = ((w + 31) & ~31) / 8;
  const int colours = bits <= 8 ? 1 << bits : 0;
  TBytes b(40 + 4 * size_t(colours));
  Put32(b, 0, 40);
  Put32(b, 4, uint32_t(w));
  Put32(b, 8, uint32_t(topDown ? -2 * h : 2 * h));
  Put16(b, 12, 1);
  Put16(b, 14, uint32_t(bits));
  for (int i = 0; i < colours; ++i)
    Put32(b, 40 + 4 * size_t(i), (uint32_t(tint) << 16) | uint32_t(i));
  std::vector<TBytes> rows(static_cast<size_t>(h), TBytes(static_cast<size_t>(stride)));
  std::vector<TBytes> masks(static_cast<size_t>(h), TBytes(static_cast<size_t>(maskStride)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t *p = rows[size_t(y)].data();
      if (bits > 8) {
        int bytes = bits / 8;
        p[x * bytes] = tint;
        p[x * bytes + 1] = static_cast<uint8_t>(x);
        p[x * bytes + 2] = static_cast<uint8_t>(y);
        if (bytes == 4)
          p[x * bytes + 3] = 0xFF;
      } else {
        int index = (x + y) % colours, bit = x * bits;
        p[bit / 8] |= static_cast<uint8_t>(index << (8 - bits - bit % 8));
      }
    }
  masks[0][0] = 0x80;
  for (auto *part : {&rows, &masks})
    for (int i = 0; i < h; ++i) {
      const TBytes &row = (*part)[size_t(topDown ? i : h - 1 - i)];
      b.insert(b.end(), row.begin(), row.end());
    }
  return b;
}

// A PNG image (8-bit RGBA, written by libpng) whose pixel (x, y) is red y, green x, blue the tint;
// (0, 0) is transparent.
inline TBytes PngImage(int w, int h, uint8_t tint) {
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4); // blue, green, red, alpha
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t *p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
      p[0] = tint;
      p[1] = static_cast<uint8_t>(x);
      p[2] = static_cast<uint8_t>(y);
      p[3] = x == 0 && y == 0 ? 0 : 255;
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_BGRA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) << image.message;
  TBytes bytes(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr)) << image.message;
  bytes.resize(size);
  return bytes;
}

// An icon (type 1) or cursor (type 2) file of the images, in directory order.
inline TBytes IcoFile(const std::vector<TBytes> &images, uint16_t type = 1) {
  TBytes b(6 + 16 * images.size());
  Put16(b, 2, type);
  Put16(b, 4, uint32_t(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    Put32(b, 6 + 16 * i + 8, uint32_t(images[i].size()));
    Put32(b, 6 + 16 * i + 12, uint32_t(b.size()));
    b.insert(b.end(), images[i].begin(), images[i].end());
  }
  return b;
}

inline std::unique_ptr<TzorvIcon> LoadIco(const TBytes &bytes, int w, int h, int bits) {
  TMemoryStream stream(bytes);
  return LoadIcoIconFromFileStream(stream, w, h, bits);
}
