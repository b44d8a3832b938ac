/*
 * Writes bitmaps and native streams to files, and derives the names of the extra files that belong
 * to them. The save functions create one TSafeFileSave, add the main file and its frames or
 * companions to it, and call Commit last, so an exception while any of them is written leaves
 * before the commit. The Add functions take the caller's save instead and leave the commit to the
 * caller. Bitmaps pass through PxDIBToPicture before a format writer sees them.
 */
#include "PxSaving.h"

#include "Classes.h"
#include "PxBitmaps.h"
#include "PxPicture.h"
#include "PxStreams.h"
#include "SysUtils.h"

#include <cstring>
#include <filesystem>
#include <system_error>

std::string PxExtractFilePath(const std::string &AFileName) {
  const size_t slash = AFileName.find_last_of('/');
  return slash == std::string::npos ? std::string() : AFileName.substr(0, slash + 1);
}

std::string PxExtractFileName(const std::string &AFileName) {
  const size_t slash = AFileName.find_last_of('/');
  return slash == std::string::npos ? AFileName : AFileName.substr(slash + 1);
}

std::string PxChangeFileExt(const std::string &AFileName, const std::string &AExtension) {
  const size_t slash = AFileName.find_last_of('/');
  const size_t dot = AFileName.find_last_of('.');
  // A dot before the last slash belongs to a folder: "a.b/c" with ".png" becomes "a.b/c.png", not
  // "a.png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return AFileName + AExtension;
  return AFileName.substr(0, dot) + AExtension;
}

std::string PxCompanionFileName(const std::string &AFileName, const std::string &AExtension,
                                const std::string &ACompanionExtension) {
  const std::string bare = PxExtractFileName(AFileName);
  const std::string own = "." + AExtension;
  // Cuts the stream's whole extension even if it contains a dot: with "x.y" as extension,
  // "pic.x.y" becomes "pic." plus the companion's, where PxChangeFileExt would leave "pic.x.". The
  // extensions come without their leading dot.
  if (bare.size() > own.size() && SameText(std::string_view(bare).substr(bare.size() - own.size()), own))
    return AFileName.substr(0, AFileName.size() - own.size()) + "." + ACompanionExtension;
  return PxChangeFileExt(AFileName, "." + ACompanionExtension);
}

// Puts the index before the extension: "pic.png" with index 2 gives "pic.2.png", and "pic" gives
// "pic.2".
std::string PxFrameFileName(const std::string &AFileName, int32_t AIndex) {
  const std::string name = PxExtractFileName(AFileName);
  const size_t dot = name.find_last_of('.');
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  std::string suffix(".");
  suffix.append(std::to_string(AIndex)).append(ext);
  return PxChangeFileExt(AFileName, suffix);
}

std::string PxCanonicalPath(const std::string &APath) {
  // A link to a file not there yet counts as that file: a save through the link makes it there.
  const std::string followed = FollowLinks(APath);
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(followed.empty() ? APath : followed, ec);
  if (ec)
    return APath;
  // The weak form accepts a path whose last parts do not exist yet, as for a file about to be
  // saved. If it fails, the absolute path is still returned.
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, ec);
  return ec ? absolute.string() : canonical.string();
}

TPxPicture PxDIBToPicture(const TPxDIB &ADIB) {
  TPxPicture picture;
  picture.SetSize(ADIB.Width, ADIB.Height, static_cast<uint8_t>(ADIB.BitCount));
  picture.Colors() = ADIB.ColorTable;
  const int32_t stride = PxDIBBytesPerLine(ADIB.Width, ADIB.BitCount);
  const size_t rowBytes = static_cast<size_t>(picture.Stride());
  // Checked in 64 bits before any row is copied, so that a bitmap with too few bits raises an
  // error instead of being read past its end.
  if (static_cast<int64_t>(stride) * ADIB.Height > static_cast<int64_t>(ADIB.Bits.size()))
    RaiseInternalError();
  // The bitmap's rows are stored bottom-up and the picture's top-down: with a height of 3, picture
  // row 0 comes from stored row 2. The source advances by its own stride, while the picture's
  // stride sets the bytes copied.
  for (int32_t y = 0; y < ADIB.Height; ++y)
    std::memcpy(picture.ScanLine(y), ADIB.Bits.data() + static_cast<size_t>(ADIB.Height - 1 - y) * stride, rowBytes);
  return picture;
}

