#include "PxSaving.h"

#include "Classes.h"
#include "PxBitmaps.h"
#include "PxPicture.h"
#include "PxStreams.h"
#include "SysUtils.h"

#include <cstring>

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
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return AFileName + AExtension;
  return AFileName.substr(0, dot) + AExtension;
}

std::string PxCompanionFileName(const std::string &AFileName, const std::string &AExtension,
                                const std::string &ACompanionExtension) {
  const std::string bare = PxExtractFileName(AFileName);
  const std::string own = "." + AExtension;
  if (bare.size() > own.size() && SameText(std::string_view(bare).substr(bare.size() - own.size()), own))
    return AFileName.substr(0, AFileName.size() - own.size()) + "." + ACompanionExtension;
  return PxChangeFileExt(AFileName, "." + ACompanionExtension);
}

std::string PxFrameFileName(const std::string &AFileName, int32_t AIndex) {
  const std::string name = PxExtractFileName(AFileName);
  const size_t dot = name.find_last_of('.');
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  std::string suffix(".");
  suffix.append(std::to_string(AIndex)).append(ext);
  return PxChangeFileExt(AFileName, suffix);
}

TPxPicture PxDIBToPicture(const TPxDIB &ADIB) {
  TPxPicture picture;
  picture.SetSize(ADIB.Width, ADIB.Height, static_cast<uint8_t>(ADIB.BitCount));
  picture.Colors() = ADIB.ColorTable;
  const int32_t stride = PxDIBBytesPerLine(ADIB.Width, ADIB.BitCount);
  const size_t rowBytes = static_cast<size_t>(picture.Stride());
  if (static_cast<int64_t>(stride) * ADIB.Height > static_cast<int64_t>(ADIB.Bits.size()))
    RaiseInternalError();
  for (int32_t y = 0; y < ADIB.Height; ++y)
    std::memcpy(picture.ScanLine(y), ADIB.Bits.data() + static_cast<size_t>(ADIB.Height - 1 - y) * stride, rowBytes);
  return picture;
}

void PxSavePicture(const TPxDIB &ADIB, const std::string &AFileName, TPxPictureFormat AFormat) {
  const TPxPicture picture = PxDIBToPicture(ADIB);
  TFileStream stream(AFileName, TFileMode::fmCreate);
  switch (AFormat) {
  case TPxPictureFormat::pfBMP: SaveBmpPicture(picture, stream); break;
  case TPxPictureFormat::pfPNG: SavePngPicture(picture, stream, 9); break;
  case TPxPictureFormat::pfGIF: SaveGifPicture(picture, stream); break;
  }
}

void PxSavePictureWithFrames(const TPxDIB &ADIB, const TPxBitmapList *AFrames, const std::string &AFileName,
                             TPxPictureFormat AFormat) {
  PxSavePicture(ADIB, AFileName, AFormat);
  if (!AFrames)
    return;
  for (int32_t i = 0; i < AFrames->Count(); ++i)
    if (const TPxDIB *frame = AFrames->GetBitmap(i).Handle())
      PxSavePicture(*frame, PxFrameFileName(AFileName, i), AFormat);
}

void PxSaveStream(TPxStream &AStream, const std::string &AFileName, bool AAdjust,
                  void (*ABeforeWrite)(const std::string &, void *), void *AContext) {
  std::string bare = PxExtractFileName(AFileName);
  if (AAdjust)
    AStream.AdjustFileName(bare);
  AStream.SetFileName(bare);
  const std::string full = PxExtractFilePath(AFileName) + bare;
  if (ABeforeWrite)
    ABeforeWrite(full, AContext);
  AStream.SaveToFile(full);
  for (int32_t i = 0; i < AStream.SubStreamCount(); ++i) {
    TPxStream &companion = AStream.GetSubStream(i);
    PxSaveStream(companion, PxCompanionFileName(full, AStream.Extension(), companion.Extension()), AAdjust,
                 ABeforeWrite, AContext);
  }
}
