#include "PxOpenPlatformTI99.h"

#include "PxBitmaps.h"
#include "PxOptionTypes.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformTI99.h"
#include "PxPlatformTMS9918.h"
#include "PxPlatformTMS9918Palettes.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"
#include "PxTextCompare.h"
#include "SysUtils.h"
#include "zorvSwap.h"

namespace {

constexpr int32_t TableFileSize = TiFilesHeaderSize + TmsTableSize;                // 6272
constexpr int32_t MulticolorFileSize = TiFilesHeaderSize + TmsMulticolorTableSize; // 1664
constexpr int32_t F18APaletteDataSize = 32;
constexpr int32_t FractalsRecordLength = 255;
constexpr int32_t FractalsPixelOffset = 255;
constexpr int32_t FractalsCommentOffset = 72;
constexpr int32_t FractalsCommentLength = 183;
constexpr int32_t FractalsWidth = 512;
constexpr int32_t FractalsHeight = 212;

bool ReadBigWord(TPxMemoryReader &AReader, int32_t &AWord) {
  const uint8_t *at;
  if (!AReader.Take(at, 2))
    return false;
  AWord = BE16(at);
  return true;
}

// ---- Run readers ----

// The run words of MyArt/YAPP pictures: Graphics 6 (colour shl 12) | length (10 bits, 0 refused), Graphics
// 7 (colour shl 8) | length byte (0 standing for 256).
class TPxMyArtRunReader {
public:
  TPxMyArtRunReader(const uint8_t *AData, size_t ASize, bool AG7) : FG7(AG7) {
    FReader.Init(AData, static_cast<int32_t>(ASize));
  }
  bool Skip(int32_t ACount) { return FReader.Skip(ACount); }
  // The next pixel; false when the runs end early or a run word is invalid.
  bool Next(uint8_t &AValue) {
    if (FLeft == 0) {
      int32_t word = 0;
      if (!ReadBigWord(FReader, word))
        return false;
      if (FG7) {
        FLeft = (word & 0xFF) == 0 ? 256 : word & 0xFF;
        FColor = static_cast<uint8_t>(word >> 8);
      } else {
        FLeft = word & 0x3FF;
        FColor = static_cast<uint8_t>(word >> 12);
        if (FLeft == 0)
          return false;
      }
    }
    --FLeft;
    AValue = FColor;
    return true;
  }
  // A whole run at once (no run open): its length; false as Next.
  bool NextRun(int32_t &ALength) {
    uint8_t value = 0;
    if (!Next(value))
      return false;
    ALength = FLeft + 1;
    FLeft = 0;
    return true;
  }
  bool Open() const { return FLeft > 0; }
  int32_t Left() const { return FReader.Left; }

private:
  TPxMemoryReader FReader;
  bool FG7;
  int32_t FLeft = 0;
  uint8_t FColor = 0;
};

// The FRACTALS! code: a word with bit 11 clear is a run (length bits 11..0, colour bits 15..12); with bit
// 11 set it is the first pixel (bits 15..12) of a literal group whose N further pixels (bits 8..0) follow
// as nibbles, high nibble first, an odd last nibble unused.
class TPxFractalsRunReader {
public:
  TPxFractalsRunReader(const uint8_t *AData, size_t ASize) { FReader.Init(AData, static_cast<int32_t>(ASize)); }
  bool Skip(int32_t ACount) { return FReader.Skip(ACount); }
  bool Next(uint8_t &AValue) {
    if (FRun > 0) {
      --FRun;
      AValue = FColor;
      return true;
    }
    if (FLiteral > 0) {
      if (!FHaveLow) {
        if (!FReader.ReadByte(FByte))
          return false;
        AValue = FByte >> 4;
        FHaveLow = --FLiteral > 0;
      } else {
        AValue = FByte & 0x0F;
        FHaveLow = false;
        --FLiteral;
      }
      return true;
    }
    int32_t word = 0;
    if (!ReadBigWord(FReader, word))
      return false;
    AValue = static_cast<uint8_t>(word >> 12);
    if ((word & 0x800) == 0) {
      FRun = word & 0x7FF;
      if (FRun == 0)
        return false;
      FColor = AValue;
      --FRun;
    } else {
      FLiteral = word & 0x1FF;
      FHaveLow = false;
    }
    return true;
  }
  // A whole run or literal group at once (none open): its pixel count; false as Next.
  bool NextRun(int32_t &ALength) {
    uint8_t value = 0;
    if (!Next(value))
      return false;
    ALength = 1 + FRun + FLiteral;
    FRun = 0;
    const int32_t bytes = (FLiteral + 1) / 2;
    FLiteral = 0;
    return FReader.Skip(bytes);
  }
  bool Open() const { return FRun > 0 || FLiteral > 0; }
  int32_t Left() const { return FReader.Left; }

private:
  TPxMemoryReader FReader;
  int32_t FRun = 0;
  int32_t FLiteral = 0;
  uint8_t FColor = 0;
  uint8_t FByte = 0;
  bool FHaveLow = false;
};

// Walks the runs of ARows rows of ARowWidth pixels, a run at a time; with ARowEnds no run may pass the end
// of a row.  False on a failure, when the last run passes the last pixel or when more than ASpare bytes
// remain.
template <class TReader>
bool CheckRuns(TReader &AReader, int32_t ARowWidth, int32_t ARows, bool ARowEnds, int32_t ASpare) {
  const int64_t total = int64_t{ARowWidth} * ARows;
  int64_t done = 0;
  int32_t inRow = 0;
  while (done < total) {
    int32_t length = 0;
    if (!AReader.NextRun(length))
      return false;
    done += length;
    if (ARowEnds) {
      inRow += length;
      if (inRow > ARowWidth)
        return false;
      if (inRow == ARowWidth)
        inRow = 0;
    }
  }
  return done == total && AReader.Left() <= ASpare;
}

// Fills ABitmap row by row; after a failure the last value stands for the rest.
template <class TReader> void DecodeRuns(TReader &AReader, TPxBitmap &ABitmap) {
  uint8_t value = 0;
  bool failed = false;
  for (int32_t y = 0; y < ABitmap.Height(); ++y)
    for (int32_t x = 0; x < ABitmap.Width(); ++x) {
      if (!failed)
        failed = !AReader.Next(value);
      ABitmap.SetPixel(x, y, value);
    }
}

bool CheckMyArt(const uint8_t *AData, size_t ASize, int32_t AHeight, bool AG7, int32_t ASpare) {
  if (ASize <= 2)
    return false;
  TPxMyArtRunReader reader(AData + 2, ASize - 2, AG7);
  if (!AG7 && !reader.Skip(MyArtG6RunOffset - 2))
    return false;
  return CheckRuns(reader, AG7 ? 256 : 512, AHeight, false, ASpare);
}

bool CheckFractalsPixels(const uint8_t *AData, size_t ASize) {
  TPxFractalsRunReader reader(AData, ASize);
  if (!reader.Skip(FractalsPixelOffset - 2))
    return false;
  return CheckRuns(reader, FractalsWidth, FractalsHeight, true, FractalsPixelOffset - 1);
}

// ---- TMS9918A and F18A ----

class TPxTIEngine : public TPxSourceEngine {
public:
  // ACanOpen is the reader's recognition, checked again so that an engine made without it never reads past
  // the bytes and companions.
  TPxTIEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, uint8_t (*ACanOpen)(TPxLoadSource &))
      : TPxSourceEngine(AClass, ASource) {
    if (ACanOpen(ASource) == 0)
      throw Exception("Not a TI-99/4A picture");
    PatternData = ASource.Data() + TiFilesHeaderSize;
    PixelAspect = 12; // "1.138:1"
  }

protected:
  // The palette types of the TMS9918A, Convert9918 in force.
  void SetTiPaletteTypes() {
    for (TPxPaletteType type : {ptTI99MSX, ptTI99Adam, ptTI99Convert9918})
      AddPaletteType(type);
    PaletteType = ptTI99Convert9918;
  }
  // The file of the same name with AExtension, or nullptr.
  static const TPxLoadSourceRec *Companion(const TPxLoadSource &ASource, const char *AExtension) {
    return ASource.GetFile(std::string(PxWithoutExtension(ASource.FileName())) + AExtension);
  }
  static bool IsTable(const TPxLoadSourceRec *AFile, int32_t AFileSize, int32_t ADataSize) {
    return AFile && AFile->Data && AFile->Size == AFileSize &&
           IsTiFileOfSize(AFile->Data, static_cast<size_t>(AFile->Size), ADataSize);
  }
  // What a picture file that no reader took tells the user when the ".tiac" it cannot be shown without is
  // there but cannot be used: AWhat is the picture, ATable what the ".tiac" holds for it.  Empty when the
  // file is no such picture (AFileSize bytes with ADataSize of data, ".tiap") or its ".tiac" is whole or missing.
  static std::string ColorTableRefusal(const TPxLoadSource &ASource, int32_t AFileSize, int32_t ADataSize,
                                       const char *AWhat, const char *ATable) {
    if (ASource.Ext() != ".tiap" || ASource.Size() != AFileSize ||
        !IsTiFileOfSize(ASource.Data(), static_cast<size_t>(ASource.Size()), ADataSize))
      return {};
    const TPxLoadSourceRec *colors = Companion(ASource, ".tiac");
    if (!colors || IsTable(colors, AFileSize, ADataSize))
      return {};
    return "The TI-99/4A " + std::string(AWhat) + " \"" + ASource.FileName() + "\" cannot be shown without its " +
           ATable + " \"" + colors->Name + "\", which " + CompanionFault(*colors, AFileSize);
  }

