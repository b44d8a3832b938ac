#include "PxOpenPlatformZxSpectrumSnapshot.h"

#include "PxBitmaps.h"
#include "PxOpenPlatformZxSpectrum.h"
#include "PxPalette.h"
#include "PxPlatformZxSpectrum.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"
#include "PxZLib.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int32_t ZxPageSize = 16384;

// The screen readers a container offers its screen bytes to, best first.
const std::vector<const TPxSourceEngineClass *> &ZxScreenEngineClasses() {
  static const std::vector<const TPxSourceEngineClass *> classes{&ZxSpectrumBWEngineClass(),
                                                                 &ZxSpectrumColorEngineClass()};
  return classes;
}

// The screen reader that accepts a block of bytes presented as "screen.scr", or nullptr.
const TPxSourceEngineClass *FindScreenInData(const uint8_t *AData, int64_t ASize) {
  if (ASize < 0 || ASize > PxMaxLoadFileSize)
    return nullptr;
  try {
    TPxMemoryLoadSource source("screen.scr", AData, static_cast<int32_t>(ASize), false);
    std::unique_ptr<TPxSourceEngineList> list = source.MatchSourceEngines(ZxScreenEngineClasses());
    if (!list || list->Count() == 0)
      return nullptr;
    return &list->GetEngine(0).Class();
  } catch (const std::exception &) {
    return nullptr;
  }
}

// A container reader: shows the screen (InnerEngine over InnerSource) that its constructor found.
class TPxBaseZxSpectrumSnapshotEngine : public TPxSourceEngine {
public:
  using TPxSourceEngine::TPxSourceEngine;
  ~TPxBaseZxSpectrumSnapshotEngine() override {
    InnerEngine.reset();
    InnerSource.reset();
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    PassSettingsToInner();
    std::unique_ptr<TPxBitmap> bitmap = InnerEngine->GetBitmap();
    Palette->Assign(InnerEngine->Palette.get());
    return bitmap;
  }

protected:
  // InnerSource := "screen.scr" (or AName) over the bytes; InnerEngine := AClass's engine on it; then
  // the offer takes the inner engine's look.  Raises when the class refuses the bytes.
  void OpenInner(const TPxSourceEngineClass &AClass, const uint8_t *AData, int64_t ASize,
                 const std::string &AName = "screen.scr") {
    if (!AData || ASize <= 0 || ASize > PxMaxLoadFileSize)
      throw Exception("No screen found in " + Name);
    InnerSource = std::make_unique<TPxMemoryLoadSource>(AName, AData, static_cast<int32_t>(ASize), false);
    InnerEngine = AClass.Create(*InnerSource);
    CopyFromInner();
  }

  void CopyFromInner() {
    Description = InnerEngine->Description;
    Width = InnerEngine->Width;
    Height = InnerEngine->Height;
    BitsPerPixel = InnerEngine->BitsPerPixel;
    Palette->Assign(InnerEngine->Palette.get());
    PaletteColumns = InnerEngine->PaletteColumns;
    PixelAspect = InnerEngine->PixelAspect;
    PaletteTypes = InnerEngine->PaletteTypes;
    PaletteType = InnerEngine->PaletteType;
    ColorModels = InnerEngine->ColorModels;
    ColorModel = InnerEngine->ColorModel;
  }

  void PassSettingsToInner() {
    InnerEngine->PaletteType = PaletteType;
    InnerEngine->ColorModel = ColorModel;
  }

  std::vector<uint8_t> FBuffer; // screen or snapshot bytes the engine owns; outlives InnerSource
  std::unique_ptr<TPxMemoryLoadSource> InnerSource;
  std::unique_ptr<TPxSourceEngine> InnerEngine;
};

// ---- TAP ----

// The first data block (flag 255) that a screen reader accepts.  A block with a bad checksum or an
// unknown flag ends the search.
const TPxSourceEngineClass *FindTapScreen(TPxLoadSource &ASource, const uint8_t *&AData, int32_t &ASize) {
  AData = nullptr;
  ASize = 0;
  TPxMemoryReader reader;
  reader.Init(ASource.Data(), ASource.Size());
  for (;;) {
    uint16_t length;
    const uint8_t *block;
    if (!reader.ReadWord(length) || length < 2 || !reader.Take(block, length) || !ZxTapeXorValid(block, length))
      return nullptr;
    if (block[0] == 0)
      continue; // a header block
    if (block[0] != 255)
      return nullptr;
    if (length < 3)
      continue;
    if (const TPxSourceEngineClass *cls = FindScreenInData(block + 1, length - 2)) {
      AData = block + 1;
      ASize = length - 2;
      return cls;
    }
  }
}

