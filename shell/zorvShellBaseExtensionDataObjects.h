// Dropped and pasted data: the file names of a file drop and a bitmap, read from the QMimeData that a
// drop or the clipboard hands over.  A helper class answers, without reading anything, whether the data
// offers its format; an instance reads the data and keeps the result.  Used on the thread that received
// the data (the main thread).
#pragma once

#include <memory>
#include <string>
#include <vector>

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
