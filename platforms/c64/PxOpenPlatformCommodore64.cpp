/*
 * Recognises Commodore 64 picture dumps and decodes them into bitmaps. A reader's static CanOpen
 * weighs load address, size (plain or unpacked) and extension, and answers 0 for no match; the
 * constructor then sets dimensions, palette types and description, and GetBitmap picks pixels out
 * by fixed offsets. Those reads carry no bounds checks of their own: they rely on the sizes
 * CanOpen accepted and, for the table formats, on a build-time check of each row. Packed files are
 * first expanded into a buffer laid out so that the same two decoders serve them.
 * RegisterOpenPlatformCommodore64 hands the readers to the caller.
 */
#include "PxOpenPlatformCommodore64.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformCommodore64.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// ---------------------------------------------------------------------------------------------------------
// Format tables.  Offsets count from the file's start, load address included.

constexpr int32_t NoOffset = -1;
// The picture is 40 x 25 cells. A cell takes 8 bitmap bytes, one per pixel line, so 40 x 25 x 8 =
// 8000, and one byte in each of the screen and colour areas, so 1000.
constexpr int32_t BitmapSize = 8000;
constexpr int32_t CellsSize = 1000;
constexpr uint8_t AspectWide = 17; // "2:1"

// Both views must refer to static text such as literals, since the tables last as long as the
// program. Describe joins Program straight onto the size suffix, hence the leading blank.
struct TExtension {
  std::string_view Ext;     // lower case with its dot
  std::string_view Program; // with its leading blank, empty for none
};

// Size and Load together select a row, so a pair must not occur twice in one table: FindFormat
// would never reach the second. A field's offset is its memory address less Load plus 2, so offset
// 10002 of a file loaded at 0x6000 was at 0x6000 + 10000 = 0x8710. Lists shorter than four
// extensions end in empty entries.
struct TFormat {
  int32_t Size;
  uint16_t Load;
  std::array<TExtension, 4> Extensions; // the extensions answered 11, each with the program it names
  std::string_view Program;             // the program under any other extension
  int32_t Background;                   // NoOffset: colour 0
  int32_t Bitmap;
  int32_t Screen;
  int32_t Color; // NoOffset for hires and monochrome formats
};

// The program comes before the extensions here, the reverse of the field order in TFormat. The
// four offsets are plain integers in the order background, bitmap, screen, colour; a swapped pair
// still compiles and may even pass Fits.
constexpr TFormat LoRes(int32_t ASize, uint16_t ALoad, std::string_view AProgram, std::array<TExtension, 4> AExts,
                        int32_t ABackground, int32_t ABitmap, int32_t AScreen, int32_t AColor) {
  return {ASize, ALoad, AExts, AProgram, ABackground, ABitmap, AScreen, AColor};
}

// Uncompressed multicolour formats.  Koala Painter and Gigapaint share size and load address: ".gig" names
// Gigapaint, any other extension Koala Painter.
constexpr TFormat LoResFormats[] = {
    LoRes(10003, 0x4000, " Interpaint", {{{".ipt", " Interpaint"}}}, 10002, 2, 8002, 9002),
    LoRes(10003, 0x6000, " Koala Painter",
          {{{".kla", " Koala Painter"}, {".koa", " Koala Painter"}, {".gig", " Gigapaint"}}}, 10002, 2, 8002, 9002),
    LoRes(10004, 0x4000, " Face Painter", {{{".fpt", " Face Painter"}}}, 10003, 2, 8002, 9002),
    LoRes(10006, 0x6000, " Run Paint", {{{".rpm", " Run Paint"}}}, 10002, 2, 8002, 9002),
    LoRes(10007, 0x8000, " Create with Garfield", {{{".cwg", " Create with Garfield"}}}, 10002, 2, 8002, 9002),
    LoRes(10018, 0x2000, " Advanced Art Studio",
          {{{".ocp", " Advanced Art Studio"}, {".mpi", " Advanced Art Studio"}, {".mpic", " Advanced Art Studio"}}},
          9003, 2, 8002, 9018),
    LoRes(10022, 0x18DC, " Micro Illustrator", {{{".mil", " Micro Illustrator"}}}, 8, 2022, 22, 1022),
    LoRes(10050, 0x1800, " Picasso 64", {{{".p64", " Picasso 64"}}}, 2049, 2050, 1026, 2),
    LoRes(10050, 0x5800, " Vidcom 64", {{{".vid", " Vidcom 64"}}}, 2026, 2050, 1026, 2),
    LoRes(10051, 0x5800, " Drazpaint", {{{".drz", " Drazpaint"}}}, 10050, 2050, 1026, 2),
    LoRes(10218, 0x3C00, " Image System", {{{".ism", " Image System"}, {".ims", " Image System"}}}, 9217, 1026, 9218,
          2),
    LoRes(10219, 0x7800, " Saracen Paint", {{{".sar", " Saracen Paint"}}}, 1010, 1026, 2, 9218),
    LoRes(10242, 0x4000, " Artist 64", {{{".a64", " Artist 64"}}}, 10241, 2, 8194, 9218),
    LoRes(10242, 0x5800, " Dolphin Ed", {{{".dol", " Dolphin Ed"}}}, 2026, 2050, 1026, 2),
    LoRes(10242, 0x5C00, " Rainbow Painter", {{{".rp", " Rainbow Painter"}}}, NoOffset, 1026, 2, 9218),
    LoRes(10242, 0xA000, " Blazing Paddles", {{{".pi", " Blazing Paddles"}, {".blp", " Blazing Paddles"}}}, 8066, 2,
          8194, 9218),
    LoRes(10277, 0x7EEF, " CDU-Paint", {{{".cdu", " CDU-Paint"}}}, 10275, 275, 8275, 9275),
    LoRes(20482, 0x8000, " Cheese", {{{".che", " Cheese"}}}, 20479, 2, 16898, 18434),
};

