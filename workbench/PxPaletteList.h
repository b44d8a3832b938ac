// The palette library: the palette files of the "Palettes/" folder beside the program, loaded at start,
// plus palettes added while the program runs (exported from native files, or temporary ones a settings
// panel adds, marked Generated).  The settings panels' palette lists show it.  Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IPxObserver;
class TPxPalette256;

class TPxPaletteList {
public:
  TPxPaletteList();
  ~TPxPaletteList();
  TPxPaletteList(const TPxPaletteList &) = delete;
  TPxPaletteList &operator=(const TPxPaletteList &) = delete;

  // Takes the palette over.  An item of the same file path and name (each ignoring case) is replaced in
  // place; otherwise the palette is appended.  Clients are told in both cases.
  void Add(std::unique_ptr<TPxPalette256> APalette);
  // Reads a palette file and adds it; returns the new palette (owned by the list).  Read errors pass on.
  TPxPalette256 &LoadFromFile(const std::string &AFileName);
  // Frees the temporary (Generated) palettes, last first; clients are told also when none was removed.
  void RemoveTemporary();
  // Stable sort by name, ignoring case.
  void Sort();
  // Every file of AFolder (not folders), in the order the file system lists them; unreadable files are
  // skipped without a message; then Sort.  A missing folder leaves the library as it is.
  void LoadFolder(const std::string &AFolder);

  // Clients implementing IPxPaletteListClient are told at once.
  void AddClient(IPxObserver *AClient);
  void RemoveClient(IPxObserver *AClient);
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Raises EListError for an index outside the list.
  TPxPalette256 &GetItem(int32_t AIndex) const;

private:
  void Changed();
  std::vector<std::unique_ptr<TPxPalette256>> FItems;
  std::vector<IPxObserver *> FClients;
};

// The program's library (created empty on first use; the program loads its folder at start).
TPxPaletteList &PxPaletteLibrary();
