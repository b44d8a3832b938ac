#include "Classes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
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

std::string FolderOf(const std::string &AFileName) {
  const size_t slash = AFileName.find_last_of('/');
  return slash == std::string::npos ? std::string() : AFileName.substr(0, slash + 1);
}

bool IsFolder(const std::string &AFolder) {
  struct stat folder;
  return stat(AFolder.empty() ? "." : AFolder.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
}

// The hidden files of the saves in progress, for the signal handler: slots of entries that the handler
// reads with lock-free loads only.  An entry is two C strings one after the other: the hidden name, then
// the name it goes back to ("" for a file that is only removed: a temporary file, or a replaced file once
// its save is whole).  An entry is freed after its slot was changed, unless a handler has started (it may
// be reading it); the process then ends anyway.
constexpr int HiddenFileSlots = 64;
static_assert(std::atomic<char *>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
std::atomic<char *> HiddenFiles[HiddenFileSlots];
std::atomic<bool> SignalCleaning{false};

char *NewHiddenEntry(const std::string &AName, const std::string &ARestoreTo) {
  char *entry = static_cast<char *>(std::malloc(AName.size() + ARestoreTo.size() + 2));
  if (entry) {
    std::memcpy(entry, AName.c_str(), AName.size() + 1);
    std::memcpy(entry + AName.size() + 1, ARestoreTo.c_str(), ARestoreTo.size() + 1);
  }
  return entry;
}

void FreeHiddenEntry(char *AEntry) {
  if (!SignalCleaning.load())
    std::free(AEntry);
}

// The name an entry goes back to: the string after its hidden name (a plain loop, safe in a handler).
const char *RestoreName(const char *AEntry) {
  while (*AEntry)
    ++AEntry;
  return AEntry + 1;
}

// The slot that holds AFileName (to be renamed back to ARestoreTo by a signal, when given), or -1 when
// every slot is taken (the file is then still handled on every error path, only not by a signal).
int RegisterHiddenFile(const std::string &AFileName, const std::string &ARestoreTo) {
  char *entry = NewHiddenEntry(AFileName, ARestoreTo);
  if (!entry)
    return -1;
  for (int i = 0; i < HiddenFileSlots; ++i) {
    char *expected = nullptr;
    if (HiddenFiles[i].compare_exchange_strong(expected, entry))
      return i;
  }
  std::free(entry);
  return -1;
}

// The file of the slot is from now on only removed by a signal (its entry is replaced in one store).
void StopRestoringHiddenFile(int ASlot) {
  if (ASlot < 0)
    return;
  const char *entry = HiddenFiles[ASlot].load();
  if (char *removed = NewHiddenEntry(entry, ""))
    FreeHiddenEntry(HiddenFiles[ASlot].exchange(removed));
}

void UnregisterHiddenFile(int ASlot) {
  if (ASlot >= 0)
    FreeHiddenEntry(HiddenFiles[ASlot].exchange(nullptr));
}

// Only async-signal-safe calls: unlink, rename and raise.  The temporary files go first; then each file a
// save was replacing goes back under its name, whether it stood aside as a second name (a hard link: the
// rename then only drops that name, or puts the old file back over a new one already renamed) or moved
// aside where the file system has no links (its only copy: never removed, only renamed back).  A save
// stopped before it was whole thus leaves the old files.  SA_RESETHAND gave the signal its default action
// back; it is blocked while the handler runs, so the raised signal ends the process once the handler
// returns.
extern "C" void RemoveHiddenFilesAndEnd(int ASignal) {
  SignalCleaning.store(true);
  for (std::atomic<char *> &slot : HiddenFiles)
    if (const char *name = slot.load(); name && !*RestoreName(name))
      unlink(name);
  for (std::atomic<char *> &slot : HiddenFiles)
    if (const char *name = slot.load(); name && *RestoreName(name))
      if (rename(name, RestoreName(name)) == 0)
        unlink(name); // a second name of the file now back in place; gone already when it moved
  raise(ASignal);
}

// A caught SIGXFSZ fails the write with EFBIG, as an ignored one does; unlike an ignored one it is reset to
// the default action in the programs this one starts (a browser opened from the About box).
extern "C" void FailWritePastFileSizeLimit(int) {}

// A fresh hidden name in AFolder: short, so that it fits wherever the target's own name does.  A name
// already on the disk (left by an earlier process of the same number) is passed over, since the name is
// registered for a signal before the call that makes it: a signal then never touches a file not the save's.
std::string HiddenName(const std::string &AFolder) {
  static std::atomic<uint32_t> counter{0};
  std::string name;
  struct stat existing;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = AFolder + ".pixtrel-" + std::to_string(getpid()) + "-" +
           std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
    if (lstat(name.c_str(), &existing) != 0 && errno == ENOENT)
      break;
  }
  return name;
}

// A hidden file of a save: its name and its slot in the signal handler's list.
class THiddenFile {
public:
  THiddenFile() = default;
  THiddenFile(const THiddenFile &) = delete;
  THiddenFile &operator=(const THiddenFile &) = delete;
  ~THiddenFile() { Remove(); }

  const std::string &Name() const { return FName; }
  bool Empty() const { return FName.empty(); }
  // Takes a name before the call that makes it (Forget it when the call fails), so that no moment of a save
  // leaves a hidden file a signal does not know; ARestoreTo: the name a signal renames it back to.
  void Set(std::string AName, const std::string &ARestoreTo = {}) {
    Forget();
    FName = std::move(AName);
    FSlot = RegisterHiddenFile(FName, ARestoreTo);
  }
  // A signal from now on removes the file instead of renaming it back.
  void StopRestoring() { StopRestoringHiddenFile(FSlot); }
  // The file no longer has this name (renamed, or kept on purpose), or never got it (its call failed).
  void Forget() {
    UnregisterHiddenFile(FSlot);
    FSlot = -1;
    FName.clear();
  }
  void Remove() {
    if (!FName.empty())
      unlink(FName.c_str());
    Forget();
  }

private:
  std::string FName;
  int FSlot = -1;
};

// Makes a hidden file in AFolder with O_EXCL, so that nothing already there is followed or reused; AFile
// takes its name before the open.  -1 with errno set when none could be made.
int CreateHiddenFile(const std::string &AFolder, THiddenFile &AFile) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    AFile.Set(HiddenName(AFolder));
    const int fd = open(AFile.Name().c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
      return fd;
    const int error = errno;
    AFile.Forget();
    errno = error;
    if (error != EEXIST)
      break;
  }
  return -1;
}

} // namespace

