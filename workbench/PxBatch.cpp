#include "PxBatch.h"

#include "Classes.h"
#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxDest.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPicture.h"
#include "PxPictureImport.h"
#include "PxProgress.h"
#include "PxSaving.h"
#include "PxSettings.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <algorithm>
#include <filesystem>
#include <pthread.h>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string WithSlash(const std::string &AFolder) {
  return (AFolder.empty() || AFolder.back() == '/') ? AFolder : AFolder + "/";
}

std::string CanonicalPath(const std::string &APath) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::absolute(APath, ec), ec);
  return ec ? APath : p.string();
}

// The working picture of an ordinary picture file, without palettes.
std::unique_ptr<TBitmap32> LoadWorkingPicture(const std::string &AFileName) {
  TFileStream stream(AFileName, TFileMode::fmOpenRead);
  std::unique_ptr<TBitmap32> bitmap;
  std::unique_ptr<TPxPalette256> none1, none2;
  TPxPicture picture;
  switch (DetectPictureKind(stream)) {
  case TPxPictureKind::pkBMP:
    LoadBmpPicture(stream, picture);
    PictureToBitmap32(picture, bitmap, none1, none2, TPxPictureParts::ppBitmap32);
    break;
  case TPxPictureKind::pkJPEG:
    LoadJpegPicture(stream, picture);
    PictureToBitmap32(picture, bitmap, none1, none2, TPxPictureParts::ppBitmap32);
    break;
  case TPxPictureKind::pkPNG: PngToBitmap32(stream, bitmap, none1, none2, TPxPictureParts::ppBitmap32); break;
  case TPxPictureKind::pkGIF: GifToBitmap32(stream, bitmap, none1, none2, TPxPictureParts::ppBitmap32); break;
  default: throw Exception("Unknown image type");
  }
  return bitmap;
}

} // namespace

TPxBatchThread::TPxBatchThread(const std::vector<std::string> &AFiles, const std::string &ASourceFolder,
                               const std::string &ADestFolder, const TPxDestEngineClass &AEngineClass,
                               TPxDestEngineOptions &AOptions, TPxBatchFormat AFormat)
    : FSourceFolder(AFiles.empty() ? WithSlash(ASourceFolder) : "-/"), FFiles(AFiles),
      FDestFolder(WithSlash(ADestFolder)), FEngineClass(&AEngineClass), FOptions(AEngineClass.CreateOptions()),
      FFormat(AFormat), FProgress(std::make_unique<TPxDestProgress>()) {
  FOptions->Assign(AOptions);
  FThread = std::thread([this] {
    pthread_setname_np(pthread_self(), "px-batch");
    Execute();
    FFinished.store(true, std::memory_order_release);
  });
}

TPxBatchThread::~TPxBatchThread() {
  Cancel();
  WaitFor();
}

void TPxBatchThread::Cancel() {
  FCancel.store(1, std::memory_order_relaxed);
}

void TPxBatchThread::WaitFor() {
  if (FThread.joinable())
    FThread.join();
}

void TPxBatchThread::GetState(int32_t &ADone, int32_t &ACount, int32_t &APosition, int32_t &AMaximum) const {
  std::lock_guard<std::mutex> lock(FLock);
  ADone = FDone;
  ACount = FCount;
  AMaximum = FCount * 100;
  int32_t total, done;
  FProgress->GetProgress(total, done);
  APosition = FDone * 100 + (total == 0 ? 0 : static_cast<int32_t>(Round(done * 100.0 / total)));
}

void TPxBatchThread::AddLog(const std::string &ALine) {
  if (ALine.empty())
    return;
  std::lock_guard<std::mutex> lock(FLock);
  FLog.push_back(ALine);
}

std::string TPxBatchThread::PopLog() {
  std::lock_guard<std::mutex> lock(FLock);
  if (FLog.empty())
    return {};
  std::string line = std::move(FLog.front());
  FLog.pop_front();
  return line;
}

void TPxBatchThread::Execute() {
  try {
    if (FFiles.empty())
      ListImageFiles(FSourceFolder, FFiles, false);
    for (const std::string &file : FFiles)
      FInputPaths.insert(CanonicalPath(file));
  } catch (const std::exception &e) {
    AddLog(e.what());
    return;
  }
  {
    std::lock_guard<std::mutex> lock(FLock);
    FDone = 0;
    FCount = static_cast<int32_t>(FFiles.size());
  }
  for (const std::string &file : FFiles) {
    ProcessFile(file);
    {
      std::lock_guard<std::mutex> lock(FLock);
      FProgress->SetProgress(1, 0);
      ++FDone;
    }
    if (Terminated())
      break;
  }
}