// Fills a row without background and colour offsets. MonoFormats uses it too, with NoOffset for
// the screen as well.
constexpr TFormat HiRes(int32_t ASize, uint16_t ALoad, std::string_view AProgram, std::array<TExtension, 4> AExts,
                        int32_t ABitmap, int32_t AScreen) {
  return {ASize, ALoad, AExts, AProgram, NoOffset, ABitmap, AScreen, NoOffset};
}

// Fills all four extension slots; a fifth extension needs a larger array in TFormat.
constexpr std::array<TExtension, 4> ArtStudioExts(std::string_view AProgram) {
  return {{{".art", AProgram}, {".aas", AProgram}, {".hpi", AProgram}, {".pic", AProgram}}};
}

// Uncompressed hires formats.  The 9003- and 9009-byte files at 0x4000 are not opened.
constexpr TFormat HiResFormats[] = {
    HiRes(9002, 0x2000, " Interpaint", ArtStudioExts(" Interpaint"), 2, 8002),
    HiRes(9002, 0x4000, " Interpaint", {{{".ip64h", " Interpaint"}, {".iph", " Interpaint"}}}, 2, 8002),
    HiRes(9002, 0x6000, " Interpaint", {{{".hpc", " Interpaint"}}}, 2, 8002),
    HiRes(9003, 0x2000, " Art Studio", ArtStudioExts(" Art Studio"), 2, 8002),
    HiRes(9009, 0x2000, " Art Studio", ArtStudioExts(" Art Studio"), 2, 8002),
    HiRes(9003, 0x6000, "", {{{".hpc", ""}}}, 2, 8002),
    HiRes(9009, 0x6000, "", {{{".hpc", ""}}}, 2, 8002),
    HiRes(9194, 0x4000, " Image System", {{{".ish", " Image System"}}}, 2, 8194),
    HiRes(9217, 0x5C00, " Hires", {{{".het", " Hires"}}}, 1026, 2),
    HiRes(9218, 0x1C00, " Doodle", {{{".dd", " Doodle"}, {".ddl", " Doodle"}}}, 1026, 2),
    HiRes(9218, 0x5C00, " Doodle", {{{".dd", " Doodle"}, {".ddl", " Doodle"}}}, 1026, 2),
    HiRes(9218, 0x2000, " Hi-Eddi", {{{".hed", " Hi-Eddi"}}}, 2, 8194),
};

// Monochrome bitmaps: the bitmap at 2 only.
constexpr TFormat MonoFormats[] = {
    HiRes(8002, 0x2000, "",
          {{{".hbm", ""}, {".hir", " Art Studio"}, {".hpi", " Art Studio"}, {".fgs", " Fun Graphics Machine"}}}, 2,
          NoOffset),
    HiRes(8002, 0x6000, " Gigapaint", {{{".gih", " Gigapaint"}}}, 2, NoOffset),
    HiRes(8194, 0x2000, "", {{{".mon", " Mono Magic"}, {".gcd", " Gigacad"}}}, 2, NoOffset),
};

