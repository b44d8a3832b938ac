// Byte streams: the interface that writers fill and readers read, an in-memory stream and a file
// stream.  A stream is used by one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SysUtils.h"

enum class TSeekOrigin : uint8_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
public:
  virtual ~TStream() = default;

  // Reads up to count bytes; returns how many were read (0 at the end).
  virtual int64_t Read(void *buffer, int64_t count) = 0;
  // Writes count bytes; returns how many were written.
  virtual int64_t Write(const void *buffer, int64_t count) = 0;
  // Moves the position; returns the new position.  Raises EStreamError for a position before 0.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t GetSize();
  virtual void SetSize(int64_t newSize) = 0;

  int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }

  // Exactly count bytes or EReadError / EWriteError.
  void ReadBuffer(void *buffer, int64_t count);
  void WriteBuffer(const void *buffer, int64_t count);
  // Copies count bytes from source (count 0: the whole source from its start); returns the count.
  int64_t CopyFrom(TStream &source, int64_t count);
};

// A growable block of memory.  Memory() stays valid until the size grows.
class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : FData(std::move(bytes)) {}

  int64_t Read(void *buffer, int64_t count) override;
  int64_t Write(const void *buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t newSize) override;

  void Clear();
  uint8_t *Memory() { return FData.data(); }
  const uint8_t *Memory() const { return FData.data(); }
  const std::vector<uint8_t> &Bytes() const { return FData; }
  void LoadFromStream(TStream &source);
  void SaveToStream(TStream &dest) const;
  void LoadFromFile(const std::string &fileName);
  void SaveToFile(const std::string &fileName) const;

private:
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};

// File open modes, as the run-time's fmCreate / fmOpenRead / fmOpenWrite / fmOpenReadWrite.
enum class TFileMode : uint8_t { fmOpenRead, fmOpenWrite, fmOpenReadWrite, fmCreate };

// A file on disk.  Raises EFOpenError naming the file when it cannot be opened.
// Opens an ordinary file for reading without ever waiting (a named pipe is refused, not read) and returns
// its descriptor.  EFOpenError otherwise, in the user's words: "The file "x" does not exist", "The file
// "x" cannot be read. Permission denied", ""x" is a folder, not a file" (a named pipe, a socket, a device).
int OpenRegularFileForReading(const std::string &fileName);
// The same check alone, for a file about to be read.
void CheckReadableFile(const std::string &fileName);

// fmOpenRead opens through OpenRegularFileForReading (its errors); the other modes raise EFOpenError
// "Cannot open file ..." or "Cannot create file ..." with the system's reason.
class TFileStream : public TStream {
public:
  TFileStream(const std::string &fileName, TFileMode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream &) = delete;
  TFileStream &operator=(const TFileStream &) = delete;

  int64_t Read(void *buffer, int64_t count) override;
  int64_t Write(const void *buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;
  const std::string &FileName() const { return FFileName; }

private:
  std::FILE *FFile = nullptr;
  std::string FFileName;
};

// Saving that never leaves a cut file behind nor harms the file it replaces.  Each file of one save is
// written to a temporary file in its target's folder (a short hidden name, ".pixtrel-PID-N.tmp", so that
// any name the system allows can be saved); Commit flushes every one of them to the disk and only then
// renames each over its target, in the order added.  The save is all or nothing: the file each rename
// replaces is kept under a second hidden name until every rename has succeeded, and when a later rename
// fails the files already renamed are put back as they were (a target that did not exist is removed).
// Until Commit the targets are untouched; a save that fails or is dropped uncommitted removes its
// temporary files.  A replaced file keeps its permission bits, and one we may not write is refused as
// opening it would be.  A target that is a symbolic link stays a link: the save replaces the file at the
// end of its chain of links (FollowLinks), or makes that file when it is not there yet but its folder is;
// a link that leads nowhere a file can be made (a loop, a name in no folder) is refused by Add ("Cannot
// create file "x.scr". It is a link that leads nowhere it can be written") and stays as it is.
// Only ordinary files are replaced: a target (or the file a link leads to) that is a folder, a device, a
// named pipe or a socket is refused by Add and stays as it is.
// Write and flush failures raise EWriteError with the target's name and the system's reason ("No space
// left on device").  One save belongs to one thread; saves of several threads may run at once.
// The hidden files of the saves in progress are registered process-wide for InstallSaveSignalHandlers,
// each before the call that makes it, so that a stop inside that call leaves none.
class TSafeFileSave {
public:
  TSafeFileSave();
  ~TSafeFileSave();
  TSafeFileSave(const TSafeFileSave &) = delete;
  TSafeFileSave &operator=(const TSafeFileSave &) = delete;

  // The stream that writes the file AFileName (its temporary file), valid until Commit or destruction.
  // Raises EFOpenError naming AFileName when the temporary file cannot be made, when the target exists
  // and is no ordinary file ("Cannot create file "x". It is a named pipe, not a file"), or when it is a
  // link that leads nowhere a file can be made.
  TStream &Add(const std::string &AFileName);
  void Commit();

private:
  class TTempFile;
  std::vector<std::unique_ptr<TTempFile>> FFiles;
  bool FCommitted = false;
};

// The name the chain of symbolic links at AFileName ends at, which a save of AFileName writes: AFileName
// itself when it is no link, else the first name of the chain that is none (it may not exist yet); each
// link's target is read from the link's own folder.  Empty when the chain does not end (a loop, or more
// links than the system follows in one path).
std::string FollowLinks(const std::string &AFileName);

// One file through TSafeFileSave: AWrite fills the stream, then the file replaces AFileName.
void SaveFileSafely(const std::string &AFileName, const std::function<void(TStream &)> &AWrite);

// Makes the ways a process is stopped leave no hidden file of a save behind and no file it was replacing
// lost.  SIGXFSZ (the file-size limit), where it has the default action, is caught and does nothing, so
// that a write past the limit fails as an error ("File too large") and the save cleans up as after any
// error; caught rather than ignored, since programs this one starts keep an ignored signal ignored but get a
// caught one's default action back.  SIGTERM, SIGINT and SIGHUP, where they would end
// the process (their disposition is the default one), first remove the temporary files of every save in
// progress and put back every file a save was replacing (also one that moved aside on a file system
// without hard links), then end the process as they would have: a save stopped before every file took its
// name leaves the old files.
// Call it once at start-up, before other threads start (the program and the developer tool do).
void InstallSaveSignalHandlers();
