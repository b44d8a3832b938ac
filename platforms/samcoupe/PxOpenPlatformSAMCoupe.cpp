/*
 * Recognises SAM Coupé screen files and decodes them to bitmaps. A table of readers pairs a screen
 * layout with a file form, and Answer scores a load source for such a pair from its size, colour
 * bytes, marks and extension. Create then builds an engine that sets pointers into the source's
 * bytes, and GetBitmap fills the palette before it decodes the pixels. The decoders repeat no size
 * test, so Create may follow only a nonzero CanOpen on the same source. An engine copies neither
 * the bytes nor its variant, so the source and the reader must outlive it.
 */
#include "PxOpenPlatformSAMCoupe.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxPalette.h"
#include "PxPlatformSAMCoupe.h"
#include "PxSourceEngines.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// Entries of the pixel-aspect table.
constexpr uint8_t AspectHalfWide = 1;    // "1:2": mode 3 and the byte dump
constexpr uint8_t AspectDoubleWide = 17; // "2:1": interlaced lines

// The mode 4 writer takes the same four bytes from its own copy in PxPlatformSAMCoupe.cpp, so the
// two must stay equal. A mismatch lowers the score in Answer but rejects nothing.
constexpr uint8_t Mode4Signature[4] = {0x00, 0x11, 0x22, 0x7F};

// ---- Recognition ----

bool CheckColorBytes(const uint8_t *AData, int32_t ACount) {
  // A colour number has 7 bits, so a byte of 0x80 or more cannot be one; the end mark 0xFF fails
  // here too. A count of 0 passes.
  for (int32_t i = 0; i < ACount; ++i)
    if (AData[i] & 0x80)
      return false;
  return true;
}

// Bytes 0..15 and 20..35 are colour bytes; AFixed when both 4-byte fields hold the mode 4 signature.
bool CheckPaletteTrailer(const uint8_t *AData, bool &AFixed) {
  // The fields at 16 and 36 are reported, not required: a mode 3 trailer holds colour numbers
  // there.
  AFixed = std::memcmp(AData + 16, Mode4Signature, 4) == 0 && std::memcmp(AData + 36, Mode4Signature, 4) == 0;
  return CheckColorBytes(AData, 16) && CheckColorBytes(AData + 20, 16);
}

// ACount records (a line byte up to 190, a register up to 15, colour bytes), then the end mark.
bool CheckHamRecords(const uint8_t *AData, int32_t ACount) {
  if (ACount > SamMaxRecords)
    return false;
  for (int32_t i = 0; i < ACount; ++i) {
    const uint8_t *record = AData + SamRecordSize * i;
    if (record[0] > 190 || record[1] > 15 || !CheckColorBytes(record + 2, 2))
      return false;
  }
  return AData[SamRecordSize * ACount] == SamEndMark;
}

// ---- Variants ----

enum class TSamMode : uint8_t { Mode1, Mode2, Mode3, Mode4 };
// Plain and PerLine share the trailer offsets of a layout, Raw uses its raw offsets, and the last
// two forms have no layout at all.
enum class TSamForm : uint8_t { Plain, Raw, PerLine, Interlaced, ByteDump };

// Where a screen mode keeps its parts, in the trailer form and in the raw form.
struct TSamLayout {
  TSamMode Mode;
  const char *Name; // " mode 1"
  int32_t Width, Height, BitsPerPixel;
  uint8_t PixelAspect;
  int32_t AttributeOffset; // modes 1 and 2
  // The plain form's size is this offset plus the 41 trailer bytes; a per-line file keeps 40 of
  // them and then its records.
  int32_t TrailerOffset;
  // Equals RawPaletteOffset plus PaletteCount, as the colour bytes end the raw file. Answer checks
  // the colour bytes after this exact size, so the two must agree.
  int32_t RawSize;
  int32_t RawAttributeOffset; // modes 1 and 2
  int32_t RawPaletteOffset;
  int32_t PaletteCount; // colours of the mode: 16, or 4 in mode 3
  const char *Extension;
  const char *OtherExtension; // a second own extension of the trailer form, or ""
};