// Every field lies inside its file.
constexpr bool Fits(const TFormat &AFormat) {
  // An offset below 2 would take the load address for picture data. The end may touch the file's
  // end: in a 10003-byte row, a background at 10002 gives 10002 + 1 = 10003 and passes.
  const auto inside = [&](int32_t AOffset, int32_t ALength) {
    return AOffset == NoOffset || (AOffset >= 2 && AOffset + ALength <= AFormat.Size);
  };
  // Background, screen and colour may be absent, but the bitmap may not, as every decoder reads
  // it.
  return inside(AFormat.Background, 1) && inside(AFormat.Bitmap, BitmapSize) && inside(AFormat.Screen, CellsSize) &&
         inside(AFormat.Color, CellsSize) && AFormat.Bitmap != NoOffset;
}
// Takes the table by reference to keep its length N, so a new row is checked without further
// changes.
template <size_t N> constexpr bool AllFit(const TFormat (&AFormats)[N]) {
  for (const TFormat &f : AFormats)
    if (!Fits(f))
      return false;
  return true;
}
// Stops the build on a row that reaches past its file. The decoders depend on this, because they
// index the file without testing offsets.
static_assert(AllFit(LoResFormats) && AllFit(HiResFormats) && AllFit(MonoFormats));

// The address is stored low byte first: 00 60 gives 0x6000. A source under 2 bytes gives 0, which
// is also what a stored address of 0 gives, so callers that must tell them apart look at the size.
uint16_t LoadAddress(const TPxLoadSource &ASource) {
  return ASource.Size() >= 2 ? static_cast<uint16_t>(ASource.Data()[0] | ASource.Data()[1] << 8) : 0;
}