  const uint8_t *PatternData = nullptr;
  const uint8_t *ColorData = nullptr;
  const uint8_t *PaletteData = nullptr;
  int32_t PaletteDataSize = 0;
};

class TPxTi9918AReader final : public TPxTIEngine {
public:
  TPxTi9918AReader(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxTIEngine(AClass, ASource, &CanOpen) {
    if (const TPxLoadSourceRec *colors = Companion(ASource, ".tiac")) {
      ColorData = colors->Data + TiFilesHeaderSize;
      if (const TPxLoadSourceRec *palette = Companion(ASource, ".tiam"); IsF18APalette(palette)) {
        PaletteData = palette->Data + TiFilesHeaderSize;
        PaletteDataSize = palette->Size - TiFilesHeaderSize;
      } else if (palette) {
        SetCompanionLeftOut("F18A palette", *palette, F18APaletteFileSize(*palette),
                            "the picture shows the TMS9918A palette");
      }
    }
    Width = TmsWidth;
    Height = TmsHeight;
    BitsPerPixel = 4;
    Description = "TI-99/4A" + SizeSuffix();
    if (!PaletteData)
      Description += " 9918A";
    else
      Description += PaletteDataSize == TmsTableSize ? " F18A scanline" : " F18A palette";
    Description += " bitmap";
    if (!ColorData)
      Description += " B/W";
    Description += " image";
    if (!PaletteData)
      SetTiPaletteTypes();
  }

  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Ext() != ".tiap" ||
        !IsTiFileOfSize(ASource.Data(), static_cast<size_t>(ASource.Size()), TmsTableSize) ||
        ASource.Size() != TableFileSize)
      return 0;
    // Without its colour table the picture is another one (black on white): a ".tiac" that cannot be used
    // refuses it (Refusal names it).  An F18A palette that cannot be used is left out: the picture shows the
    // chip's own palette, as it does without one.
    const TPxLoadSourceRec *colors = Companion(ASource, ".tiac");
    return !colors || IsTable(colors, TableFileSize, TmsTableSize) ? 11 : 0;
  }

  static std::string Refusal(const TPxLoadSource &ASource) {
    return ColorTableRefusal(ASource, TableFileSize, TmsTableSize, "bitmap", "colour table");
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    if (PaletteDataSize == TmsTableSize)
      return DecodeScanline();
    if (PaletteData)
      DecodeF18APalette(*Palette, PaletteData, 16);
    else
      FillTi99Palette(*Palette, PaletteType, TPxPaletteMode::Color);
    auto bitmap = std::make_unique<TPxBitmap4>(TmsWidth, TmsHeight, Palette.get());
    for (int32_t y = 0; y < TmsHeight; ++y)
      for (int32_t column = 0; column < TmsWidth / 8; ++column) {
        const int32_t at = TmsGraphics2Byte(column, y);
        const int32_t ink = ColorData ? ColorData[at] >> 4 : 1;
        const int32_t paper = ColorData ? ColorData[at] & 0x0F : 15;
        Put1BitPixels(*bitmap, PatternData[at], paper, ink, column, y, 8);
      }
    return bitmap;
  }