void TPxBatchThread::ProcessFile(const std::string &AFileName) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FCurrentFile = AFileName;
    FProgress->SetProgress(1, 0);
  }
  std::string name = AFileName;
  try {
    std::unique_ptr<TBitmap32> picture = LoadWorkingPicture(AFileName);
    TPxDestEngineOptions &snapshot = *FOptions;
    if (!snapshot.LockDimension()) {
      const TPxSize64 aspect = snapshot.GetPixelAspectRatio();
      const double a = PxSizeWidth(aspect), b = PxSizeHeight(aspect), m = std::max(a, b);
      int32_t w = static_cast<int32_t>(Round(picture->Width() * a / m));
      int32_t h = static_cast<int32_t>(Round(picture->Height() * b / m));
      const int32_t maxW = PxSizeWidth(snapshot.GetMaxSize()), maxH = PxSizeHeight(snapshot.GetMaxSize());
      if (w > maxW || h > maxH) {
        const TPxFitSize fit = FitInside(w, h, maxW, maxH);
        w = fit.Width;
        h = fit.Height;
      }
      w = std::max(w, PxSizeWidth(snapshot.GetMinSize()));
      h = std::max(h, PxSizeHeight(snapshot.GetMinSize()));
      snapshot.SetWidth(w);
      snapshot.SetHeight(h);
    }
    TPxDestResizeJob resize;
    resize.Source = picture.get();
    resize.Width = snapshot.GetWidth();
    resize.Height = snapshot.GetHeight();
    resize.Aspect = snapshot.GetPixelAspectRatio();
    resize.PositionMode = snapshot.PositionMode();
    resize.MakeDisplay = false;
    resize.Run();
    FillOutsideRect(*resize.Resized, resize.ResizedRect, snapshot.BorderColor());
    if (Terminated())
      return;

    std::unique_ptr<TPxDestEngineOptions> options = FEngineClass->CreateOptions();
    options->Assign(snapshot);
    TPxDestWorkJob work;
    work.Source = resize.Resized.get();
    work.EngineClass = FEngineClass;
    work.Options = options.get();
    work.BorderColor = options->BorderColor();
    work.Progress = FProgress.get();
    work.Cancel = &FCancel;
    work.Run();
    if (Terminated())
      return;
    // A failed conversion is logged with its error and writes nothing.
    if (!work.ResultHandle)
      throw Exception(work.Error.empty() ? std::string("Conversion failed") : work.Error);

    fs::create_directories(FDestFolder);
    name = PxExtractFileName(AFileName);
    const std::string base = FDestFolder + PxChangeFileExt(name, "");
    // Never replace one of the pictures being converted (the destination may be the source folder).
    const auto refuseInput = [](const std::string &APath, void *AThis) {
      const auto *self = static_cast<const TPxBatchThread *>(AThis);
      if (self->FInputPaths.count(CanonicalPath(APath)))
        throw Exception("Cannot overwrite the source file " + APath);
    };
    const auto savePictures = [&](TPxPictureFormat AFormat, const char *AExt) {
      const std::string fileName = base + AExt;
      refuseInput(fileName, this);
      for (int32_t i = 0; work.Frames && i < work.Frames->Count(); ++i)
        refuseInput(PxFrameFileName(fileName, i), this);
      PxSavePictureWithFrames(*work.ResultHandle, work.Frames.get(), fileName, AFormat);
    };
    switch (FFormat) {
    case TPxBatchFormat::bfBMP: savePictures(TPxPictureFormat::pfBMP, ".bmp"); break;
    case TPxBatchFormat::bfPNG: savePictures(TPxPictureFormat::pfPNG, ".png"); break;
    case TPxBatchFormat::bfGIF: {
      // GIF only for pictures of 8 bits or fewer; each picture (and frame) by its own depth.
      const bool gif = work.ResultHandle->BitCount <= 8;
      const std::string fileName = base + (gif ? ".gif" : ".bmp");
      refuseInput(fileName, this);
      PxSavePicture(*work.ResultHandle, fileName, gif ? TPxPictureFormat::pfGIF : TPxPictureFormat::pfBMP);
      for (int32_t i = 0; work.Frames && i < work.Frames->Count(); ++i)
        if (const TPxDIB *frame = work.Frames->GetBitmap(i).Handle()) {
          const bool frameGif = frame->BitCount <= 8;
          const std::string frameName = base + "." + std::to_string(i) + (frameGif ? ".gif" : ".bmp");
          refuseInput(frameName, this);
          PxSavePicture(*frame, frameName, frameGif ? TPxPictureFormat::pfGIF : TPxPictureFormat::pfBMP);
        }
      break;
    }
    case TPxBatchFormat::bfNative:
      if (work.Streams && work.Streams->Count() > 0) {
        for (int32_t i = 0; i < work.Streams->Count(); ++i) {
          TPxStream &stream = work.Streams->GetStream(i);
          PxSaveStream(stream, FDestFolder + PxChangeFileExt(name, "." + stream.Extension()), false, refuseInput, this);
        }
      } else {
        savePictures(TPxPictureFormat::pfBMP, ".bmp");
      }
      break;
    }
    AddLog(name + ": OK");
  } catch (const std::exception &e) {
    AddLog(name + ": " + e.what());
  }
}
