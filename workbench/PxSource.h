// The open picture (TPxSource): an ordinary picture (BMP, JPEG, PNG, GIF, sniffed by content) or a
// native file through the source engines, with its region, the region as its own picture and the
// picture's two palettes; and the picture files of an opened folder (TPxSourceFiles).
// Main thread only; clients are told in registration order (see PxObservers.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Types.h"

enum class TPxPictureEnd : uint8_t;
enum class TPxPictureKind : uint8_t;
enum class TPxPictureParts : uint8_t;

class IPxObserver;
class TBitmap32;
class TPxLoadSource;
class TPxPalette256;
class TPxPicture;
class TPxSourceEngineList;
class TStream;

// A native picture as the import hook hands it over.
struct TPxImportedPicture {
  std::unique_ptr<TBitmap32> Picture; // nullptr: cancelled, or only palettes were exported
  std::string EarlyEnd;               // the chosen reader's TPxSourceEngine::EarlyEnd
};

class TPxSource {
public:
  TPxSource();
  // Tells every client SourceFreed.
  ~TPxSource();
  TPxSource(const TPxSource &) = delete;
  TPxSource &operator=(const TPxSource &) = delete;

  // The file name without folder ("Unnamed" for a pasted picture; empty when nothing is open).
  const std::string &Name() const { return FName; }
  // The open picture; never changed while it is open.  A picture of more than PxWorkingPixels pixels is
  // its reduced working copy (PxPicture.h), and the region is in the copy's pixels.
  const TBitmap32 *Bitmap() const { return FBitmap.get(); }
  // The open picture's size in its file: the bitmap's own, larger when the picture was read reduced;
  // 0 x 0 when nothing is open.
  const TSize &FileSize() const { return FFileSize; }
  // What the user is told of a picture read reduced, read as a GIF's first frame of a larger screen or
  // whose data ends before it is whole (PictureReductionText; for a native file "read from " and its
  // reader's TPxSourceEngine::EarlyEnd); empty for any other.
  std::string ReductionText() const;
  const TRect &Region() const { return FRegion; }
  // The region as its own picture, never changed once made (a new region makes a new picture), so a
  // background thread may read it while it holds a share.  A region that is the whole picture is the
  // open picture itself (Bitmap()), shared rather than copied.
  const TBitmap32 *RegionBitmap() const { return FRegionBitmap.get(); }
  std::shared_ptr<const TBitmap32> SharedRegionBitmap() const { return FRegionBitmap; }
  // The colour table (indexed pictures) or the distinct colours, and the colours the pixels use; nullptr
  // for JPEG, native pictures and pictures of more than 729 colours.
  TPxPalette256 *Palette1() const { return FPalette1.get(); }
  TPxPalette256 *Palette2() const { return FPalette2.get(); }

  // The import dialog: chooses among the offers and returns the picture, or no picture (cancelled, or only
  // palettes were exported).  Without one, the first offer's picture is taken.
  std::function<TPxImportedPicture(TPxLoadSource &, TPxSourceEngineList &)> OnImport;

  // Runs the decoding step of LoadFromFile, ADecode, which touches nothing of the source and may run on
  // any thread; it must have run (or its exception passed on) when the hook returns.  The window runs it
  // on a worker thread under the busy cursor while it keeps painting; without a hook it runs here.
  std::function<void(const std::function<void()> &ADecode)> OnDecode;

  // Sniffs the first bytes: BMP, JPEG, PNG and GIF are read as LoadFromStream does (through OnDecode),
  // anything else, and any file shorter than 8 bytes, with LoadNative.  The extension plays no part.
  void LoadFromFile(const std::string &AFileName);
  // "Unknown image type" for other content.  The picture is read aside and replaces the open one only
  // when it was read whole: a reader error leaves the open picture, its name and region as they were.
  void LoadFromStream(const std::string &AName, TStream &AStream);
  // A picture handed over by the clipboard or a drop (stand-in for a device bitmap); a failure leaves the
  // open picture as it was.
  void LoadFromPicture(const std::string &AName, const TPxPicture &APicture);
  // Through the source engines of the registry.  A file of 10 MiB or more is refused with its size and
  // the limit; "Unknown image type" when the file cannot be loaded otherwise or no engine accepts it.  A
  // cancelled import leaves the previous picture.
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
  struct TDecoded;
  // Makes the decoded picture the open one and tells the clients.
  void Open(const std::string &AName, TDecoded &ADecoded);
  void DropPicture();
  void UpdateRegion(bool AKeep);
  template <class TCall> void Notify(TCall ACall);

  std::string FName;
  std::shared_ptr<const TBitmap32> FBitmap;
  TSize FFileSize;
  TSize FClaimedSize;     // the size the file claims (TPxPicture::ClaimedWidth)
  TPxPictureEnd FDataEnd; // where the file's data ended (TPxPicture::DataEnd)
  std::string FEarlyEnd;  // a native file's: its reader's TPxSourceEngine::EarlyEnd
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

// The kind of the picture file open in AStream (DetectPictureKind), also for a file of fewer than 8
// bytes: an empty one, and one that begins as an ordinary picture does, raise an Exception saying that
// AFileName is empty or cut short; any other is of no ordinary kind (a native file may be that small).
TPxPictureKind PxDetectPictureFileKind(TStream &AStream, const std::string &AFileName);

// The ordinary picture of the file AFileName, read by LoadPictureToBitmap32 with AParts (and AFileSize,
// AClaimedSize, AEnd); an empty file and one cut short raise PxDetectPictureFileKind's errors, a file of no
// ordinary kind "Unknown image type".  The window's picture and the batch's pictures are read here.
void PxLoadPictureFile(const std::string &AFileName, std::unique_ptr<TBitmap32> &ABitmap,
                       std::unique_ptr<TPxPalette256> &APalette, std::unique_ptr<TPxPalette256> &AUsedColors,
                       TPxPictureParts AParts, TSize *AFileSize = nullptr, TSize *AClaimedSize = nullptr,
                       TPxPictureEnd *AEnd = nullptr);

// Moves AClient's registration from ALink to ASource and stores ASource in ALink (either may be nullptr).
// False, and nothing done, when ALink holds ASource already.
bool PxLinkClient(TPxSource *&ALink, TPxSource *ASource, IPxObserver *AClient);