// The row of ASize and the source's load address, nullptr when none; AProgram and AAnswer receive the
// program the extension names (the row's own under another extension) and 11 or 9.
template <size_t N>
const TFormat *FindFormat(const TFormat (&AFormats)[N], const TPxLoadSource &ASource, std::string_view *AProgram,
                          uint8_t *AAnswer) {
  // The bytes of the load address are read next, so both conditions have to hold first.
  if (ASource.Data() == nullptr || ASource.Size() < 2)
    return nullptr;
  const uint16_t load = LoadAddress(ASource);
  // Size and load address decide whether a row matches; the extension only sets the program name
  // and the strength of the answer. A 10003-byte file at 0x6000 gives Gigapaint and 11 with
  // ".gig", but Koala Painter and 9 with an extension the row lacks.
  for (const TFormat &f : AFormats) {
    if (f.Size != ASource.Size() || f.Load != load)
      continue;
    std::string_view program = f.Program;
    uint8_t answer = 9;
    // Unused slots hold an empty Ext. Without the empty test, a source with an empty extension
    // would match one of them and get 11 with no program name.
    for (const TExtension &e : f.Extensions)
      if (!e.Ext.empty() && e.Ext == ASource.Ext()) {
        program = e.Program;
        answer = 11;
      }
    // Either output may be nullptr: CanOpen wants the answer alone, the constructor the name
    // alone. On a failed search neither is written.
    if (AProgram)
      *AProgram = program;
    if (AAnswer)
      *AAnswer = answer;
    // The row lives in a constexpr table of static storage, so the caller may keep the pointer and
    // must not free it.
    return &f;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// The engines' common part

class TPxCommodore64Engine : public TPxSourceEngine {
public:
  // Fixes the properties a caller can read before decoding. AHeight is 200 except for
  // Logo-Painter's 400; multicolour widths are 160 because the wide pixel aspect does the
  // stretching.
  TPxCommodore64Engine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, int32_t AWidth, int32_t AHeight,
                       int32_t ABits, uint8_t AAspect, bool AMono)
      : TPxSourceEngine(AClass, ASource), FData(ASource.Data()) {
    Width = AWidth;
    Height = AHeight;
    BitsPerPixel = ABits;
    PixelAspect = AAspect;
    if (AMono) {
      AddPaletteType(ptBW);
      AddPaletteType(ptWB);
      PaletteType = ptBW;
    } else {
      // These two types are the ones FillCommodore64Palette accepts, so a colour engine must offer
      // no others. The first one added is also the default.
      AddPaletteType(ptCommandore64Dark);
      AddPaletteType(ptCommandore64Light);
      PaletteType = ptCommandore64Dark;
    }
  }

protected:
  // Called from the constructors of the derived classes, since the program name is known only
  // there.
  void Describe(std::string_view AProgram) {
    Description = "Commodore 64" + SizeSuffix() + std::string(AProgram) + " image";
  }
  // Rebuilds the palette from the current PaletteType at each decode, so a type chosen after
  // construction takes effect. The monochrome engine must not call it: its ptBW and ptWB would
  // raise an internal error.
  void FillPalette() {
    FillCommodore64Palette(*Palette, PaletteType);
    PaletteColumns = 16;
  }
  // The multicolour picture of a 160 x 200 layout over AData: four colours per cell, bit pairs from bits
  // 7-6 down.  ASingleColor >= 0 serves as every cell's colour-RAM colour.
  std::unique_ptr<TPxBitmap> DecodeMulticolor(const uint8_t *AData, int32_t ABackground, int32_t ABitmap,
                                              int32_t AScreen, int32_t AColor, int32_t ASingleColor = -1) {
    // The palette is filled before the bitmap is created with it.
    FillPalette();
    auto bitmap = std::make_unique<TPxBitmap4>(160, 200, Palette.get());
    // The upper four bits of a stored colour are not part of its number and are masked off; 0xF6
    // means colour 6.
    const int32_t background = ABackground == NoOffset ? 0 : AData[ABackground] & 15;
    for (int32_t r = 0; r < 25; ++r)
      for (int32_t c = 0; c < 40; ++c) {
        const uint8_t screen = AData[AScreen + r * 40 + c];
        // Index is the bit pair: 00 background, 01 the screen byte's high nibble, 10 its low
        // nibble, 11 colour RAM. With a single colour the colour RAM is not read, which is why
        // AColor may then be NoOffset.
        const int32_t colors[4] = {background, screen >> 4, screen & 15,
                                   ASingleColor >= 0 ? ASingleColor : AData[AColor + r * 40 + c] & 15};
        for (int32_t k = 0; k < 8; ++k) {
          const uint8_t byte = AData[ABitmap + r * 320 + c * 8 + k];
          for (int32_t p = 0; p < 4; ++p)
            bitmap->SetPixel(c * 4 + p, r * 8 + k, colors[byte >> (6 - 2 * p) & 3]);
        }
      }
    return bitmap;
  }
  // The 320 x 200 hires picture: per cell the screen byte's low nibble for 0 bits, high nibble for 1 bits.
  std::unique_ptr<TPxBitmap> DecodeHires(const uint8_t *AData, int32_t ABitmap, int32_t AScreen) {
    FillPalette();
    auto bitmap = std::make_unique<TPxBitmap4>(320, 200, Palette.get());
    for (int32_t r = 0; r < 25; ++r)
      for (int32_t c = 0; c < 40; ++c) {
        // A screen byte of 0x1F draws clear bits in colour 15 and set bits in colour 1.
        const uint8_t screen = AData[AScreen + r * 40 + c];
        // The column is passed as the cell number c, not as a pixel position; each call places the
        // 8 pixels of one byte.
        for (int32_t k = 0; k < 8; ++k)
          Put1BitPixels(*bitmap, AData[ABitmap + r * 320 + c * 8 + k], screen & 15, screen >> 4, c, r * 8 + k, 8);
      }
    return bitmap;
  }

  // Borrowed from the load source and still starting with the load address, so the table offsets
  // index it directly.
  const uint8_t *FData;
};

// ---------------------------------------------------------------------------------------------------------
// Table formats

// An engine of a table of formats: the row of the file's size and load address, found again by the
// constructor, which names the program.
template <const auto &AFormats> class TPxCommodore64TableEngine : public TPxCommodore64Engine {
public:
  // Takes no height, as the table formats are all 200 lines high.
  TPxCommodore64TableEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, int32_t AWidth, int32_t ABits,
                            uint8_t AAspect, bool AMono)
      : TPxCommodore64Engine(AClass, ASource, AWidth, 200, ABits, AAspect, AMono) {
    std::string_view program;
    // CanOpen is static and cannot pass its row on, so the search is repeated. It depends on the
    // same size and bytes and finds the same row; a source that CanOpen would refuse raises an
    // internal error here.
    FFormat = FindFormat(AFormats, ASource, &program, nullptr);
    if (FFormat == nullptr)
      RaiseInternalError();
    Describe(program);
  }
  // The answer is 11 or 9 from FindFormat, or 0 without a row.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    uint8_t answer = 0;
    return FindFormat(AFormats, ASource, nullptr, &answer) ? answer : 0;
  }

