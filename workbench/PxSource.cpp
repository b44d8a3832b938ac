/*
 * Brings a picture in from a file, stream, picture object or native reader, makes it the open one,
 * and passes it and its region on to the registered clients. Ordinary pictures are decoded into a
 * TDecoded first and reach the members only through Open, so a decoding error changes nothing;
 * LoadNative fills the members itself once it holds a picture. All these routes, and Close, go
 * through DropPicture and then UpdateRegion, which rebuilds the region picture and sends the
 * notifications. TPxSourceFiles keeps a folder's sorted file list beside this and closes its
 * linked source when a folder is loaded.
 */
#include "PxSource.h"

#include "Classes.h"
#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxEngineRegistry.h"
#include "PxObservers.h"
#include "PxPalette.h"
#include "PxPicture.h"
#include "PxPictureImport.h"
#include "PxSettings.h"
#include "PxSourceEngines.h"
#include "PxTextCompare.h"
#include "TBitmap32.h"

#include <algorithm>
#include <string_view>

namespace {

[[noreturn]] void RaiseUnknownImageType() {
  throw Exception("Unknown image type");
}

// Relies on the ordinary kinds lying together in the enum from pkBMP to pkGIF; a kind inserted
// between them would count as ordinary.
bool IsOrdinaryPictureKind(TPxPictureKind AKind) {
  return AKind >= TPxPictureKind::pkBMP && AKind <= TPxPictureKind::pkGIF;
}

std::string BareName(const std::string &AFileName) {
  const size_t slash = AFileName.find_last_of('/');
  return slash == std::string::npos ? AFileName : AFileName.substr(slash + 1);
}

} // namespace

TPxPictureKind PxDetectPictureFileKind(TStream &AStream, const std::string &AFileName) {
  constexpr int64_t Needed = 8;
  const int64_t position = AStream.GetPosition();
  const int64_t left = AStream.GetSize() - position;
  if (left >= Needed)
    return DetectPictureKind(AStream);
  if (left <= 0)
    throw Exception("The file \"" + AFileName + "\" is empty");
  uint8_t head[Needed] = {};
  const int64_t read = AStream.Read(head, left);
  // Puts the stream back where it was, so that the caller can still read the file from its start.
  AStream.SetPosition(position);
  // The signatures of BMP, JPEG, PNG and GIF: a file that holds a beginning of one of them (two bytes at
  // least) is such a picture cut short.
  static constexpr std::string_view Signatures[] = {"BM", "\xFF\xD8\xFF", "\x89PNG\r\n\x1A\n", "GIF87a", "GIF89a"};
  const std::string_view bytes(reinterpret_cast<const char *>(head), static_cast<size_t>(std::max<int64_t>(read, 0)));
  for (std::string_view signature : Signatures) {
    const size_t common = std::min(bytes.size(), signature.size());
    // Only the shorter of the two lengths is compared. The five bytes "GIF87" match the start of
    // "GIF87a", and a three-byte file beginning "BM" matches in its first two; both are reported
    // as cut short. A single byte is too little to judge and ends as pkUnknown.
    if (bytes.size() >= 2 && bytes.substr(0, common) == signature.substr(0, common))
      throw Exception("The picture \"" + AFileName + "\" is cut short: the file holds only " +
                      std::to_string(bytes.size()) + " bytes");
  }
  return TPxPictureKind::pkUnknown;
}

void PxLoadPictureFile(const std::string &AFileName, std::unique_ptr<TBitmap32> &ABitmap,
                       std::unique_ptr<TPxPalette256> &APalette, std::unique_ptr<TPxPalette256> &AUsedColors,
                       TPxPictureParts AParts, TSize *AFileSize, TSize *AClaimedSize, TPxPictureEnd *AEnd) {
  TFileStream stream(AFileName, TFileMode::fmOpenRead);
  if (!IsOrdinaryPictureKind(PxDetectPictureFileKind(stream, AFileName)))
    RaiseUnknownImageType();
  LoadPictureToBitmap32(stream, ABitmap, APalette, AUsedColors, AParts, AFileSize, AClaimedSize, AEnd);
}

TPxSource::TPxSource() : FDataEnd(TPxPictureEnd::peWhole) {}

TPxSource::~TPxSource() {
  // Works on a copy because a client may call RemoveClient while being told, which would
  // invalidate iterators into FClients. A client removed during the round is still called from the
  // copy, so it must outlive the round.
  const std::vector<IPxObserver *> clients = FClients;
  for (IPxObserver *client : clients)
    if (auto *c = dynamic_cast<IPxSourceClient *>(client))
      c->SourceFreed(this);
}

template <class TCall> void TPxSource::Notify(TCall ACall) {
  const std::vector<IPxObserver *> clients = FClients;
  for (IPxObserver *client : clients)
    if (auto *c = dynamic_cast<IPxSourceClient *>(client))
      ACall(*c);
}

