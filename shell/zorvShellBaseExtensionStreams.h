// The library's file stream, opened by a mode word, and the translation of the system's error numbers
// into the Windows codes that EOSError carries.  A stream is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Classes.h"

// The mode word of file streams and file lists.  Bits 0-3 access: 0 read, 1 write, 2 read and write.
// Bits 4-7 sharing: 0x00 others may read and write, 0x10 exclusive, 0x20 others may read, 0x30 others may
// write, 0x40 others may read and write.  Bits 12-15 creation: 0x0000 open an existing file, 0x1000
// create the file or empty an existing one.  Bits 8-11 are ignored.
inline constexpr uint32_t zfmOpenRead = 0x0000;
inline constexpr uint32_t zfmOpenWrite = 0x0001;
inline constexpr uint32_t zfmOpenReadWrite = 0x0002;
inline constexpr uint32_t zfmShareExclusive = 0x0010;
inline constexpr uint32_t zfmShareDenyWrite = 0x0020;
inline constexpr uint32_t zfmShareDenyRead = 0x0030;
inline constexpr uint32_t zfmShareDenyNone = 0x0040;
inline constexpr uint32_t zfmCreate = 0x1000;

// A file opened by a mode word.  A bad group of the mode raises EFileStreamError "<file>: Invalid access
// mode" (or share, or create mode) before the file is touched; a file that cannot be opened raises
// EOSError with the Windows code of the failure (2 file not found, 3 path not found, 5 access denied, ...);
// a folder cannot be opened (5).  The sharing bits are checked but not enforced: the system has no
// mandatory sharing modes.
class TzorvFileStream : public TStream {
public:
  TzorvFileStream(const std::string &fileName, uint32_t mode);
  ~TzorvFileStream() override;
  TzorvFileStream(const TzorvFileStream &) = delete;
  TzorvFileStream &operator=(const TzorvFileStream &) = delete;

  // 0 at the end and when the file was not opened for this direction.
  int64_t Read(void *buffer, int64_t count) override;
  int64_t Write(const void *buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override;
  // Raises EOSError when the file cannot take the size.
  void SetSize(int64_t newSize) override;
  // The open file descriptor.
  int Handle() const { return FHandle; }

private:
  int FHandle = -1;
};

// A new TzorvFileStream on the file (mode 0 reads).
std::unique_ptr<TzorvFileStream> OpenFileStream(const std::string &fileName, uint32_t mode = zfmOpenRead);

// The Windows error code of an errno value for an operation on path: a missing file is 2, a missing folder
// on the way to it 3, a denied access 5, and so on.
uint32_t WindowsErrorFromErrno(int errorNumber, const std::string &path);
