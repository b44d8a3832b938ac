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

#include <cstdint>
#include <memory>
#include <vector>

class TPxPalette256;

// The colours allowed in one cell.  Subclasses add fields of their own and fill Palette themselves.
class TPxCellPalette {
public:
  // An empty palette; Usable is true.
  TPxCellPalette();
  virtual ~TPxCellPalette();
  TPxCellPalette(const TPxCellPalette &) = delete;
  TPxCellPalette &operator=(const TPxCellPalette &) = delete;

  // Entry k is the cell's colour k; the colour index the conversion passes to the platform's pixel hooks
  // indexes this palette.
  TPxPalette256 &Palette() const { return *FPalette; }

  // False: the candidate search of cell method V1 and the list choice of double cells skip it (the
  // per-cell choice of method V2 does not look at it).
  bool Usable = true;

private:
  std::unique_ptr<TPxPalette256> FPalette;
};

// A cell palette of entries of a platform palette, remembering which entries they were: the common cell
// palette of two-colour (paper and ink) attribute screens.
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