// 32 bytes a line on 192 lines give 6144 pixel bytes, and one attribute per 8 x 8 cell gives 768
// more, which puts the palette at 6912 in both forms.
constexpr TSamLayout Mode1Layout{TSamMode::Mode1,
                                 " mode 1",
                                 256,
                                 192,
                                 4,
                                 10,
                                 SamMode1AttributeOffset,
                                 SamMode1TrailerOffset,
                                 SamMode1RawSize,
                                 SamMode1AttributeOffset,
                                 SamMode1TrailerOffset,
                                 16,
                                 ".ss1",
                                 ""};
// Pixels and attributes take 6144 bytes each, one attribute for 8 pixels of a line. The trailer
// form starts its attributes at 8192 and leaves 2048 bytes unread; the raw form packs them
// directly behind the pixels.
constexpr TSamLayout Mode2Layout{TSamMode::Mode2,
                                 " mode 2",
                                 256,
                                 192,
                                 4,
                                 10,
                                 SamMode2AttributeOffset,
                                 SamMode2TrailerOffset,
                                 SamMode2RawSize,
                                 SamMode2RawAttributeOffset,
                                 SamMode2RawPaletteOffset,
                                 16,
                                 ".ss2",
                                 ""};
// Four pixels a byte make 128 bytes a line. The attribute offsets are 0 because RegisterAt reads
// no attributes in modes 3 and 4.
constexpr TSamLayout Mode3Layout{TSamMode::Mode3, " mode 3",       512, 192,           2, AspectHalfWide, 0,
                                 SamScreenSize,   SamMode3RawSize, 0,   SamScreenSize, 4, ".ss3",         ""};
constexpr TSamLayout Mode4Layout{TSamMode::Mode4, " mode 4",       256, 192,           4,  10,     0,
                                 SamScreenSize,   SamMode4RawSize, 0,   SamScreenSize, 16, ".ss4", ".scs4"};

// Layout must be set for Plain, Raw and PerLine, since Answer and the engine follow it there
// without a null test.
struct TSamVariant {
  const TSamLayout *Layout; // nullptr for the interlaced picture and the byte dump
  TSamForm Form;
};

// The weights let a matching extension count for more than the signature. An accepted file scores
// 8 to 11, a rejected one 0.
constexpr uint8_t SizeFlag = 8, ExtensionFlag = 2, ContentFlag = 1;

// The test for an empty AOther keeps a file without an extension from matching a layout that has
// no second one.
uint8_t ExtensionAnswer(const TPxLoadSource &ASource, std::string_view AExtension, std::string_view AOther = {}) {
  return ASource.Ext() == AExtension || (!AOther.empty() && ASource.Ext() == AOther) ? ExtensionFlag : 0;
}

