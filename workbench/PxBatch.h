// The batch converter's thread: converts every picture of a folder (or a given file list) with one
// engine class and a snapshot of its options, through the driver's resize and work jobs, and writes the
// results into a destination folder as BMP, PNG, GIF or the mode's native files.
//
// Threads: the batch runs on its own thread, started by the constructor.  The main thread reads its
// state only through GetState and PopLog and writes only through Cancel; the lock guards the current
// file, the counters, the progress reset and the log.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class TPxDestEngineClass;
class TPxDestEngineOptions;
class TPxDestProgress;
struct TPxDestWorkJob;

enum class TPxBatchFormat : int32_t { bfBMP = 0, bfPNG = 1, bfGIF = 2, bfNative = 3 };

class TPxBatchThread {
public:
  // AFiles empty: the picture files of ASourceFolder.  The options are copied at once.
  TPxBatchThread(const std::vector<std::string> &AFiles, const std::string &ASourceFolder,
                 const std::string &ADestFolder, const TPxDestEngineClass &AEngineClass, TPxDestEngineOptions &AOptions,
                 TPxBatchFormat AFormat);
  // Cancels and waits for the thread.
  ~TPxBatchThread();
  TPxBatchThread(const TPxBatchThread &) = delete;
  TPxBatchThread &operator=(const TPxBatchThread &) = delete;

  // Stops after the file in work (whose conversion sees the cancel byte); that file and the later ones
  // get no log line, and the log no last line of counts.
  void Cancel();
  bool Finished() const { return FFinished.load(std::memory_order_acquire); }
  void WaitFor();
  // Done, count, and a position of maximum count * 100 that advances with the file in work.
  void GetState(int32_t &ADone, int32_t &ACount, int32_t &APosition, int32_t &AMaximum) const;
  // The oldest log line not yet taken, "" when none is left.
  std::string PopLog();
  // The files that did not convert or were not written (each has its log line), and a run that failed
  // as a whole (no file list, no destination folder).
  int32_t FailedCount() const;

private:
  void Execute();
  void ProcessFile(const std::string &AFileName);
  using TOutputs = std::vector<std::string>;
  // Writes the outputs of one file named after AStem (in the destination folder) as one save, and lists
  // their paths in AWritten.  Raises before writing when a path leads out of the destination folder (a
  // link), or is one of the inputs or an output of an earlier file.
  void WriteOutputs(const TPxDestWorkJob &AWork, const std::string &AStem, TOutputs &AWritten) const;
  // The log's last line: the files written (native files for "Native"), the pictures written as BMP
  // instead of a native file, and the pictures that failed.
  std::string SummaryLine() const;
  void AddLog(const std::string &ALine);
  bool Terminated() const { return FCancel.load(std::memory_order_relaxed) != 0; }

  std::atomic<uint8_t> FCancel{0};
  std::string FSourceFolder;
  std::vector<std::string> FFiles;
  std::string FDestFolder;
  std::string FDestPath; // the destination's canonical path with its '/': every output lies below it
  const TPxDestEngineClass *FEngineClass;
  std::unique_ptr<TPxDestEngineOptions> FOptions;
  TPxBatchFormat FFormat;
  std::set<std::string> FInputPaths; // canonical paths of the files being converted
  // The canonical paths written so far with the bare name of the input each was written for; only the
  // batch thread uses it.
  std::map<std::string, std::string> FOutputs;
  // Counts of the batch thread for the last line: the files written (native files when the format is
  // "Native") and the pictures written as BMP for want of a native file.
  int32_t FFilesWritten = 0;
  int32_t FFallbacks = 0;

  mutable std::mutex FLock;
  std::string FCurrentFile;
  int32_t FDone = 0;
  int32_t FCount = 0;
  int32_t FFailed = 0;
  std::unique_ptr<TPxDestProgress> FProgress;
  std::deque<std::string> FLog;

  std::atomic<bool> FFinished{false};
  std::thread FThread;
};
