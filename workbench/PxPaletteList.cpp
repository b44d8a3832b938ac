/*
 * Holds the palettes through owning pointers and tells registered clients when the set changes. A
 * file read by LoadFromFile goes through Add, which replaces or appends it and then calls Changed;
 * LoadFolder repeats that path per file and sorts last. Clients are plain pointers the list does
 * not own, so they must call RemoveClient before they are destroyed.
 */
#include "PxPaletteList.h"

#include "PxObservers.h"
#include "PxPalette.h"
#include "PxTextCompare.h"
#include "SysUtils.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

TPxPaletteList::TPxPaletteList() = default;
TPxPaletteList::~TPxPaletteList() = default;

void TPxPaletteList::Changed() {
  // Loops over a copy, because a client that adds or removes clients in its callback would
  // invalidate iterators into FClients.
  const std::vector<IPxObserver *> clients = FClients;
  for (IPxObserver *client : clients)
    if (auto *c = dynamic_cast<IPxPaletteListClient *>(client))
      c->PaletteListChanged();
}

void TPxPaletteList::Add(std::unique_ptr<TPxPalette256> APalette) {
  auto same = std::find_if(FItems.begin(), FItems.end(), [&](const auto &item) {
    return PxSameText(item->FilePath, APalette->FilePath) && PxSameText(item->FileName, APalette->FileName);
  });
  if (same != FItems.end())
    *same = std::move(APalette);
  else
    FItems.push_back(std::move(APalette));
  Changed();
}

TPxPalette256 &TPxPaletteList::LoadFromFile(const std::string &AFileName) {
  auto palette = std::make_unique<TPxPalette256>();
  palette->LoadFromFile(AFileName);
  // The reference outlives the move: only the pointer changes hands, the palette stays where it
  // is.
  TPxPalette256 &result = *palette;
  Add(std::move(palette));
  return result;
}

void TPxPaletteList::RemoveTemporary() {
  // Going backwards, an erase shifts only items already visited.
  for (size_t i = FItems.size(); i-- > 0;)
    if (FItems[i]->Generated)
      FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
  Changed();
}

void TPxPaletteList::Sort() {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    // Only a strictly greater name is swapped, so equal names keep their order and the passes end.
    for (size_t i = 0; i + 1 < FItems.size(); ++i)
      if (PxCompareText(FItems[i]->FileName, FItems[i + 1]->FileName) > 0) {
        std::swap(FItems[i], FItems[i + 1]);
        swapped = true;
      }
  }
}

void TPxPaletteList::LoadFolder(const std::string &AFolder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(AFolder, ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec, so that a failed type query does not end the loop.
    std::error_code typeError;
    if (it->is_directory(typeError))
      continue;
    try {
      LoadFromFile(it->path().string());
    } catch (const std::exception &) {
      // A file that is no palette is skipped without a message.
    }
  }
  Sort();
}

void TPxPaletteList::AddClient(IPxObserver *AClient) {
  FClients.push_back(AClient);
  if (auto *c = dynamic_cast<IPxPaletteListClient *>(AClient))
    c->PaletteListChanged();
}

void TPxPaletteList::RemoveClient(IPxObserver *AClient) {
  FClients.erase(std::remove(FClients.begin(), FClients.end(), AClient), FClients.end());
}

TPxPalette256 &TPxPaletteList::GetItem(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    RaiseListIndexError(AIndex);
  return *FItems[AIndex];
}

TPxPaletteList &PxPaletteLibrary() {
  static TPxPaletteList library;
  return library;
}