std::string FollowLinks(const std::string &AFileName) {
  std::string name = AFileName;
  // As many links as the system follows in one path; a longer chain counts as a loop, as there.
  constexpr int MaxLinks = 40;
  for (int links = 0; links <= MaxLinks; ++links) {
    struct stat own;
    if (lstat(name.c_str(), &own) != 0 || !S_ISLNK(own.st_mode))
      return name;
    char target[PATH_MAX];
    const ssize_t length = readlink(name.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target)
      return {};
    const std::string to(target, static_cast<size_t>(length));
    name = to.front() == '/' ? to : FolderOf(name) + to; // relative to the link's own folder
  }
  return {};
}

void InstallSaveSignalHandlers() {
  struct sigaction oldSize {};
  if (sigaction(SIGXFSZ, nullptr, &oldSize) == 0 && (oldSize.sa_flags & SA_SIGINFO) == 0 &&
      oldSize.sa_handler == SIG_DFL) {
    struct sigaction action {};
    action.sa_handler = FailWritePastFileSizeLimit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGXFSZ, &action, nullptr);
  }
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL)
      continue;
    struct sigaction action {};
    action.sa_handler = RemoveHiddenFilesAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(sig, &action, nullptr);
  }
}

// The temporary file of one target, removed unless it was renamed over the target; and, during Commit,
// the file it replaced, kept under a hidden name of its own until the whole save has been renamed.
class TSafeFileSave::TTempFile : public TStream {
public:
  explicit TTempFile(const std::string &AFileName) : FFileName(AFileName), FTarget(FollowLinks(AFileName)) {
    // A link stays a link: the file at the end of its chain is replaced, or made when it is not there yet
    // but its folder is.  A link in a loop, or to a name in no folder, leads nowhere a file can be made.
    struct stat existing;
    const bool exists = !FTarget.empty() && stat(FTarget.c_str(), &existing) == 0;
    if (FTarget.empty() || (!exists && FTarget != AFileName && !IsFolder(FolderOf(FTarget))))
      throw EFOpenError("Cannot create file \"" + FFileName + "\". It is a link that leads nowhere it can be written");
    // Only an ordinary file is replaced: a rename would put a file in the place of a device, a named pipe
    // or a socket (a link is followed: what it leads to counts).
    if (exists && !S_ISREG(existing.st_mode))
      throw EFOpenError("Cannot create file \"" + FFileName + "\". It is " + SpecialFileKind(existing.st_mode) +
                        ", not a file");
    // A file we may not write stays refused, as opening it for writing would refuse it; a rename alone
    // would replace it.
    if (exists && access(FTarget.c_str(), W_OK) != 0)
      throw EFOpenError("Cannot create file \"" + FFileName + "\". " + SystemReason(errno));
    const int fd = CreateHiddenFile(FolderOf(FTarget), FTemp);
    if (fd < 0)
      throw EFOpenError("Cannot create file \"" + FFileName + "\". " + SystemReason(errno));
    if (exists)
      (void)fchmod(fd, existing.st_mode & 07777);
    FFile = fdopen(fd, "w+b");
    if (!FFile) {
      const int error = errno;
      close(fd);
      throw EFOpenError("Cannot create file \"" + FFileName + "\". " + SystemReason(error));
    }
  }
  ~TTempFile() override {
    if (FFile)
      std::fclose(FFile);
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
  // The temporary file becomes the target; the file it replaces stays under a hidden name until
  // Restore or DropPrevious.
  void Replace() {
    KeepPrevious();
    if (std::rename(FTemp.Name().c_str(), FTarget.c_str()) != 0) {
      const int error = errno;
      // A moved file is the only copy: back under its name, or (when even that fails) left under its
      // hidden name, never removed.
      if (FPreviousMoved) {
        (void)std::rename(FPrevious.Name().c_str(), FTarget.c_str());
        FPrevious.Forget();
      }
      throw EWriteError("Cannot replace file \"" + FFileName + "\". " + SystemReason(error));
    }
    FTemp.Forget();
    FReplaced = true;
  }
  // Undoes Replace: the previous file back under its name, or the new one removed when there was none.
  void Restore() noexcept {
    if (!FReplaced)
      return;
    FReplaced = false;
    if (FPrevious.Empty())
      unlink(FTarget.c_str());
    else if (std::rename(FPrevious.Name().c_str(), FTarget.c_str()) == 0)
      FPrevious.Forget();
    else
      FPrevious.Forget(); // the only copy of the previous file: left under its hidden name, never removed
  }
  // The whole save is in place: the replaced file is no longer put back by a signal, then goes.
  void Settle() noexcept { FPrevious.StopRestoring(); }
  void DropPrevious() noexcept { FPrevious.Remove(); }

private:
  // A second name for the file the rename will replace: a hard link, so that the target is never missing;
  // where the file system has no links, the file itself moves aside.
  void KeepPrevious() {
    struct stat existing;
    if (lstat(FTarget.c_str(), &existing) != 0 || S_ISDIR(existing.st_mode))
      return; // nothing to keep; a folder in the way makes the rename fail
    // link() never replaces what is there: a name taken by someone else is passed over.  The name is
    // registered before the link is made: a signal in the call puts the file back (only drops the name).
    int error = EEXIST;
    for (int attempt = 0; error == EEXIST && attempt < 100; ++attempt) {
      FPrevious.Set(HiddenName(FolderOf(FTarget)), FTarget);
      error = link(FTarget.c_str(), FPrevious.Name().c_str()) == 0 ? 0 : errno;
      if (error == EEXIST)
        FPrevious.Forget();
    }
    if (error == 0)
      return;
    if (error != EEXIST) {
      // No links here: the file itself moves aside under the name registered, so a signal from now on
      // renames it back, never removes it.
      if (std::rename(FTarget.c_str(), FPrevious.Name().c_str()) == 0) {
        FPreviousMoved = true;
        return;
      }
      error = errno;
      FPrevious.Forget();
    }
    throw EWriteError("Cannot replace file \"" + FFileName + "\". " + SystemReason(error));
  }

  std::string FFileName; // as given, for messages
  std::string FTarget;   // the file replaced
  THiddenFile FTemp;
  THiddenFile FPrevious;
  bool FPreviousMoved = false;
  bool FReplaced = false;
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
  size_t replaced = 0;
  try {
    for (; replaced < FFiles.size(); ++replaced)
      FFiles[replaced]->Replace();
  } catch (...) {
    while (replaced > 0)
      FFiles[--replaced]->Restore();
    throw;
  }
  for (const std::unique_ptr<TTempFile> &file : FFiles)
    file->Settle();
  for (const std::unique_ptr<TTempFile> &file : FFiles)
    file->DropPrevious();
}

void SaveFileSafely(const std::string &AFileName, const std::function<void(TStream &)> &AWrite) {
  TSafeFileSave save;
  AWrite(save.Add(AFileName));
  save.Commit();
}