class TPxZxSpectrumTAPEngine final : public TPxBaseZxSpectrumSnapshotEngine {
public:
  TPxZxSpectrumTAPEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseZxSpectrumSnapshotEngine(AClass, ASource) {
    const uint8_t *data;
    int32_t size;
    const TPxSourceEngineClass *cls = FindTapScreen(ASource, data, size);
    if (!cls)
      throw Exception("No screen found in " + Name);
    OpenInner(*cls, data, size);
  }

  static uint8_t CanOpen(TPxLoadSource &ASource) {
    const uint8_t *data;
    int32_t size;
    return ASource.Ext() == ".tap" && FindTapScreen(ASource, data, size) ? 11 : 0;
  }
};

// ---- TZX ----

class TPxZxSpectrumTZXEngine final : public TPxBaseZxSpectrumSnapshotEngine {
public:
  TPxZxSpectrumTZXEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseZxSpectrumSnapshotEngine(AClass, ASource), FScreen(ReadTzxScreen(ASource.Data(), ASource.Size())) {
    OpenInner(ZxSpectrumColorEngineClass(), FScreen, FScreen ? ZxScreenSize : 0);
  }

  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Size() <= 10 || !IsTzxSignature(ASource.Data(), ASource.Size()) ||
        !ReadTzxScreen(ASource.Data(), ASource.Size()))
      return 0;
    return ASource.Ext() == ".tzx" ? 11 : 9;
  }

private:
  const uint8_t *FScreen;
};

// ---- SZX ----

class TPxZxSpectrumSZXEngine final : public TPxBaseZxSpectrumSnapshotEngine {
public:
  TPxZxSpectrumSZXEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseZxSpectrumSnapshotEngine(AClass, ASource) {
    FBuffer = ReadSzxScreen(ASource.Data(), ASource.Size());
    OpenInner(ZxSpectrumColorEngineClass(), FBuffer.data(), static_cast<int64_t>(FBuffer.size()));
  }

  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Size() <= 8 || !ASource.Data() || std::memcmp(ASource.Data(), "ZXST", 4) != 0 ||
        ReadSzxScreen(ASource.Data(), ASource.Size()).empty())
      return 0;
    return ASource.Ext() == ".szx" ? 11 : 9;
  }
};

// ---- SP ----

class TPxZxSpectrumSPEngine final : public TPxBaseZxSpectrumSnapshotEngine {
public:
  TPxZxSpectrumSPEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseZxSpectrumSnapshotEngine(AClass, ASource) {
    if (!CheckSpHeader(ASource.Data(), ASource.Size(), ASource.Ext() == ".sp"))
      throw Exception("No screen found in " + Name);
    OpenInner(ZxSpectrumColorEngineClass(), ASource.Data() + 38, ZxScreenSize);
  }

  static uint8_t CanOpen(TPxLoadSource &ASource) {
    const bool named = ASource.Ext() == ".sp";
    if (ASource.Size() <= 38 || !CheckSpHeader(ASource.Data(), ASource.Size(), named))
      return 0;
    return named ? 11 : 9;
  }
};

// ---- SNA ----

class TPxZxSpectrumSNAEngine final : public TPxBaseZxSpectrumSnapshotEngine {
public:
  TPxZxSpectrumSNAEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseZxSpectrumSnapshotEngine(AClass, ASource) {
    if (!IsSnaSize(ASource.Size()) || !ASource.Data())
      throw Exception("No screen found in " + Name);
    OpenInner(ZxSpectrumColorEngineClass(), ASource.Data() + SnaScreenOffset(ASource.Data(), ASource.Size()),
              ZxScreenSize);
  }

  // The 48K and the two 128K forms: 27 header bytes, then the memory from 0x4000.
  static bool IsSnaSize(int32_t ASize) { return ASize == 49179 || ASize == 131103 || ASize == 147487; }

  static uint8_t CanOpen(TPxLoadSource &ASource) {
    return ASource.Ext() == ".sna" && ASource.Data() && IsSnaSize(ASource.Size()) ? 11 : 0;
  }
};

// ---- Z80 ----

