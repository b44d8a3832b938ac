#include "Classes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int64_t TStream::GetSize() {
  int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void *buffer, int64_t count) {
  if (count != 0 && Read(buffer, count) != count)
    throw EReadError();
}

void TStream::WriteBuffer(const void *buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count)
    throw EWriteError();
}

int64_t TStream::CopyFrom(TStream &source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.GetSize();
  }
  int64_t result = count;
  uint8_t buffer[65536];
  while (count > 0) {
    int64_t n = std::min<int64_t>(count, sizeof buffer);
    source.ReadBuffer(buffer, n);
    WriteBuffer(buffer, n);
    count -= n;
  }
  return result;
}

int64_t TMemoryStream::Read(void *buffer, int64_t count) {
  if (count <= 0 || FPosition >= GetSize())
    return 0;
  int64_t n = std::min(count, GetSize() - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void *buffer, int64_t count) {
  if (count <= 0)
    return 0;
  int64_t end = FPosition + count;
  if (end > GetSize())
    FData.resize(static_cast<size_t>(end));
  std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? FPosition : GetSize();
  int64_t pos = base + offset;
  if (pos < 0)
    throw EStreamError("Invalid stream position");
  FPosition = pos;
  return pos;
}

void TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0)
    throw EStreamError("Invalid stream size");
  FData.resize(static_cast<size_t>(newSize));
  FPosition = std::min(FPosition, newSize);
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream &source) {
  source.SetPosition(0);
  int64_t size = source.GetSize();
  SetSize(size);
  if (size > 0)
    source.ReadBuffer(FData.data(), size);
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream &dest) const {
  dest.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}

void TMemoryStream::LoadFromFile(const std::string &fileName) {
  TFileStream f(fileName, TFileMode::fmOpenRead);
  LoadFromStream(f);
}

void TMemoryStream::SaveToFile(const std::string &fileName) const {
  SaveFileSafely(fileName, [this](TStream &AStream) { SaveToStream(AStream); });
}

namespace {

// What a path that is no ordinary file is, for the user ("a named pipe").
const char *SpecialFileKind(mode_t mode) {
  if (S_ISDIR(mode))
    return "a folder";
  if (S_ISFIFO(mode))
    return "a named pipe";
  if (S_ISSOCK(mode))
    return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode))
    return "a device";
  return "not an ordinary file";
}

} // namespace

int OpenRegularFileForReading(const std::string &fileName) {
  // Opened without waiting (a named pipe would block until a writer came), then refused unless it is an
  // ordinary file; reads on it block as usual.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR)
      throw EFOpenError("The file \"" + fileName + "\" does not exist");
    throw EFOpenError("The file \"" + fileName + "\" cannot be read. " + std::strerror(error));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    throw EFOpenError("The file \"" + fileName + "\" cannot be read. " + std::strerror(error));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw EFOpenError("\"" + fileName + "\" is " + SpecialFileKind(st.st_mode) + ", not a file");
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0)
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

void CheckReadableFile(const std::string &fileName) {
  ::close(OpenRegularFileForReading(fileName));
}

TFileStream::TFileStream(const std::string &fileName, TFileMode mode) : FFileName(fileName) {
  if (mode == TFileMode::fmOpenRead) {
    const int fd = OpenRegularFileForReading(fileName);
    FFile = ::fdopen(fd, "rb");
    if (!FFile) {
      const int error = errno;
      ::close(fd);
      throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(error));
    }
    return;
  }
  const char *m = "rb";
  switch (mode) {
  case TFileMode::fmOpenRead: m = "rb"; break;
  case TFileMode::fmOpenWrite:
  case TFileMode::fmOpenReadWrite: m = "r+b"; break;
  case TFileMode::fmCreate: m = "w+b"; break;
  }
  FFile = std::fopen(fileName.c_str(), m);
  if (!FFile) {
    const char *verb = mode == TFileMode::fmCreate ? "create" : "open";
    throw EFOpenError(std::string("Cannot ") + verb + " file \"" + fileName + "\". " + std::strerror(errno));
  }
}

TFileStream::~TFileStream() {
  if (FFile)
    std::fclose(FFile);
}

int64_t TFileStream::Read(void *buffer, int64_t count) {
  if (count <= 0)
    return 0;
  return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), FFile));
}

int64_t TFileStream::Write(const void *buffer, int64_t count) {
  if (count <= 0)
    return 0;
  return static_cast<int64_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), FFile));
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  if (fseeko(FFile, offset, whence) != 0)
    throw EStreamError("Invalid stream position");
  return static_cast<int64_t>(ftello(FFile));
}

void TFileStream::SetSize(int64_t newSize) {
  std::fflush(FFile);
  if (ftruncate(fileno(FFile), newSize) != 0)
    throw EWriteError();
}

// ---- Safe saving ----

