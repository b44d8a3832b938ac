/*
 * Wraps a POSIX file descriptor as a stream and reports failures to open or resize as Windows
 * error codes. The constructor turns the mode word into open flags, and the destructor closes the
 * descriptor. Reading, writing and seeking share the descriptor's one file position, so each
 * transfer starts where the last call left it. Read and Write do not raise on failure: the
 * returned count tells how far they got.
 */
#include "zorvShellBaseExtensionStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SysUtils.h"

namespace {

[[noreturn]] void RaiseModeError(const std::string &fileName, const char *group) {
  throw EFileStreamError(fileName + ": Invalid " + group + " mode");
}

bool FolderExists(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Repeats a read or write until count bytes are done, the end is reached or it fails; returns the bytes done.
template <class TCall> int64_t Transfer(int64_t count, TCall call) {
  // A system call may do less than asked: if 100 bytes are wanted and the calls give 60, then 0,
  // the result is 60. An error after some bytes also ends the loop and returns those bytes, so a
  // short count does not tell the end from a failure.
  int64_t done = 0;
  while (done < count) {
    ssize_t n = call(done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += n;
  }
  return done;
}

} // namespace

uint32_t WindowsErrorFromErrno(int errorNumber, const std::string &path) {
  switch (errorNumber) {
  case ENOENT: {
    // ENOENT does not say which part of the path is missing, so the parent folder is looked up:
    // "/a/b.txt" checks "/a", "/b.txt" checks "/", and "b.txt" checks the current folder.
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return FolderExists(folder) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  }
  case ENOTDIR: return ERROR_PATH_NOT_FOUND;
  case EACCES:
  case EPERM:
  case EROFS:
  case EISDIR: return ERROR_ACCESS_DENIED;
  case EMFILE:
  case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
  case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
  case EBUSY:
  case ETXTBSY: return ERROR_SHARING_VIOLATION;
  case EEXIST: return ERROR_FILE_EXISTS;
  case ENOSPC:
  case EFBIG: return ERROR_DISK_FULL;
  case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
  case EINVAL: return ERROR_INVALID_PARAMETER;
  default: return ERROR_GEN_FAILURE;
  }
}

TzorvFileStream::TzorvFileStream(const std::string &fileName, uint32_t mode) {
  int flags;
  // Each group of bits is checked before open is called, so a bad mode word cannot create or empty
  // a file. For example, 0x1002 gives O_RDWR | O_CREAT | O_TRUNC.
  switch (mode & 0xF) {
  case 0: flags = O_RDONLY; break;
  case 1: flags = O_WRONLY; break;
  case 2: flags = O_RDWR; break;
  default: RaiseModeError(fileName, "access");
  }
  switch (mode & 0xF0) {
  case 0x00:
  case 0x10:
  case 0x20:
  case 0x30:
  case 0x40: break;
  default: RaiseModeError(fileName, "share");
  }
  switch (mode & 0xF000) {
  case 0x0000: break;
  case 0x1000: flags |= O_CREAT | O_TRUNC; break;
  default: RaiseModeError(fileName, "create");
  }
  // A signal can interrupt open, which is then repeated. The permissions 0666 matter only for a
  // newly created file and are narrowed by the process's umask.
  do
    FHandle = ::open(fileName.c_str(), flags | O_CLOEXEC, 0666);
  while (FHandle < 0 && errno == EINTR);
  if (FHandle < 0)
    throw EOSError(WindowsErrorFromErrno(errno, fileName));
  // Opening a folder just for reading succeeds on POSIX systems, so the type is checked on the
  // open descriptor. It is closed here because the destructor does not run when the constructor
  // throws.
  struct stat st;
  if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(FHandle);
    FHandle = -1;
    throw EOSError(ERROR_ACCESS_DENIED);
  }
}

TzorvFileStream::~TzorvFileStream() {
  if (FHandle >= 0)
    ::close(FHandle);
}

int64_t TzorvFileStream::Read(void *buffer, int64_t count) {
  // Each repeat continues behind the bytes already done.
  return Transfer(count,
                  [&](int64_t done, size_t n) { return ::read(FHandle, static_cast<uint8_t *>(buffer) + done, n); });
}

int64_t TzorvFileStream::Write(const void *buffer, int64_t count) {
  return Transfer(
      count, [&](int64_t done, size_t n) { return ::write(FHandle, static_cast<const uint8_t *>(buffer) + done, n); });
}

int64_t TzorvFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  // A position beyond the end is accepted by lseek and does not change the file's size; one before
  // the start fails.
  off_t pos = ::lseek(FHandle, static_cast<off_t>(offset), whence);
  if (pos < 0)
    throw EStreamError("Invalid stream position");
  return static_cast<int64_t>(pos);
}

int64_t TzorvFileStream::GetSize() {
  struct stat st;
  // A failed query gives 0, the same as an empty file.
  if (::fstat(FHandle, &st) != 0)
    return 0;
  return static_cast<int64_t>(st.st_size);
}

void TzorvFileStream::SetSize(int64_t newSize) {
  if (newSize < 0)
    throw EOSError(ERROR_INVALID_PARAMETER);
  // The file position stays where it was, even when the file becomes shorter. Added bytes read as
  // zeros.
  if (::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0) {
    // A descriptor not open for writing answers EBADF or EINVAL.
    int error = errno;
    throw EOSError(error == EBADF || error == EINVAL ? ERROR_ACCESS_DENIED : WindowsErrorFromErrno(error, "."));
  }
}

std::unique_ptr<TzorvFileStream> OpenFileStream(const std::string &fileName, uint32_t mode) {
  return std::make_unique<TzorvFileStream>(fileName, mode);
}
