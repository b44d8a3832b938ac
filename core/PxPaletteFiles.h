// The line reader of the text palette formats ("JASC-PAL", "GIMP Palette").
#pragma once

#include <string>

class TStream;

// Skips CR and LF bytes, then reads the bytes up to the next CR, LF or the end of the stream (the CR or
// LF is consumed) into ALine, unchanged.  False at the end of the stream (ALine empty): empty lines are
// never returned.  A line longer than 1600 bytes raises "Invalid palette".
bool ReadPaletteTextLine(TStream &AStream, std::string &ALine);