void PxWritePicture(const TPxDIB &ADIB, TStream &AStream, TPxPictureFormat AFormat, int APngLevel) {
  const TPxPicture picture = PxDIBToPicture(ADIB);
  switch (AFormat) {
  case TPxPictureFormat::pfBMP: SaveBmpPicture(picture, AStream); break;
  case TPxPictureFormat::pfPNG: SavePngPicture(picture, AStream, APngLevel); break;
  case TPxPictureFormat::pfGIF: SaveGifPicture(picture, AStream); break;
  }
}

void PxAddPicture(TSafeFileSave &ASave, const TPxDIB &ADIB, const std::string &AFileName, TPxPictureFormat AFormat,
                  int APngLevel) {
  PxWritePicture(ADIB, ASave.Add(AFileName), AFormat, APngLevel);
}

void PxSavePicture(const TPxDIB &ADIB, const std::string &AFileName, TPxPictureFormat AFormat) {
  TSafeFileSave save;
  PxAddPicture(save, ADIB, AFileName, AFormat);
  save.Commit();
}

void PxSavePictureWithFrames(const TPxDIB &ADIB, const TPxBitmapList *AFrames, const std::string &AFileName,
                             TPxPictureFormat AFormat) {
  TSafeFileSave save;
  PxAddPicture(save, ADIB, AFileName, AFormat);
  // AFrames may be null. A frame without a handle is skipped but keeps its number, so frames 0 and
  // 2 are saved with the indexes 0 and 2.
  for (int32_t i = 0; AFrames && i < AFrames->Count(); ++i)
    if (const TPxDIB *frame = AFrames->GetBitmap(i).Handle())
      PxAddPicture(save, *frame, PxFrameFileName(AFileName, i), AFormat);
  save.Commit();
}

void PxAddStream(TSafeFileSave &ASave, TPxStream &AStream, const std::string &AFileName, bool AAdjust,
                 TPxBeforeWrite ABeforeWrite, void *AContext, std::vector<std::string> *AWritten) {
  std::string bare = PxExtractFileName(AFileName);
  // The stream may change the name here, so everything after it, including the companions' names,
  // is built from the adjusted one.
  if (AAdjust)
    AStream.AdjustFileName(bare);
  AStream.SetFileName(bare);
  const std::string full = PxExtractFilePath(AFileName) + bare;
  // Runs before the file is added to the save, so an exception from the callback stops the work
  // before this file is begun.
  if (ABeforeWrite)
    ABeforeWrite(full, AContext);
  AStream.SaveToStream(ASave.Add(full));
  if (AWritten)
    AWritten->push_back(full);
  // Companions go through the same steps recursively, each named after its parent's final path;
  // AWritten therefore lists a parent before its companions.
  for (int32_t i = 0; i < AStream.SubStreamCount(); ++i) {
    TPxStream &companion = AStream.GetSubStream(i);
    PxAddStream(ASave, companion, PxCompanionFileName(full, AStream.Extension(), companion.Extension()), AAdjust,
                ABeforeWrite, AContext, AWritten);
  }
}

std::vector<std::string> PxSaveStream(TPxStream &AStream, const std::string &AFileName, bool AAdjust,
                                      TPxBeforeWrite ABeforeWrite, void *AContext) {
  TSafeFileSave save;
  std::vector<std::string> written;
  PxAddStream(save, AStream, AFileName, AAdjust, ABeforeWrite, AContext, &written);
  save.Commit();
  return written;
}