protected:
  // Points into AFormats and is never nullptr once the constructor has returned.
  const TFormat *FFormat;
};

// Draws one-bit pictures from the bitmap alone; these rows have no screen offset, so DecodeHires
// could not be used.
class TPxCommodore64HiResBWEngine final : public TPxCommodore64TableEngine<MonoFormats> {
public:
  TPxCommodore64HiResBWEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxCommodore64TableEngine(AClass, ASource, 320, 1, 10, true) {}
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    // The choice between the two types changes only the palette. Pixels are stored as 0 and 1
    // either way.
    SetBWPalette(PaletteType == ptWB);
    auto bitmap = std::make_unique<TPxBitmap1>(320, 200, Palette.get());
    for (int32_t r = 0; r < 25; ++r)
      for (int32_t c = 0; c < 40; ++c)
        for (int32_t k = 0; k < 8; ++k)
          Put1BitPixels(*bitmap, FData[FFormat->Bitmap + r * 320 + c * 8 + k], 0, 1, c, r * 8 + k, 8);
    return bitmap;
  }
};

// Passes the row's offsets to DecodeMulticolor. A row whose background is NoOffset gets colour 0
// there.
class TPxCommodore64LoResEngine final : public TPxCommodore64TableEngine<LoResFormats> {
public:
  TPxCommodore64LoResEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxCommodore64TableEngine(AClass, ASource, 160, 4, AspectWide, false) {}
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    return DecodeMulticolor(FData, FFormat->Background, FFormat->Bitmap, FFormat->Screen, FFormat->Color);
  }
};

class TPxCommodore64HiResEngine final : public TPxCommodore64TableEngine<HiResFormats> {
public:
  TPxCommodore64HiResEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxCommodore64TableEngine(AClass, ASource, 320, 4, 10, false) {}
  std::unique_ptr<TPxBitmap> GetBitmap() override { return DecodeHires(FData, FFormat->Bitmap, FFormat->Screen); }
};

// ---------------------------------------------------------------------------------------------------------
// Paint Magic: 9332 bytes at 0x3F8E; one colour byte serves every cell.

constexpr int32_t PmgSize = 9332;
// Compared with the first two bytes of the file, 8E 3F.
constexpr uint16_t PmgLoad = 0x3F8E;

// Has no table row because its one colour byte does not fit TFormat. The offsets in GetBitmap are
// therefore outside the build-time check and rest on the exact size test in CanOpen.
class TPxCommodore64LoResPmgEngine final : public TPxCommodore64Engine {
public:
  TPxCommodore64LoResPmgEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxCommodore64Engine(AClass, ASource, 160, 200, 4, AspectWide, false) {
    Describe(" Paint Magic");
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Data() == nullptr || ASource.Size() != PmgSize || LoadAddress(ASource) != PmgLoad)
      return 0;
    return ASource.Ext() == ".pmg" ? 11 : 9;
  }
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    // The bitmap fills 116..8115 and the background follows at 8116. The screen area ends at 8308
    // + 1000 = 9308, inside the 9332 bytes. The single colour is masked here because
    // DecodeMulticolor uses it as given.
    return DecodeMulticolor(FData, 8116, 116, 8308, NoOffset, FData[8119] & 15);
  }
};

// ---------------------------------------------------------------------------------------------------------
// Packed formats

// Recognition unpacks no further than this.
constexpr int64_t PackedLimit = 20000;

// Counts without writing, so recognition needs no buffer. The -1 for a wrong address or a file
// with no packed bytes lies below every count the CanOpen methods accept. A count above
// PackedLimit means that unpacking was cut short, so callers must test the upper bound too.
int64_t UnpackedCount(const TPxLoadSource &ASource, uint16_t ALoad, TPxC64RunScheme AScheme) {
  if (ASource.Data() == nullptr || ASource.Size() <= 2 || LoadAddress(ASource) != ALoad)
    return -1;
  return UnpackC64Runs(AScheme, ASource.Data() + 2, ASource.Size() - 2, nullptr, 0, PackedLimit);
}

