// The open picture (TPxSource): an ordinary picture (BMP, JPEG, PNG, GIF, sniffed by content) or a
// native file through the source engines, with its region, the region as its own picture and the
// picture's two palettes; and the picture files of an opened folder (TPxSourceFiles).
// Main thread only; clients are told in registration order (see PxObservers.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Types.h"

class IPxObserver;
class TBitmap32;
class TPxLoadSource;
class TPxPalette256;
class TPxPicture;
class TPxSourceEngineList;
class TStream;

class TPxSource {
public:
  TPxSource();
  // Tells every client SourceFreed.
  ~TPxSource();
  TPxSource(const TPxSource &) = delete;
  TPxSource &operator=(const TPxSource &) = delete;

  // The file name without folder ("Unnamed" for a pasted picture; empty when nothing is open).
  const std::string &Name() const { return FName; }
  TBitmap32 *Bitmap() const { return FBitmap.get(); }
  const TRect &Region() const { return FRegion; }
  // The region as its own picture, never changed once made (a new region makes a new picture), so a
  // background thread may read it while it holds a share.
  const TBitmap32 *RegionBitmap() const { return FRegionBitmap.get(); }
  std::shared_ptr<const TBitmap32> SharedRegionBitmap() const { return FRegionBitmap; }
  // The colour table (indexed pictures) or the distinct colours, and the colours the pixels use; nullptr
  // for JPEG, native pictures and pictures of more than 729 colours.
  TPxPalette256 *Palette1() const { return FPalette1.get(); }
  TPxPalette256 *Palette2() const { return FPalette2.get(); }

  // The import dialog: chooses among the offers and returns the picture, or nullptr (cancelled, or only
  // palettes were exported).  Without one, the first offer's picture is taken.
  std::function<std::unique_ptr<TBitmap32>(TPxLoadSource &, TPxSourceEngineList &)> OnImport;

  // Sniffs the first bytes: BMP, JPEG, PNG and GIF are read with LoadFromStream, anything else with
  // LoadNative.  The extension plays no part.  A file shorter than 8 bytes raises the stream read error.
  void LoadFromFile(const std::string &AFileName);
  // "Unknown image type" before anything changes for other content.  Reader errors empty the source,
  // tell the clients (nullptr) and pass on.
  void LoadFromStream(const std::string &AName, TStream &AStream);
  // A picture handed over by the clipboard or a drop (stand-in for a device bitmap).
  void LoadFromPicture(const std::string &AName, const TPxPicture &APicture);
  // Through the source engines of the registry.  "Unknown image type" when the file cannot be loaded (10
  // MiB or more) or no engine accepts it.  A cancelled import leaves the previous picture.
  void LoadNative(const std::string &AFileName);
  // Of dropped files only the first is opened.
  void AcceptFiles(const std::vector<std::string> &AFileNames);
  void Close();
  // Tells the clients only when the rectangle differs.
  void SetRegion(const TRect &ARegion);

  // A client implementing IPxSourceClient is told at once (SourceBitmapChanged, SourceRegionChanged).
  void AddClient(IPxObserver *AClient);
  void RemoveClient(IPxObserver *AClient);

private:
  void DropPicture();
  void UpdateRegion(bool AKeep);
  template <class TCall> void Notify(TCall ACall);

  std::string FName;
  std::unique_ptr<TBitmap32> FBitmap;
  TRect FRegion;
  std::shared_ptr<const TBitmap32> FRegionBitmap;
  std::unique_ptr<TPxPalette256> FPalette1;
  std::unique_ptr<TPxPalette256> FPalette2;
  std::vector<IPxObserver *> FClients;
};

// The picture files of an opened folder, sorted by name; opening the folder closes the linked source.
class TPxSourceFiles {
public:
  TPxSourceFiles() = default;
  TPxSourceFiles(const TPxSourceFiles &) = delete;
  TPxSourceFiles &operator=(const TPxSourceFiles &) = delete;

  const std::vector<std::string> &Files() const { return FFiles; }
  void SetSource(TPxSource *ASource) { FSource = ASource; }
  // Lists the folder's picture files (full paths, sorted ignoring case) and tells the clients.  On
  // failure the list is cleared, the source closed, the clients told, and the error passes on.
  void LoadFolder(const std::string &AFolder);
  void Clear();
  // Clients are not told at registration.
  void AddClient(IPxObserver *AClient);
  void RemoveClient(IPxObserver *AClient);

private:
  void Changed();
  std::vector<std::string> FFiles;
  TPxSource *FSource = nullptr;
  std::vector<IPxObserver *> FClients;
};

// Moves AClient's registration from ALink to ASource and stores ASource in ALink (either may be nullptr).
// False, and nothing done, when ALink holds ASource already.
bool PxLinkClient(TPxSource *&ALink, TPxSource *ASource, IPxObserver *AClient);
