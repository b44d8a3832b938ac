/*
 * Walks folders through opendir and readdir and describes each entry in a search record with
 * Windows-style attributes and times. FindFirst opens the directory and hands the caller a handle
 * that owns it; FindNext moves that handle on, and destroying it closes the directory. The name
 * put into the record is what OpenStream and OpenFolder open later, so the record must still be
 * the one last filled. The helpers of the base class drive the same protocol through the virtual
 * methods and so work over other lists too.
 */
#include "zorvShellBaseExtensionFileLists.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "Classes.h"
#include "SysUtils.h"
#include "zorvShellBaseExtensionStreams.h"

namespace {

// Seconds from 1 January 1601 to 1 January 1970.
constexpr int64_t FileTimeEpochOffset = 11644473600;

// Counts 100-nanosecond steps from 1601: 1 January 1970 gives 11644473600 * 10000000 =
// 116444736000000000. A time before 1601 becomes 0, the same value as no time.
uint64_t ToFileTime(const struct statx_timestamp &t) {
  int64_t ticks = (int64_t(t.tv_sec) + FileTimeEpochOffset) * 10000000 + t.tv_nsec / 100;
  return ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
}

// The record of a file from its status; false when the file cannot be found.  A link that leads nowhere
// is listed as itself.
bool FillFromStatus(const std::string &path, const std::string &fileName, TzorvSearchRec &rec) {
  struct statx st;
  unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
  // The first call follows a link; the second runs only when that fails and describes the link
  // itself.
  if (::statx(AT_FDCWD, path.c_str(), 0, mask, &st) != 0 &&
      ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, mask, &st) != 0)
    return false;
  uint32_t attributes = 0;
  bool folder = S_ISDIR(st.stx_mode);
  // A folder is not marked read-only whatever its mode. A file is read-only when owner, group and
  // others all lack the write bit, so 0444 is and 0644 is not; whether the current user may write
  // is not asked.
  if (folder)
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  else if ((st.stx_mode & 0222) == 0)
    attributes |= FILE_ATTRIBUTE_READONLY;
  if (!fileName.empty() && fileName[0] == '.')
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  // FILE_ATTRIBUTE_NORMAL is used only alone, when no other bit applies.
  if (attributes == 0)
    attributes = FILE_ATTRIBUTE_NORMAL;
  rec.Attributes = attributes;
  rec.ShellAttributes = FileAttributesToSfgao(attributes);
  // Not every file system records a creation time; the returned mask tells whether the field holds
  // one.
  rec.CreationTime = (st.stx_mask & STATX_BTIME) ? ToFileTime(st.stx_btime) : 0;
  rec.LastAccessTime = ToFileTime(st.stx_atime);
  rec.LastWriteTime = ToFileTime(st.stx_mtime);
  rec.Size = folder ? 0 : static_cast<int64_t>(st.stx_size);
  return true;
}

// The part after the last "/", or the whole path without one; a path ending in "/" gives an empty
// name, which FillFromStatus does not mark as hidden.
std::string BaseName(const std::string &path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Owns the DIR and closes it when destroyed. Copying is deleted because two copies would close the
// same directory twice.
class TDirectorySearch : public TzorvFileSearch {
public:
  explicit TDirectorySearch(DIR *dir) : Dir(dir) {}
  ~TDirectorySearch() override { ::closedir(Dir); }
  TDirectorySearch(const TDirectorySearch &) = delete;
  TDirectorySearch &operator=(const TDirectorySearch &) = delete;

  DIR *Dir;
  bool Finished = false;
};

// The next entry other than "." and ".."; false at the end.
bool NextEntry(TDirectorySearch &search, const std::string &folder, TzorvSearchRec &rec) {
  for (;;) {
    errno = 0;
    struct dirent *entry = ::readdir(search.Dir);
    if (!entry) {
      // Remembered in the handle so that OpenStream and OpenFolder can refuse once there is no
      // current entry.
      search.Finished = true;
      return false;
    }
    std::string name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    TzorvShellFileList::ClearSearchRec(rec);
    // The result is not tested: an entry deleted since readdir returned it is still listed by
    // name, with zero attributes, times and size.
    FillFromStatus(folder + name, name, rec);
    rec.Name = folder + name;
    return true;
  }
}

} // namespace

// Folder and stream exclude each other here. A read-only folder, 0x11, gives 0xA8040000.
// FILE_ATTRIBUTE_NORMAL and FILE_ATTRIBUTE_VIRTUAL have no counterpart and are dropped, so
// converting back does not restore the virtual bit.
uint32_t FileAttributesToSfgao(uint32_t attributes) {
  uint32_t flags = 0;
  if (attributes & FILE_ATTRIBUTE_READONLY)
    flags |= SFGAO_READONLY;
  if (attributes & FILE_ATTRIBUTE_HIDDEN)
    flags |= SFGAO_HIDDEN;
  if (attributes & FILE_ATTRIBUTE_SYSTEM)
    flags |= SFGAO_SYSTEM;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    flags |= SFGAO_FOLDER | SFGAO_BROWSABLE | SFGAO_HASSUBFOLDER;
  else
    flags |= SFGAO_STREAM;
  if (attributes & FILE_ATTRIBUTE_COMPRESSED)
    flags |= SFGAO_COMPRESSED;
  if (attributes & FILE_ATTRIBUTE_ENCRYPTED)
    flags |= SFGAO_ENCRYPTED;
  return flags;
}