// Holds the packed file's expansion. AAt + AUnpacked must not exceed ABufferSize, because the
// unpacker is told only the room after AAt. With AAt = 2 the buffer keeps a gap for the load
// address, so offsets match the uncompressed layout: 2 + 10001 = 10003 for Koala, 2 + 9216 = 9218
// for Doodle.
class TPxCommodore64PackedEngine : public TPxCommodore64Engine {
public:
  TPxCommodore64PackedEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, int32_t AWidth,
                             uint8_t AAspect, TPxC64RunScheme AScheme, int32_t ABufferSize, int32_t AAt,
                             int32_t AUnpacked)
      : TPxCommodore64Engine(AClass, ASource, AWidth, 200, 4, AAspect, false), FSize(ASource.Size()), FScheme(AScheme),
        FBufferSize(ABufferSize), FAt(AAt), FUnpacked(AUnpacked) {}

protected:
  // The unpacked data, made on the first call: zeros where the data ends early.
  const uint8_t *Unpacked() {
    // An empty buffer means not unpacked yet; the sizes given are above 0, so the work is done
    // once. The returned pointer stays good for the engine's life.
    if (FBuffer.empty()) {
      FBuffer.assign(static_cast<size_t>(FBufferSize), 0);
      // Output past FUnpacked bytes is dropped, which is how files that unpack to more than the
      // layout needs are still shown.
      UnpackC64Runs(FScheme, FData + 2, FSize - 2, FBuffer.data() + FAt, FUnpacked, FUnpacked);
    }
    return FBuffer.data();
  }

private:
  // Size of the packed file with its load address; Unpacked subtracts those 2 bytes.
  int64_t FSize;
  TPxC64RunScheme FScheme;
  int32_t FBufferSize, FAt, FUnpacked;
  std::vector<uint8_t> FBuffer;
};

// Amica Paint: load address 0x4000, 0xC2 runs; unpacked bitmap 0, screen 8000, colour 9000, background 10000.
class TPxCommodore64LoResAmiEngine final : public TPxCommodore64PackedEngine {
public:
  TPxCommodore64LoResAmiEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxCommodore64PackedEngine(AClass, ASource, 160, AspectWide, TPxC64RunScheme::EscapeC2, 10001, 0, 10001) {
    Describe(" Amica Paint");
  }
  // Only with ".ami": 3 for 10001 to 20000 unpacked bytes.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Ext() != ".ami")
      return 0;
    // 10001 is 8000 + 1000 + 1000 + 1, so an accepted file reaches at least to its background byte
    // at 10000.
    const int64_t count = UnpackedCount(ASource, 0x4000, TPxC64RunScheme::EscapeC2);
    return count >= 10001 && count <= PackedLimit ? 3 : 0;
  }
  std::unique_ptr<TPxBitmap> GetBitmap() override { return DecodeMulticolor(Unpacked(), 10000, 0, 8000, 9000); }
};

// Koala Painter compressed: load address 0x6000, 0xFE runs of the Koala layout without its load address.
class TPxCommodore64LoResGgEngine final : public TPxCommodore64PackedEngine {
public:
  TPxCommodore64LoResGgEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxCommodore64PackedEngine(AClass, ASource, 160, AspectWide, TPxC64RunScheme::EscapeFE, 10003, 2, 10001) {
    Describe(" Koala Painter compressed");
  }
  // 10001 unpacked bytes: 11 with ".gg", else 9; 10002 to 20000: 3 with ".gg" only.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    const int64_t count = UnpackedCount(ASource, 0x6000, TPxC64RunScheme::EscapeFE);
    const bool gg = ASource.Ext() == ".gg";
    // A plain 10003-byte Koala file without any 0xFE byte also counts 10001, as each byte stands
    // for itself, so this reader answers it as well as the table reader.
    if (count == 10001)
      return gg ? 11 : 9;
    return count > 10001 && count <= PackedLimit && gg ? 3 : 0;
  }
  std::unique_ptr<TPxBitmap> GetBitmap() override { return DecodeMulticolor(Unpacked(), 10002, 2, 8002, 9002); }
};

