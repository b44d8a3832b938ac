// Palettes: the abstract palette interface and the explicit palette of up to 729 colours.
//
// Thread affinity: palettes have no lock; they are built and changed on one thread.  Before worker threads
// share a TPxPalette256 for read-only searches, its owner calls PrepareCaches; afterwards the getters and
// searches write nothing (see TPxPalette256).  OnChange runs on the thread that changed the palette.
#pragma once

#include "PxColor.h"
#include "PxOptionTypes.h"
#include "SysUtils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TPxPalette256;

// Raised when a TPxPalette256 would exceed its capacity; the palette is left as it was.
class ETooManyColors : public Exception {
public:
  ETooManyColors() : Exception("Too many colors") {}
};

// The set of colours a conversion may use.  Getters may fill colour caches (hence non-const).  Indexes are
// not validated by TPxPalette256; callers keep them below GetCount.
class TPxPalette {
public:
  virtual ~TPxPalette() = default;

  // A new palette of the same class with the same colours.
  virtual std::unique_ptr<TPxPalette> Clone() const = 0;
  // Whether every colour of APalette belongs to this palette.
  virtual bool ContainsAll(TPxPalette256 *APalette) = 0;
  // Index of the colour with the least squared linear-RGB distance to C (lower index wins ties).
  virtual int FindNearest(const TPxLinRGBColor &C) = 0;
  virtual int GetCount() const = 0;
  virtual TPxLinRGBColor GetLinRGB(int AIndex) = 0;
  // The colour's linear luminance.
  virtual double GetLinGray(int AIndex) = 0;
  virtual TPxStdRGBColor GetStdRGB(int AIndex) = 0;
  // $00RRGGBB.
  virtual uint32_t GetRGBQuad(int AIndex) = 0;
  // Index of the colour whose luminance is nearest to C's.
  virtual int FindNearestByLuminance(TPxColorValue &C) = 0;

  int FindNearestColor(TPxColorValue &C) { return FindNearest(C.GetLinRGB()); }
  int FindNearestStdRGB(const TPxStdRGBColor &C);

protected:
  TPxPalette() = default;
  TPxPalette(const TPxPalette &) = default;
  TPxPalette &operator=(const TPxPalette &) = default;
};

// Packed linear values of a palette's entries, for the innermost loop of conversions.  Find returns
// exactly what TPxPalette256::FindNearest returns: the least (dR)^2 + (dG)^2 + (dB)^2, lower index on ties,
// -1 when empty.  Read-only, so any number of threads may search one table.
//
// Whoever writes R, G, B and Count either calls Index afterwards, which lets Find skip whole groups of
// entries too far to win (worth it for long palettes searched many times), or Unindex; a table that was
// never indexed is searched entry by entry.
struct TPxNearestTable {
  static constexpr int Capacity = 736; // 729 rounded up to the search's block of 8
  int Count = 0;
  alignas(32) double R[Capacity];
  alignas(32) double G[Capacity];
  alignas(32) double B[Capacity];

  TPxNearestTable();
  ~TPxNearestTable();
  TPxNearestTable(const TPxNearestTable &) = delete;
  TPxNearestTable &operator=(const TPxNearestTable &) = delete;

  int Find(double AR, double AG, double AB) const;
  int Find(const TPxLinRGBColor &C) const { return Find(C.R, C.G, C.B); }

  // Groups the entries for searches that skip far groups; does nothing for short palettes, for entries
  // far outside the colour range or where the level of the vector code does not allow AVX2 (dispatch point
  // spNearestGroups), whose instructions the grouped search uses.  Find's choice is dispatch point spNearestSearch.
  void Index();
  void Unindex() { FIndexed = FGrouped = false; }
  // Index was called after the last Unindex.
  bool Indexed() const { return FIndexed; }

  struct TTree;
  // The groups Index made, or nullptr.
  const TTree *Tree() const { return FGrouped ? FTree.get() : nullptr; }

private:
  std::unique_ptr<TTree> FTree;
  bool FIndexed = false;
  bool FGrouped = false;
};