uint32_t SfgaoToFileAttributes(uint32_t flags) {
  uint32_t attributes = 0;
  if (flags & SFGAO_READONLY)
    attributes |= FILE_ATTRIBUTE_READONLY;
  if (flags & SFGAO_HIDDEN)
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  if (flags & SFGAO_SYSTEM)
    attributes |= FILE_ATTRIBUTE_SYSTEM;
  // The shell can flag a file it browses like a folder, such as an archive, as both folder and
  // stream; such an entry stays a file.
  if ((flags & SFGAO_FOLDER) && !(flags & SFGAO_STREAM))
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (flags & SFGAO_COMPRESSED)
    attributes |= FILE_ATTRIBUTE_COMPRESSED;
  if (flags & SFGAO_ENCRYPTED)
    attributes |= FILE_ATTRIBUTE_ENCRYPTED;
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

void RaiseOutOfFileList() {
  throw Exception("Out of file list");
}

// ---- TzorvShellFileList ----

TzorvSearchHandle TzorvShellFileList::FindFirst(TzorvSearchRec &) {
  return nullptr;
}

bool TzorvShellFileList::FindNext(TzorvFileSearch &, TzorvSearchRec &) {
  return false;
}

// The handle is taken by value, so the search is destroyed with the parameter; for a directory
// that closes it.
void TzorvShellFileList::FindClose(TzorvSearchHandle) {}

std::unique_ptr<TStream> TzorvShellFileList::OpenStream(TzorvFileSearch &, const TzorvSearchRec &, uint32_t, bool) {
  return nullptr;
}

std::unique_ptr<TzorvShellFileList> TzorvShellFileList::OpenFolder(TzorvFileSearch &, const TzorvSearchRec &) {
  return nullptr;
}

std::vector<std::string> TzorvShellFileList::GetNameList(bool &allFileSystem) {
  // An empty list leaves this true.
  allFileSystem = true;
  std::vector<std::string> names;
  TzorvSearchRec rec;
  TzorvSearchHandle handle = FindFirst(rec);
  if (!handle)
    return names;
  try {
    do {
      allFileSystem = allFileSystem && !(rec.Attributes & FILE_ATTRIBUTE_VIRTUAL);
      names.push_back(rec.Name);
    } while (FindNext(*handle, rec));
  } catch (...) {
    // FindClose is virtual, so it is called on the failing path too rather than leaving the handle
    // to its destructor; a list that overrides it sees each search end.
    FindClose(std::move(handle));
    throw;
  }
  FindClose(std::move(handle));
  return names;
}

bool TzorvShellFileList::IsSingleFile() {
  TzorvSearchRec rec;
  TzorvSearchHandle handle = FindFirst(rec);
  if (!handle)
    return false;
  int count = 0;
  bool single = true;
  try {
    do {
      // Stops at the first folder or the second file, so a large folder costs two entries at most.
      // A folder is caught before the count is raised.
      if ((rec.Attributes & FILE_ATTRIBUTE_DIRECTORY) || ++count > 1) {
        single = false;
        break;
      }
    } while (FindNext(*handle, rec));
  } catch (...) {
    FindClose(std::move(handle));
    throw;
  }
  FindClose(std::move(handle));
  return single && count == 1;
}

void TzorvShellFileList::ClearSearchRec(TzorvSearchRec &rec) {
  rec = TzorvSearchRec{};
}

void TzorvShellFileList::FillFromPath(const std::string &path, TzorvSearchRec &rec) {
  ClearSearchRec(rec);
  // The record was cleared first, so a path that cannot be found leaves zeros and only the name is
  // set.
  FillFromStatus(path, BaseName(path), rec);
  rec.Name = path;
}

// ---- TzorvDirectoryFileList ----

TzorvDirectoryFileList::TzorvDirectoryFileList(const std::string &folder) : FFolder(folder) {
  if (!FFolder.empty() && FFolder.back() != '/')
    FFolder += '/';
}

TzorvSearchHandle TzorvDirectoryFileList::FindFirst(TzorvSearchRec &rec) {
  ClearSearchRec(rec);
  // An empty folder opens ".", but the entries keep bare names because FFolder itself stays empty.
  std::string path = FFolder.empty() ? std::string(".") : FFolder;
  DIR *dir = ::opendir(path.c_str());
  if (!dir) {
    // errno is saved before another call can change it. A missing folder is reported as a missing
    // path rather than a missing file.
    int error = errno;
    throw EOSError(error == ENOENT ? ERROR_PATH_NOT_FOUND : WindowsErrorFromErrno(error, path));
  }
  auto search = std::make_unique<TDirectorySearch>(dir);
  // With no entries the local search is destroyed on return, which closes the directory, and the
  // caller has no handle to close.
  if (!NextEntry(*search, FFolder, rec)) {
    ClearSearchRec(rec);
    return nullptr;
  }
  return search;
}

bool TzorvDirectoryFileList::FindNext(TzorvFileSearch &handle, TzorvSearchRec &rec) {
  ClearSearchRec(rec);
  // The cast is unchecked: the handle must come from FindFirst of a directory list. At the end the
  // record stays cleared.
  return NextEntry(static_cast<TDirectorySearch &>(handle), FFolder, rec);
}

std::unique_ptr<TStream> TzorvDirectoryFileList::OpenStream(TzorvFileSearch &handle, const TzorvSearchRec &rec,
                                                            uint32_t mode, bool) {
  // The handle serves only for this end check; the file is opened by the name in the record, and
  // the buffered flag has no effect.
  if (static_cast<TDirectorySearch &>(handle).Finished)
    RaiseOutOfFileList();
  return std::make_unique<TzorvFileStream>(rec.Name, mode);
}

std::unique_ptr<TzorvShellFileList> TzorvDirectoryFileList::OpenFolder(TzorvFileSearch &handle,
                                                                       const TzorvSearchRec &rec) {
  if (static_cast<TDirectorySearch &>(handle).Finished)
    RaiseOutOfFileList();
  return std::make_unique<TzorvDirectoryFileList>(rec.Name);
}