// Two forms without a layout are answered first, so the layout is followed only where it exists.
// In each condition the size test stands before the reads, and short-circuit evaluation keeps them
// inside the data.
uint8_t Answer(const TSamVariant &AVariant, TPxLoadSource &ASource) {
  const uint8_t *data = ASource.Data();
  const int32_t size = ASource.Size();
  if (!data)
    return 0;
  bool fixed = false, fixed2 = false;
  switch (AVariant.Form) {
  // Any byte can be a pixel here, so the exact size of 98304 bytes is the one requirement.
  case TSamForm::ByteDump: return size == SamByteDumpSize ? SizeFlag | ExtensionAnswer(ASource, ".ssx") : 0;
  case TSamForm::Interlaced:
    if (size != SamInterlacedSize || !CheckPaletteTrailer(data + SamInterlacedTrailer1, fixed) ||
        data[SamInterlacedTrailer1 + SamTrailerPaletteSize] != SamEndMark ||
        !CheckPaletteTrailer(data + SamInterlacedTrailer2, fixed2) ||
        data[SamInterlacedTrailer2 + SamTrailerPaletteSize] != SamEndMark)
      return 0;
    // The signature must stand in both trailers to count: an .lce file with it in one field scores
    // 10, with it in both 11.
    return SizeFlag | ExtensionAnswer(ASource, ".lce", ".sl4") | (fixed && fixed2 ? ContentFlag : 0);
  default: break;
  }
  const TSamLayout &layout = *AVariant.Layout;
  const int32_t trailer = layout.TrailerOffset, plainSize = trailer + SamTrailerSize;
  switch (AVariant.Form) {
  case TSamForm::Raw:
    if (size != layout.RawSize || !CheckColorBytes(data + layout.RawPaletteOffset, layout.PaletteCount))
      return 0;
    return SizeFlag | ExtensionAnswer(ASource, ".ssx");
  case TSamForm::Plain:
    if (size != plainSize || !CheckPaletteTrailer(data + trailer, fixed) ||
        data[trailer + SamTrailerPaletteSize] != SamEndMark)
      return 0;
    // Modes 3 and 4 have the same plain size of 24617 bytes. For an .ss4 file with the signature
    // mode 4 answers 8 + 2 + 1 = 11 and mode 3 answers 8 + 1 = 9, so the extension decides.
    return SizeFlag | ExtensionAnswer(ASource, layout.Extension, layout.OtherExtension) | (fixed ? ContentFlag : 0);
  default: {
    // Records follow the trailer's 40 palette bytes: 4 N + 1 bytes with 1 <= N <= 127.
    const int32_t records = trailer + SamTrailerPaletteSize;
    // With two mode 4 records the file has 24616 + 9 = 24625 bytes: 9 % 4 is 1 and 9 / 4 gives the
    // count 2. An end mark in place of the first record means an empty list, which this form does
    // not take.
    if (size <= plainSize || (size - records) % SamRecordSize != 1 || !CheckPaletteTrailer(data + trailer, fixed) ||
        data[records] == SamEndMark)
      return 0;
    const int32_t count = (size - records) / SamRecordSize;
    if (count < 1 || !CheckHamRecords(data + records, count))
      return 0;
    return SizeFlag | ExtensionAnswer(ASource, layout.Extension) | (fixed ? ContentFlag : 0);
  }
  }
}

// ---- Decoding ----