namespace {

std::string SystemReason(int AError) {
  return std::strerror(AError);
}

[[noreturn]] void RaiseCannotWrite(const std::string &AFileName, int AError) {
  throw EWriteError("Cannot write file \"" + AFileName + "\". " + SystemReason(AError));
}

// The file a save replaces: a symbolic link's final target, so that the link stays.
std::string ResolveTarget(const std::string &AFileName) {
  struct stat link;
  if (lstat(AFileName.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
    return AFileName;
  char resolved[PATH_MAX];
  return realpath(AFileName.c_str(), resolved) ? std::string(resolved) : AFileName;
}

std::string FolderOf(const std::string &AFileName) {
  const size_t slash = AFileName.find_last_of('/');
  return slash == std::string::npos ? std::string() : AFileName.substr(0, slash + 1);
}

std::string BareNameOf(const std::string &AFileName) {
  const size_t slash = AFileName.find_last_of('/');
  return slash == std::string::npos ? AFileName : AFileName.substr(slash + 1);
}

} // namespace

// The temporary file of one target: a hidden name beside it, made with O_EXCL so that nothing already
// there is followed or reused, and removed unless it was renamed over the target.
class TSafeFileSave::TTempFile : public TStream {
public:
  explicit TTempFile(const std::string &AFileName) : FFileName(AFileName), FTarget(ResolveTarget(AFileName)) {
    struct stat existing;
    const bool exists = stat(FTarget.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
      throw EFOpenError("Cannot create file \"" + FFileName + "\". " + SystemReason(EISDIR));
    // A file we may not write stays refused, as opening it for writing would refuse it; a rename alone
    // would replace it.
    if (exists && access(FTarget.c_str(), W_OK) != 0)
      throw EFOpenError("Cannot create file \"" + FFileName + "\". " + SystemReason(errno));
    static std::atomic<uint32_t> counter{0};
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
      FTempName = FolderOf(FTarget) + "." + BareNameOf(FTarget) + "." + std::to_string(getpid()) + "-" +
                  std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
      fd = open(FTempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST)
        break;
    }
    if (fd < 0) {
      const int error = errno;
      FTempName.clear();
      throw EFOpenError("Cannot create file \"" + FFileName + "\". " + SystemReason(error));
    }
    if (exists)
      (void)fchmod(fd, existing.st_mode & 07777);
    FFile = fdopen(fd, "w+b");
    if (!FFile) {
      const int error = errno;
      close(fd);
      Discard();
      throw EFOpenError("Cannot create file \"" + FFileName + "\". " + SystemReason(error));
    }
  }
  ~TTempFile() override {
    if (FFile)
      std::fclose(FFile);
    Discard();
  }

  int64_t Read(void *buffer, int64_t count) override {
    if (count <= 0)
      return 0;
    return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), FFile));
  }
  int64_t Write(const void *buffer, int64_t count) override {
    if (count <= 0)
      return 0;
    if (std::fwrite(buffer, 1, static_cast<size_t>(count), FFile) != static_cast<size_t>(count))
      RaiseCannotWrite(FFileName, errno);
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    if (fseeko(FFile, offset, whence) != 0)
      throw EStreamError("Invalid stream position");
    return static_cast<int64_t>(ftello(FFile));
  }
  void SetSize(int64_t newSize) override {
    if (std::fflush(FFile) != 0 || ftruncate(fileno(FFile), newSize) != 0)
      RaiseCannotWrite(FFileName, errno);
  }

  // Every byte on the disk and the file closed: the step that reports a full disk.
  void Finish() {
    const bool flushed = std::fflush(FFile) == 0 && fsync(fileno(FFile)) == 0;
    const int error = errno;
    const bool closed = std::fclose(FFile) == 0;
    FFile = nullptr;
    if (!flushed || !closed)
      RaiseCannotWrite(FFileName, flushed ? errno : error);
  }
  void Replace() {
    if (std::rename(FTempName.c_str(), FTarget.c_str()) != 0)
      throw EWriteError("Cannot replace file \"" + FFileName + "\". " + SystemReason(errno));
    FTempName.clear();
  }

private:
  void Discard() {
    if (!FTempName.empty())
      std::remove(FTempName.c_str());
    FTempName.clear();
  }

  std::string FFileName; // as given, for messages
  std::string FTarget;   // the file replaced
  std::string FTempName;
  std::FILE *FFile = nullptr;
};

TSafeFileSave::TSafeFileSave() = default;

TSafeFileSave::~TSafeFileSave() = default;

TStream &TSafeFileSave::Add(const std::string &AFileName) {
  if (FCommitted)
    throw EStreamError("The save of \"" + AFileName + "\" has already been committed");
  FFiles.push_back(std::make_unique<TTempFile>(AFileName));
  return *FFiles.back();
}

void TSafeFileSave::Commit() {
  FCommitted = true;
  for (const std::unique_ptr<TTempFile> &file : FFiles)
    file->Finish();
  for (const std::unique_ptr<TTempFile> &file : FFiles)
    file->Replace();
}

void SaveFileSafely(const std::string &AFileName, const std::function<void(TStream &)> &AWrite) {
  TSafeFileSave save;
  AWrite(save.Add(AFileName));
  save.Commit();
}