private:
  // A whole ".tiam": the 192 groups of the scanline palettes, or one palette (32 bytes, alone or padded to
  // a sector).
  static bool IsF18APalette(const TPxLoadSourceRec *AFile) {
    return IsTable(AFile, TableFileSize, TmsTableSize) ||
           IsTable(AFile, TiFilesHeaderSize + TiSectorSize, F18APaletteDataSize) ||
           IsTable(AFile, TiFilesHeaderSize + F18APaletteDataSize, F18APaletteDataSize);
  }
  // The size of the ".tiam" that AFile was to be, by what its header names: the scanline palettes' file,
  // or one palette's (160 bytes without the sector's padding, 384 with it); 0 when its header is cut or
  // names neither.
  static int32_t F18APaletteFileSize(const TPxLoadSourceRec &AFile) {
    const int32_t named = TiFilesHeaderDataSize(AFile.Data, static_cast<size_t>(AFile.Size));
    if (named == TmsTableSize)
      return TableFileSize;
    if (named == F18APaletteDataSize)
      return AFile.Size <= TiFilesHeaderSize + F18APaletteDataSize ? TiFilesHeaderSize + F18APaletteDataSize
                                                                   : TiFilesHeaderSize + TiSectorSize;
    return 0;
  }

  // Every line through its own 16 registers.
  std::unique_ptr<TPxBitmap> DecodeScanline() {
    auto bitmap = std::make_unique<TPxBitmap24>(TmsWidth, TmsHeight);
    for (int32_t y = 0; y < TmsHeight; ++y)
      for (int32_t column = 0; column < TmsWidth / 8; ++column) {
        const int32_t at = TmsGraphics2Byte(column, y);
        for (int32_t i = 0; i < 8; ++i) {
          const bool ink = ((PatternData[at] >> (7 - i)) & 1) != 0;
          const int32_t reg = ink ? ColorData[at] >> 4 : ColorData[at] & 0x0F;
          const uint8_t *word = PaletteData + 2 * (y * 16 + reg);
          const int32_t r = (word[0] & 15) * 17, g = (word[1] >> 4) * 17, b = (word[1] & 15) * 17;
          bitmap->SetPixel(column * 8 + i, y, (r << 16) | (g << 8) | b);
        }
      }
    return bitmap;
  }
};

