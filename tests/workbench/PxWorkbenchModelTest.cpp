// Settings and helpers, the palette library and the open picture.
#include "Classes.h"
#include "ExpectRaises.h"
#include "PxBitmaps.h"
#include "PxObservers.h"
#include "PxPalette.h"
#include "PxPaletteList.h"
#include "PxPicture.h"
#include "PxSettings.h"
#include "PxSettingsStore.h"
#include "PxSource.h"
#include "PxSourceEngines.h"
#include "TBitmap32.h"

#include "ReducedPicture.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::string Jasc(int ACount, int AFirst = 0) {
  std::string text = "JASC-PAL\r\n0100\r\n" + std::to_string(ACount) + "\r\n";
  for (int i = 0; i < ACount; ++i)
    text += std::to_string(AFirst + i) + " 0 0\r\n";
  return text;
}

// The first ACount bytes of a file.
std::string Head(const std::string &AFileName, size_t ACount) {
  std::ifstream in(AFileName, std::ios::binary);
  std::string bytes(ACount, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(ACount));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

class TSourceClient : public IPxSourceClient {
public:
  void SourceBitmapChanged(const TBitmap32 *ABitmap) override {
    ++BitmapCalls;
    Bitmap = ABitmap;
  }
  void SourceRegionChanged(const TBitmap32 *ABitmap, TPxPalette256 *APalette1, TPxPalette256 *APalette2) override {
    ++RegionCalls;
    Region = ABitmap;
    Palette1 = APalette1;
    Palette2 = APalette2;
  }
  int BitmapCalls = 0, RegionCalls = 0;
  const TBitmap32 *Bitmap = nullptr, *Region = nullptr;
  TPxPalette256 *Palette1 = nullptr, *Palette2 = nullptr;
};

class TListClient : public IPxPaletteListClient {
public:
  void PaletteListChanged() override { ++Calls; }
  int Calls = 0;
};

} // namespace

TEST(WorkbenchHelpers, FitInsideAndCover) {
  const struct {
    double w, h;
    int32_t bw, bh;
    bool cover;
    TPxFitSize size;
  } cases[] = {
      {400, 300, 256, 192, false, {256, 192}}, {300, 400, 256, 192, false, {144, 192}},
      {300, 400, 256, 192, true, {256, 341}},  {1, 1000, 256, 192, false, {1, 192}},
      {1000, 1, 256, 192, false, {256, 1}},    {0, 10, 256, 192, false, {0, 0}},
      {10, 0, 256, 192, true, {0, 0}},         {4096, 1024, 2048, 2048, false, {2048, 512}},
      {400, 300, 256, 192, true, {256, 192}},  {1000, 500, 256, 192, true, {384, 192}},
  };
  for (const auto &c : cases) {
    const TPxFitSize got = c.cover ? FitCover(c.w, c.h, c.bw, c.bh) : FitInside(c.w, c.h, c.bw, c.bh);
    EXPECT_EQ(got, c.size) << c.w << "x" << c.h << " in " << c.bw << "x" << c.bh << (c.cover ? " cover" : " inside");
  }
}

TEST(WorkbenchHelpers, SettingsTexts) {
  TPxMemorySettingsStore store;
  const struct {
    const char *key;
    std::string (*get)(IPxSettingsStore &);
    void (*set)(IPxSettingsStore &, const std::string &);
  } values[] = {
      {"PalettePath", GetPalettePath, SetPalettePath}, {"Path", GetPath, SetPath},
      {"BatchPath", GetBatchPath, SetBatchPath},       {"LastPlatform", GetLastPlatform, SetLastPlatform},
      {"LastMode", GetLastMode, SetLastMode},
  };
  for (const auto &v : values) {
    EXPECT_EQ(v.get(store), "") << v.key << " reads empty when missing";
    v.set(store, std::string("value of ") + v.key);
    EXPECT_EQ(store.ReadString(v.key), std::string("value of ") + v.key);
    EXPECT_EQ(v.get(store), std::string("value of ") + v.key);
  }
}