// An explicit list of up to 729 colours (27 x 27 mixes of two colours fit exactly).
//
// Searches run on a packed copy of the entries' linear values (TPxNearestTable), rebuilt on the first
// search after a change: every operation that changes entries or Count marks it stale, and so does GetPColor
// (a pointer handed out may be written through).  Writes through a pointer must therefore happen before the
// next search; take the pointer again after a search before writing through it.
//
// Concurrency: PrepareCaches fills every entry's sRGB bytes, linear value and luminance and rebuilds the
// packed copy; afterwards FindNearest, FindNearestPrepared, NearestTable, GetLinRGB, GetStdRGB, GetRGBQuad,
// GetLinGray, IndexOfNearestLuminance and FindNearestByLuminance write nothing and may run in parallel.
class TPxPalette256 final : public TPxPalette {
public:
  static constexpr int MaxColors = 729;

  TPxPalette256();
  TPxPalette256(const TPxPalette256 &) = delete;
  TPxPalette256 &operator=(const TPxPalette256 &) = delete;

  // Full path of the file the palette was last loaded from.
  std::string FilePath;
  // That file's name without folder; "Autogenerated" for palettes made by quantisation.
  std::string FileName;
  // The palette was made by quantisation.
  bool Generated = false;
  // Called by Changed with the palette as sender.  Not owned.
  std::function<void(TPxPalette256 *)> OnChange;

  std::unique_ptr<TPxPalette> Clone() const override;
  bool ContainsAll(TPxPalette256 *APalette) override;
  int FindNearest(const TPxLinRGBColor &C) override {
    return (FSearchStale || FSearch.Count != FCount) ? RebuildAndFind(C) : FSearch.Find(C);
  }
  int GetCount() const override { return FCount; }
  TPxLinRGBColor GetLinRGB(int AIndex) override { return FColors[AIndex].GetLinRGB(); }
  double GetLinGray(int AIndex) override { return FColors[AIndex].GetLuminance(); }
  TPxStdRGBColor GetStdRGB(int AIndex) override { return FColors[AIndex].GetStdRGB(); }
  uint32_t GetRGBQuad(int AIndex) override { return FColors[AIndex].GetRGBQuad(); }
  int FindNearestByLuminance(TPxColorValue &C) override { return IndexOfNearestLuminance(C.GetLuminance()); }

  // The non-virtual search for hot loops: the palette must be unchanged since PrepareCaches or the last
  // FindNearest/NearestTable call.
  int FindNearestPrepared(const TPxLinRGBColor &C) const { return FSearch.Find(C); }
  // The packed search table, rebuilt first when stale.
  const TPxNearestTable &NearestTable();

  // Entry AIndex in place (not validated).  Marks the search copy stale.
  PPxColor GetPColor(int AIndex) {
    FSearchStale = true;
    return &FColors[AIndex];
  }
  const TPxColor *GetPColor(int AIndex) const { return &FColors[AIndex]; }

  // Notification bracket: changes inside it notify once, at the outermost EndUpdate.
  void Changed();
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  void Clear();
  // Copies Count, all entries, FilePath, FileName and Generated; nullptr empties; itself changes nothing.
  // Notifies in all three cases.
  void Assign(const TPxPalette256 *APalette);
  // Takes the colours of any palette; FilePath and FileName stay, Generated becomes false.
  void AssignPalette(TPxPalette *APalette);
  // Same Count and entry by entry the same RGB quad; nullptr counts as empty.
  bool SameColors(TPxPalette256 *APalette);

  // Appending operations test the capacity first (ETooManyColors) and end with Changed.
  void AddStdRGB(const TPxStdRGBColor &C);
  int AddRGB(uint8_t R, uint8_t G, uint8_t B);
  void AddLinRGB(const TPxLinRGBColor &C);
  // Copies the whole record, caches and bookkeeping included.
  void AddColor(const TPxColor &C);
  void InsertRGB(int AIndex, uint8_t R, uint8_t G, uint8_t B);
  void InsertStdRGB(int AIndex, const TPxStdRGBColor &C);
  // The index of the first entry with the same bytes (its UseCount raised, no notification), else the
  // colour is appended with UseCount 0.
  int AddUniqueRGB(uint8_t R, uint8_t G, uint8_t B);
  int AddUniqueStdRGB(const TPxStdRGBColor &C);
  // Unique by sRGB bytes; the entry then holds C as its linear value.
  int AddUniqueLinRGB(const TPxLinRGBColor &C);
  void AddUniqueColor(TPxColor &C);
  void AddPalette(TPxPalette *APalette);
  void AddPaletteUnique(TPxPalette *APalette);
  // AddUniqueLinRGB of colour i of APalette for every non-zero flag i.
  void AddColorSet(const TPxColorSet &ASet, TPxPalette *APalette);

