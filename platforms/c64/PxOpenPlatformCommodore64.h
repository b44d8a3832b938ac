// The readers of Commodore 64 paint programs' picture files: memory dumps that begin with the 16-bit load
// address and hold the bitmap, the screen RAM, the colour RAM and a background colour at fixed offsets,
// told apart by file size and load address; three formats are packed in runs (PxPlatformCommodore64.h).
// The engines keep pointers into the load source's bytes; the source must outlive them.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the nine readers: monochrome bitmaps, multicolour formats, Paint Magic, Amica Paint, Koala
// compressed, hires formats, Doodle compressed, hires interlace and Logo-Painter.
void RegisterOpenPlatformCommodore64(std::vector<const TPxSourceEngineClass *> &AList);