// Doodle compressed: load address 0x5C00, 0xFE runs; unpacked screen RAM 0 (1024 bytes), bitmap 1024.
class TPxCommodore64HiResJJEngine final : public TPxCommodore64PackedEngine {
public:
  TPxCommodore64HiResJJEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxCommodore64PackedEngine(AClass, ASource, 320, 10, TPxC64RunScheme::EscapeFE, 9218, 2, 9216) {
    Describe(" Doodle compressed");
  }
  // 9216 unpacked bytes: 11 with ".jj", else 9; any other count of 9024 to 20000: 3 with ".jj" only.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    // The lower bound of 9024 is 1024 screen bytes plus the 8000 of the bitmap. Anything shorter
    // would leave part of the picture unfilled; the rest up to 9216 is not drawn and stays zero
    // when absent.
    const int64_t count = UnpackedCount(ASource, 0x5C00, TPxC64RunScheme::EscapeFE);
    const bool jj = ASource.Ext() == ".jj";
    if (count == 9216)
      return jj ? 11 : 9;
    return count >= 9024 && count <= PackedLimit && jj ? 3 : 0;
  }
  // Both offsets include the 2-byte gap: the screen is at 0 + 2, the bitmap at 1024 + 2.
  std::unique_ptr<TPxBitmap> GetBitmap() override { return DecodeHires(Unpacked(), 1026, 2); }
};

// ---------------------------------------------------------------------------------------------------------
// Hires interlace: two hires frames, shown as the mixes of their colour pairs.

constexpr int32_t InterlaceSize = 24578;

// Produces one 8-bit picture of mixed colours and, beside it, the two frames it was mixed from.
class TPxCommodore64HiResGigascreenEngine final : public TPxCommodore64Engine {
public:
  TPxCommodore64HiResGigascreenEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxCommodore64Engine(AClass, ASource, 320, 200, 8, 10, false) {
    Describe(" Hires interlace");
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Data() == nullptr || ASource.Size() != InterlaceSize || LoadAddress(ASource) != 0x2000)
      return 0;
    return ASource.Ext() == ".hlf" ? 11 : 9;
  }
  // Frame 1: bitmap 2, screen 10242; frame 2: bitmap 16386, screen 9218.  Pixel A x 16 + B.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    FillPalette();
    // The mixed picture uses Palette, while the single frames are created with FramePalette.
    MakeMixPalette();
    auto bitmap = std::make_unique<TPxBitmap8>(320, 200, Palette.get());
    TPxBitmap &frame1 = bitmap->AddFrame(FramePalette.get());
    TPxBitmap &frame2 = bitmap->AddFrame(FramePalette.get());
    for (int32_t r = 0; r < 25; ++r)
      for (int32_t c = 0; c < 40; ++c) {
        // The second frame's screen lies before the first one's in the file; swapping them would
        // pair each bitmap with the wrong colours.
        const uint8_t screen1 = FData[10242 + r * 40 + c], screen2 = FData[9218 + r * 40 + c];
        for (int32_t k = 0; k < 8; ++k) {
          // Both bitmaps share this position, at most 7999, so the last byte read is 16386 + 7999
          // = 24385 of 24578. Where frame 1 shows colour 6 and frame 2 colour 14, the mixed pixel
          // is 6 x 16 + 14 = 110.
          const int32_t at = r * 320 + c * 8 + k;
          PutTwo1BitPlanePixels(*bitmap, &frame1, &frame2, FData[2 + at], FData[16386 + at], screen1 & 15, screen1 >> 4,
                                screen2 & 15, screen2 >> 4, c, r * 8 + k, 8);
        }
      }
    return bitmap;
  }
};

// ---------------------------------------------------------------------------------------------------------
// Logo-Painter: a 40 x 50 character screen at 2 and a 256-character set at 2050, 4 double-width pixels
// per character line.

constexpr int32_t Lp3Size = 4098;
// This size alone marks the form that stores its own colours.
constexpr int32_t Lp3ColorSize = 4174;