class TPxTi9918A6448Reader final : public TPxTIEngine {
public:
  TPxTi9918A6448Reader(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxTIEngine(AClass, ASource, &CanOpen) {
    if (const TPxLoadSourceRec *colors = Companion(ASource, ".tiac"))
      ColorData = colors->Data + TiFilesHeaderSize;
    Width = TmsMulticolorWidth;
    Height = TmsMulticolorHeight;
    BitsPerPixel = 4;
    Description = "TI-99/4A" + SizeSuffix() + " 9918A multicolor" + (ColorData ? " dual" : "") + " image";
    SetTiPaletteTypes();
  }

  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Ext() != ".tiap" || ASource.Size() != MulticolorFileSize ||
        !IsTiFileOfSize(ASource.Data(), static_cast<size_t>(ASource.Size()), TmsMulticolorTableSize))
      return 0;
    // The ".tiac" is the second frame: one that cannot be used refuses the picture (Refusal names it).
    const TPxLoadSourceRec *colors = Companion(ASource, ".tiac");
    return !colors || IsTable(colors, MulticolorFileSize, TmsMulticolorTableSize) ? 11 : 0;
  }

  static std::string Refusal(const TPxLoadSource &ASource) {
    return ColorTableRefusal(ASource, MulticolorFileSize, TmsMulticolorTableSize, "multicolour picture",
                             "second frame");
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    FillTi99Palette(*Palette, PaletteType, TPxPaletteMode::Color);
    if (!ColorData) {
      auto bitmap = std::make_unique<TPxBitmap4>(TmsMulticolorWidth, TmsMulticolorHeight, Palette.get());
      for (int32_t y = 0; y < TmsMulticolorHeight; ++y)
        for (int32_t column = 0; column < TmsMulticolorWidth / 2; ++column) {
          const uint8_t b = PatternData[TmsNibbleByte(2 * column, y)];
          bitmap->SetPixel(2 * column, y, b >> 4);
          bitmap->SetPixel(2 * column + 1, y, b & 0x0F);
        }
      return bitmap;
    }
    MakeMixPalette();
    for (int32_t i = 0; i < 16; ++i)
      Palette->GetPColor(i)->Excluded = true;
    auto bitmap = std::make_unique<TPxBitmap8>(TmsMulticolorWidth, TmsMulticolorHeight, Palette.get());
    TPxBitmap &first = bitmap->AddFrame(FramePalette.get());
    TPxBitmap &second = bitmap->AddFrame(FramePalette.get());
    for (int32_t y = 0; y < TmsMulticolorHeight; ++y)
      for (int32_t column = 0; column < TmsMulticolorWidth / 2; ++column) {
        const int32_t at = TmsNibbleByte(2 * column, y);
        PutTwo4BitPlanePixels(*bitmap, &first, &second, PatternData[at], ColorData[at], column, y, 2);
      }
    return bitmap;
  }
};