TEST(WorkbenchHelpers, ImageFilesAndFolders) {
  TTempFolder folder;
  for (const char *name : {"a.PNG", "b.jpeg", "c.Gif", "d.bmp", "e.jpg", "notes.txt", "noext"})
    folder.Write(name, "x");
  fs::create_directories(folder.Path("dir.png"));
  std::vector<std::string> names;
  ListImageFiles(folder.Path(), names, true);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.PNG", "b.jpeg", "c.Gif", "d.bmp", "e.jpg"}));
  std::vector<std::string> paths;
  ListImageFiles(folder.Path(), paths, false);
  ASSERT_EQ(paths.size(), 5u);
  EXPECT_EQ(paths[0].rfind(folder.Path(), 0), 0u);
  EXPECT_FALSE(IsImageFileName("picture.png.txt"));
  EXPECT_FALSE(IsImageFileName("folder.png/file"));

  EXPECT_EQ(ExistingFolder("/"), "/");
  std::string root = folder.Path();
  root.pop_back(); // the folder without its trailing '/'
  EXPECT_EQ(ExistingFolder(folder.Path()), root);
  EXPECT_EQ(ExistingFolder(folder.Path("gone/deeper")), root);
  EXPECT_EQ(ExistingFolder(""), "");
}

TEST(WorkbenchHelpers, NearestEnlargement) {
  TBitmap32 source(2, 1);
  source.SetPixel(0, 0, 0xFF000001);
  source.SetPixel(1, 0, 0xFF000002);
  TBitmap32 dest;
  ZoomNearest(dest, source, 3);
  ASSERT_EQ(dest.Width(), 6);
  ASSERT_EQ(dest.Height(), 3);
  EXPECT_EQ(dest.Pixel(2, 2), 0xFF000001u);
  EXPECT_EQ(dest.Pixel(3, 0), 0xFF000002u);
  ScaleNearest(1, 2, dest, source, 2);
  EXPECT_EQ(dest.Width(), 2);
  EXPECT_EQ(dest.Height(), 4);
  EXPECT_EQ(dest.Pixel(1, 3), 0xFF000002u);
}

TEST(PaletteLibrary, ReplacesByPathAndNameAndRemovesTemporaries) {
  TTempFolder folder;
  TPxPaletteList library;
  TListClient client;
  library.AddClient(&client);
  EXPECT_EQ(client.Calls, 1) << "a new client is told at once";
  library.LoadFromFile(folder.Write("b.pal", Jasc(2)));
  library.LoadFromFile(folder.Write("a.pal", Jasc(3)));
  EXPECT_EQ(client.Calls, 3);
  // The same path and name in another case replace the item in place.
  auto again = std::make_unique<TPxPalette256>();
  again->AddRGB(9, 9, 9);
  again->FilePath = folder.Path("B.PAL");
  again->FileName = "B.pal";
  library.Add(std::move(again));
  ASSERT_EQ(library.Count(), 2);
  EXPECT_EQ(library.GetItem(0).GetCount(), 1);
  EXPECT_EQ(library.GetItem(1).FileName, "a.pal");
  // A palette of the same name from elsewhere is another item.
  auto other = std::make_unique<TPxPalette256>();
  other->FilePath = "/elsewhere/a.pal";
  other->FileName = "a.pal";
  library.Add(std::move(other));
  EXPECT_EQ(library.Count(), 3);

  auto temporary = std::make_unique<TPxPalette256>();
  temporary->Generated = true;
  temporary->FileName = "Autogenerated";
  library.Add(std::move(temporary));
  const int calls = client.Calls;
  library.RemoveTemporary();
  EXPECT_EQ(library.Count(), 3);
  library.RemoveTemporary();
  EXPECT_EQ(client.Calls, calls + 2) << "told also when nothing was removed";

  library.Sort();
  EXPECT_EQ(library.GetItem(0).FileName, "a.pal");
  EXPECT_EQ(library.GetItem(1).FileName, "a.pal");
  EXPECT_EQ(library.GetItem(2).FileName, "B.pal");
  EXPECT_THROW(library.LoadFromFile(folder.Write("bad.pal", "not a palette at all")), Exception);
  EXPECT_EQ(library.Count(), 3);
  library.RemoveClient(&client);
}

TEST(PaletteLibrary, LoadsAFolderSkippingBadFiles) {
  TTempFolder folder;
  folder.Write("z.pal", Jasc(4));
  folder.Write("m.pal", Jasc(5));
  folder.Write("broken.pal", "JASC-PAL\r\n0100\r\n");
  fs::create_directories(folder.Path("sub"));
  TPxPaletteList library;
  library.LoadFolder(folder.Path());
  ASSERT_EQ(library.Count(), 2);
  EXPECT_EQ(library.GetItem(0).FileName, "m.pal");
  library.LoadFolder(folder.Path("missing"));
  EXPECT_EQ(library.Count(), 2);
}