// The register (palette entry) of pixel (x, y) of a mode 1 to 4 screen; mode 3 values through the
// trailer order unless ARawMode3.
int32_t RegisterAt(const TSamLayout &ALayout, const uint8_t *APixels, const uint8_t *AAttributes, int32_t x, int32_t y,
                   bool ARawMode3) {
  switch (ALayout.Mode) {
  case TSamMode::Mode1:
  case TSamMode::Mode2: {
    const bool mode1 = ALayout.Mode == TSamMode::Mode1;
    // For x = 9, y = 65 the column is 1: mode 1 reads byte 2048 + 256 + 1 = 2305, mode 2 reads
    // byte 65 * 32 + 1 = 2081.
    const uint8_t pixels = APixels[mode1 ? SamMode1PixelAddress(x / 8, y) : y * 32 + x / 8];
    int32_t paper, ink;
    // Mode 1 shares an attribute row among 8 lines, mode 2 has one per line. For x = 9, y = 65
    // that is attribute 8 * 32 + 1 = 257 or 2081.
    TPxSourceEngine::SplitZxAttribute(AAttributes[(mode1 ? y / 8 : y) * 32 + x / 8], paper, ink);
    return (pixels >> (7 - x % 8)) & 1 ? ink : paper;
  }
  case TSamMode::Mode3: {
    // The leftmost pixel sits in the top two bits: x = 5 takes byte 1 and shifts by 4.
    const int32_t value = (APixels[y * SamLineBytes + x / 4] >> (6 - 2 * (x % 4))) & 3;
    // Raw files list the colours in value order, while the trailer swaps the middle two, so value
    // 1 shows entry 2 there.
    return ARawMode3 ? value : SamMode3TrailerEntry(value);
  }
  default: return (APixels[y * SamLineBytes + x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
  }
}

// Appends the colour a byte decodes to, or adds it only when absent.
void AddSamColor(TPxPalette256 &APalette, uint8_t AByte, bool AAppend) {
  const TPxStdRGBColor c = SamColorFromBits(AByte);
  if (AAppend)
    APalette.AddRGB(c.R, c.G, c.B);
  else
    APalette.AddUniqueRGB(c.R, c.G, c.B);
}

// Appending keeps duplicates, so entry i stays the colour of register i. Without it equal colours
// collapse, and positions no longer match registers.
void LoadSamPalette(TPxPalette256 &APalette, const uint8_t *AData, int32_t ACount, bool AAppend) {
  APalette.Clear();
  for (int32_t i = 0; i < ACount; ++i)
    AddSamColor(APalette, AData[i], AAppend);
}

// One reader: the variant's recognition and decoding over the bytes of its load source, which Answer
// accepted, so every offset below lies inside them.
class TPxSAMCoupeEngine final : public TPxSourceEngine {
public:
  // Sets the picture's properties and the pointers into the source, and leaves the decoding to
  // GetBitmap. No offset is tested again here.
  TPxSAMCoupeEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, const TSamVariant &AVariant)
      : TPxSourceEngine(AClass, ASource), FVariant(AVariant), FData(ASource.Data()) {
    std::string kind;
    if (const TSamLayout *layout = AVariant.Layout) {
      Width = layout->Width;
      Height = layout->Height;
      BitsPerPixel = layout->BitsPerPixel;
      PixelAspect = layout->PixelAspect;
      kind = std::string(layout->Name) + (AVariant.Form == TSamForm::PerLine ? " HAM" : "");
      if (AVariant.Form == TSamForm::Raw) {
        FAttributes = FData + layout->RawAttributeOffset;
        FPaletteBytes = FData + layout->RawPaletteOffset;
      } else {
        FAttributes = FData + layout->AttributeOffset;
        FPaletteBytes = FData + layout->TrailerOffset;
      }
      if (AVariant.Form == TSamForm::PerLine) {
        FRecords = FPaletteBytes + SamTrailerPaletteSize;
        // The division drops the closing mark: 9 bytes from FRecords on give 2 records.
        FRecordCount = static_cast<int32_t>((ASource.Size() - (FRecords - FData)) / SamRecordSize);
      }
    } else if (AVariant.Form == TSamForm::Interlaced) {
      Width = 256;
      Height = 384;
      BitsPerPixel = 4;
      PixelAspect = AspectDoubleWide;
      kind = " mode 4 interlaced";
    } else {
      Width = 512;
      Height = 192;
      BitsPerPixel = 8;
      PixelAspect = AspectHalfWide;
      kind = " RAW";
    }
    Description = "SAM Coupé" + SizeSuffix() + kind + " image";
  }

  // The default case serves both Plain and Raw, whose differing offsets the constructor has
  // already resolved.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    switch (FVariant.Form) {
    case TSamForm::ByteDump: return DecodeByteDump();
    case TSamForm::Interlaced: return DecodeInterlaced();
    case TSamForm::PerLine: return DecodePerLine();
    default: return DecodePlain();
    }
  }