class TPxZxSpectrumZ80Engine final : public TPxBaseZxSpectrumSnapshotEngine {
public:
  TPxZxSpectrumZ80Engine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseZxSpectrumSnapshotEngine(AClass, ASource) {
    FBuffer = ReadZ80Screen(ASource.Data(), ASource.Size());
    OpenInner(ZxSpectrumColorEngineClass(), FBuffer.data(), static_cast<int64_t>(FBuffer.size()));
  }

  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if ((ASource.Ext() != ".z80" && ASource.Ext() != ".slt") || ASource.Size() <= 30 ||
        ReadZ80Screen(ASource.Data(), ASource.Size()).empty())
      return 0;
    return 11;
  }
};

// ---- RZX ----

const TPxReaderClass<TPxZxSpectrumSNAEngine> TPxZxSpectrumSNAEngineClass("TPxZxSpectrumSNAEngine",
                                                                         &TPxZxSpectrumSNAEngine::CanOpen);
const TPxReaderClass<TPxZxSpectrumZ80Engine> TPxZxSpectrumZ80EngineClass("TPxZxSpectrumZ80Engine",
                                                                         &TPxZxSpectrumZ80Engine::CanOpen);

// The first snapshot block of an RZX file, inflated into ABuffer when compressed, and the engine of its
// ".z80" or ".sna" reader over it (AEngine, on ASource).  False, with the outputs empty, when there is
// none or its reader refuses it.
bool ReadRzxSnapshot(const uint8_t *AData, int32_t ASize, std::vector<uint8_t> &ABuffer,
                     std::unique_ptr<TPxMemoryLoadSource> &ASource, std::unique_ptr<TPxSourceEngine> &AEngine) {
  ABuffer.clear();
  ASource.reset();
  AEngine.reset();
  TPxMemoryReader reader;
  reader.Init(AData, ASize);
  if (!reader.Skip(10))
    return false;
  for (;;) {
    uint8_t id;
    uint32_t length;
    if (!reader.ReadByte(id) || !reader.ReadDWord(length) || length < 5)
      return false;
    const int64_t rest = int64_t{length} - 5; // the length counts the whole block
    if (id == 0x10 && rest < 24)
      return false;
    if (id != 0x30) {
      if (!reader.Skip(rest))
        return false;
      continue;
    }
    uint32_t flags, uncompressed;
    char ext[5] = {};
    const uint8_t *data;
    if (rest <= 12 || !reader.ReadDWord(flags) || !reader.Read(ext, 4) || !reader.ReadDWord(uncompressed) ||
        !reader.Take(data, rest - 12))
      return false;
    if ((flags & 1) || uncompressed == 0)
      return false;                                            // an external snapshot file, or no size
    const std::string extension = LowerCase(std::string(ext)); // ends at the first zero
    const TPxSourceEngineClass *cls = nullptr;
    if (extension == "z80")
      cls = &TPxZxSpectrumZ80EngineClass;
    else if (extension == "sna")
      cls = &TPxZxSpectrumSNAEngineClass;
    else
      return false;
    const std::string name = "Snapshot." + extension;
    if (flags & 2) {
      // The size comes from the file: nothing larger than a snapshot can be is allocated.
      if (uncompressed > ZxMaxRzxSnapshotSize)
        return false;
      ABuffer.resize(uncompressed);
      if (!InflateBuffer(data, ABuffer.data(), rest - 12, uncompressed)) {
        ABuffer.clear();
        return false;
      }
      ASource = std::make_unique<TPxMemoryLoadSource>(name, ABuffer.data(), static_cast<int32_t>(uncompressed), false);
    } else {
      ASource = std::make_unique<TPxMemoryLoadSource>(name, data, static_cast<int32_t>(rest - 12), false);
    }
    if (cls->CanOpen(*ASource) == 0) {
      ASource.reset();
      ABuffer.clear();
      return false;
    }
    AEngine = cls->Create(*ASource);
    return true;
  }
}

class TPxZxSpectrumRZXEngine final : public TPxBaseZxSpectrumSnapshotEngine {
public:
  TPxZxSpectrumRZXEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseZxSpectrumSnapshotEngine(AClass, ASource) {
    if (!ReadRzxSnapshot(ASource.Data(), ASource.Size(), FBuffer, InnerSource, InnerEngine))
      throw Exception("No screen found in " + Name);
    CopyFromInner();
  }

  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Size() <= 10 || !ASource.Data() || std::memcmp(ASource.Data(), "RZX!", 4) != 0)
      return 0;
    std::vector<uint8_t> buffer;
    std::unique_ptr<TPxMemoryLoadSource> source;
    std::unique_ptr<TPxSourceEngine> engine;
    bool found = false;
    try {
      found = ReadRzxSnapshot(ASource.Data(), ASource.Size(), buffer, source, engine);
    } catch (const std::exception &) {
      found = false;
    }
    engine.reset(); // before the source it reads
    if (!found)
      return 0;
    return ASource.Ext() == ".rzx" ? 11 : 9;
  }
};

