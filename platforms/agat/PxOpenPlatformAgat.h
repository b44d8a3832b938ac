// The Agat picture readers: ".fil" files in their full form (header, data, trailer naming the video mode,
// the palette and a comment; one or two frames, the 128 x 128 band-palette mode too) and six fixed-mode
// forms of header and data only.  Every form has an exact size, checked before anything is decoded.
//
// Engines keep a pointer into the load source's bytes; the source must outlive them.
#pragma once

#include <vector>

class TPxSourceEngineClass;

// Appends the module's readers in their offer order: the full form, then the fixed forms 64x64x4,
// 128x128x4, 128x256x4, 256x256x1, 256x256x2 and 512x256x1.
void RegisterOpenPlatformAgat(std::vector<const TPxSourceEngineClass *> &AList);
