// The readers of the TI-99/4A and Geneve 9640 pictures, all TIFILES files (PxPlatformTI99.h): the Graphics
// II bitmaps ("name.tiap" with "name.tiac" and an F18A palette "name.tiam" beside it), the multicolour
// pictures (one or two frames), the MyArt and YAPP pictures of the V9938 modes, recognised by their run
// words, and the "FRACTALS!" pictures of 512 x 212.  Engines keep pointers into the load source's bytes;
// the source must outlive them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TPxSourceEngineClass;

// The kind (1 Graphics 6, 2 Graphics 7, 0 none) and height that MyArt/YAPP data of ASize bytes (after the
// TIFILES header) holds: the heights 424, 384, 212 and 192 are tried for Graphics 6, then for Graphics 7,
// first with the runs ending exactly at the data's end, then with up to 253 bytes left over.
struct TPxMyArtMode {
  int32_t Kind = 0;
  int32_t Height = 0;
};
TPxMyArtMode DetectMyArtMode(const uint8_t *AData, size_t ASize);

// The "FRACTALS!" records of S sectors joined (255 bytes of every 256), and whether they hold a picture: a
// "C" or "M" first byte and 212 rows of 512 pixels of the run and literal code from offset 255.
std::vector<uint8_t> ReadFractalsRecords(const uint8_t *ASectors, int32_t ASectorCount);
bool CheckFractals(const uint8_t *ARecords, size_t ASize);
// The comment of the records: the 183 bytes at 72 from Windows-1252, trimmed of blanks and control characters.
std::string FractalsComment(const uint8_t *ARecords, size_t ASize);

// Appends the module's readers in their order: the 256 x 192 bitmaps, the multicolour pictures, MyArt and
// YAPP, FRACTALS!.
void RegisterOpenPlatformTI99(std::vector<const TPxSourceEngineClass *> &AList);
