// What the registry-wide writer sweep (WriterSweep.h) excuses, one row per line, platforms A to Z.  A row
// needs a reason a reader of the table can check, and only one of these excuses a mode:
//   NoNativeFile  the variant previews only, no file is written
//   NoReader      no reader of the file's format yet (whatever another format's reader makes of it is not
//                 compared)
//   Refused       the variant raises exactly the message given as the reason
//   ColoursOnly   the file shows the preview's colours through other pixel values or palette order
//   OtherColours  the file opens with other colours than the preview's, as the format defines
//   FramesReversed  the file keeps the preview's frames in the other order; they are compared so
// What narrows a row to a file extension or a variant of the sweep ("colour picture, palette mode RGB (18)").
// A row that excuses nothing in a mode it names fails the sweep, so rows go when the reason goes.
#pragma once

#include "WriterSweep.h"

#include <vector>

inline const std::vector<TSweepException> &WriterSweepExceptions() {
  using enum TSweepExceptionKind;
  static const std::vector<TSweepException> rows = {
      {"Common", "*", "", NoNativeFile, "ordinary pictures only: the result is saved as BMP, PNG or GIF"},
      {"DVK KCGD", "400x240x4", "pic", ColoursOnly,
       "the reopened picture's palette has another number of entries than the preview's"},
      {"Elektronika KR-04", "240x224x2 EGA", "krs", ColoursOnly,
       "grey and black-and-white pictures reopen with another number of palette entries than the preview's"},
      {"Elektronika KR-04", "240x224x4 EGA Gigascreen", "krs", ColoursOnly,
       "the frames of grey and black-and-white pictures reopen with other palettes or depths than the preview's"},
      {"MSX", "*", "", NoReader, "no reader of the SCREEN 5 to 8, COPY and MAG files yet"},
      {"Pico-8", "128x128x4", "", NoNativeFile, "previews the console's colours; no file format is written"},
      {"Specialist", "384x256", "*", NoNativeFile, "only \"Black/white\" writes the screen; the colour modes preview"},
      {"Specialist", "384x256 MX", "", NoNativeFile, "previews the 8 x 1 colour cells; no file format is written"},
      {"Timex", "512x192x2", "hgr", ColoursOnly,
       "the preview indexes the darker colour of each frame 0, the reader the paper"},
      {"UKNC", "640x288x3", "colour picture, palette mode RGB (18)", OtherColours,
       "the header's palette is read green, red, blue, so an RGB file opens with red and green exchanged "
       "(files rely on it)"},
      {"ZX Spectrum", "256x192x4 B/W Giga", "lcm", FramesReversed, "the file keeps the second frame first"},
      {"ZX Spectrum", "256x192x4 B/W Giga", "lcm", ColoursOnly,
       "the frames open as two-colour bitmaps, white and black, instead of the preview's 16 ZX colours"},
      {"ZX Spectrum UlaPlus", "*", "scr", ColoursOnly,
       "the file keeps each CLUT's inks before its papers, the working palette its papers first"},
  };
  return rows;
}