// ---- Z80 run-length code ----

// The decoder of the ".z80" run-length code: ED ED n v is n copies of v; any other byte stands for itself.
class TZ80Unpacker {
public:
  explicit TZ80Unpacker(TPxMemoryReader &AReader) : FReader(AReader) {}

  bool Step(uint8_t &AValue) {
    for (;;) {
      if (FEnd)
        return false;
      if (FCount > 0) {
        AValue = FValue;
        --FCount;
        return true;
      }
      uint8_t b, c;
      if (!FReader.ReadByte(b))
        return Fail();
      if (b != 0xED) {
        AValue = b;
        return true;
      }
      if (!FReader.ReadByte(c))
        return Fail();
      if (c != 0xED) {
        // A lone ED: it stands for itself and the byte after it is the next value.
        AValue = 0xED;
        FValue = c;
        FCount = 1;
        return true;
      }
      uint8_t count, value;
      if (!FReader.ReadByte(count) || !FReader.ReadByte(value))
        return Fail();
      FCount = count; // a count of 0 repeats nothing: read on
      FValue = value;
    }
  }

private:
  bool Fail() {
    FEnd = true;
    FCount = 0;
    return false;
  }

  TPxMemoryReader &FReader;
  uint8_t FValue = 0;
  int32_t FCount = 0;
  bool FEnd = false;
};

std::vector<uint8_t> ReadZ80RawScreen(TPxMemoryReader &AReader) {
  std::vector<uint8_t> screen(ZxScreenSize);
  if (!AReader.Read(screen.data(), ZxScreenSize))
    return {};
  return screen;
}

// The block's own length does not bound the decoding: it stops after the screen's 6912 bytes.
std::vector<uint8_t> ReadZ80PackedScreen(TPxMemoryReader &AReader) {
  std::vector<uint8_t> screen(ZxScreenSize);
  TZ80Unpacker unpacker(AReader);
  for (uint8_t &b : screen)
    if (!unpacker.Step(b))
      return {};
  return screen;
}

} // namespace

// ---- Walks ----

bool ZxTapeXorValid(const uint8_t *ABlock, int64_t ALength) {
  if (!ABlock || ALength < 1)
    return false;
  uint8_t x = 0;
  for (int64_t i = 0; i < ALength - 1; ++i)
    x ^= ABlock[i];
  return x == ABlock[ALength - 1];
}

bool IsTzxSignature(const uint8_t *AData, int64_t ASize) {
  return AData && ASize >= 8 && std::memcmp(AData, "ZXTape!", 7) == 0 && (AData[7] == 0x1A || AData[7] == 0);
}

