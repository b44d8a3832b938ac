/*
 * Reads a MAG picture in two stages. The constructor checks the header and works out machine,
 * depth, aspect, palette types and the span of stored bytes; GetBitmap then loads the palette,
 * unpacks the lines into one buffer and turns that buffer into pixels. Unpacking runs three
 * streams side by side, flag bits, flag bytes and pixel pairs, with the small readers at the top
 * keeping the place in them. Both stages read the file through FHeader and FSize, and the palette
 * is built from the PaletteType in force when GetBitmap is called.
 */
#include "PxOpenPlatformMAG.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformMAG.h"
#include "PxPlatformMSX.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Sequential readers over a block: past its end bits and bytes read as 0; a word is there or not.
struct TPxMagBytes {
  const uint8_t *Data;
  int64_t Left;
  explicit TPxMagBytes(const TPxMagBlock &ABlock) : Data(ABlock.Data), Left(ABlock.Length) {}
  uint8_t Byte() {
    if (Left <= 0)
      return 0;
    --Left;
    return *Data++;
  }
  // Two bytes in stored order; false (nothing read) when fewer than 2 are left.
  bool Pair(uint8_t &AFirst, uint8_t &ASecond) {
    // All or nothing: a single byte left at the end is not taken, so the caller can tell a cut
    // stream from a pair of zeros.
    if (Left < 2)
      return false;
    AFirst = Data[0], ASecond = Data[1];
    Data += 2, Left -= 2;
    return true;
  }
};
struct TPxMagBits {
  TPxMagBytes Bytes;
  uint8_t Current = 0;
  int32_t Count = 0;
  explicit TPxMagBits(const TPxMagBlock &ABlock) : Bytes(ABlock) {}
  // Bits come highest first: a byte 0xA0 gives 1, 0, 1 and then five zeros. The next byte is
  // fetched when its first bit is asked for, not before.
  bool Next() {
    if (Count == 0) {
      Current = Bytes.Byte();
      Count = 8;
    }
    --Count;
    return (Current >> Count) & 1;
  }
};

