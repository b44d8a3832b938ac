// Dropped and pasted data: file names, bitmaps and the file lists over a drop (Qt's QMimeData).
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExpectRaises.h"
#include "ShellFileFixture.h"
#include "zorvShellBaseExtensionBitmaps.h"
#include "zorvShellBaseExtensionDataObjects.h"
#include "zorvShellBaseExtensionErrors.h"
#include "zorvShellBaseExtensionStreams.h"

namespace {

using FileLists = FileFixture;

// ---- dropped and pasted data ----

std::unique_ptr<QMimeData> Drop(const std::vector<QString> &urls) {
  // A text that starts with a slash becomes a local file URL, anything else is parsed as a URL of
  // its own, so one list can mix files and web addresses.
  auto data = std::make_unique<QMimeData>();
  QList<QUrl> list;
  for (const QString &u : urls)
    list.append(u.startsWith('/') ? QUrl::fromLocalFile(u) : QUrl(u));
  data->setUrls(list);
  return data;
}

TEST_F(FileLists, DroppedFilesCountAndIndex) {
  // The sizes differ, 3 bytes and 1, and the second name has a space, which must survive the way
  // through a URL and back.
  const std::string a = Write("a.pal", "AAA"), b = Write("b b.pal", "B");
  auto data = Drop({QString::fromStdString(a), "https://example.org/c.pal", QString::fromStdString(b)});
  EXPECT_TRUE(TzorvDataObjectCF_HDROPFileList::CanHandle(data.get()));
  ASSERT_FALSE(DataObjectFileListClasses().empty());
  EXPECT_STREQ(DataObjectFileListClasses()[0].Name, "TzorvDataObjectCF_HDROPFileList");
  // The list is made through the registered factory, as a caller that knows only the data object
  // would do it.
  auto list = DataObjectFileListClasses()[0].Create(data.get());

  TzorvSearchRec rec;
  TzorvSearchHandle handle = list->FindFirst(rec);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(rec.Name, a);
  EXPECT_EQ(rec.Size, 3);
  // The web address between the two files is passed over, so the second entry is b.
  ASSERT_TRUE(list->FindNext(*handle, rec));
  EXPECT_EQ(rec.Name, b);
  EXPECT_FALSE(list->FindNext(*handle, rec));
  // The last entry stays current after the end.
  EXPECT_EQ(ReadAll(*list->OpenStream(*handle, TzorvSearchRec{b}, zfmOpenRead, false)), "B");
  // The handle is given up by the move; the list itself stays usable, as the calls below show.
  list->FindClose(std::move(handle));

  // Starts as false so that the true seen afterwards must have been written by GetNameList.
  bool allFileSystem = false;
  EXPECT_EQ(list->GetNameList(allFileSystem), (std::vector<std::string>{a, b}));
  EXPECT_TRUE(allFileSystem);
  EXPECT_FALSE(list->IsSingleFile());

  // URLs without any local file are an empty list, so FindFirst returns null. Data with no URLs at
  // all, as in the text below, is a wrong format and raises instead.
  auto web = Drop({"https://example.org/c.pal"});
  EXPECT_EQ(TzorvDataObjectCF_HDROPFileList(web.get()).FindFirst(rec), nullptr);
  QMimeData text;
  text.setText("a.pal");
  EXPECT_FALSE(TzorvDataObjectCF_HDROPFileList::CanHandle(&text));
  ExpectOSError<EOleSysError>([&] { TzorvDataObjectCF_HDROPFileList(&text).FindFirst(rec); }, DV_E_FORMATETC,
                              "Invalid FORMATETC structure", "text read as a drop");
}

TEST(DroppedData, FileNamesAppendAndSkipOtherUrls) {
  TzorvShellDataObjectHDropFormatHelper helper;
  EXPECT_TRUE(helper.GetFileNames().empty());
  // The test creates no files at these paths: the names come from the URLs alone.
  auto first = Drop({"/pictures/a b.png", "https://example.org/x.png"});
  auto second = Drop({"/pictures/c.gif"});
  auto none = Drop({});
  EXPECT_TRUE(TzorvShellDataObjectHDropFormatHelper::CanHandle(first.get()));
  // Load adds to the names already held and keeps the order of the calls, so a helper can gather
  // several drops.
  helper.Load(first.get());
  helper.Load(none.get()); // a drop without files adds nothing
  helper.Load(second.get());
  EXPECT_EQ(helper.GetFileNames(), (std::vector<std::string>{"/pictures/a b.png", "/pictures/c.gif"}));

  QMimeData image;
  image.setImageData(QImage(2, 2, QImage::Format_RGB32));
  EXPECT_FALSE(TzorvShellDataObjectHDropFormatHelper::CanHandle(&image));
  EXPECT_FALSE(TzorvShellDataObjectHDropFormatHelper::CanHandle(nullptr));
  // A load that fails leaves the two earlier names in place, unlike the bitmap helper, which loses
  // its bitmap.
  EXPECT_THROW(helper.Load(&image), EOleSysError);
  EXPECT_EQ(helper.GetFileNames().size(), 2u);
}

// Data that claims an image but holds something else.
class TBrokenImageData : public QMimeData {
public:
  // QMimeData decides whether it has an image by this format name alone, so the object passes for
  // one without holding any pixels.
  QStringList formats() const override { return {QStringLiteral("application/x-qt-image")}; }

protected:
  // Whatever type is asked for, the answer is a string, which cannot be turned into an image.
  QVariant retrieveData(const QString &, QMetaType) const override { return QVariant(QStringLiteral("junk")); }
};

TEST(DroppedData, BitmapsAreHandedOver) {
  // RGB32 has no alpha, so the bitmap becomes 24 bits: 3 * 3 = 9 bytes a row, padded to 12, and 24
  // bytes for the two rows.
  QImage picture(3, 2, QImage::Format_RGB32);
  picture.fill(qRgb(10, 20, 30));
  QMimeData data;
  data.setImageData(picture);
  EXPECT_TRUE(TzorvShellDataObjectBitmapFormatHelper::CanHandle(&data));

  TzorvShellDataObjectBitmapFormatHelper helper;
  EXPECT_EQ(helper.ExtractBitmap(), nullptr);
  helper.Load(&data);
  ASSERT_NE(helper.Bitmap(), nullptr);
  EXPECT_EQ(GetBitmapDim(*helper.Bitmap()), (TzorvBitmapDim{3, 2, 24, 24}));
  // Ownership passes to the caller and the helper is left empty, so a second extraction gives
  // null.
  std::unique_ptr<TzorvBitmap> taken = helper.ExtractBitmap();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->ScanLine(1)[3 * 2 + 2], 10); // red of the last pixel
  EXPECT_EQ(helper.ExtractBitmap(), nullptr);

  // Fills the helper again, so that the failing load below has a bitmap to drop.
  helper.Load(&data);
  QMimeData text;
  text.setText("not a picture");
  EXPECT_FALSE(TzorvShellDataObjectBitmapFormatHelper::CanHandle(&text));
  EXPECT_THROW(helper.Load(&text), EOleSysError);
  EXPECT_EQ(helper.Bitmap(), nullptr); // the earlier bitmap is gone

  TBrokenImageData broken;
  // CanHandle goes by the format on offer, not by the content; only Load finds out that the
  // content is no image, so callers must be ready for it to raise even after a positive answer.
  EXPECT_TRUE(TzorvShellDataObjectBitmapFormatHelper::CanHandle(&broken));
  ExpectOSError<EOleSysError>([&] { helper.Load(&broken); }, E_INVALIDARG, "Invalid medium", "junk read as a bitmap");
}

} // namespace
