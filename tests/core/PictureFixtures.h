// Small pictures for the codec, import and palette-file tests: files read from tests/data, pictures
// made in memory, and encoders (through libpng and libjpeg directly) for PNG and JPEG kinds that the
// program itself never writes.
#pragma once

#include "Classes.h"
#include "PxPicture.h"

#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> ReadTestFile(const std::string &relativePath);

// Pixels in a fixed pattern; indexed pictures get n = min(2^bpp, colorCount) distinct colours.
TPxPicture MakePatternPicture(int32_t width, int32_t height, uint8_t bitsPerPixel, int colorCount = 256);

std::vector<uint8_t> SavedBytes(const TPxPicture &picture, const std::string &format); // "bmp", "png", "gif"

// A PNG of the given IHDR values; rows are raw samples as the PNG format packs them.
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, int bitDepth, int colorType, bool interlaced,
                               const std::vector<std::vector<uint8_t>> &rows,
                               const std::vector<uint32_t> &palette = {});
// A JPEG of 3 (RGB), 1 (grey) or 4 (CMYK, stored inverted) components.
std::vector<uint8_t> EncodeJpeg(uint32_t width, uint32_t height, int components, bool progressive,
                                const std::vector<uint8_t> &samples);
// A sequential JPEG whose components come each in a scan of its own.
std::vector<uint8_t> EncodeJpegScanPerComponent(uint32_t width, uint32_t height, int components,
                                                const std::vector<uint8_t> &samples);

// Replaces the stream's bytes; position 0.
inline TMemoryStream StreamOf(const std::vector<uint8_t> &bytes) {
  return TMemoryStream(bytes);
}

uint32_t Crc32(const uint8_t *data, size_t size);
// Appends a PNG chunk: its length, type, data and check value.
void AppendPngChunk(std::vector<uint8_t> &APng, const char *AType, const std::vector<uint8_t> &AData);