class TPxMAGv2Engine final : public TPxSourceEngine {
public:
  TPxMAGv2Engine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource) : TPxSourceEngine(AClass, ASource) {
    FSize = ASource.Size();
    FHeader = FindMagHeader(ASource.Data(), FSize);
    // This has to come before the field reads below, which use fixed offsets from FHeader.
    if (!FHeader || !ValidateMagHeader(FHeader, FSize))
      throw Exception("The MAG header is damaged");
    Comment = ReadMagComment(ASource.Data(), ASource.Size());
    // Both ends belong to the picture, hence the + 1: 0 to 639 is 640 pixels. The numbers are
    // signed, so an end before its start gives zero or less instead of a huge width.
    const int64_t xStart = LE16(FHeader + MagXStart), xEnd = LE16(FHeader + MagXEnd);
    int64_t width = xEnd - xStart + 1;
    const int64_t height = int64_t{LE16(FHeader + MagYEnd)} - LE16(FHeader + MagYStart) + 1;
    const uint8_t mode = FHeader[MagScreenMode];
    FMachine = FHeader[MagMachineCode];
    // Four characters from offset 8, trimmed so that a padded "BMP " still equals "BMP" in the
    // comparisons below.
    std::string name(reinterpret_cast<const char *>(ASource.Data()) + 8, 4);
    name = Trim(name);
    PaletteTypes = {ptRGB888, ptRGB555, ptRGB444, ptRGB333};
    PaletteType = ptRGB888;
    std::string part;
    if (FMachine == MagMachineMsxCode) {
      const uint8_t flag = FHeader[MagMachineFlag];
      const bool interlaced = (flag & 0x0C) == 0;
      const bool wide = (mode & 0x80) != 0;
      struct TRow {
        int32_t Screen, Bits;
        uint8_t Aspect, InterlacedAspect;
        bool Msx2Plus;
      };
      // Indexed by the flag's high nibble. A flag of 0x54 takes row 5, SCREEN 5 with 4 bits, and
      // since its bits 2 and 3 are not both clear the aspect is 12; 0x50 is the same screen
      // interlaced, with aspect 18.
      static constexpr TRow Rows[7] = {{7, 4, 2, 12, false},   {8, 8, 12, 18, false},  {10, 12, 12, 18, true},
                                       {11, 12, 12, 18, true}, {12, 15, 12, 18, true}, {5, 4, 12, 18, false},
                                       {6, 2, 2, 12, false}};
      const TRow &row = Rows[flag >> 4]; // ValidateMagHeader keeps the nibble below 7
      BitsPerPixel = row.Bits;
      // With the mode's top bit clear the header counts two pixels to a byte. A YJK screen has one
      // pixel a byte, so 512 becomes 256; SCREEN 6 has four, so 256 becomes 512.
      if (row.Msx2Plus && !wide)
        width /= 2;
      else if (row.Screen == 6)
        width *= 2;
      PixelAspect = interlaced ? row.InterlacedAspect : row.Aspect;
      name = row.Msx2Plus ? "MSX2+" : "MSX2";
      if (row.Msx2Plus) {
        PaletteTypes.clear();
        PaletteType = ptMSX9958;
      } else {
        AddPaletteType(ptMSX9938);
        AddPaletteType(ptMSX9958);
        PaletteType = ptMSX9938;
      }
      part = " screen " + std::to_string(row.Screen) + (interlaced ? " interlaced" : "");
    } else {
      PixelAspect = 10;
      // Bit 1 of the mode lowers the depth from 4 to 3 bits, bit 0 changes the aspect from 10 to
      // 1, and bit 2 makes no difference here.
      switch (mode) {
      case 0:
      case 4: BitsPerPixel = 4; break;
      case 1:
      case 5: BitsPerPixel = 4, PixelAspect = 1; break;
      case 2:
      case 6: BitsPerPixel = 3; break;
      case 3:
      case 7: BitsPerPixel = 3, PixelAspect = 1; break;
      default: BitsPerPixel = 8; // 0x80, 0x81, 0x84, 0x85: ValidateMagHeader refuses every other mode
      }
      // Machine code 0 does not name a machine, so the four-character name decides. The code
      // stored here steers the palette type below and LoadPalette later; "X68K" with code 0, for
      // example, ends as 104 and ptRGB555.
      if (FMachine == 0) {
        if (name == "XGE" || name == "X68K" || name == "XPST")
          FMachine = 104;
        else if (name == "BMP" || name == "TIF2" || name == "TIFF")
          FMachine = 153;
        else if (name == "MSX2") {
          FMachine = MagMachineMsxCode;
          if (PixelAspect == 10)
            PixelAspect = 12;
        } else if (name == "88VA")
          FMachine = 136;
      }
      // Must follow the name lookup, because it goes by the machine code that may just have been
      // filled in.
      PaletteType = ptRGB444;
      if (FMachine == MagMachineMsxCode) {
        AddPaletteType(ptMSX9938);
        AddPaletteType(ptMSX9958);
        PaletteType = ptMSX9938;
      } else if (FMachine == 104)
        PaletteType = ptRGB555;
      else if (FMachine == 153)
        PaletteType = ptRGB888;
      if (BitsPerPixel == 8 && FMachine != MagMachineMsxCode && FMachine != 136)
        PaletteType = ptRGB888;
    }
    // Sizes from the file are checked in 64 bits before anything is allocated: the picture and the
    // buffer of stored lines.
    PxCheckReaderPictureSize(width, height);
    // The stored lines begin and end on multiples of 4 bytes, so they can be wider than the
    // picture. For X 10 to 29 at two pixels a byte, the bytes 5 to 14 widen to 4 to 15: FFirstByte
    // is 4, FLineBytes 12, and FLeft 10 - 8 = 2 pixels to drop on the left.
    const int64_t perByte = (mode & 0x80) ? 1 : 2;
    FFirstByte = (xStart / perByte) / 4 * 4;
    FLineBytes = ((xEnd / perByte) + 4) / 4 * 4 - FFirstByte;
    FLeft = xStart - FFirstByte * perByte;
    PxCheckReaderPictureSize(FLineBytes, height);
    Width = static_cast<int32_t>(width);
    Height = static_cast<int32_t>(height);
    Description = name + SizeSuffix() + part + " image";
  }

  // The contents alone decide whether the file is refused; the extension just raises the answer
  // from 1 to 3.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (!CheckMagFile(ASource.Data(), ASource.Size()))
      return 0;
    return ASource.Ext() == ".mag" ? 3 : 1;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    // Comes before the bitmaps are made and the groups decoded, since both are handed the palette.
    LoadPalette();
    bool endsEarly = false;
    const std::vector<uint8_t> buffer = Unpack(endsEarly);
    const int32_t bits = BitsPerPixel;
    // The bytes never decoded stay 0: palette entry 0, or black in the YJK groups.
    if (endsEarly)
      SetEarlyEnd("MAG",
                  bits >= 12 ? "the rest of the picture is black" : "the rest of the picture is its first colour");
    std::unique_ptr<TPxBitmap> bitmap;
    if (bits <= 4)
      bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    else if (bits == 8)
      bitmap = std::make_unique<TPxBitmap8>(Width, Height, Palette.get());
    else
      bitmap = std::make_unique<TPxBitmap24>(Width, Height);
    const int32_t lineBytes = static_cast<int32_t>(FLineBytes);
    for (int32_t y = 0; y < Height; ++y) {
      const uint8_t *line = buffer.data() + static_cast<size_t>(y) * lineBytes;
      if (bits >= 12) {
        const uint8_t *at = line;
        int64_t remaining = lineBytes;
        for (int32_t group = 0; group < lineBytes / 4; ++group)
          if (bits == 12)
            DecodeYjkYaeGroup(*bitmap, group, y, at, remaining, *Palette);
          else
            DecodeYjkGroup(*bitmap, group, y, at, remaining);
        continue;
      }
      // Three-bit pictures are stored like four-bit ones, one pixel to a nibble with the top bit
      // unused. FLeft was counted at two pixels a byte, so it is doubled for the four pixels of
      // SCREEN 6.
      const int32_t perByte = bits == 2 ? 4 : bits == 8 ? 1 : 2;
      const int32_t skip = static_cast<int32_t>(bits == 2 ? 2 * FLeft : FLeft);
      for (int32_t i = 0; i < lineBytes; ++i)
        for (int32_t p = 0; p < perByte; ++p) {
          const int32_t x = i * perByte + p - skip;
          // Drops the padding on both sides. With a skip of 2 at two pixels a byte, byte 0 gives x
          // -2 and -1, and byte 1 starts the line at x 0.
          if (x < 0 || x >= Width)
            continue;
          const uint8_t b = line[i];
          int32_t value;
          // The leftmost pixel sits in the highest bits. A byte 0xB4 gives 11 and 4 at four bits,
          // but 3 and 4 at three bits, where the mask removes the top bit of the nibble.
          if (bits == 2)
            value = (b >> (6 - 2 * p)) & 3;
          else if (bits == 3)
            value = (p == 0 ? b >> 4 : b) & 7;
          else if (bits == 4)
            value = p == 0 ? b >> 4 : b & 15;
          else
            value = b;
          bitmap->SetPixel(x, y, value);
        }
    }
    return bitmap;
  }