  // "Internal error" when AIndex >= Count.  No notification.
  void Delete(int AIndex);
  // Stable sort of entries AFrom..Count-1 by ascending luminance, then Changed.
  void SortByLuminance(int AFrom);

  int IndexOfStdRGB(const TPxStdRGBColor &C);
  // As IndexOfStdRGB, but "Internal error" when the colour is missing.
  int ExactIndexOfStdRGB(const TPxStdRGBColor &C);
  // 0 when Count < 2; else the least |luminance - V|, lower index on ties.
  int IndexOfNearestLuminance(double V);
  // Over entries not Excluded: darkest and lightest index (first wins ties) and their luminance
  // difference.  Both indexes stay -1 when every entry is excluded.
  void GetLuminanceRange(int &ADarkest, int &ALightest, double &ADifference);

  // Whole-palette changes; none of these notifies.
  void MakeGray();
  void PrepareCaches();
  void ClearExcluded();
  // ATo = 0 stands for the last entry.
  void NormalizeBrightest(int AFrom, int ATo);
  void NormalizeDarkest(int AFrom, int ATo);

  // Builders of fixed palettes and fitting into a palette of limited size: see PxPaletteBuilders.cpp.
  // "Appending" builders add through the adding operations (capacity test, notification); "writing"
  // builders write entries from index 0 as fresh records (not excluded, UseCount 0, linear value filled),
  // set Count and send no notification.  Index bits name each channel's weight in the colour's index.
  // Appending: the greys 0, 85, 170, 255.
  void FillGray4();
  // Appending: 64 colours of the levels 0, 85, 170, 255; red slowest, blue fastest.
  void FillCube64RGB();
  // Appending: 8 colours of channels 0 or ALevel, then 8 of 0 or 255; index bits green 4, red 2, blue 1.
  void FillPrimaries16GRB(uint8_t ALevel);
  // Writing: 8 colours of channels 0 or 255 with index bits blue 4, green 2, red 1 (BGR), red 4, green 2,
  // blue 1 (RGB) or green 4, red 2, blue 1 (GRB).
  void FillPrimaries8BGR();
  void FillPrimaries8RGB();
  void FillPrimaries8GRB();
  // Writing: 16 colours, index bits green 4, red 2, blue 1; entries 0..7 of channel bytes ANormalOff or
  // ANormalOn, entries 8..15 of ABrightOff or ABrightOn.
  void FillPrimaries16GRBLevels(uint8_t ANormalOff, uint8_t ANormalOn, uint8_t ABrightOff, uint8_t ABrightOn);
  // Writing: as FillPrimaries16GRBLevels (0, 188, 0, 255); with APalette each colour becomes the bytes of
  // APalette's nearest colour ("Internal error" for an empty APalette).
  void FillPrimaries16GRBSnapped(TPxPalette *APalette);
  // Empties the palette without notification, then appends (AddUniqueLinRGB) APalette's colour nearest to
  // each of the linear primaries 0 or 0.5, then 0 or 1.0, index bits green 4, blue 2, red 1.  Colours that
  // snap to the same bytes merge.  "Internal error" for an empty APalette.
  void FillPrimaries16GBRSnapped(TPxPalette *APalette);
  // Writing: 64 colours of the 2-bit levels (bytes 0, 85, 170, 255); blue slowest, red fastest.
  void FillCube64BGR();
  // Writing: 64 colours of the four byte levels; blue slowest, red fastest.
  void FillCube64Levels(const uint8_t (&ALevels)[4]);
  // Writing: 256 colours, blue of the 2-bit levels slowest, then green and red of the 3-bit levels (0, 36,
  // 73, 109, 146, 182, 219, 255), red fastest.
  void FillCube256BGR();
  // Entries 0 and 1 := black and white (or white and black) by SetLinRGB, Count := 2, no notification.
  void SetBlackWhite();
  void SetWhiteBlack();