private:
  // Valid only for forms with a layout; of the decoders, DecodePlain and DecodePerLine call it.
  const TSamLayout &Layout() const { return *FVariant.Layout; }

  // Modes 1 to 4 with one palette: the mode's colour bytes appended in order.
  std::unique_ptr<TPxBitmap> DecodePlain() {
    const TSamLayout &layout = Layout();
    LoadSamPalette(*Palette, FPaletteBytes, layout.PaletteCount, true);
    auto bitmap = std::make_unique<TPxBitmap4>(layout.Width, layout.Height, Palette.get());
    // A mode 4 line is copied whole because its packing, two pixels a byte with the left one in
    // the high nibble, is also that of the 4-bit bitmap's rows.
    if (layout.Mode == TSamMode::Mode4) {
      for (int32_t y = 0; y < layout.Height; ++y)
        std::memcpy(bitmap->GetScanline(y), FData + y * SamLineBytes, SamLineBytes);
      return bitmap;
    }
    const bool raw = FVariant.Form == TSamForm::Raw;
    for (int32_t y = 0; y < layout.Height; ++y)
      for (int32_t x = 0; x < layout.Width; ++x)
        bitmap->SetPixel(x, y, RegisterAt(layout, FData, FAttributes, x, y, raw));
    return bitmap;
  }

  // The picture palette holds every colour the file names, unique and by ascending luminance; the
  // registers start with the palette bytes and take each record's colour at its line.
  std::unique_ptr<TPxBitmap> DecodePerLine() {
    const TSamLayout &layout = Layout();
    // Must come before FramePalette is dereferenced. That palette serves as the register set,
    // apart from the picture's palette, because its entries change from line to line.
    NeedFramePalette();
    TPxPalette256 &registers = *FramePalette;
    LoadSamPalette(*Palette, FPaletteBytes, layout.PaletteCount, false);
    LoadSamPalette(registers, FPaletteBytes, layout.PaletteCount, true);
    // The colour comes from the third byte of a record; the fourth was merely checked as a colour
    // byte.
    for (int32_t i = 0; i < FRecordCount; ++i)
      Palette->AddUniqueStdRGB(SamColorFromBits(FRecords[SamRecordSize * i + 2]));
    // Sorting moves entries, so it has to finish before the bitmap takes the palette and before
    // any index is looked up.
    Palette->SortByLuminance(0);
    auto bitmap = std::make_unique<TPxBitmap8>(layout.Width, layout.Height, Palette.get());
    int32_t pictureIndex[16];
    for (int32_t y = 0; y < layout.Height; ++y) {
      for (int32_t i = 0; y > 0 && i < FRecordCount; ++i) {
        const uint8_t *record = FRecords + SamRecordSize * i;
        // A register beyond the mode's (above 3 in mode 3) changes nothing.
        if (record[0] + 1 == y && record[1] < registers.GetCount())
          registers.GetPColor(record[1])->SetStdRGB(SamColorFromBits(record[2]));
      }
      // Looked up anew on each line, as a register may have changed. Every register colour is
      // found, because the palette bytes and all record colours were added above.
      for (int32_t r = 0; r < registers.GetCount(); ++r)
        pictureIndex[r] = Palette->ExactIndexOfStdRGB(registers.GetStdRGB(r));
      for (int32_t x = 0; x < layout.Width; ++x)
        bitmap->SetPixel(x, y, pictureIndex[RegisterAt(layout, FData, FAttributes, x, y, false)]);
    }
    return bitmap;
  }

  // Whether both fields list the same 16 colours; the palette holds the first field's colours, and the
  // second field's after them when they differ.
  bool FieldsSharePalette() {
    const uint8_t *first = FData + SamInterlacedTrailer1, *second = FData + SamInterlacedTrailer2;
    LoadSamPalette(*Palette, first, 16, true);
    // The bytes are compared in order, so the same colours in another order count as different.
    if (std::memcmp(first, second, 16) == 0)
      return true;
    // Duplicates are kept, so these land at entries 16..31, where DecodeInterlaced expects the
    // second field.
    for (int32_t i = 0; i < 16; ++i)
      AddSamColor(*Palette, second[i], true);
    return false;
  }

  std::unique_ptr<TPxBitmap> DecodeInterlaced() {
    const bool shared = FieldsSharePalette();
    std::unique_ptr<TPxBitmap> bitmap;
    // With a shared palette the indices stay below 16 and fit 4 bits; two palettes need indices up
    // to 31.
    if (shared)
      bitmap = std::make_unique<TPxBitmap4>(256, 384, Palette.get());
    else
      bitmap = std::make_unique<TPxBitmap8>(256, 384, Palette.get());
    for (int32_t y = 0; y < 384; ++y) {
      const uint8_t *line = FData + (y % 2) * SamScreenFileSize + (y / 2) * SamLineBytes;
      // Moves the odd lines to the second field's colours: value 3 becomes index 19.
      const int32_t add = shared ? 0 : 16 * (y % 2);
      for (int32_t x = 0; x < 256; ++x)
        bitmap->SetPixel(x, y, ((line[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F) + add);
    }
    return bitmap;
  }

  // A colour number has 7 bits: bit 7 of a byte is not part of it, as in every colour byte.
  std::unique_ptr<TPxBitmap> DecodeByteDump() {
    // The palette is in colour-number order, so a masked byte is its own index.
    FillSamCoupePalette(*Palette);
    auto bitmap = std::make_unique<TPxBitmap8>(512, 192, Palette.get());
    for (int32_t y = 0; y < 192; ++y) {
      uint8_t *line = bitmap->GetScanline(y);
      const uint8_t *bytes = FData + y * 512;
      for (int32_t x = 0; x < 512; ++x)
        line[x] = bytes[x] & (SamColorCount - 1);
    }
    return bitmap;
  }

  // Refers to the variant inside the reader that created this engine.
  const TSamVariant &FVariant;
  const uint8_t *FData;
  const uint8_t *FAttributes = nullptr;
  const uint8_t *FPaletteBytes = nullptr;
  // Null, with a count of 0, except in the per-line form.
  const uint8_t *FRecords = nullptr;
  int32_t FRecordCount = 0;
};

// Ties a name and a variant to the engine interface: CanOpen scores with the same variant that
// Create hands to the engine.
class TPxSAMCoupeReaderClass final : public TPxSourceEngineClass {
public:
  constexpr TPxSAMCoupeReaderClass(std::string_view AName, TSamVariant AVariant) : FName(AName), FVariant(AVariant) {}
  std::string_view ClassName() const override { return FName; }
  uint8_t CanOpen(TPxLoadSource &ASource) const override { return Answer(FVariant, ASource); }
  std::unique_ptr<TPxSourceEngine> Create(TPxLoadSource &ASource) const override {
    return std::make_unique<TPxSAMCoupeEngine>(*this, ASource, FVariant);
  }

private:
  std::string_view FName;
  TSamVariant FVariant;
};

// Static storage matters here, as the registered list holds pointers to these elements and the
// engines refer to their variants.
const TPxSAMCoupeReaderClass Readers[] = {
    {"TPxSAMCoupeMode1SS1Engine", {&Mode1Layout, TSamForm::Plain}},
    {"TPxSAMCoupeMode1SSXEngine", {&Mode1Layout, TSamForm::Raw}},
    {"TPxSAMCoupeMode1SS1HamEngine", {&Mode1Layout, TSamForm::PerLine}},
    {"TPxSAMCoupeMode2SS2Engine", {&Mode2Layout, TSamForm::Plain}},
    {"TPxSAMCoupeMode2SSXEngine", {&Mode2Layout, TSamForm::Raw}},
    {"TPxSAMCoupeMode2SS2HamEngine", {&Mode2Layout, TSamForm::PerLine}},
    {"TPxSAMCoupeMode3SS3Engine", {&Mode3Layout, TSamForm::Plain}},
    {"TPxSAMCoupeMode3SSXEngine", {&Mode3Layout, TSamForm::Raw}},
    {"TPxSAMCoupeMode3SS3HamEngine", {&Mode3Layout, TSamForm::PerLine}},
    {"TPxSAMCoupeMode4SS4Engine", {&Mode4Layout, TSamForm::Plain}},
    {"TPxSAMCoupeMode4SSXEngine", {&Mode4Layout, TSamForm::Raw}},
    {"TPxSAMCoupeModeSS4HamEngine", {&Mode4Layout, TSamForm::PerLine}},
    {"TPxSAMCoupeMode4InterlacedEngine", {nullptr, TSamForm::Interlaced}},
    {"TPxSAMCoupeModeRAWEngine", {nullptr, TSamForm::ByteDump}},
};

} // namespace

void RegisterOpenPlatformSAMCoupe(std::vector<const TPxSourceEngineClass *> &AList) {
  for (const TPxSAMCoupeReaderClass &reader : Readers)
    AList.push_back(&reader);
}
