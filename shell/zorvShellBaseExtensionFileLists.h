// File lists: one protocol to walk a set of files whatever their source (a folder, the files of a drop),
// open each entry as a stream or, for a folder, as a list of its own.  A list and its searches are used by
// one thread at a time; several searches may run on one list, each with its own handle.  Qt-free
// (pxshellbase); the lists over dropped data are in zorvShellBaseExtensionDataObjects.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStream;

// File attributes, with the values of the Windows FILE_ATTRIBUTE_ flags.
inline constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr uint32_t FILE_ATTRIBUTE_COMPRESSED = 0x800;
inline constexpr uint32_t FILE_ATTRIBUTE_ENCRYPTED = 0x4000;
inline constexpr uint32_t FILE_ATTRIBUTE_VIRTUAL = 0x10000; // an entry without a file-system path
// Shell attributes, with the values of the Windows SFGAO_ flags.
inline constexpr uint32_t SFGAO_SYSTEM = 0x1000;
inline constexpr uint32_t SFGAO_ENCRYPTED = 0x2000;
inline constexpr uint32_t SFGAO_READONLY = 0x40000;
inline constexpr uint32_t SFGAO_HIDDEN = 0x80000;
inline constexpr uint32_t SFGAO_STREAM = 0x400000;
inline constexpr uint32_t SFGAO_COMPRESSED = 0x4000000;
inline constexpr uint32_t SFGAO_HASSUBFOLDER = 0x80000000;
inline constexpr uint32_t SFGAO_FOLDER = 0x20000000;
inline constexpr uint32_t SFGAO_BROWSABLE = 0x8000000;

// Each file attribute bit gives its shell attributes; a folder is folder, browsable and has subfolders,
// anything else is a stream.
uint32_t FileAttributesToSfgao(uint32_t attributes);
// The reverse; a folder only without the stream flag; FILE_ATTRIBUTE_NORMAL when nothing applies.
uint32_t SfgaoToFileAttributes(uint32_t flags);

// One entry.  Times are Windows FILETIME values (100-nanosecond steps since 1 January 1601 UTC), 0 when
// the source gives none.
struct TzorvSearchRec {
  std::string Name; // the full path of a file-system entry
  uint32_t Attributes = 0;
  uint32_t ShellAttributes = 0;
  uint64_t CreationTime = 0;
  uint64_t LastAccessTime = 0;
  uint64_t LastWriteTime = 0;
  int64_t Size = 0;
};

// The state of one search, from FindFirst to FindClose; each list keeps its own in a subclass.
class TzorvFileSearch {
public:
  virtual ~TzorvFileSearch() = default;
};
using TzorvSearchHandle = std::unique_ptr<TzorvFileSearch>;

// The protocol: FindFirst; while the handle is not null use the record (and OpenStream or OpenFolder with
// the handle) and call FindNext until it returns false; then FindClose.  OpenStream and OpenFolder act on
// the entry the last FindFirst or FindNext of that handle filled in.  The base lists nothing.
class TzorvShellFileList {
public:
  virtual ~TzorvShellFileList() = default;

  // The first entry into rec; null when there is none.
  virtual TzorvSearchHandle FindFirst(TzorvSearchRec &rec);
  // The next entry into rec; false at the end.
  virtual bool FindNext(TzorvFileSearch &handle, TzorvSearchRec &rec);
  // Ends a search (null is allowed).
  virtual void FindClose(TzorvSearchHandle handle);
  // The current entry as a stream owned by the caller (mode: the file stream's mode word); null in the base.
  virtual std::unique_ptr<TStream> OpenStream(TzorvFileSearch &handle, const TzorvSearchRec &rec, uint32_t mode,
                                              bool buffered);
  // The contents of the current entry as a list owned by the caller; null in the base.
  virtual std::unique_ptr<TzorvShellFileList> OpenFolder(TzorvFileSearch &handle, const TzorvSearchRec &rec);

  // Every entry's name in order; allFileSystem tells whether none of them is virtual.
  std::vector<std::string> GetNameList(bool &allFileSystem);
  // True exactly when the list has one entry and it is not a folder.
  bool IsSingleFile();

  static void ClearSearchRec(TzorvSearchRec &rec);
  // Name := path, and the attributes, times and size of the file when it exists.
  static void FillFromPath(const std::string &path, TzorvSearchRec &rec);
};

// Raises Exception("Out of file list").
[[noreturn]] void RaiseOutOfFileList();

// The entries of a folder (without "." and ".."), each named the folder path, "/" and the file name; the
// order is the file system's.  A folder that does not exist makes FindFirst raise EOSError 3.  After
// FindNext has returned false, OpenStream and OpenFolder raise "Out of file list".
class TzorvDirectoryFileList : public TzorvShellFileList {
public:
  // The folder is kept with a trailing "/" (an empty path stays empty and lists the current folder).
  explicit TzorvDirectoryFileList(const std::string &folder);
  const std::string &Folder() const { return FFolder; }

  TzorvSearchHandle FindFirst(TzorvSearchRec &rec) override;
  bool FindNext(TzorvFileSearch &handle, TzorvSearchRec &rec) override;
  // A TzorvFileStream on the entry.
  std::unique_ptr<TStream> OpenStream(TzorvFileSearch &handle, const TzorvSearchRec &rec, uint32_t mode,
                                      bool buffered) override;
  std::unique_ptr<TzorvShellFileList> OpenFolder(TzorvFileSearch &handle, const TzorvSearchRec &rec) override;

private:
  std::string FFolder;
};