private:
  // One stored palette byte as the palette type in force shows it.
  uint8_t Level(uint8_t AByte) const {
    static constexpr uint8_t Scale31[8] = {0, 4, 9, 13, 18, 22, 27, 31};
    switch (PaletteType) {
    case ptRGB888: return AByte;
    case ptMSX9938: return MakeMsxScreen8Color(false, AByte >> 5, 0, 0).R;
    // The top three bits pick one of eight levels out of 31, which is then stretched to 255: 0x92
    // gives index 4, level 18 and the result 148.
    case ptMSX9958: return static_cast<uint8_t>((Scale31[AByte >> 5] * 255 + 15) / 31);
    default: break;
    }
    int32_t bitsKept = 0;
    switch (PaletteType) {
    case ptRGB777: bitsKept = 7; break;
    case ptRGB666: bitsKept = 6; break;
    case ptRGB555: bitsKept = 5; break;
    case ptRGB444: bitsKept = 4; break;
    case ptRGB333: bitsKept = 3; break;
    case ptRGB222: bitsKept = 2; break;
    case ptRGB111: bitsKept = 1; break;
    default: RaiseInternalError();
    }
    // Keeps the top bits and spreads them over 0 to 255 with rounding: 0x80 as ptRGB444 is 8 of
    // 15, which gives 136.
    const int32_t maxLevel = (1 << bitsKept) - 1;
    return static_cast<uint8_t>(((AByte >> (8 - bitsKept)) * 255 + maxLevel / 2) / maxLevel);
  }

  void LoadPalette() {
    TPxPaletteUpdate update(*Palette);
    Palette->Clear();
    const bool msx = FMachine == MagMachineMsxCode;
    // These pictures have no palette, and it stays empty. Going on would make 1 << 15 entries.
    if (msx && BitsPerPixel == 15)
      return;
    if (msx && BitsPerPixel == 8 && (PaletteType == ptMSX9938 || PaletteType == ptMSX9958)) {
      FillMsxScreen8Palette(*Palette, PaletteType == ptMSX9958);
      return;
    }
    const int32_t count = msx && BitsPerPixel == 12 ? 16 : 1 << BitsPerPixel;
    TPxMagBytes bytes(GetMagPaletteBlock(FHeader, FSize));
    for (int32_t i = 0; i < count; ++i) {
      uint8_t g = 0, r = 0, b = 0;
      // The file stores green before red. A triple that is cut short is not read in part: its
      // entry and the later ones are made from zeros, so the count stays complete.
      if (bytes.Left >= 3)
        g = bytes.Byte(), r = bytes.Byte(), b = bytes.Byte();
      Palette->AddRGB(Level(r), Level(g), Level(b));
    }
  }

  // The stored lines: flags XOR-ed line by line, units from the pixel stream or copied from before.  The
  // pixel stream is the file's last part: when it ends before a unit it should give, AEndsEarly is set and
  // the lines stop there, the rest 0 (a later unit may be a copy of the missing one).
  std::vector<uint8_t> Unpack(bool &AEndsEarly) const {
    const int64_t total = FLineBytes * Height;
    std::vector<uint8_t> buffer(static_cast<size_t>(total), 0);
    // One line's worth of flags, kept from line to line. A flag byte steers two units of two
    // bytes, so 320 stored bytes need 80 flags.
    std::vector<uint8_t> flags(static_cast<size_t>(FLineBytes / 4), 0);
    TPxMagBits flagA(GetMagFlagABlock(FHeader, FSize));
    TPxMagBytes flagB(GetMagFlagBBlock(FHeader, FSize));
    TPxMagBytes pixels(GetMagPixelBlock(FHeader, FSize));
    int64_t written = 0;
    size_t position = 0;
    const auto unit = [&](int32_t AFlag) {
      uint8_t first = 0, second = 0;
      if (AFlag == 0) {
        if (!pixels.Pair(first, second)) {
          AEndsEarly = true;
          return false;
        }
      } else {
        // Distance back to the source unit, Dx counting units of two bytes. On lines of 320 bytes,
        // Dy 2 and Dx 1 mean 642 bytes. A distance reaching before the first line leaves the pair
        // at 0.
        const int64_t back = int64_t{MagCopyDy[AFlag]} * FLineBytes + int64_t{MagCopyDx[AFlag]} * 2;
        if (back <= written) {
          first = buffer[static_cast<size_t>(written - back)];
          second = buffer[static_cast<size_t>(written - back + 1)];
        }
      }
      buffer[static_cast<size_t>(written)] = first;
      buffer[static_cast<size_t>(written + 1)] = second;
      written += 2;
      return true;
    };
    while (written < total && !flags.empty()) {
      // A set bit takes one flag byte and XORs it into the flag of the same column one line up; a
      // clear bit reuses that flag and takes nothing. An old flag 0x30 with a byte 0x21 becomes
      // 0x11. The high nibble then goes first.
      if (flagA.Next())
        flags[position] ^= flagB.Byte();
      if (!unit(flags[position] >> 4) || written >= total)
        break;
      if (!unit(flags[position] & 15))
        break;
      if (++position == flags.size())
        position = 0;
    }
    return buffer;
  }

  const uint8_t *FHeader = nullptr;
  int64_t FSize = 0;
  uint8_t FMachine = 0;
  int64_t FFirstByte = 0;
  int64_t FLineBytes = 0;
  int64_t FLeft = 0;
};

const TPxReaderClass<TPxMAGv2Engine> MAGv2Class("TPxMAGv2Engine", &TPxMAGv2Engine::CanOpen);

} // namespace

// The list receives the address of a namespace-scope object, which stays valid until the program
// ends.
void RegisterOpenPlatformMAG(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&MAGv2Class);
}
