/*
 * Checks inflating a zlib stream into a buffer whose size the caller knows, where success means
 * that the buffer was filled completely. The streams are made with zlib itself, then cut,
 * lengthened or paired with sizes that do not fit them.
 */
#include "PxZLib.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <vector>

namespace {

// Window bits of 15 produce a zlib stream with header and trailer, -15 raw deflate data without
// them.
std::vector<uint8_t> Deflate(const std::vector<uint8_t> &AData, int AWindowBits) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, AWindowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The bound depends on the initialised stream, so it is taken after deflateInit2; with that much
  // room a single Z_FINISH call completes.
  std::vector<uint8_t> out(deflateBound(&s, static_cast<uLong>(AData.size())));
  s.next_in = const_cast<Bytef *>(AData.data());
  s.avail_in = static_cast<uInt>(AData.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

TEST(PxZLib, InflatesIntoBuffersOfAKnownSize) {
  std::vector<uint8_t> page(16384);
  // The pattern i * 31 repeats every 256 bytes; adding i >> 9 changes it every 512, so misplaced
  // blocks are noticed.
  for (size_t i = 0; i < page.size(); ++i)
    page[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  const std::vector<uint8_t> zlib = Deflate(page, 15), raw = Deflate(page, -15);
  const std::vector<uint8_t> small = Deflate(std::vector<uint8_t>(100, 7), 15);
  std::vector<uint8_t> withTail = zlib;
  withTail.insert(withTail.end(), 50, 0xEE); // bytes of the next block

  // Stopping early is a success, as with 6912 of 16384 bytes, but one byte more than the stream
  // holds fails.
  struct TCase {
    const char *What;
    const std::vector<uint8_t> *Stream;
    int64_t SourceSize;
    int64_t DestSize;
    bool Result;
  } cases[] = {
      {"the screen of a page", &zlib, static_cast<int64_t>(zlib.size()), 6912, true},
      {"the whole page", &zlib, static_cast<int64_t>(zlib.size()), 16384, true},
      {"trailing bytes", &withTail, static_cast<int64_t>(withTail.size()), 16384, true},
      {"a stream of 100 bytes", &small, static_cast<int64_t>(small.size()), 6912, false},
      {"more room than the stream fills", &zlib, static_cast<int64_t>(zlib.size()), 16385, false},
      {"raw deflate without the header", &raw, static_cast<int64_t>(raw.size()), 6912, false},
      {"cut stream", &zlib, static_cast<int64_t>(zlib.size()) / 2, 16384, false},
      {"negative source size", &zlib, -1, 6912, false},
      {"destination beyond 32 bits", &zlib, static_cast<int64_t>(zlib.size()), int64_t{1} << 33, false},
  };
  for (const TCase &c : cases) {
    // Sizes past the largest real case get one byte, because the call must refuse them before
    // writing.
    std::vector<uint8_t> dest(c.DestSize > 0 && c.DestSize <= 16385 ? c.DestSize : 1, 0);
    EXPECT_EQ(InflateBuffer(c.Stream->data(), dest.data(), c.SourceSize, c.DestSize), c.Result) << c.What;
    if (c.Result) {
      EXPECT_TRUE(std::equal(dest.begin(), dest.end(), page.begin())) << c.What;
    }
  }
}

} // namespace