// Clears what belongs to the picture but leaves FName and FRegion, and tells nobody. Callers set
// the name themselves and follow with UpdateRegion, since until then clients may hold pointers to
// the bitmap and palettes freed here.
void TPxSource::DropPicture() {
  FBitmap.reset();
  FFileSize = TSize{};
  FClaimedSize = TSize{};
  FDataEnd = TPxPictureEnd::peWhole;
  FEarlyEnd.clear();
  FRegionBitmap.reset();
  FPalette1.reset();
  FPalette2.reset();
}

// A picture read aside, before it replaces the open one.
struct TPxSource::TDecoded {
  std::unique_ptr<TBitmap32> Bitmap;
  std::unique_ptr<TPxPalette256> Palette1, Palette2;
  TSize FileSize;    // 0 x 0: the bitmap's own
  TSize ClaimedSize; // 0 x 0: the size in the file
  TPxPictureEnd DataEnd = TPxPictureEnd::peWhole;
};

void TPxSource::LoadFromFile(const std::string &AFileName) {
  TPxPictureKind kind;
  {
    // The inner block closes this stream before the file is opened again for loading.
    TFileStream probe(AFileName, TFileMode::fmOpenRead);
    kind = PxDetectPictureFileKind(probe, AFileName);
  }
  if (IsOrdinaryPictureKind(kind)) {
    TDecoded decoded;
    // Captures locals by reference and writes only to them, so it must not be run after OnDecode
    // has returned.
    const std::function<void()> decode = [&] {
      PxLoadPictureFile(AFileName, decoded.Bitmap, decoded.Palette1, decoded.Palette2, TPxPictureParts::ppAll,
                        &decoded.FileSize, &decoded.ClaimedSize, &decoded.DataEnd);
    };
    if (OnDecode)
      OnDecode(decode);
    else
      decode();
    Open(BareName(AFileName), decoded);
  } else {
    LoadNative(AFileName);
  }
}

void TPxSource::LoadFromStream(const std::string &AName, TStream &AStream) {
  TDecoded decoded;
  LoadPictureToBitmap32(AStream, decoded.Bitmap, decoded.Palette1, decoded.Palette2, TPxPictureParts::ppAll,
                        &decoded.FileSize, &decoded.ClaimedSize, &decoded.DataEnd);
  Open(AName, decoded);
}

void TPxSource::LoadFromPicture(const std::string &AName, const TPxPicture &APicture) {
  TDecoded decoded;
  PictureToBitmap32(APicture, decoded.Bitmap, decoded.Palette1, decoded.Palette2, TPxPictureParts::ppAll);
  Open(AName, decoded);
}

void TPxSource::Open(const std::string &AName, TDecoded &ADecoded) {
  // Checked before DropPicture, so that a missing bitmap leaves the open picture in place.
  if (!ADecoded.Bitmap)
    RaiseInternalError();
  DropPicture();
  FName = AName;
  FBitmap = std::move(ADecoded.Bitmap);
  // Zero sizes fall back in turn: file size to the bitmap's, claimed size to the file size.
  // LoadFromPicture reports neither, so a 640 x 400 bitmap from there gets 640 x 400 for both.
  FFileSize = ADecoded.FileSize == TSize{} ? TSize{FBitmap->Width(), FBitmap->Height()} : ADecoded.FileSize;
  FClaimedSize = ADecoded.ClaimedSize == TSize{} ? FFileSize : ADecoded.ClaimedSize;
  FDataEnd = ADecoded.DataEnd;
  FPalette1 = std::move(ADecoded.Palette1);
  FPalette2 = std::move(ADecoded.Palette2);
  UpdateRegion(false);
}

std::string TPxSource::ReductionText() const {
  if (!FBitmap)
    return {};
  // Only LoadNative sets FEarlyEnd, and DropPicture clears it, so this text cannot carry over to
  // the next picture.
  if (!FEarlyEnd.empty())
    return "read from " + FEarlyEnd;
  return PictureReductionText(FFileSize.cx, FFileSize.cy, FBitmap->Width(), FBitmap->Height(), FClaimedSize.cx,
                              FClaimedSize.cy, FDataEnd);
}

void TPxSource::LoadNative(const std::string &AFileName) {
  TPxFileLoadSource source(AFileName);
  if (source.Size() == 0) {
    // Gives PxCheckLoadFile the chance to raise a more exact error; the general one follows only
    // if it returns.
    PxCheckLoadFile(AFileName);
    RaiseUnknownImageType();
  }
  std::unique_ptr<TPxSourceEngineList> engines = source.FindSourceEngines(PxSourceEngineRegistry());
  if (!engines || engines->Count() == 0)
    PxRaiseNoReader(source, PxSourceEngineRegistry());
  TPxImportedPicture imported;
  if (OnImport) {
    imported = OnImport(source, *engines);
  } else {
    TPxSourceEngine &first = engines->GetEngine(0);
    std::unique_ptr<TPxBitmap> bitmap = first.GetBitmap();
    if (bitmap)
      imported = {std::make_unique<TBitmap32>(bitmap->ToBitmap32(1, 1)), first.EarlyEnd};
  }
  // Nothing has been changed yet, so returning here keeps the open picture, and clients are not
  // told.
  if (!imported.Picture)
    return;
  FName = BareName(AFileName);
  // This also clears the palettes, and none are set afterwards, so clients get nullptr for both
  // with a native picture.
  DropPicture();
  FBitmap = std::move(imported.Picture);
  FFileSize = TSize{FBitmap->Width(), FBitmap->Height()};
  FEarlyEnd = std::move(imported.EarlyEnd);
  UpdateRegion(false);
}