const uint8_t *ReadTzxScreen(const uint8_t *AData, int32_t ASize) {
  TPxMemoryReader reader;
  reader.Init(AData, ASize);
  if (!reader.Skip(10))
    return nullptr;
  for (;;) {
    uint8_t id, count8;
    uint16_t word;
    uint32_t length;
    const uint8_t *body;
    bool ok;
    if (!reader.ReadByte(id))
      return nullptr;
    switch (id) {
    case 0x10: // standard speed data: pause, length, data
    case 0x11: // turbo speed data: timings, length (3 bytes at 15), data
      if (id == 0x10) {
        ok = reader.Take(body, 4);
        length = ok ? LE16(body + 2) : 0;
      } else {
        ok = reader.Take(body, 18);
        length = ok ? LE24(body + 15) : 0;
      }
      if (!ok)
        return nullptr;
      if (length == ZxScreenSize + 2) {
        // Flag byte, screen, checksum; neither is tested.
        const uint8_t *screen;
        return reader.Skip(1) && reader.Take(screen, ZxScreenSize) ? screen : nullptr;
      }
      ok = reader.Skip(length);
      break;
    case 0x12: ok = reader.Skip(4); break;                                     // pure tone
    case 0x13: ok = reader.ReadByte(count8) && reader.Skip(2 * count8); break; // pulse sequence
    case 0x14:                                                                 // pure data
      ok = reader.Take(body, 10) && reader.Skip(LE24(body + 7));
      break;
    case 0x15: // direct recording
      ok = reader.Take(body, 8) && reader.Skip(LE24(body + 5));
      break;
    case 0x16:
    case 0x17:
    case 0x18:
    case 0x19:
    case 0x2A:
    case 0x2B: // blocks with a 32-bit length
      ok = reader.ReadDWord(length) && reader.Skip(length);
      break;
    case 0x20:
    case 0x23:
    case 0x24: ok = reader.Skip(2); break; // pause, jump, loop start
    case 0x21:
    case 0x30: ok = reader.ReadByte(count8) && reader.Skip(count8); break; // group start, text
    case 0x22:
    case 0x25:
    case 0x27: ok = true; break;                                                    // group end, loop end, return
    case 0x26: ok = reader.ReadWord(word) && reader.Skip(2 * int64_t{word}); break; // call sequence
    case 0x28:
    case 0x32: ok = reader.ReadWord(word) && reader.Skip(word); break; // select block, archive info
    case 0x31: ok = reader.Skip(1) && reader.ReadByte(count8) && reader.Skip(count8); break;   // message
    case 0x33: ok = reader.ReadByte(count8) && reader.Skip(3 * count8); break;                 // hardware type
    case 0x35: ok = reader.Skip(16) && reader.ReadDWord(length) && reader.Skip(length); break; // custom info
    case 0x5A: ok = reader.Skip(9); break;                                                     // glue
    default: return nullptr; // a block whose length this walk does not know
    }
    if (!ok)
      return nullptr;
  }
}

std::vector<uint8_t> ReadSzxScreen(const uint8_t *AData, int32_t ASize) {
  TPxMemoryReader reader;
  reader.Init(AData, ASize);
  if (!reader.Skip(8))
    return {};
  uint8_t wanted = 5;
  for (;;) {
    char id[4];
    uint32_t size;
    if (!reader.Read(id, 4) || !reader.ReadDWord(size))
      return {};
    if (std::memcmp(id, "SPCR", 4) == 0) {
      uint8_t spcr[4];
      if (size < 4 || !reader.Read(spcr, 4))
        return {};
      if (spcr[1] & 0x08) // port 0x7FFD: the shadow screen
        wanted = 7;
      if (!reader.Skip(int64_t{size} - 4))
        return {};
    } else if (std::memcmp(id, "RAMP", 4) == 0) {
      uint16_t flags;
      uint8_t page;
      if (size < 3 || !reader.ReadWord(flags) || !reader.ReadByte(page))
        return {};
      const int64_t dataSize = int64_t{size} - 3;
      if (page != wanted) {
        if (!reader.Skip(dataSize))
          return {};
        continue;
      }
      const uint8_t *data;
      std::vector<uint8_t> screen(ZxScreenSize);
      if (flags & 1) {
        if (dataSize == 0 || !reader.Take(data, dataSize) ||
            !InflateBuffer(data, screen.data(), dataSize, ZxScreenSize))
          return {};
        return screen;
      }
      if (dataSize < ZxScreenSize || !reader.Take(data, ZxScreenSize))
        return {};
      std::copy_n(data, ZxScreenSize, screen.data());
      return screen;
    } else if (!reader.Skip(size)) {
      return {};
    }
  }
}

int32_t SnaScreenOffset(const uint8_t *AData, int32_t ASize) {
  // 27 header bytes, then the pages at 0x4000 (5), 0x8000 (2) and 0xC000; a 128K file goes on with the
  // PC, the port-0x7FFD byte, the TR-DOS byte and the other pages in ascending order.
  constexpr int32_t Page5 = 27, PortOffset = 49181, RestOffset = 49183;
  if (!AData || ASize <= PortOffset)
    return Page5;
  const uint8_t port = AData[PortOffset];
  if ((port & 0x08) == 0)
    return Page5;
  const int32_t paged = port & 0x07;
  if (paged == 7)
    return Page5 + 2 * ZxPageSize;
  // Page 7 follows the pages 0, 1, 3, 4 and 6 that are not at 0xC000.
  const int32_t before = paged == 2 || paged == 5 ? 5 : 4;
  const int64_t offset = RestOffset + int64_t{before} * ZxPageSize;
  return offset + ZxScreenSize <= ASize ? static_cast<int32_t>(offset) : Page5;
}