// ---- Geneve 9640 ----

class TPxTiG67Engine final : public TPxSourceEngine {
public:
  TPxTiG67Engine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxSourceEngine(AClass, ASource), FData(ASource.Data() + TiFilesHeaderSize),
        FDataSize(CheckTiFilesHeader(ASource.Data(), static_cast<size_t>(ASource.Size()))),
        FMode(DetectMyArtMode(FData, static_cast<size_t>(FDataSize))) {
    if (FMode.Kind != 1 && FMode.Kind != 2)
      RaiseLastOSError(ERROR_INVALID_PARAMETER);
    const bool tall = FMode.Height > 212;
    Width = FMode.Kind == 1 ? 512 : 256;
    Height = FMode.Height;
    BitsPerPixel = FMode.Kind == 1 ? 4 : 8;
    PixelAspect = FMode.Kind == 1 ? (tall ? 12 : 2) : (tall ? 18 : 12);
    Description = "Geneve 9640" + SizeSuffix() + (FMode.Kind == 1 ? " G6" : " G7") + " image";
  }

  // 9: a data file of 128-byte records whose runs fill a picture; the extension plays no part.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    const auto *data = ASource.Data();
    const auto size = static_cast<size_t>(ASource.Size());
    if (size <= static_cast<size_t>(TiFilesHeaderSize))
      return 0;
    const int32_t dataSize = CheckTiFilesHeader(data, size);
    if (dataSize <= 32 || data[11] != 2 || data[13] != TiDataRecordLength)
      return 0;
    return DetectMyArtMode(data + TiFilesHeaderSize, static_cast<size_t>(dataSize)).Kind != 0 ? 9 : 0;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    std::unique_ptr<TPxBitmap> bitmap;
    if (FMode.Kind == 1) {
      DecodeGeneveG6Palette(*Palette, FData + MyArtG6PaletteOffset);
      bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
      TPxMyArtRunReader reader(FData + MyArtG6RunOffset, static_cast<size_t>(FDataSize - MyArtG6RunOffset), false);
      DecodeRuns(reader, *bitmap);
    } else {
      FillMsxScreen8Palette(*Palette, false);
      bitmap = std::make_unique<TPxBitmap8>(Width, Height, Palette.get());
      TPxMyArtRunReader reader(FData + MyArtG7RunOffset, static_cast<size_t>(FDataSize - MyArtG7RunOffset), true);
      DecodeRuns(reader, *bitmap);
    }
    return bitmap;
  }

private:
  const uint8_t *FData;
  int32_t FDataSize;
  TPxMyArtMode FMode;
};

class TPxTiG6FractalEngine final : public TPxSourceEngine {
public:
  TPxTiG6FractalEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxSourceEngine(AClass, ASource), FRecords(ValidRecords(ASource)) {
    Width = FractalsWidth;
    Height = FractalsHeight;
    BitsPerPixel = 4;
    PixelAspect = 2; // "1.138:2"
    Description = "Geneve 9640" + SizeSuffix() + "  FRACTALS! image";
    Comment = FractalsComment(FRecords.data(), FRecords.size());
  }

