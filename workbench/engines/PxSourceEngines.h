// The source-engine framework: load sources (the bytes of the file being opened and its companion
// files), the bounds-checked reader the native readers use, the registry of reader class objects,
// matching and ranking, +3DOS / Hobeta unwrapping, and the base of every reader's engine with its small
// decoding helpers.
//
// Thread affinity: the registry is filled once at start-up (PxEngineRegistry.h) and is
// read-only afterwards.  A load source and the engines made on it are used by one thread at a time; the
// engines hold the source without owning it and are freed first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "PxPaletteType.h"

class TPxBitmap;
class TPxPalette256;
class TPxSourceEngine;
class TPxSourceEngineClass;
class TPxSourceEngineList;

// Files of this size or more are never loaded (10 MiB).
inline constexpr int32_t PxMaxLoadFileSize = 10 * 1024 * 1024;
// Raises an Exception naming the file when it does not exist, cannot be read, is no ordinary file (a
// folder, a named pipe: never waited on) or is empty; any picture file, before anything is read.
void PxCheckInputFile(const std::string &AFileName);
// Why a file that loaded no bytes cannot be opened, as an Exception naming the file: what PxCheckInputFile
// raises, or that it is too large to be loaded (its size and the limit).  Nothing for a file that shows
// none of these.
void PxCheckLoadFile(const std::string &AFileName);

// One loaded file.  Data stays valid for the life of the source that handed it out.
struct TPxLoadSourceRec {
  std::string Name; // the file's own name, no folder (a companion found ignoring case: as it is on disk)
  std::string Ext;  // lower-case extension with its dot (".scr"), empty when none
  const uint8_t *Data = nullptr;
  int32_t Size = 0;
  // The file is there but could not be loaded (it cannot be read, or it has PxMaxLoadFileSize bytes or
  // more); Data is then nullptr and Size 0.
  bool Unreadable = false;
};

// The lower-case extension of a file name with its dot; empty when the name has none.
std::string PxLowerExtension(std::string_view AName);

// The bytes of the file being opened.  Data and Size stay nullptr and 0 when it could not be loaded.
class TPxLoadSource {
public:
  virtual ~TPxLoadSource();
  TPxLoadSource(const TPxLoadSource &) = delete;
  TPxLoadSource &operator=(const TPxLoadSource &) = delete;

  const std::string &FileName() const { return FFileName; }
  const std::string &Ext() const { return FExt; }
  const uint8_t *Data() const { return FData; }
  int32_t Size() const { return FSize; }
  // The unwrapped payload of a +3DOS or Hobeta file; nullptr until unwrapping happened.
  TPxLoadSource *Inner() const { return FInner.get(); }

  // A companion file of the same folder by name, nullptr when there is none; one that is there but cannot
  // be loaded has Unreadable set.  Never raises.  The base has no companion files.  A query: a source that
  // loads its companions on demand keeps them in a cache of its own, so a reader's refusal may look too.
  virtual const TPxLoadSourceRec *GetFile(std::string_view AName) const;

  // Every class of AClasses that accepts the source, ranked (see TPxSourceEngineList::Sort).  Classes whose
  // CanOpen or constructor raise are passed over.  Returns nullptr only when building the list itself fails.
  std::unique_ptr<TPxSourceEngineList> MatchSourceEngines(const std::vector<const TPxSourceEngineClass *> &AClasses);
  // MatchSourceEngines over the class list (the registry, PxSourceEngineRegistry); when nothing accepts
  // the file as it is, a +3DOS or Hobeta payload is unwrapped (once) into Inner ("file.dat") and offered
  // instead; the engines made on it read Inner but keep this file's name as their Name.
  std::unique_ptr<TPxSourceEngineList> FindSourceEngines(const std::vector<const TPxSourceEngineClass *> &AClasses);

protected:
  TPxLoadSource() = default;
  void SetFile(std::string AName, const uint8_t *AData, int32_t ASize);

private:
  std::string FFileName;
  std::string FExt;
  const uint8_t *FData = nullptr;
  int32_t FSize = 0;
  std::unique_ptr<TPxLoadSource> FInner;
};