  // Grows the palette towards ACount entries with ASource's colours that are not here yet, each time the
  // candidate whose largest squared distance to the entries is greatest (lower candidate first on ties).
  void AddFarthestColors(TPxPalette256 *ASource, int ACount);
  // Makes room for the two colours of a two-colour cell in a palette of at most ALimit colours and returns
  // the indexes for the pair's first and second colour.  "Internal error" unless APair has 2 colours.
  void MergeColorPair(TPxPalette *APair, int ALimit, int &AIndex1, int &AIndex2);
  // Fits one cell's colours into a palette of at most ALimit colours (ALimit >= 1).  ACell is rewritten
  // to the colours the cell may use; true when more than two remain.  ADark and ALight are the palette's
  // entries nearest to luminance 0 and 1.
  bool MergeCellPalette(TPxPalette256 *ACell, int ALimit, int &ADark, int &ALight);
  // The pair palette of ASource's first N colours (N = ACount, or ASource's count when ACount is 0): entry
  // i * N + j is the linear mean of colours i and j.  Pairs beyond ASource, pairs whose luminances differ
  // by more than AThreshold / 100 (unless AThreshold is 100) and mirrored pairs (j < i) are Excluded;
  // excluded pairs beyond ASource or over the threshold hold colour 0.  N above 27 raises ETooManyColors.
  void BuildMixPalette(TPxPalette *ASource, int AThreshold, int ACount);

  // Palette files (PxPaletteFiles.cpp).  The readers replace the colours, reading from the stream's
  // position; what a reader added before it failed stays, and one notification is sent.  Errors: "Invalid
  // palette" for malformed content, "Too many colors" for a picture palette above 256 colours, the
  // stream's EReadError when the data ends too early.
  // FilePath := AFileName and FileName := its bare name, then the file is read: 768 or 772 bytes with the
  // extension ".act" (any case) as a raw colour table, anything else through LoadFromStream.
  void LoadFromFile(const std::string &AFileName);
  // By DetectPictureKind; unrecognised content of exactly 768 or 772 bytes is a raw colour table, other
  // content raises "Unknown palette type" (or, with AIgnoreUnknown, returns and changes nothing).
  void LoadFromStream(TStream &AStream, bool AIgnoreUnknown = false);
  void LoadActStream(TStream &AStream);
  // A count of 1 to 729 colours: every palette that SaveToJascFile writes opens again.
  void LoadJascStream(TStream &AStream);
  void LoadGimpStream(TStream &AStream);
  void LoadRiffStream(TStream &AStream);
  // The colour table of an indexed picture, else its distinct colours ("Invalid palette" beyond 729).
  void LoadBmpStream(TStream &AStream);
  void LoadPngStream(TStream &AStream);
  void LoadGifStream(TStream &AStream);
  // The entries of a picture's colour table ($00RRGGBB), which stands in for a palette handle: 1 to 256
  // entries, else "Invalid palette" before anything changes.
  void LoadFromHPalette(const std::vector<uint32_t> &AEntries);
  // "JASC-PAL" text, CR LF after every line.  An empty palette raises "Invalid palette" before the file
  // is touched.
  void SaveToJascFile(const std::string &AFileName);
  void SaveToJascStream(TStream &AStream);

private:
  // Writing builders: a fresh record at AIndex, given bytes or a linear value, linear value filled.
  void WriteStdRGB(int AIndex, uint8_t R, uint8_t G, uint8_t B);
  void WriteLinRGB(int AIndex, const TPxLinRGBColor &C);
  void FillPrimaries8(int ARedBit, int AGreenBit, int ABlueBit);
  // Blue slowest, then green, red fastest; green and red share their levels.
  void WriteCubeBGR(const uint8_t *ABlue, int ABlueCount, const uint8_t *AGreenRed, int AGreenRedCount);

  int RebuildAndFind(const TPxLinRGBColor &C);
  void RebuildSearch();
  // ETooManyColors unless one more entry fits; then the index of the new slot, Count grown.
  int AppendSlot();
  // ATo = 0 becomes the last entry; false for an empty range, "Internal error" for one beyond Count.
  bool NormalizeRange(int &AFrom, int &ATo) const;

  int32_t FUpdateCount = 0;
  int32_t FCount = 0;
  bool FSearchStale = true;
  TPxColor FColors[MaxColors];
  TPxNearestTable FSearch;
};

// Holds a palette's update bracket open for its lifetime.  When the scope is left by an exception, an
// exception from the closing notification is swallowed so that the first one propagates.
class TPxPaletteUpdate {
public:
  explicit TPxPaletteUpdate(TPxPalette256 &APalette);
  ~TPxPaletteUpdate() noexcept(false);
  TPxPaletteUpdate(const TPxPaletteUpdate &) = delete;
  TPxPaletteUpdate &operator=(const TPxPaletteUpdate &) = delete;

private:
  TPxPalette256 &FPalette;
  int FUncaught;
};
