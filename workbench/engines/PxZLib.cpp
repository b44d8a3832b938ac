#include "PxZLib.h"

#include <climits>

#include <zlib.h>

bool InflateBuffer(const uint8_t *ASource, uint8_t *ADest, int64_t ASourceSize, int64_t ADestSize) {
  // zlib counts in unsigned int.
  if (!ASource || !ADest || ASourceSize < 0 || ADestSize < 0 || ASourceSize > UINT_MAX || ADestSize > UINT_MAX)
    return false;
  z_stream stream{}; // zero allocator fields: the library's own allocator
  if (inflateInit2(&stream, 15) != Z_OK) {
    inflateEnd(&stream);
    return false;
  }
  stream.next_in = const_cast<Bytef *>(ASource);
  stream.avail_in = static_cast<uInt>(ASourceSize);
  stream.next_out = ADest;
  stream.avail_out = static_cast<uInt>(ADestSize);
  // With all input and all room given, one call inflates as far as the buffer or the stream allows; its
  // return code adds nothing to the count of bytes that came out.
  inflate(&stream, Z_NO_FLUSH);
  const bool ok = static_cast<int64_t>(stream.total_out) == ADestSize;
  inflateEnd(&stream);
  return ok;
}
