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
#include "PxSource.h"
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

int32_t TPxBatchThread::FailedCount() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FFailed;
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
      FInputPaths.insert(PxCanonicalPath(file));
  } catch (const std::exception &e) {
    AddLog(e.what());
    std::lock_guard<std::mutex> lock(FLock);
    ++FFailed;
    return;
  }
  // A destination that cannot be made fails once, before any file is read.
  if (!FFiles.empty()) {
    std::error_code ec;
    fs::create_directories(FDestFolder, ec);
    if (ec || !fs::is_directory(FDestFolder)) {
      AddLog("Cannot create the folder \"" + FDestFolder + "\". " +
             (ec ? ec.message() : std::make_error_code(std::errc::not_a_directory).message()));
      std::lock_guard<std::mutex> lock(FLock);
      ++FFailed;
      return;
    }
    FDestPath = WithSlash(PxCanonicalPath(FDestFolder));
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
      return;
  }
  if (!FFiles.empty())
    AddLog(SummaryLine());
}

std::string TPxBatchThread::SummaryLine() const {
  const auto count = [](int32_t ACount, const char *AOne, const char *AMany) {
    return std::to_string(ACount) + " " + (ACount == 1 ? AOne : AMany);
  };
  const std::string failed = std::to_string(FailedCount()) + " failed";
  if (FFormat != TPxBatchFormat::bfNative)
    return "Done: " + count(FFilesWritten, "file", "files") + " written, " + failed;
  return "Done: " + count(FFilesWritten, "native file", "native files") + " written, " +
         count(FFallbacks, "picture", "pictures") + " written as BMP instead, " + failed;
}

namespace {

// An output of one file that would replace an output of an earlier file of the same batch.
struct TOutputClash : Exception {
  TOutputClash(std::string APath, std::string AOwner)
      : Exception("The output " + APath + " is " + AOwner + "'s"), Path(std::move(APath)), Owner(std::move(AOwner)) {}
  std::string Path, Owner;
};

} // namespace

void TPxBatchThread::WriteOutputs(const TPxDestWorkJob &AWork, const std::string &AStem, TOutputs &AWritten) const {
  const std::string base = FDestFolder + AStem;
  // Every path is checked before its file is added: never outside the destination folder (a link planted
  // there may lead anywhere: the save would write the file it leads to), never one of the pictures being
  // converted (the destination may be the source folder), never an output of an earlier file of this batch.
  struct TCheck {
    const TPxBatchThread *Self;
    TOutputs *Written;
  } check{this, &AWritten};
  const TPxBeforeWrite before = [](const std::string &APath, void *AContext) {
    const auto &c = *static_cast<TCheck *>(AContext);
    const std::string canonical = PxCanonicalPath(APath);
    if (canonical.compare(0, c.Self->FDestPath.size(), c.Self->FDestPath) != 0)
      throw Exception("Not written: " + APath + " is a link out of the destination folder (to " + canonical + ")");
    if (c.Self->FInputPaths.count(canonical))
      throw Exception("Cannot overwrite the source file " + APath);
    if (const auto owner = c.Self->FOutputs.find(canonical); owner != c.Self->FOutputs.end())
      throw TOutputClash(APath, owner->second);
    c.Written->push_back(APath);
  };
  // The file's outputs are one save: written whole, or none of them.
  TSafeFileSave save;
  const auto addPicture = [&](const TPxDIB &APicture, const std::string &AFileName, TPxPictureFormat AFormat) {
    before(AFileName, &check);
    PxAddPicture(save, APicture, AFileName, AFormat);
  };
  const auto addPictures = [&](TPxPictureFormat AFormat, const char *AExt) {
    const std::string fileName = base + AExt;
    addPicture(*AWork.ResultHandle, fileName, AFormat);
    for (int32_t i = 0; AWork.Frames && i < AWork.Frames->Count(); ++i)
      if (const TPxDIB *frame = AWork.Frames->GetBitmap(i).Handle())
        addPicture(*frame, PxFrameFileName(fileName, i), AFormat);
  };
  switch (FFormat) {
  case TPxBatchFormat::bfBMP: addPictures(TPxPictureFormat::pfBMP, ".bmp"); break;
  case TPxBatchFormat::bfPNG: addPictures(TPxPictureFormat::pfPNG, ".png"); break;
  case TPxBatchFormat::bfGIF: {
    // GIF only for pictures of 8 bits or fewer; each picture (and frame) by its own depth.
    const bool gif = AWork.ResultHandle->BitCount <= 8;
    addPicture(*AWork.ResultHandle, base + (gif ? ".gif" : ".bmp"),
               gif ? TPxPictureFormat::pfGIF : TPxPictureFormat::pfBMP);
    for (int32_t i = 0; AWork.Frames && i < AWork.Frames->Count(); ++i)
      if (const TPxDIB *frame = AWork.Frames->GetBitmap(i).Handle()) {
        const bool frameGif = frame->BitCount <= 8;
        addPicture(*frame, base + "." + std::to_string(i) + (frameGif ? ".gif" : ".bmp"),
                   frameGif ? TPxPictureFormat::pfGIF : TPxPictureFormat::pfBMP);
      }
    break;
  }
  case TPxBatchFormat::bfNative:
    if (AWork.Streams && AWork.Streams->Count() > 0) {
      for (int32_t i = 0; i < AWork.Streams->Count(); ++i) {
        TPxStream &stream = AWork.Streams->GetStream(i);
        PxAddStream(save, stream, base + "." + stream.Extension(), false, before, &check);
      }
    } else {
      addPictures(TPxPictureFormat::pfBMP, ".bmp");
    }
    break;
  }
  save.Commit();
}

