// Dropped and pasted data: the file names of a file drop and a bitmap, read from the QMimeData that a
// drop or the clipboard hands over, and the file lists over such data.  A helper class answers, without
// reading anything, whether the data offers its format; an instance reads the data and keeps the result.
// Used on the thread that received the data (the main thread).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zorvShellBaseExtensionFileLists.h"

class QMimeData;
class QString;
class TzorvBitmap;

// Whether the data offers the MIME format (false for no data).
bool QueryDataFormat(const QMimeData *data, const QString &format);
// EOleSysError DV_E_FORMATETC: the data does not offer the format asked for.
[[noreturn]] void RaiseFormatNotOffered();

// Calling order: CanHandle (any number of times), then an instance, Load, read the result.
class TzorvShellDataObjectFormatHelper {
public:
  virtual ~TzorvShellDataObjectFormatHelper() = default;
  static bool CanHandle(const QMimeData *) { return false; }
  // Reads the data; raises on failure.  The base reads nothing.
  virtual void Load(const QMimeData *) {}
};

// The local files of a drop (its URL list), in the order of the drop.
class TzorvShellDataObjectHDropFormatHelper : public TzorvShellDataObjectFormatHelper {
public:
  static bool CanHandle(const QMimeData *data);
  // Appends the names of the data's local files (other URLs are skipped); a second Load appends again.
  // Data without a URL list raises EOleSysError DV_E_FORMATETC and adds nothing.
  void Load(const QMimeData *data) override;
  // The names read so far; empty before any Load.
  std::vector<std::string> &GetFileNames() { return FFileNames; }

private:
  std::vector<std::string> FFileNames;
};

// A bitmap (BitmapFromImage of the data's image).
class TzorvShellDataObjectBitmapFormatHelper : public TzorvShellDataObjectFormatHelper {
public:
  TzorvShellDataObjectBitmapFormatHelper();
  ~TzorvShellDataObjectBitmapFormatHelper() override;
  static bool CanHandle(const QMimeData *data);
  // Drops a held bitmap first.  Data without an image raises EOleSysError DV_E_FORMATETC; an image that
  // cannot be decoded raises "Invalid medium".  Either leaves no bitmap.
  void Load(const QMimeData *data) override;
  // Hands the bitmap over (null when none is held).
  std::unique_ptr<TzorvBitmap> ExtractBitmap();
  // The held bitmap, still owned by the helper; null when none.
  const TzorvBitmap *Bitmap() const { return FBitmap.get(); }

private:
  std::unique_ptr<TzorvBitmap> FBitmap;
};

// A file list over dropped or pasted data.  The data must outlive the list; every search reads it anew.
class TzorvShellDataObjectFileList : public TzorvShellFileList {
public:
  explicit TzorvShellDataObjectFileList(const QMimeData *data) : FData(data) {}
  const QMimeData *DataObject() const { return FData; }

private:
  const QMimeData *FData;
};

// The local files of a drop or paste (the data's URL list), as the drop names them.  Its searches count
// and index: after the end the last entry stays current and may still be opened.
class TzorvDataObjectCF_HDROPFileList : public TzorvShellDataObjectFileList {
public:
  using TzorvShellDataObjectFileList::TzorvShellDataObjectFileList;
  // Whether the data offers a URL list.
  static bool CanHandle(const QMimeData *data);

  // A data object without a URL list raises EOleSysError; no local file gives null.
  TzorvSearchHandle FindFirst(TzorvSearchRec &rec) override;
  bool FindNext(TzorvFileSearch &handle, TzorvSearchRec &rec) override;
  std::unique_ptr<TStream> OpenStream(TzorvFileSearch &handle, const TzorvSearchRec &rec, uint32_t mode,
                                      bool buffered) override;
  std::unique_ptr<TzorvShellFileList> OpenFolder(TzorvFileSearch &handle, const TzorvSearchRec &rec) override;
};

// A data-object file-list class: whether it can read some data, and a new list over the data.
struct TzorvDataObjectFileListClass {
  const char *Name;
  bool (*CanHandle)(const QMimeData *data);
  std::unique_ptr<TzorvShellDataObjectFileList> (*Create)(const QMimeData *data);
};
// The classes in the order they are tried: TzorvDataObjectCF_HDROPFileList, then those registered later.
// Main thread only.
std::vector<TzorvDataObjectFileListClass> &DataObjectFileListClasses();
void RegisterDataObjectFileList(const TzorvDataObjectFileListClass &fileListClass);