// A file on disk and the other files of its folder, loaded on demand and cached for the source's life.
class TPxFileLoadSource : public TPxLoadSource {
public:
  // A missing, unreadable or too large file leaves Data nullptr and Size 0.
  explicit TPxFileLoadSource(const std::string &AFileName);
  ~TPxFileLoadSource() override;

  // The cached entry of that name (case-insensitive), else the file Folder + AName (when no file has
  // exactly that name, the first of the folder's files whose name equals it ignoring case), loaded when
  // it is below PxMaxLoadFileSize; a file that cannot be read or is too large is an Unreadable entry.
  const TPxLoadSourceRec *GetFile(std::string_view AName) const override;
  void ClearCache();
  // The folder with its trailing '/'; empty for a bare file name (the current folder).
  const std::string &Folder() const { return FFolder; }
  // Number of files read from disk so far.
  int32_t LoadCount() const { return FLoadCount; }

private:
  struct TEntry {
    TPxLoadSourceRec Rec;
    std::vector<uint8_t> Bytes;
  };
  std::string FFolder;
  mutable std::vector<std::unique_ptr<TEntry>> FCache; // entries never move
  mutable int32_t FLoadCount = 0;
};

// Bytes in memory presented under a name (an embedded screen of a snapshot, an unwrapped payload).
class TPxMemoryLoadSource : public TPxLoadSource {
public:
  // With AOwnsData the source frees AData (allocated with new uint8_t[]).
  TPxMemoryLoadSource(const std::string &AName, const uint8_t *AData, int32_t ASize, bool AOwnsData);
  ~TPxMemoryLoadSource() override;

private:
  bool FOwnsData;
};

// A little-endian reader over bytes it was given; the cursor of the readers that walk parts of variable
// length (see PxReaderToolkit.h for how the others reach their bytes).  Counts are 64-bit
// so that a length read from a file (an unsigned 32-bit value, or a sum of them) is compared with what
// is left as it is, never wrapped to a negative or small number.  Every operation that needs more bytes
// than are left, or is given a negative count, returns false and changes nothing (Take also sets its
// pointer to nullptr).  A Skip past the end ends reading: every later operation fails.
struct TPxMemoryReader {
  const uint8_t *Current = nullptr;
  int32_t Left = 0; // -1 once a skip went past the end

  void Init(const uint8_t *AData, int32_t ASize);
  bool ReadByte(uint8_t &AValue);
  bool ReadWord(uint16_t &AValue);
  bool ReadDWord(uint32_t &AValue);
  // Three bytes, little-endian (the 24-bit lengths of tape blocks).
  bool ReadTriple(uint32_t &AValue);
  bool Read(void *ABuffer, int64_t ACount);
  bool Take(const uint8_t *&APointer, int64_t ACount);
  // False for a negative count or one past the end (reading then ends).
  bool Skip(int64_t ACount);
};

// One palette variant of a reader: the name the import dialog shows and the number of the block of the
// file it decodes (a palette copy, a colour table).
struct TPxPaletteVariant {
  std::string Name;
  int32_t Block = 0;
};

// The class object of one reader.
class TPxSourceEngineClass {
public:
  virtual ~TPxSourceEngineClass() = default;
  // The class's own name; the default Description of its engines.
  virtual std::string_view ClassName() const = 0;
  // Flags: 1 content checked and fits, 2 expected extension, 4 secondary name test (companion file, name
  // pattern), 8 exact expected size.  0: cannot open.
  virtual uint8_t CanOpen(TPxLoadSource &ASource) const = 0;
  // Decodes the headers; a constructor that raises makes matching pass the class over.
  virtual std::unique_ptr<TPxSourceEngine> Create(TPxLoadSource &ASource) const = 0;
  // The extension (".tiap") of the picture file that a companion file of extension ACompanionExt (lower
  // case, with its dot) goes with, when this class reads such pairs; "" otherwise.
  virtual std::string_view MainExtensionOf(std::string_view ACompanionExt) const;
  // What this class tells the user about a file of one of its own extensions that no class accepts: what
  // it takes and what the file is ("An Oric .hir screen has 8000 bytes (...); this file has 7680").  ""
  // for another extension, or when the class has nothing to say.
  virtual std::string RefusalOf(const TPxLoadSource &ASource) const;
};