class TPxCommodore64Lp3Engine final : public TPxCommodore64Engine {
public:
  TPxCommodore64Lp3Engine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxCommodore64Engine(AClass, ASource, 160, 400, 4, AspectWide, false), FSize(ASource.Size()) {
    Describe(" Logo-Painter");
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    // Two sizes share one load address; which of them it was is settled in GetBitmap through
    // FSize.
    if (ASource.Data() == nullptr || (ASource.Size() != Lp3Size && ASource.Size() != Lp3ColorSize) ||
        LoadAddress(ASource) != 0x1800)
      return 0;
    return ASource.Ext() == ".lp3" || ASource.Ext() == ".gfx" ? 11 : 9;
  }
  // The 4174-byte form stores its colours for 00, 11, 01 and 10 at 2045..2048; the other uses 0, 10, 2, 1.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    FillPalette();
    int32_t colors[4] = {0, 10, 2, 1};
    if (FSize == Lp3ColorSize) {
      // The file order differs from the bit-pair order, so the bytes are not copied in sequence.
      // The colour for 11 keeps three bits, since multicolour character mode on this machine takes
      // only colours 0 to 7 from colour RAM.
      colors[0] = FData[2045] & 15;
      colors[1] = FData[2047] & 15;
      colors[2] = FData[2048] & 15;
      colors[3] = FData[2046] & 7;
    }
    auto bitmap = std::make_unique<TPxBitmap4>(160, 400, Palette.get());
    for (int32_t y = 0; y < 400; ++y)
      for (int32_t x = 0; x < 160; ++x) {
        const uint8_t code = FData[2 + (y / 8) * 40 + x / 4];
        const uint8_t line = FData[2050 + code * 8 + y % 8];
        bitmap->SetPixel(x, y, colors[line >> (6 - 2 * (x % 4)) & 3]);
      }
    return bitmap;
  }

private:
  int64_t FSize;
};

// For readers that need only a name and a recognition function; LoResClass is built directly
// because it also passes KoalaRefusal.
template <class TEngine> constexpr TPxReaderClass<TEngine> ReaderClass(std::string_view AName) {
  return TPxReaderClass<TEngine>(AName, &TEngine::CanOpen);
}

// A Koala Painter file (".koa", ".kla") no reader took: its load address and size, and the file's.
std::string KoalaRefusal(const TPxLoadSource &ASource) {
  // An empty text means there is nothing to say about files of other extensions.
  if (ASource.Ext() != ".koa" && ASource.Ext() != ".kla")
    return {};
  // Six characters such as 0x6000 and the closing zero take 7 of the 8 bytes; a 16-bit value
  // cannot give more than four digits.
  char load[8];
  std::snprintf(load, sizeof load, "0x%04X", LoadAddress(ASource));
  const std::string size = std::to_string(ASource.Size());
  // A file under 2 bytes has no load address, so the message then gives only its size.
  return "A Koala Painter " + ASource.Ext() + " picture loads at 0x6000 and has 10003 bytes (fewer when packed); " +
         (ASource.Size() >= 2 ? "this file loads at " + std::string(load) + " and has " + size
                              : "this file has " + size);
}

const auto HiResBWClass = ReaderClass<TPxCommodore64HiResBWEngine>("TPxCommodore64HiResBWEngine");
const TPxReaderClass<TPxCommodore64LoResEngine> LoResClass("TPxCommodore64LoResEngine",
                                                           &TPxCommodore64LoResEngine::CanOpen, {}, {}, &KoalaRefusal);
const auto LoResPmgClass = ReaderClass<TPxCommodore64LoResPmgEngine>("TPxCommodore64LoResPmgEngine");
const auto LoResAmiClass = ReaderClass<TPxCommodore64LoResAmiEngine>("TPxCommodore64LoResAmiEngine");
const auto LoResGgClass = ReaderClass<TPxCommodore64LoResGgEngine>("TPxCommodore64LoResGgEngine");
const auto HiResClass = ReaderClass<TPxCommodore64HiResEngine>("TPxCommodore64HiResEngine");
const auto HiResJJClass = ReaderClass<TPxCommodore64HiResJJEngine>("TPxCommodore64HiResJJEngine");
const auto HiResGigascreenClass =
    ReaderClass<TPxCommodore64HiResGigascreenEngine>("TPxCommodore64HiResGigascreenEngine");
const auto Lp3Class = ReaderClass<TPxCommodore64Lp3Engine>("TPxCommodore64Lp3Engine");

} // namespace

// The list receives pointers to constants of static storage: it must not delete them. Existing
// entries stay, and a second call would append the same readers again.
void RegisterOpenPlatformCommodore64(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&HiResBWClass);
  AList.push_back(&LoResClass);
  AList.push_back(&LoResPmgClass);
  AList.push_back(&LoResAmiClass);
  AList.push_back(&LoResGgClass);
  AList.push_back(&HiResClass);
  AList.push_back(&HiResJJClass);
  AList.push_back(&HiResGigascreenClass);
  AList.push_back(&Lp3Class);
}