void TPxBatchThread::ProcessFile(const std::string &AFileName) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FCurrentFile = AFileName;
    FProgress->SetProgress(1, 0);
  }
  std::string name = AFileName;
  try {
    std::unique_ptr<TBitmap32> picture;
    std::unique_ptr<TPxPalette256> none1, none2;
    TSize fileSize, claimedSize;
    TPxPictureEnd end = TPxPictureEnd::peWhole;
    PxLoadPictureFile(AFileName, picture, none1, none2, TPxPictureParts::ppBitmap32, &fileSize, &claimedSize, &end);
    // A picture past the working size is converted from its reduced copy, a GIF from its first frame, one
    // whose data ends early from what it holds: the line says so.
    const std::string reduction = PictureReductionText(fileSize.cx, fileSize.cy, picture->Width(), picture->Height(),
                                                       claimedSize.cx, claimedSize.cy, end);
    TPxDestEngineOptions &snapshot = *FOptions;
    PxFitOptionsToPicture(snapshot, picture->Width(), picture->Height());
    // Each file starts from the same settings, whatever an engine changes in its options copy.
    TPxDestWorkJob work;
    PxConvertPicture(std::move(picture), nullptr, nullptr, *FEngineClass, snapshot, *FProgress, &FCancel, work);
    if (Terminated())
      return;
    // A failed conversion is logged with its error and writes nothing.
    if (!work.ResultHandle)
      throw Exception(work.Error.empty() ? std::string("Conversion failed") : work.Error);

    fs::create_directories(FDestFolder);
    name = PxExtractFileName(AFileName);
    // Native without a native file: the picture is written instead, and the log says why.
    const bool fallback = FFormat == TPxBatchFormat::bfNative && (!work.Streams || work.Streams->Count() == 0);
    // Outputs are named after the input's name without its extension; when that would replace an output of
    // an earlier file of this batch (photo.jpg and photo.png), after its whole name (photo.png.bmp).
    TOutputs outputs;
    std::string renamed;
    try {
      WriteOutputs(work, PxChangeFileExt(name, ""), outputs);
    } catch (const TOutputClash &clash) {
      TOutputs second;
      try {
        WriteOutputs(work, name, second);
      } catch (const TOutputClash &again) {
        throw Exception("Not written: its output " + PxExtractFileName(clash.Path) + " is " + clash.Owner + "'s, and " +
                        PxExtractFileName(again.Path) + " is " + again.Owner + "'s");
      }
      outputs = std::move(second);
      renamed =
          "named after the whole file name, as " + PxExtractFileName(clash.Path) + " is the output of " + clash.Owner;
    }
    for (const std::string &path : outputs)
      FOutputs.emplace(PxCanonicalPath(path), name);
    if (fallback)
      ++FFallbacks;
    else
      FFilesWritten += static_cast<int32_t>(outputs.size());
    // The line says what was written first, then why it was named so, that the picture was read reduced,
    // then what was left out and why.
    const std::string leftOut = FFormat == TPxBatchFormat::bfNative ? PxLeftOutText(work.Streams.get()) : "";
    std::vector<std::string> parts;
    if (fallback) {
      parts.push_back("written as " + PxExtractFileName(outputs.front()) + " instead of a native file: " +
                      PxNoNativeFileReason(work.Streams.get(), FEngineClass->PlatformName(), FEngineClass->ModeName()));
    } else if (!leftOut.empty()) {
      std::string written = "wrote ";
      for (const std::string &path : outputs)
        written.append(&path == &outputs.front() ? "" : ", ").append(PxExtractFileName(path));
      parts.push_back(written);
    } else {
      parts.push_back("OK");
    }
    if (!renamed.empty())
      parts.push_back(renamed);
    if (!reduction.empty())
      parts.push_back(reduction);
    if (!fallback && !leftOut.empty())
      parts.push_back("left out: " + leftOut);
    std::string line = name + ": ";
    for (const std::string &part : parts)
      line.append(&part == &parts.front() ? "" : "; ").append(part);
    AddLog(line);
  } catch (const std::exception &e) {
    AddLog(name + ": " + e.what());
    std::lock_guard<std::mutex> lock(FLock);
    ++FFailed;
  }
}