// What opening a file that no class of AClasses accepts tells the user: for a companion file opened
// alone, which file to open instead (""pic.TIAC" goes with a picture file: open "pic.TIAP" instead");
// otherwise what the classes that own its extension take (their RefusalOf, in class order, each text
// once, one a line); otherwise "Unknown image type".
[[noreturn]] void PxRaiseNoReader(const TPxLoadSource &ASource,
                                  const std::vector<const TPxSourceEngineClass *> &AClasses);

// The base of every reader's engine: what the import dialog shows and edits, and decoding helpers.
class TPxSourceEngine {
public:
  TPxSourceEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource);
  virtual ~TPxSourceEngine();
  TPxSourceEngine(const TPxSourceEngine &) = delete;
  TPxSourceEngine &operator=(const TPxSourceEngine &) = delete;

  const TPxSourceEngineClass &Class() const { return *FClass; }

  // Decodes the picture (with extra frames where the format has them); the caller owns it.  nullptr here.
  virtual std::unique_ptr<TPxBitmap> GetBitmap();
  // Fills APalette with the colours of palette variant AIndex.  Nothing here.
  virtual void SelectPaletteVariant(int32_t AIndex, TPxPalette256 &APalette);

  TPxLoadSource *Source;
  uint8_t MatchFlags = 0;
  int32_t Rank = 0;
  std::string Name;        // the opened file's name (the outer file's for an unwrapped payload)
  std::string Description; // the class's name until the reader sets a readable text
  std::string Comment;     // text the file carries (a title, an author), UTF-8; empty when none
  // What the user is told beside the picture about how it is shown (inks the file does not store), UTF-8;
  // empty when nothing.  Set by the reader with the rest of its description; the import dialog and pxtool
  // open show it.
  std::string Note;
  // What the user is told when the file's picture data ends before the picture is whole: what data ends
  // early and what the picture shows for what is missing ("MAG data that ends early: the rest of the
  // picture is its first colour", SetEarlyEnd); empty while the data is whole.  Set by the reader when it
  // finds the end, in its construction or its decoding, and kept for the file: a picture decoded since
  // shows what the data holds; also set when a companion file the picture takes is there but cannot be
  // used (SetCompanionLeftOut).  The import dialog, the window's source label and pxtool say "read from "
  // and this.
  std::string EarlyEnd;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitsPerPixel = 0;
  std::unique_ptr<TPxPalette256> Palette;
  std::unique_ptr<TPxPalette256> FramePalette; // made by NeedFramePalette
  int32_t PaletteColumns = 16;
  uint8_t PixelAspect = 10;
  // The pixel aspects the user may choose among: bit i for index i of PxPixelAspects; the import dialog
  // offers them from two on.  0: no choice.
  uint32_t PixelAspects = 0;
  std::vector<TPxPaletteType> PaletteTypes;
  TPxPaletteType PaletteType{};
  // The palette variants offered (the chooser shows from two on), each named and carrying the number of
  // the block it stands for in the file (a palette copy, a colour table); PaletteVariant is the name in
  // force, empty for the first.
  std::vector<TPxPaletteVariant> PaletteVariants;
  std::string PaletteVariant;
  uint8_t ColorModels = 0; // bit 0 Standard, bit 1 Linear
  uint8_t ColorModel = 1;

  // ---- Helpers for readers ----
  int32_t AddPaletteType(TPxPaletteType AType);
  // PaletteTypes := ptPulsar, ptColoredLinear, ptAlone; returns ptColoredLinear.
  TPxPaletteType SetZxColorModelPaletteTypes();
  int32_t PaletteTypeCount() const { return static_cast<int32_t>(PaletteTypes.size()); }
  TPxPaletteType GetPaletteType(int32_t AIndex) const;
  int32_t PaletteVariantCount() const { return static_cast<int32_t>(PaletteVariants.size()); }
  void AddPaletteVariant(std::string AName, int32_t ABlock);
  // The name of variant AIndex; EListError outside the list.
  const std::string &GetPaletteVariant(int32_t AIndex) const;
  // The block number of variant AIndex; EListError outside the list.
  int32_t GetPaletteVariantBlock(int32_t AIndex) const;
  // The block number of the variant named AName; "Internal error" when no variant has that name.
  int32_t PaletteVariantBlock(std::string_view AName) const;
  void NeedFramePalette();
  // FramePalette := Palette; Palette := all N x N pair mixes of it; PaletteColumns := N.
  void MakeMixPalette();
  // Black and white (white first when AInverted); PaletteColumns := 2.
  void SetBWPalette(bool AInverted);
  void SetBWMixPalette();
  // The 16 ZX colours: components at ALevel, then at 255.  PaletteColumns unchanged.
  void SetSpectrumPalette(uint8_t ALevel);
  static void SplitZxAttribute(uint8_t AAttribute, int32_t &APaper, int32_t &AInk);
  // Copy ACount bytes from the reader (bit order reversed in the second); false when fewer are left.
  static bool ReadBytes(void *ADest, TPxMemoryReader &AReader, int32_t ACount);
  static bool ReadBitReversedBytes(uint8_t *ADest, TPxMemoryReader &AReader, int32_t ACount);

  // Stores ACount values from column AX of row ARow on (SetPixels), the pixels outside the bitmap left out.
  static void PutPixels(TPxBitmap &ABitmap, int32_t AX, int32_t ARow, const int32_t *AValues, int32_t ACount);
  // Pixel writers.  The x written is AColumn * pixels-per-byte + i; ACount is clamped to the pixels one
  // byte holds and nothing is written for ACount <= 0.  Pixels outside the bitmap are not written.  The
  // Row forms take their bytes from readers and write nothing when fewer bytes are left than ACount.
  static void Put1BitPixels(TPxBitmap &ABitmap, uint8_t AByte, int32_t APaper, int32_t AInk, int32_t AColumn,
                            int32_t ARow, int32_t ACount);
  static void Put1BitNibblePixels(TPxBitmap &ABitmap, uint8_t AByte, int32_t APaper, int32_t AInk, int32_t AColumn,
                                  int32_t ARow, int32_t ACount);
  static void Put2BitPixels(TPxBitmap &ABitmap, uint8_t AByte, int32_t AColumn, int32_t ARow, int32_t ACount);
  static bool Put2BitRow(TPxBitmap &ABitmap, TPxMemoryReader &AReader, int32_t AColumn, int32_t ARow, int32_t ACount);
  static void Put4BitPixels(TPxBitmap &ABitmap, uint8_t AByte, int32_t AColumn, int32_t ARow, int32_t ACount);
  static void PutTwoPlanePixelsMsb(TPxBitmap &ACombined, TPxBitmap &APlaneA, TPxBitmap &APlaneB, uint8_t AByteA,
                                   uint8_t AByteB, int32_t AColumn, int32_t ARow, int32_t ACount);
  static void PutTwoPlanePixelsLsb(TPxBitmap &ACombined, TPxBitmap &APlaneA, TPxBitmap &APlaneB, uint8_t AByteA,
                                   uint8_t AByteB, int32_t AColumn, int32_t ARow, int32_t ACount);
  static bool PutTwoPlaneRow(TPxBitmap &ACombined, TPxBitmap &APlaneA, TPxBitmap &APlaneB, TPxMemoryReader &AReaderA,
                             TPxMemoryReader &AReaderB, int32_t AColumn, int32_t ARow, int32_t ACount);
  static void PutTwo2BitPlanePixels(TPxBitmap &ACombined, TPxBitmap &APlaneA, TPxBitmap &APlaneB, uint8_t AByteA,
                                    uint8_t AByteB, int32_t AColumn, int32_t ARow, int32_t ACount);
  static bool PutTwo2BitPlaneRow(TPxBitmap &ACombined, TPxBitmap &APlaneA, TPxBitmap &APlaneB,
                                 TPxMemoryReader &AReaderA, TPxMemoryReader &AReaderB, int32_t AColumn, int32_t ARow,
                                 int32_t ACount);
  // Plane bitmaps may be nullptr.
  static void PutTwo4BitPlanePixels(TPxBitmap &AMain, TPxBitmap *APlaneA, TPxBitmap *APlaneB, uint8_t AByteA,
                                    uint8_t AByteB, int32_t AColumn, int32_t ARow, int32_t ACount);
  static bool PutTwo4BitPlaneRow(TPxBitmap &AMain, TPxBitmap *APlaneA, TPxBitmap *APlaneB, TPxMemoryReader &AReaderA,
                                 TPxMemoryReader &AReaderB, int32_t AColumn, int32_t ARow, int32_t ACount);
  static void PutTwo1BitPlanePixels(TPxBitmap &AMain, TPxBitmap *APlaneA, TPxBitmap *APlaneB, uint8_t AByteA,
                                    uint8_t AByteB, int32_t APaperA, int32_t AInkA, int32_t APaperB, int32_t AInkB,
                                    int32_t AColumn, int32_t ARow, int32_t ACount);
  // EarlyEnd := "<AData> data that ends early: <AShown>", AShown saying what the picture shows for what is
  // missing: "the rest of the picture is its first colour", "the picture lacks some of its colour".
  void SetEarlyEnd(std::string_view AData, std::string_view AShown);
  // Why a companion file that a reader takes at ANeeded bytes (0: at several sizes) cannot be used, as the
  // words after "which": "cannot be read", "ends early (100 of its 367 bytes)", "has 400 bytes, not 367",
  // else "is not of that form" (its size is right, its content is not).
  static std::string CompanionFault(const TPxLoadSourceRec &AFile, int32_t ANeeded);
  // For a picture shown without a companion file that is there but cannot be used (cut short, unreadable,
  // not of its form): EarlyEnd := "<Name> without its <AWhat> "<file>", which <CompanionFault>: <AShown>",
  // AWhat saying what the companion is ("palette file") and AShown what the picture shows instead ("the
  // picture shows the inks its screen stores").  The picture is then the one the file shows with no such
  // companion beside it.
  void SetCompanionLeftOut(std::string_view AWhat, const TPxLoadSourceRec &AFile, int32_t ANeeded,
                           std::string_view AShown);
  // " WxHxBPP", e.g. " 256x192x4".
  std::string SizeSuffix() const;

private:
  const TPxSourceEngineClass *FClass;
};

// Engines in ranked order; owns them and frees them last first.
class TPxSourceEngineList {
public:
  TPxSourceEngineList() = default;
  ~TPxSourceEngineList();
  TPxSourceEngineList(const TPxSourceEngineList &) = delete;
  TPxSourceEngineList &operator=(const TPxSourceEngineList &) = delete;

  int32_t Add(std::unique_ptr<TPxSourceEngine> AEngine);
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Raises EListError for an index outside the list.
  TPxSourceEngine &GetEngine(int32_t AIndex) const;
  // Bubble sort on Rank, descending; equal ranks keep their order.
  void Sort();

private:
  std::vector<std::unique_ptr<TPxSourceEngine>> FItems;
};

// Whether the first 128 bytes are a +3DOS header for a file of ASize bytes (ASize > 128).
bool PxIsPlus3DosHeader(const uint8_t *AData, int32_t ASize);
// Whether the first 17 bytes are a Hobeta header for a file of ASize bytes (ASize >= 18).
bool PxIsHobetaHeader(const uint8_t *AData, int32_t ASize);
