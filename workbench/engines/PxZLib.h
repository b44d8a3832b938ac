// One-shot inflate of a zlib stream held in memory (the compressed pages and snapshots of ZX Spectrum
// snapshot files).  No state; safe on any thread.
#pragma once

#include <cstdint>

// Inflates the zlib stream (with its zlib header) of ASourceSize bytes at ASource into the ADestSize
// bytes at ADest.  True when exactly ADestSize bytes came out: a stream that would give more stops when
// the buffer is full and still answers true, so callers may take just the start of a page.  A damaged
// stream, one that ends early, raw deflate data without the header or a negative size give false;
// bytes after the end of the stream are ignored.  Never raises.
bool InflateBuffer(const uint8_t *ASource, uint8_t *ADest, int64_t ASourceSize, int64_t ADestSize);