void TPxSource::AcceptFiles(const std::vector<std::string> &AFileNames) {
  if (!AFileNames.empty())
    LoadFromFile(AFileNames.front());
}

void TPxSource::Close() {
  FName.clear();
  DropPicture();
  // With no bitmap left, FRegion keeps its old rectangle and the clients are told with null
  // pointers.
  UpdateRegion(false);
}

void TPxSource::SetRegion(const TRect &ARegion) {
  if (ARegion == FRegion)
    return;
  FRegion = ARegion;
  UpdateRegion(true);
}

// AKeep is true when only the region changed. False means the picture itself was replaced or
// closed: the region is reset to the whole of a new picture and SourceBitmapChanged is sent as
// well.
void TPxSource::UpdateRegion(bool AKeep) {
  if (!AKeep && FBitmap)
    FRegion = TRect{0, 0, FBitmap->Width(), FBitmap->Height()};
  FRegionBitmap.reset();
  if (FBitmap && FRegion == TRect{0, 0, FBitmap->Width(), FBitmap->Height()}) {
    FRegionBitmap = FBitmap; // the same pixels: no copy
  } else if (FBitmap) {
    // A rectangle with right before left, or bottom before top, gives a side of 0 instead of a
    // negative size.
    auto region = std::make_shared<TBitmap32>(std::max(FRegion.Width(), 0), std::max(FRegion.Height(), 0));
    region->Clear(0xFFFFFFFFu);
    // The part of the region inside the picture; the rest stays white.
    const int32_t x0 = std::max(FRegion.Left, 0), x1 = std::min(FRegion.Right, FBitmap->Width());
    const int32_t y0 = std::max(FRegion.Top, 0), y1 = std::min(FRegion.Bottom, FBitmap->Height());
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x)
        region->SetPixel(x - FRegion.Left, y - FRegion.Top, FBitmap->Pixel(x, y));
    FRegionBitmap = std::move(region);
  }
  // The bitmap goes out before the region, the same order in which AddClient tells a new client.
  if (!AKeep)
    Notify([&](IPxSourceClient &c) { c.SourceBitmapChanged(FBitmap.get()); });
  Notify([&](IPxSourceClient &c) { c.SourceRegionChanged(FRegionBitmap.get(), FPalette1.get(), FPalette2.get()); });
}

void TPxSource::AddClient(IPxObserver *AClient) {
  // Duplicates are not filtered: a client added twice is told twice, and one RemoveClient takes
  // out both entries.
  FClients.push_back(AClient);
  if (auto *c = dynamic_cast<IPxSourceClient *>(AClient)) {
    c->SourceBitmapChanged(FBitmap.get());
    c->SourceRegionChanged(FRegionBitmap.get(), FPalette1.get(), FPalette2.get());
  }
}

void TPxSource::RemoveClient(IPxObserver *AClient) {
  FClients.erase(std::remove(FClients.begin(), FClients.end(), AClient), FClients.end());
}

bool PxLinkClient(TPxSource *&ALink, TPxSource *ASource, IPxObserver *AClient) {
  if (ASource == ALink)
    return false;
  if (ALink)
    ALink->RemoveClient(AClient);
  // Stored before AddClient because that calls the client back at once, and the client may already
  // look at its link then.
  ALink = ASource;
  if (ALink)
    ALink->AddClient(AClient);
  return true;
}

// ---- Source files ----

void TPxSourceFiles::Changed() {
  // A copy for the same reason as in TPxSource::Notify: the list may change while clients are
  // being told.
  const std::vector<IPxObserver *> clients = FClients;
  for (IPxObserver *client : clients)
    if (auto *c = dynamic_cast<IPxSourceFilesClient *>(client))
      c->SourceFilesChanged();
}

void TPxSourceFiles::LoadFolder(const std::string &AFolder) {
  FFiles.clear();
  try {
    if (FSource)
      FSource->Close();
    ListImageFiles(AFolder, FFiles, false);
    // Names that compare equal keep the order in which the file system listed them.
    std::stable_sort(FFiles.begin(), FFiles.end(),
                     [](const std::string &a, const std::string &b) { return PxCompareText(a, b) < 0; });
    Changed();
  } catch (...) {
    // The error may come from a client in Changed, after others have seen the full list, so the
    // clients are told again once it is empty.
    FFiles.clear();
    if (FSource)
      FSource->Close();
    Changed();
    throw;
  }
}

// Unlike LoadFolder, this leaves the linked source open.
void TPxSourceFiles::Clear() {
  FFiles.clear();
  Changed();
}

void TPxSourceFiles::AddClient(IPxObserver *AClient) {
  FClients.push_back(AClient);
}

void TPxSourceFiles::RemoveClient(IPxObserver *AClient) {
  FClients.erase(std::remove(FClients.begin(), FClients.end(), AClient), FClients.end());
}