TEST(OpenPicture, SniffsContentAndKeepsPalettes) {
  const std::string pictures = std::string(PX_TEST_DATA) + "/pictures/";
  TTempFolder folder;
  // A PNG named .bmp opens as PNG.
  fs::copy_file(pictures + "foo3x5x4indexed.png", folder.Path("indexed.bmp"));
  TPxSource source;
  TSourceClient client;
  source.AddClient(&client);
  EXPECT_EQ(client.BitmapCalls, 1);
  EXPECT_EQ(client.Bitmap, nullptr);
  source.LoadFromFile(folder.Path("indexed.bmp"));
  EXPECT_EQ(source.Name(), "indexed.bmp");
  ASSERT_NE(source.Bitmap(), nullptr);
  EXPECT_EQ(source.Bitmap()->Width(), 5);
  ASSERT_NE(source.Palette1(), nullptr);
  ASSERT_NE(source.Palette2(), nullptr);
  EXPECT_EQ(client.Region, source.RegionBitmap());
  EXPECT_EQ(client.Palette1, source.Palette1());

  source.LoadFromFile(pictures + "baboon.jpg");
  EXPECT_EQ(source.Palette1(), nullptr);
  EXPECT_EQ(source.Palette2(), nullptr);
  const TRect whole{0, 0, source.Bitmap()->Width(), source.Bitmap()->Height()};
  EXPECT_EQ(source.Region(), whole);
  // The whole picture as the region is the open picture itself, not a copy.
  EXPECT_EQ(source.RegionBitmap(), source.Bitmap());

  // Setting the same region sends nothing; a region beyond the picture gives a white margin.
  const int calls = client.RegionCalls;
  source.SetRegion(source.Region());
  EXPECT_EQ(client.RegionCalls, calls);
  source.SetRegion(TRect{-2, 0, 3, 1});
  EXPECT_EQ(client.RegionCalls, calls + 1);
  ASSERT_EQ(source.RegionBitmap()->Width(), 5);
  EXPECT_EQ(source.RegionBitmap()->Pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(source.RegionBitmap()->Pixel(2, 0), source.Bitmap()->Pixel(0, 0));
  // A region made before stays as it was for whoever holds it; the whole picture is shared again.
  const std::shared_ptr<const TBitmap32> part = source.SharedRegionBitmap();
  source.SetRegion(whole);
  EXPECT_EQ(source.RegionBitmap(), source.Bitmap());
  EXPECT_EQ(part->Width(), 5);
  EXPECT_EQ(part->Pixel(2, 0), source.Bitmap()->Pixel(0, 0));

  // Not a picture: "Unknown image type" before anything changes; a native file no reader takes likewise.
  const std::string jasc = Jasc(2);
  TMemoryStream text(std::vector<uint8_t>(jasc.begin(), jasc.end()));
  ExpectRaises<Exception>([&] { source.LoadFromStream("x.pal", text); }, "Unknown image type", "a palette file");
  EXPECT_NE(source.Bitmap(), nullptr);
  const std::string screen = folder.Write("screen.png", std::string(6913, '\0')); // no reader takes 6913 bytes
  EXPECT_THROW(source.LoadFromFile(screen), Exception);
  EXPECT_NE(source.Bitmap(), nullptr) << "a failed native load keeps the picture";
  // Files shorter than any ordinary picture's signature go to the native readers too: a 2 x 2 STP picture
  // of 6 bytes opens, 3 bytes nobody takes are of an unknown type (not a read error).
  struct TShort {
    std::string Name, Bytes, Outcome;
  } shortFiles[] = {
      {"tiny.stp", std::string("\x02\x00\x02\x00\x1B\x00", 6), "2 x 2"},
      {"tiny.sgx", std::string("\x40\x05\x05", 3), "Unknown image type"},
  };
  for (const TShort &f : shortFiles) {
    TPxSource tiny;
    std::string outcome;
    try {
      tiny.LoadFromFile(folder.Write(f.Name, f.Bytes));
      outcome = tiny.Bitmap() ? std::to_string(tiny.Bitmap()->Width()) + " x " + std::to_string(tiny.Bitmap()->Height())
                              : "nothing";
    } catch (const Exception &e) {
      outcome = e.what();
    }
    EXPECT_EQ(outcome, f.Outcome) << f.Name;
  }
  // A picture that fails to decode (cut PNG, JPEG and GIF files, a GIF 0 lines high) leaves the open
  // picture, its name and its region as they were, and tells the clients nothing.
  const TRect region = source.Region();
  const TBitmap32 *open = source.Bitmap();
  const int regionCalls = client.RegionCalls, bitmapCalls = client.BitmapCalls;
  const std::string name = source.Name();
  const std::vector<std::pair<std::string, std::string>> broken = {
      {"cut.png", Head(pictures + "coffee.png", 3000)},
      {"cut.jpg", Head(pictures + "baboon.jpg", 2000)},
      {"cut.gif", Head(pictures + "no_time_for_that_tiny.gif", 100)},
      {"flat.gif", std::string("GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                               "\x2c\x00\x00\x00\x00\x02\x00\x00\x00\x00\x02\x02\x44\x01\x00\x3b",
                               35)}, // 0 lines high
  };
  for (const auto &[file, bytes] : broken) {
    EXPECT_THROW(source.LoadFromFile(folder.Write(file, bytes)), Exception) << file;
    EXPECT_EQ(source.Bitmap(), open) << file;
    EXPECT_EQ(source.Name(), name) << file;
    EXPECT_EQ(source.Region(), region) << file;
    EXPECT_EQ(client.RegionCalls, regionCalls) << file;
    EXPECT_EQ(client.BitmapCalls, bitmapCalls) << file;
  }
  // A native file too large to be loaded says so, with the limit.
  const std::string big = folder.Write("big.scr", "x");
  fs::resize_file(big, 11 * 1024 * 1024);
  ExpectRaises<Exception>([&] { source.LoadFromFile(big); },
                          "The file \"" + big +
                              "\" is 11534336 bytes long; native picture files are read only when smaller than "
                              "10 MiB (10485760 bytes)");
  EXPECT_EQ(source.Bitmap(), open);
  TMemoryStream cut(std::vector<uint8_t>(broken[0].second.begin(), broken[0].second.end()));
  EXPECT_THROW(source.LoadFromStream("cut.png", cut), Exception);
  EXPECT_EQ(source.Bitmap(), open);

  source.AcceptFiles({pictures + "palette_color.png", pictures + "baboon.jpg"});
  EXPECT_EQ(source.Name(), "palette_color.png");
  source.Close();
  EXPECT_EQ(source.Name(), "");
  EXPECT_EQ(client.Bitmap, nullptr);
  source.RemoveClient(&client);
}

// A picture past the working size opens as its reduced copy, and the open picture tells from which size;
// every other picture (smaller, pasted, native) is at its own size, and a GIF read as its first frame of a
// larger screen, or a picture whose data ends early, tells so.
TEST(OpenPicture, APictureReadReducedTellsItsSizeInTheFile) {
  TTempFolder folder;
  const std::string bigFile = folder.Path("big.png");
  WritePictureReadReduced(bigFile);
  const std::string reduced = "read reduced from 8193 x 4096 to 4097 x 2048 pixels";
  TPxSource source;
  EXPECT_EQ(source.FileSize(), TSize{});
  EXPECT_EQ(source.ReductionText(), "");
  source.LoadFromFile(bigFile);
  EXPECT_EQ(source.Bitmap()->Width(), 4097);
  EXPECT_EQ(source.FileSize(), (TSize{8193, 4096}));
  EXPECT_EQ(source.ReductionText(), reduced);

  source.LoadFromFile(std::string(PX_TEST_DATA) + "/pictures/baboon.jpg");
  EXPECT_EQ(source.FileSize(), (TSize{source.Bitmap()->Width(), source.Bitmap()->Height()}));
  EXPECT_EQ(source.ReductionText(), "");
  TMemoryStream stream;
  stream.LoadFromFile(bigFile);
  source.LoadFromStream("big.png", stream);
  EXPECT_EQ(source.ReductionText(), reduced);
  TPxPicture pasted;
  pasted.SetSize(2, 1, 24);
  source.LoadFromPicture("Unnamed", pasted);
  EXPECT_EQ(source.FileSize(), (TSize{2, 1}));
  EXPECT_EQ(source.ReductionText(), "");
  source.LoadFromFile(bigFile);
  source.LoadFromFile(folder.Write("tiny.stp", std::string("\x02\x00\x02\x00\x1B\x00", 6)));
  EXPECT_EQ(source.FileSize(), (TSize{2, 2}));
  EXPECT_EQ(source.ReductionText(), "");
  // A GIF whose screen is larger than its frame opens as the frame, and says so.
  WriteGifFrameOfLargerScreen(folder.Path("less.gif"));
  source.LoadFromFile(folder.Path("less.gif"));
  EXPECT_EQ(source.Bitmap()->Width(), 4);
  EXPECT_EQ(source.FileSize(), (TSize{4, 4}));
  EXPECT_EQ(source.ReductionText(), "read as its first frame, 4 x 4 of the 16384 x 16384 screen");
  source.LoadFromPicture("Unnamed", pasted);
  EXPECT_EQ(source.ReductionText(), "");
  // A file whose data ends early opens as what it holds, from a file or a stream, and says so.
  const std::string cutFile = folder.Path("cut.jpg");
  WritePictureEndingEarly(cutFile);
  const std::string cut = "read from JPEG data that ends early: the rest of the picture is grey";
  source.LoadFromFile(cutFile);
  EXPECT_EQ(source.FileSize(), (TSize{512, 480}));
  EXPECT_EQ(source.ReductionText(), cut);
  source.LoadFromPicture("Unnamed", pasted);
  EXPECT_EQ(source.ReductionText(), "");
  stream.LoadFromFile(cutFile);
  source.LoadFromStream("cut.jpg", stream);
  EXPECT_EQ(source.ReductionText(), cut);
  // A native file's reader that found its data ending early tells the same way, through the import hook;
  // the next picture opened tells nothing of it.
  const std::string stp = folder.Write("tiny.stp", std::string("\x02\x00\x02\x00\x1B\x00", 6));
  const std::string early = "STP data that ends early: the rest of the picture is its first colour";
  source.OnImport = [&](TPxLoadSource &, TPxSourceEngineList &AOffers) -> TPxImportedPicture {
    std::unique_ptr<TPxBitmap> bitmap = AOffers.GetEngine(0).GetBitmap();
    return {std::make_unique<TBitmap32>(bitmap->ToBitmap32(1, 1)), early};
  };
  source.LoadFromFile(stp);
  EXPECT_EQ(source.FileSize(), (TSize{2, 2}));
  EXPECT_EQ(source.ReductionText(), "read from " + early);
  source.LoadFromPicture("Unnamed", pasted);
  EXPECT_EQ(source.ReductionText(), "");
  source.LoadFromFile(stp);
  source.OnImport = [&](TPxLoadSource &, TPxSourceEngineList &) { return TPxImportedPicture{}; };
  source.LoadFromFile(stp);
  EXPECT_EQ(source.ReductionText(), "read from " + early) << "a cancelled import keeps the open picture";
  source.LoadFromFile(bigFile);
  EXPECT_EQ(source.ReductionText(), reduced);
  source.Close();
  EXPECT_EQ(source.FileSize(), TSize{});
  EXPECT_EQ(source.ReductionText(), "");
}

TEST(OpenPicture, FolderListsItsPictures) {
  TTempFolder folder;
  const std::string pictures = std::string(PX_TEST_DATA) + "/pictures/";
  fs::copy_file(pictures + "palette_color.png", folder.Path("b.png"));
  fs::copy_file(pictures + "foo3x5x4indexed.png", folder.Path("A.png"));
  folder.Write("notes.txt", "x");
  TPxSource source;
  source.LoadFromFile(pictures + "baboon.jpg");
  TPxSourceFiles files;
  files.SetSource(&source);
  files.LoadFolder(folder.Path());
  ASSERT_EQ(files.Files().size(), 2u);
  EXPECT_EQ(fs::path(files.Files()[0]).filename(), "A.png");
  EXPECT_EQ(source.Bitmap(), nullptr) << "opening a folder closes the picture";
  files.LoadFolder(folder.Path("empty"));
  EXPECT_TRUE(files.Files().empty());
}