bool CheckSpHeader(const uint8_t *AHeader, int32_t ASize, bool AReservedMayBeSet) {
  if (!AHeader || ASize < 38 || AHeader[0] != 'S' || AHeader[1] != 'P')
    return false;
  const int32_t length = LE16(AHeader + 2);
  const int32_t start = LE16(AHeader + 4);
  const bool reservedZero = AHeader[32] == 0 && AHeader[33] == 0 && AHeader[35] == 0;
  return (length == 16384 || length == 49152) && start == 16384 && (reservedZero || AReservedMayBeSet) &&
         ASize == length + 38;
}

bool IsZ80Paged128K(int32_t AExtraLength, uint8_t AHardwareMode) {
  // The hardware modes of the file format's description: 3 is a 128K machine in version 2 (extra header
  // of 23 bytes) but a 48K machine with an M.G.T. interface in version 3, 4 the 128K machine in both;
  // version 3 adds 5 and 6 (128K with interfaces).  7 and 8 are the +3, 9 Pentagon, 10 Scorpion, 12 the
  // +2, 13 the +2A.  11 (Didaktik Kompakt) and 14, 15 (Timex, whose byte 35 is port 0xF4) have no 128K
  // paging.  Bit 7 of extra byte 5 ("modify hardware") makes a 48K machine a 16K one, a 128K one a +2
  // and a +3 a +2A: it never adds or removes 128K paging.
  if (AExtraLength == 23)
    return AHardwareMode == 3 || AHardwareMode == 4 || AHardwareMode == 7 || AHardwareMode == 8 || AHardwareMode == 9 ||
           AHardwareMode == 10 || AHardwareMode == 12 || AHardwareMode == 13;
  return (AHardwareMode >= 4 && AHardwareMode <= 10) || AHardwareMode == 12 || AHardwareMode == 13;
}

std::vector<uint8_t> ReadZ80Screen(const uint8_t *AData, int32_t ASize) {
  TPxMemoryReader reader;
  reader.Init(AData, ASize);
  uint8_t header[30];
  if (!reader.Read(header, 30))
    return {};
  const uint8_t flags = header[12] == 0xFF ? 1 : header[12];
  if ((header[6] | header[7]) != 0) // version 1: the memory from 0x4000 follows the header
    return (flags & 0x20) ? ReadZ80PackedScreen(reader) : ReadZ80RawScreen(reader);
  uint16_t extraLength;
  if (!reader.ReadWord(extraLength))
    return {};
  uint8_t wanted = 8; // the page at 0x4000
  if (extraLength < 23) {
    reader.Skip(extraLength);
  } else {
    const uint8_t *extra;
    if (!reader.Take(extra, extraLength))
      return {};
    if (IsZ80Paged128K(extraLength, extra[2]) && (extra[3] & 0x08))
      wanted = 10; // RAM page 7, the shadow screen
  }
  for (;;) {
    uint16_t length;
    uint8_t page;
    if (!reader.ReadWord(length) || !reader.ReadByte(page))
      return {};
    const int32_t size = length == 0xFFFF ? ZxPageSize : length; // 0xFFFF: stored plain
    if (page == wanted)
      return size == ZxPageSize ? ReadZ80RawScreen(reader) : ReadZ80PackedScreen(reader);
    if (!reader.Skip(size))
      return {};
  }
}

// ---- Registration ----

namespace {

#define PX_ZX_CLASS(AEngine) const TPxReaderClass<AEngine> AEngine##Class(#AEngine, &AEngine::CanOpen)
PX_ZX_CLASS(TPxZxSpectrumTAPEngine);
PX_ZX_CLASS(TPxZxSpectrumTZXEngine);
PX_ZX_CLASS(TPxZxSpectrumSZXEngine);
PX_ZX_CLASS(TPxZxSpectrumRZXEngine);
PX_ZX_CLASS(TPxZxSpectrumSPEngine);
#undef PX_ZX_CLASS

} // namespace

void RegisterOpenPlatformZxSpectrumSnapshot(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&TPxZxSpectrumTAPEngineClass);
  AList.push_back(&TPxZxSpectrumTZXEngineClass);
  AList.push_back(&TPxZxSpectrumSZXEngineClass);
  AList.push_back(&TPxZxSpectrumRZXEngineClass);
  AList.push_back(&TPxZxSpectrumSPEngineClass);
  AList.push_back(&TPxZxSpectrumSNAEngineClass);
  AList.push_back(&TPxZxSpectrumZ80EngineClass);
}
