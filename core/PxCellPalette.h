// Cell palettes and candidate lists of attribute-cell screens.
//
// A cell palette is the set of colours one attribute cell may use, entry k being the colour the platform
// numbers k inside the cell; a candidate list holds every cell palette a screen mode allows, in a fixed
// order (on equal scores the cell conversion keeps the earlier one).  Platform modules build them (a
// subclass of TPxCellPaletteList whose constructor adds the mode's cell palettes); the cell conversion
// reads them and hands the chosen cell palette back to the platform's hooks.
//
// Thread affinity: built on one thread.  Afterwards the conversion only reads them, also from worker
// jobs; that is safe because every cell palette's caches are filled when it is made (PrepareCaches) and
// nothing is changed while a conversion runs.
#pragma once

#include "PxColor.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class TPxPalette256;

// The colours allowed in one cell.  Subclasses add fields of their own and fill the colours themselves:
// through Palette() (the default), or, for a compact cell palette, through SetEntries.  A TPxPalette256 is
// about 53 KB, so lists of thousands of candidates keep them compact: a compact cell palette holds its few
// colour records itself and makes its Palette() only when someone asks for it.  Its entries are the
// records Palette() would hold, so both kinds give the conversion the same colours.
class TPxCellPalette {
public:
  // An empty palette; Usable is true.
  TPxCellPalette();
  virtual ~TPxCellPalette();
  TPxCellPalette(const TPxCellPalette &) = delete;
  TPxCellPalette &operator=(const TPxCellPalette &) = delete;

  // Entry k is the cell's colour k; the colour index the conversion passes to the platform's pixel hooks
  // indexes this palette.  A compact cell palette makes it on the first call (thread-safe) from its
  // entries, caches filled; it is a copy, so changes made through it do not reach the entries.
  TPxPalette256 &Palette() const;
  // The cell's colours without the palette object (the conversion's searches read these): the records of
  // Palette(), caches filled, so reading them writes nothing.
  int32_t EntryCount() const;
  TPxColor &Entry(int32_t AIndex) const;

  // False: the candidate search of cell method V1 and the list choice of double cells skip it (the
  // per-cell choice of method V2 does not look at it).
  bool Usable = true;

protected:
  static constexpr int32_t MaxCompactEntries = 4;
  struct TCompact {};
  // An empty compact cell palette.
  explicit TPxCellPalette(TCompact);
  // Compact cell palettes only: the entries become copies of ACount (at most MaxCompactEntries) records,
  // their caches filled; a palette made from the old entries is refilled.  Not while other threads read
  // the cell palette.  Anything else raises "Internal error".
  void SetEntries(const TPxColor *AColors, int32_t ACount);

private:
  TPxPalette256 &MakePalette() const;
  // Fills APalette with the entries, as the records were added to it.
  void FillPalette(TPxPalette256 &APalette) const;

  mutable std::unique_ptr<TPxPalette256> FPalette;
  // FPalette once it may be read without the lock.
  mutable std::atomic<TPxPalette256 *> FReady{nullptr};
  bool FCompact = false;
  int32_t FCount = 0;
  mutable TPxColor FEntries[MaxCompactEntries];
};

// A cell palette of entries of a platform palette, remembering which entries they were: the common cell
// palette of two-colour (paper and ink) attribute screens.  Compact.
class TPxCellPaperIncPalette : public TPxCellPalette {
public:
  // The entries AIndex1 and then AIndex2 of APalette as the cell's colours 0 and 1 (whole records, caches
  // and bookkeeping included), caches filled.  An index outside APalette raises "Internal error".
  TPxCellPaperIncPalette(TPxPalette256 &APalette, int32_t AIndex1, int32_t AIndex2);
  // ASingleColor false: the same as above, APaperInc ignored.  True: the cell shows one colour; every
  // index that is not negative adds its entry (AIndex1 first), and APaperInc tells the platform in which
  // half of the attribute the colour stands (1 paper, 0 ink).
  TPxCellPaperIncPalette(TPxPalette256 &APalette, int32_t AIndex1, int32_t AIndex2, bool ASingleColor,
                         uint8_t APaperInc);

  // Indices into the platform palette of the first colour (paper) and the second (ink), or -1 for none.
  int32_t Index1 = -1;
  int32_t Index2 = -1;
  bool SingleColor = false;
  // Meaningful only with SingleColor: 1 when the colour stands in the paper half (pixel value 0), 0 in
  // the ink half (pixel value 1).  Only the platform hooks interpret it.
  uint8_t PaperInc = 0;
};

// An owning, ordered list of cell palettes.  Platform subclasses only add a constructor (and, where they
// own extra tables, a destructor).
class TPxCellPaletteList {
public:
  TPxCellPaletteList() = default;
  virtual ~TPxCellPaletteList();
  TPxCellPaletteList(const TPxCellPaletteList &) = delete;
  TPxCellPaletteList &operator=(const TPxCellPaletteList &) = delete;

  // Frees every cell palette, the last one first.
  void Clear();
  // Appends and takes the cell palette over; returns its index.
  int32_t Add(std::unique_ptr<TPxCellPalette> ACellPalette);
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // EListError for an index outside 0 .. Count - 1.
  TPxCellPalette &GetPalette(int32_t AIndex) const;

  // True when at least one cell palette holds every one of the given colours, matched by their exact
  // sRGB bytes; the colours need not be distinct and two of them may match one entry.
  bool ContainsColors1(const TPxStdRGBColor &AColor1) const;
  bool ContainsColors2(const TPxStdRGBColor &AColor1, const TPxStdRGBColor &AColor2) const;
  bool ContainsColors3(const TPxStdRGBColor &AColor1, const TPxStdRGBColor &AColor2,
                       const TPxStdRGBColor &AColor3) const;
  bool ContainsColors4(const TPxStdRGBColor &AColor1, const TPxStdRGBColor &AColor2, const TPxStdRGBColor &AColor3,
                       const TPxStdRGBColor &AColor4) const;

private:
  bool ContainsColors(const TPxStdRGBColor *AColors, int ACount) const;

  std::vector<std::unique_ptr<TPxCellPalette>> FItems;
};

// Appends the two-colour cell palette of entries AFirst (pixel bit 0) and ASecond (bit 1) of APalette.
void PxAddCellPair(TPxCellPaletteList &AList, TPxPalette256 &APalette, int32_t AFirst, int32_t ASecond);
// Appends (c, c) for each of AColors unless ASuppressSingle, then every pair (AColors[i], AColors[j]),
// i < j, i ascending, then j: the usual order of a candidate list.
void PxAddCellSinglesAndPairs(TPxCellPaletteList &AList, TPxPalette256 &APalette, const std::vector<int32_t> &AColors,
                              bool ASuppressSingle);
// The same over the entries AFirst .. ALast.
void PxAddCellSinglesAndPairs(TPxCellPaletteList &AList, TPxPalette256 &APalette, int32_t AFirst, int32_t ALast,
                              bool ASuppressSingle);
