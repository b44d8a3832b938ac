/*
 * Turns dropped or pasted MIME data into file names, a bitmap or a searchable file list. The
 * format helpers test the data with CanHandle and read it in Load, raising when the format is
 * absent. The file list keeps no names: FindFirst and FindNext each read the URL list again
 * through a new helper, and the search handle holds just a count and a position. A table of list
 * classes pairs each CanHandle with a factory.
 */
#include "zorvShellBaseExtensionDataObjects.h"

#include <QImage>
#include <QMimeData>
#include <QUrl>

#include "Classes.h"
#include "zorvShellBaseExtension.h"
#include "zorvShellBaseExtensionBitmaps.h"
#include "zorvShellBaseExtensionImages.h"
#include "zorvShellBaseExtensionStreams.h"

namespace {

// The local files a URL list names.
std::vector<std::string> DroppedFiles(const QMimeData *data) {
  // A new helper for each call, because Load appends and a reused one would return the names
  // twice.
  TzorvShellDataObjectHDropFormatHelper helper;
  helper.Load(data);
  return std::move(helper.GetFileNames());
}

class TIndexSearch : public TzorvFileSearch {
public:
  int32_t Count = 0;
  int32_t Index = 0;
};

// The cast is unchecked, so the handle must come from this list's own FindFirst.
TIndexSearch &CheckIndex(TzorvFileSearch &handle) {
  auto &search = static_cast<TIndexSearch &>(handle);
  if (search.Index >= search.Count)
    RaiseOutOfFileList();
  return search;
}

} // namespace

bool QueryDataFormat(const QMimeData *data, const QString &format) {
  return data && data->hasFormat(format);
}

void RaiseFormatNotOffered() {
  throw EOleSysError(std::string(), DV_E_FORMATETC);
}

bool TzorvShellDataObjectHDropFormatHelper::CanHandle(const QMimeData *data) {
  return QueryDataFormat(data, QStringLiteral("text/uri-list"));
}

void TzorvShellDataObjectHDropFormatHelper::Load(const QMimeData *data) {
  if (!CanHandle(data))
    RaiseFormatNotOffered();
  for (const QUrl &url : data->urls()) {
    QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    if (!path.isEmpty())
      FFileNames.push_back(path.toStdString());
  }
}

TzorvShellDataObjectBitmapFormatHelper::TzorvShellDataObjectBitmapFormatHelper() = default;
TzorvShellDataObjectBitmapFormatHelper::~TzorvShellDataObjectBitmapFormatHelper() = default;

bool TzorvShellDataObjectBitmapFormatHelper::CanHandle(const QMimeData *data) {
  return data && data->hasImage();
}

void TzorvShellDataObjectBitmapFormatHelper::Load(const QMimeData *data) {
  FBitmap.reset();
  if (!CanHandle(data))
    RaiseFormatNotOffered();
  QImage image = qvariant_cast<QImage>(data->imageData());
  // Data may announce an image and still yield none that decodes, so the result is tested as well
  // as the offer.
  if (image.isNull())
    RaiseInvalidMedium();
  FBitmap = BitmapFromImage(image);
}

std::unique_ptr<TzorvBitmap> TzorvShellDataObjectBitmapFormatHelper::ExtractBitmap() {
  // Moving leaves the member null, so a second call returns null.
  return std::move(FBitmap);
}

// ---- TzorvDataObjectCF_HDROPFileList ----

bool TzorvDataObjectCF_HDROPFileList::CanHandle(const QMimeData *data) {
  return TzorvShellDataObjectHDropFormatHelper::CanHandle(data);
}

TzorvSearchHandle TzorvDataObjectCF_HDROPFileList::FindFirst(TzorvSearchRec &rec) {
  ClearSearchRec(rec);
  std::vector<std::string> names = DroppedFiles(DataObject());
  if (names.empty())
    return nullptr;
  auto search = std::make_unique<TIndexSearch>();
  search->Count = static_cast<int32_t>(names.size());
  FillFromPath(names[0], rec);
  return search;
}

bool TzorvDataObjectCF_HDROPFileList::FindNext(TzorvFileSearch &handle, TzorvSearchRec &rec) {
  ClearSearchRec(rec);
  auto &search = static_cast<TIndexSearch &>(handle);
  // Steps forward first and back again at the end. With two files the index goes 0, 1, then 2 and
  // back to 1, so later calls return false again and CheckIndex still accepts the handle.
  ++search.Index;
  if (search.Index < search.Count) {
    std::vector<std::string> names = DroppedFiles(DataObject());
    // The count dates from FindFirst while the names are read anew, so a list that has become
    // shorter ends the search here.
    if (static_cast<size_t>(search.Index) < names.size()) {
      FillFromPath(names[static_cast<size_t>(search.Index)], rec);
      return true;
    }
  }
  --search.Index;
  return false;
}

std::unique_ptr<TStream> TzorvDataObjectCF_HDROPFileList::OpenStream(TzorvFileSearch &handle, const TzorvSearchRec &rec,
                                                                     uint32_t mode, bool) {
  // The handle only proves that an entry is current; the path opened comes from rec. The buffered
  // flag is ignored.
  CheckIndex(handle);
  return std::make_unique<TzorvFileStream>(rec.Name, mode);
}

std::unique_ptr<TzorvShellFileList> TzorvDataObjectCF_HDROPFileList::OpenFolder(TzorvFileSearch &handle,
                                                                                const TzorvSearchRec &rec) {
  CheckIndex(handle);
  return std::make_unique<TzorvDirectoryFileList>(rec.Name);
}

std::vector<TzorvDataObjectFileListClass> &DataObjectFileListClasses() {
  // Built on the first call, so a registration made during static initialisation already finds the
  // built-in entry in front.
  static std::vector<TzorvDataObjectFileListClass> classes = {
      {"TzorvDataObjectCF_HDROPFileList", &TzorvDataObjectCF_HDROPFileList::CanHandle,
       [](const QMimeData *data) -> std::unique_ptr<TzorvShellDataObjectFileList> {
         return std::make_unique<TzorvDataObjectCF_HDROPFileList>(data);
       }},
  };
  return classes;
}

void RegisterDataObjectFileList(const TzorvDataObjectFileListClass &fileListClass) {
  // Duplicates are not filtered, and growing the vector can invalidate references to entries held
  // by callers.
  DataObjectFileListClasses().push_back(fileListClass);
}