  static uint8_t CanOpen(TPxLoadSource &ASource) {
    const auto *data = ASource.Data();
    const auto size = static_cast<size_t>(ASource.Size());
    if (size <= static_cast<size_t>(TiFilesHeaderSize) || CheckTiFilesHeader(data, size) == 0 || data[11] != 1 ||
        data[13] != FractalsRecordLength || data[12] != 0 || SectorCount(ASource) < 2)
      return 0;
    const std::vector<uint8_t> records = ReadFractalsRecords(data + TiFilesHeaderSize, SectorCount(ASource));
    return CheckFractals(records.data(), records.size()) ? 9 : 0;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    DecodeGeneveG6Palette(*Palette, FRecords.data() + 2);
    auto bitmap = std::make_unique<TPxBitmap4>(FractalsWidth, FractalsHeight, Palette.get());
    TPxFractalsRunReader reader(FRecords.data() + FractalsPixelOffset, FRecords.size() - FractalsPixelOffset);
    DecodeRuns(reader, *bitmap);
    return bitmap;
  }

  // The picture's comment.
  std::string Comment;

private:
  static int32_t SectorCount(TPxLoadSource &ASource) { return BE16(ASource.Data() + 8); }
  // The joined records of a file whose header covers its sectors; EOSError 87 for any other.
  static std::vector<uint8_t> ValidRecords(TPxLoadSource &ASource) {
    if (ASource.Size() <= TiFilesHeaderSize ||
        CheckTiFilesHeader(ASource.Data(), static_cast<size_t>(ASource.Size())) == 0 || SectorCount(ASource) < 2)
      RaiseLastOSError(ERROR_INVALID_PARAMETER);
    return ReadFractalsRecords(ASource.Data() + TiFilesHeaderSize, SectorCount(ASource));
  }

  std::vector<uint8_t> FRecords;
};

const TPxReaderClass<TPxTi9918AReader> Ti9918AReaderClass("TPxTi9918AEngine", &TPxTi9918AReader::CanOpen, ".tiap",
                                                          ".tiac .tiam", &TPxTi9918AReader::Refusal);
const TPxReaderClass<TPxTi9918A6448Reader> Ti9918A6448ReaderClass("TPxTi9918A6448Engine",
                                                                  &TPxTi9918A6448Reader::CanOpen, {}, {},
                                                                  &TPxTi9918A6448Reader::Refusal);
const TPxReaderClass<TPxTiG67Engine> TiG67EngineClass("TPxTiG67Engine", &TPxTiG67Engine::CanOpen);
const TPxReaderClass<TPxTiG6FractalEngine> TiG6FractalEngineClass("TPxTiG6FractalEngine",
                                                                  &TPxTiG6FractalEngine::CanOpen);

} // namespace

TPxMyArtMode DetectMyArtMode(const uint8_t *AData, size_t ASize) {
  if (ASize <= 2)
    return {};
  for (int32_t spare : {0, 253})
    for (bool g7 : {false, true})
      for (int32_t height : {424, 384, 212, 192})
        if (CheckMyArt(AData, ASize, height, g7, spare))
          return {g7 ? 2 : 1, height};
  return {};
}

std::vector<uint8_t> ReadFractalsRecords(const uint8_t *ASectors, int32_t ASectorCount) {
  std::vector<uint8_t> records;
  records.reserve(static_cast<size_t>(ASectorCount) * FractalsRecordLength);
  for (int32_t s = 0; s < ASectorCount; ++s)
    records.insert(records.end(), ASectors + static_cast<size_t>(s) * TiSectorSize,
                   ASectors + static_cast<size_t>(s) * TiSectorSize + FractalsRecordLength);
  return records;
}

bool CheckFractals(const uint8_t *ARecords, size_t ASize) {
  if (ASize < 256 || (ARecords[0] != 'C' && ARecords[0] != 'M'))
    return false;
  return CheckFractalsPixels(ARecords + 2, ASize - 2);
}

std::string FractalsComment(const uint8_t *ARecords, size_t ASize) {
  if (ASize < static_cast<size_t>(FractalsCommentOffset + FractalsCommentLength))
    return {};
  std::string text(reinterpret_cast<const char *>(ARecords) + FractalsCommentOffset, FractalsCommentLength);
  const auto blank = [](char c) { return static_cast<uint8_t>(c) <= 0x20; };
  while (!text.empty() && blank(text.back()))
    text.pop_back();
  size_t first = 0;
  while (first < text.size() && blank(text[first]))
    ++first;
  return CodePage1252ToUtf8Defined(text.substr(first));
}

void RegisterOpenPlatformTI99(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&Ti9918AReaderClass);
  AList.push_back(&Ti9918A6448ReaderClass);
  AList.push_back(&TiG67EngineClass);
  AList.push_back(&TiG6FractalEngineClass);
}
