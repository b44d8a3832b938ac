// Saving, the batch runner and the developer tool over the test pictures.
#include "PxBatch.h"
#include "ExpectRaises.h"
#include "PxBitmaps.h"
#include "PxDest.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxPalette.h"
#include "PxPicture.h"
#include "PxSanitizer.h"
#include "PxSaving.h"
#include "PxSettings.h"
#include "PxStreams.h"
#include "TBitmap32.h"

#include "FileSizeLimit.h"
#include "PictureFixtures.h"
#include "ReducedPicture.h"
#include "SpecialFiles.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include <zlib.h>

namespace fs = std::filesystem;

namespace {

const std::string Pictures = std::string(PX_TEST_DATA) + "/pictures/";

std::vector<std::string> FileNames(const std::string &AFolder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(AFolder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The log lines of the pictures, sorted; the last line of counts ("Done: ...") goes to ASummary when given.
std::vector<std::string> RunBatch(const std::vector<std::string> &AFiles, const std::string &ASource,
                                  const std::string &ADest, const TPxDestEngineClass &AClass, TPxBatchFormat AFormat,
                                  TPxDestEngineOptions *AOptions = nullptr, std::string *ASummary = nullptr) {
  std::unique_ptr<TPxDestEngineOptions> options = AClass.CreateOptions();
  TPxBatchThread batch(AFiles, ASource, ADest, AClass, AOptions ? *AOptions : *options, AFormat);
  batch.WaitFor();
  int32_t done, count, position, maximum;
  batch.GetState(done, count, position, maximum);
  EXPECT_EQ(done, count);
  EXPECT_EQ(position, maximum);
  std::vector<std::string> log;
  for (std::string line = batch.PopLog(); !line.empty(); line = batch.PopLog())
    log.push_back(line);
  if (!log.empty() && log.back().starts_with("Done: ")) {
    if (ASummary)
      *ASummary = log.back();
    log.pop_back();
  }
  std::sort(log.begin(), log.end());
  return log;
}

// A picture of AWidth x AHeight with a colour ramp along it, 24 bits.
TPxPicture MakeWidePicture(int32_t AWidth, int32_t AHeight) {
  TPxPicture picture;
  picture.SetSize(AWidth, AHeight, 24);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x) {
      uint8_t *p = picture.ScanLine(y) + 3 * static_cast<ptrdiff_t>(x);
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x + y);
    }
  return picture;
}

const TPxDestEngineClass &Common(std::string_view AMode) {
  return *PxDestEngineRegistry().FindEngine("Common", AMode);
}

// A two-frame engine that writes a native file with a companion, or fails when asked.
class TNativeEngine final : public TPxDestEngineClass {
public:
  explicit TNativeEngine(bool AFail = false) : FFail(AFail) {}
  std::string_view PlatformName() const override { return "Test"; }
  std::string_view ModeName() const override { return "Native"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxDestEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &, TPxDestEngineOptions &) const override {}
  std::unique_ptr<TPxBitmap> Convert(TPxCancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    if (FFail)
      throw Exception("Picture too colourful");
    AStreams = std::make_unique<TPxStreamList>();
    AStreams->AddFilled("scr", 16, 0xAA).AddNewSubStream("pal", 4);
    AStreams->AddFilled("atr", 8, 0x55);
    auto preview = std::make_unique<TPxBitmap1>(ASource.Width(), ASource.Height());
    preview->AddFrame(nullptr);
    return preview;
  }

private:
  bool FFail;
};

// A mode that leaves a file out for the pictures of the tests, saying why: its only file ".scr" (it then
// writes no native file), or its ".spr" beside the ".rmb" it writes; or that refuses the options with the
// system's code 87 as engines do for a palette that does not fit.
class TLeavingOutEngine final : public TPxDestEngineClass {
public:
  enum TBehaviour { LeavesItsFileOut, LeavesOneOfTwoOut, Refuses };
  explicit TLeavingOutEngine(TBehaviour ABehaviour = LeavesItsFileOut) : FBehaviour(ABehaviour) {}
  std::string_view PlatformName() const override { return "Test"; }
  std::string_view ModeName() const override { return "256x192"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxDestEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &, TPxDestEngineOptions &) const override {}
  std::unique_ptr<TPxBitmap> Convert(TPxCancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    if (FBehaviour == Refuses)
      RaiseLastOSError(ERROR_INVALID_PARAMETER);
    if (FBehaviour == LeavesOneOfTwoOut) {
      AStreams = std::make_unique<TPxStreamList>();
      AStreams->AddFilled("rmb", 8, 0x11);
      PxLeaveOut(AStreams, "spr", "the .spr file needs 256 x 256 pixels");
    } else {
      PxLeaveOut(AStreams, "scr", "the .scr file needs 256 x 192 pixels");
    }
    return std::make_unique<TPxBitmap1>(ASource.Width(), ASource.Height());
  }

private:
  TBehaviour FBehaviour;
};

} // namespace

TEST(Saving, FileNames) {
  EXPECT_EQ(PxFrameFileName("/out/image.png", 0), "/out/image.0.png");
  EXPECT_EQ(PxFrameFileName("/out/image.x/name", 1), "/out/image.x/name.1");
  EXPECT_EQ(PxChangeFileExt("/a.b/c.scr", ".pal"), "/a.b/c.pal");
  EXPECT_EQ(PxChangeFileExt("/a.b/c", ".pal"), "/a.b/c.pal");
  EXPECT_EQ(PxExtractFilePath("/a/b.c"), "/a/");
  EXPECT_EQ(PxExtractFileName("/a/b.c"), "b.c");
}

TEST(Saving, StreamsWithCompanionsAndTheirNames) {
  TTempFolder folder;
  // A stream that records the name it is given, as the writers whose header holds the name do.
  class TNamedStream : public TPxStream {
  public:
    using TPxStream::TPxStream;
    void SetFileName(const std::string &AFileName) override { Given = AFileName; }
    std::string Given;
  };
  auto main = std::make_unique<TNamedStream>("scr");
  main->SetSize(10);
  auto palette = std::make_unique<TNamedStream>("pal");
  TNamedStream *paletteStream = palette.get();
  palette->AddNewSubStream("idx", 2);
  main->AddSubStream(std::move(palette));
  PxSaveStream(*main, folder.Path("pic.scr"), true);
  EXPECT_EQ(main->Given, "pic.scr");
  EXPECT_EQ(paletteStream->Given, "pic.pal");
  EXPECT_EQ(FileNames(folder.Path()), (std::vector<std::string>{"pic.idx", "pic.pal", "pic.scr"}));
  EXPECT_EQ(fs::file_size(folder.Path("pic.scr")), 10u);

  // A disk that fills up while the companions are written leaves the earlier save whole, every file of
  // it, and no cut or temporary file; the message names the file and the system's reason.
  main->SetSize(100);
  paletteStream->GetSubStream(0).SetSize(64 * 1024);
  {
    TFileSizeLimit limit(16 * 1024);
    ExpectRaises<EWriteError>([&] { PxSaveStream(*main, folder.Path("pic.scr"), true); },
                              "Cannot write file \"" + folder.Path("pic.idx") + "\". " + std::strerror(EFBIG));
  }
  EXPECT_EQ(FileNames(folder.Path()), (std::vector<std::string>{"pic.idx", "pic.pal", "pic.scr"}));
  EXPECT_EQ(fs::file_size(folder.Path("pic.scr")), 10u);
  EXPECT_EQ(fs::file_size(folder.Path("pic.idx")), 2u);
}

// A stream whose extension has two parts ("odd.ss4") names its companion ("eve.ss4") by replacing both
// parts, so that "pic.odd.ss4" goes with "pic.eve.ss4"; a name without the stream's own extension keeps
// the rule of one replaced extension.
TEST(Saving, CompanionsOfTwoPartExtensions) {
  struct Row {
    const char *Saved;
    std::vector<std::string> Files;
  } rows[] = {
      {"pic.odd.ss4", {"pic.eve.ss4", "pic.odd.ss4"}},
      {"PIC.ODD.SS4", {"PIC.ODD.SS4", "PIC.eve.ss4"}},
      {"a.b.odd.ss4", {"a.b.eve.ss4", "a.b.odd.ss4"}},
      {"pic.ss4", {"pic.eve.ss4", "pic.ss4"}},
      {"pic", {"pic", "pic.eve.ss4"}},
  };
  for (const Row &r : rows) {
    TTempFolder folder;
    TPxStream fields("odd.ss4");
    fields.SetSize(3);
    fields.AddNewSubStream("eve.ss4", 2);
    PxSaveStream(fields, folder.Path(r.Saved), false);
    EXPECT_EQ(FileNames(folder.Path()), r.Files) << r.Saved;
  }
  EXPECT_EQ(PxCompanionFileName("/d.odd.ss4/x.scr", "odd.ss4", "pal"), "/d.odd.ss4/x.pal");
}

TEST(Saving, PreviewPicturesRoundTrip) {
  TTempFolder folder;
  TPxPalette256 palette;
  palette.AddRGB(10, 20, 30);
  palette.AddRGB(200, 100, 0);
  palette.AddRGB(0, 0, 255);
  TPxBitmap4 bitmap(5, 3, &palette);
  bitmap.SetPixel(4, 2, 2);
  bitmap.SetPixel(0, 0, 1);
  bitmap.AddFrame(&palette).SetPixel(1, 1, 1);
  for (const auto &[format, ext] :
       {std::pair{TPxPictureFormat::pfBMP, ".bmp"}, std::pair{TPxPictureFormat::pfPNG, ".png"},
        std::pair{TPxPictureFormat::pfGIF, ".gif"}}) {
    const std::string name = folder.Path(std::string("image") + ext);
    PxSavePictureWithFrames(*bitmap.Handle(), bitmap.Frames(), name, format);
    ASSERT_TRUE(fs::exists(PxFrameFileName(name, 0))) << ext;
    TFileStream stream(name, TFileMode::fmOpenRead);
    TPxPicture picture;
    LoadPicture(stream, picture);
    EXPECT_EQ(picture.Width(), 5) << ext;
    EXPECT_EQ(picture.Colors().at(picture.PixelIndex(4, 2)), 0x0000FFu) << ext;
    EXPECT_EQ(picture.Colors().at(picture.PixelIndex(0, 0)), 0xC86400u) << ext;
  }
}

TEST(Batch, ConvertsAFolderInEveryFormat) {
  TTempFolder folder;
  const std::string source = folder.Path("in/");
  fs::create_directories(source);
  fs::copy_file(Pictures + "palette_color.png", source + "a.png");
  fs::copy_file(Pictures + "no_time_for_that_tiny.gif", source + "b.gif");
  std::ofstream(source + "notes.txt") << "not listed";
  std::ofstream(source + "c.png") << "JASC-PAL\r\n0100\r\n1\r\n0 0 0\r\n";
  const struct {
    TPxBatchFormat format;
    const char *mode;
    std::vector<std::string> files;
    std::string a, b; // the log lines of a.png and b.gif
  } cases[] = {
      {TPxBatchFormat::bfBMP, "B/W", {"a.bmp", "b.bmp"}, "a.png: OK", "b.gif: OK"},
      {TPxBatchFormat::bfPNG, "Palette", {"a.png", "b.png"}, "a.png: OK", "b.gif: OK"},
      // 1-bit results are GIFs; the batch reads no source palettes, so "Original palette" gives the
      // picture itself, 24 bits: BMP.
      {TPxBatchFormat::bfGIF, "B/W", {"a.gif", "b.gif"}, "a.png: OK", "b.gif: OK"},
      {TPxBatchFormat::bfGIF, "Original palette", {"a.bmp", "b.bmp"}, "a.png: OK", "b.gif: OK"},
      // No native files: written as BMP, and the log says so and why.
      {TPxBatchFormat::bfNative,
       "Palette",
       {"a.bmp", "b.bmp"},
       "a.png: written as a.bmp instead of a native file: Common \"Palette\" has no file format of its own",
       "b.gif: written as b.bmp instead of a native file: Common \"Palette\" has no file format of its own"},
  };
  int run = 0;
  for (const auto &c : cases) {
    const std::string dest = folder.Path("out" + std::to_string(run++) + "/deeper");
    const std::vector<std::string> log = RunBatch({}, source, dest, Common(c.mode), c.format);
    EXPECT_EQ(log, (std::vector<std::string>{source + "c.png: Unknown image type", c.a, c.b})) << c.mode;
    EXPECT_EQ(FileNames(dest), c.files) << c.mode << " " << int(c.format);
  }
}

TEST(Batch, TargetSizeFollowsAspectAndLimits) {
  TTempFolder folder;
  const std::string dest = folder.Path("out");
  auto options = Common("B/W").CreateOptions();
  options->SetPixelAspect(17); // 2:1, pair (1, 2)
  RunBatch({Pictures + "coffee.png"}, "", dest, Common("B/W"), TPxBatchFormat::bfBMP, options.get());
  TFileStream stream(dest + "/coffee.bmp", TFileMode::fmOpenRead);
  TPxPicture picture;
  LoadPicture(stream, picture);
  EXPECT_EQ(picture.Width(), 300);
  EXPECT_EQ(picture.Height(), 400);
}

TEST(Batch, NativeStreamsFailuresAndItsOwnInputs) {
  TTempFolder folder;
  const std::string source = folder.Path("in/");
  fs::create_directories(source);
  fs::copy_file(Pictures + "palette_color.png", source + "a.png");
  fs::copy_file(Pictures + "foo3x5x4indexed.png", source + "b.bmp.png");

  // Every stream with its companions; frames are not written.
  TNativeEngine native;
  const std::string out = folder.Path("out");
  EXPECT_EQ(RunBatch({}, source, out, native, TPxBatchFormat::bfNative),
            (std::vector<std::string>{"a.png: OK", "b.bmp.png: OK"}));
  EXPECT_EQ(FileNames(out),
            (std::vector<std::string>{"a.atr", "a.pal", "a.scr", "b.bmp.atr", "b.bmp.pal", "b.bmp.scr"}));
  // Frames of picture formats: name.i.ext.
  const std::string frames = folder.Path("frames");
  RunBatch({source + "a.png"}, "-", frames, native, TPxBatchFormat::bfPNG);
  EXPECT_EQ(FileNames(frames), (std::vector<std::string>{"a.0.png", "a.png"}));

  // A failed conversion logs its error, not "OK", and writes nothing.
  TNativeEngine failing(true);
  const std::string failed = folder.Path("failed");
  EXPECT_EQ(
      RunBatch({}, source, failed, failing, TPxBatchFormat::bfBMP),
      (std::vector<std::string>{source + "a.png: Picture too colourful", source + "b.bmp.png: Picture too colourful"}));
  EXPECT_FALSE(fs::exists(failed) && !fs::is_empty(failed));

  // Converting into the source folder never replaces a picture being converted: b.bmp.png as PNG
  // would be written onto itself.  The other picture is written.
  const auto before = fs::file_size(source + "b.bmp.png");
  const std::vector<std::string> log = RunBatch({}, source, source, Common("B/W"), TPxBatchFormat::bfPNG);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].rfind("a.png: Cannot overwrite the source file ", 0), 0u) << log[0];
  EXPECT_EQ(log[1].rfind("b.bmp.png: Cannot overwrite the source file ", 0), 0u) << log[1];
  EXPECT_EQ(fs::file_size(source + "b.bmp.png"), before);
  const std::vector<std::string> bmp = RunBatch({}, source, source, Common("B/W"), TPxBatchFormat::bfBMP);
  EXPECT_EQ(bmp, (std::vector<std::string>{"a.png: OK", "b.bmp.png: OK"}));
  EXPECT_TRUE(fs::exists(source + "b.bmp.bmp"));
}

// A native format without a native file writes the picture and says what and why; the system's code 87
// of an engine reads as the palette that does not fit; a file that is cut short, a named pipe (never
// waited on) and a picture that vanished say so.
TEST(Batch, LogLinesSayWhatWasWrittenAndWhatWasWrong) {
  TTempFolder folder;
  const std::string source = folder.Path("in/");
  fs::create_directories(source);
  fs::copy_file(Pictures + "palette_color.png", source + "a.png");
  const std::string cut = folder.Write("in/cut.png", std::string("\x89PNG\r", 5));
  const std::string pipe = source + "pipe.png";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string gone = source + "gone.png";
  const std::string empty = folder.Write("in/empty.png", "");
  TLeavingOutEngine leaving;
  EXPECT_EQ(
      RunBatch({source + "a.png", cut, pipe, gone, empty}, "", folder.Path("out"), leaving, TPxBatchFormat::bfNative),
      (std::vector<std::string>{
          cut + ": The picture \"" + cut + "\" is cut short: the file holds only 5 bytes",
          empty + ": The file \"" + empty + "\" is empty",
          gone + ": The file \"" + gone + "\" does not exist",
          pipe + ": \"" + pipe + "\" is a named pipe, not a file",
          "a.png: written as a.bmp instead of a native file: the .scr file needs 256 x 192 pixels",
      }));
  EXPECT_EQ(FileNames(folder.Path("out")), (std::vector<std::string>{"a.bmp"}));
  TLeavingOutEngine refusing(TLeavingOutEngine::Refuses);
  const std::vector<std::string> refused =
      RunBatch({source + "a.png"}, "", folder.Path("refused"), refusing, TPxBatchFormat::bfNative);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].rfind(source + "a.png: Test \"256x192\" cannot convert with the palette type ", 0), 0u)
      << refused[0];
  EXPECT_NE(refused[0].find(" and the palette mode "), std::string::npos) << refused[0];
}

// A line says what was written first, then (for a picture named after its whole name) why, then what was
// left out and why; the log ends with the counts of the files written (native files for "Native"), the
// pictures written as BMP for want of a native file, and the pictures that failed.
TEST(Batch, LinesSayWhatWasWrittenFirstAndTheLogEndsWithTheCounts) {
  TTempFolder folder;
  const std::string cut = folder.Write("in/cut.png", std::string("\x89PNG\r", 5)), source = folder.Path("in/");
  for (const char *name : {"photo.png", "photo.gif"})
    fs::copy_file(Pictures + "palette_color.png", source + name);
  const std::string cutLine = cut + ": The picture \"" + cut + "\" is cut short: the file holds only 5 bytes";
  const TLeavingOutEngine oneOfTwo(TLeavingOutEngine::LeavesOneOfTwoOut), none;
  const TNativeEngine native;
  const struct {
    const TPxDestEngineClass &Engine;
    TPxBatchFormat Format;
    std::vector<std::string> Lines;
    std::string Summary;
  } cases[] = {
      {oneOfTwo,
       TPxBatchFormat::bfNative,
       {cutLine,
        "photo.gif: wrote photo.gif.rmb; named after the whole file name, as photo.rmb is the output of photo.png; "
        "left out: the .spr file needs 256 x 256 pixels",
        "photo.png: wrote photo.rmb; left out: the .spr file needs 256 x 256 pixels"},
       "Done: 2 native files written, 0 pictures written as BMP instead, 1 failed"},
      {none,
       TPxBatchFormat::bfNative,
       {cutLine,
        "photo.gif: written as photo.gif.bmp instead of a native file: the .scr file needs 256 x 192 pixels; named "
        "after the whole file name, as photo.bmp is the output of photo.png",
        "photo.png: written as photo.bmp instead of a native file: the .scr file needs 256 x 192 pixels"},
       "Done: 0 native files written, 2 pictures written as BMP instead, 1 failed"},
      // Each picture: a screen with its palette and a second file; as PNG the preview and its frame.
      {native,
       TPxBatchFormat::bfNative,
       {cutLine, "photo.gif: OK; named after the whole file name, as photo.scr is the output of photo.png",
        "photo.png: OK"},
       "Done: 6 native files written, 0 pictures written as BMP instead, 1 failed"},
      {native,
       TPxBatchFormat::bfPNG,
       {cutLine, "photo.gif: OK; named after the whole file name, as photo.png is the output of photo.png",
        "photo.png: OK"},
       "Done: 4 files written, 1 failed"},
  };
  int run = 0;
  for (const auto &c : cases) {
    std::string summary;
    const std::string dest = folder.Path("out" + std::to_string(run++));
    EXPECT_EQ(
        RunBatch({source + "photo.png", source + "photo.gif", cut}, "", dest, c.Engine, c.Format, nullptr, &summary),
        c.Lines)
        << c.Summary;
    EXPECT_EQ(summary, c.Summary);
  }
}

// A picture past the working size converts from its reduced copy, and its line says from which size (before
// what was left out); a GIF whose screen is larger than its first frame converts from the frame, one whose
// data ends early from what it holds, saying so; one read reduced from data that ends early says both.
TEST(Batch, APictureReadReducedSaysSoInItsLine) {
  TTempFolder folder;
  WritePictureReadReduced(folder.Path("big.png"));
  WriteGifFrameOfLargerScreen(folder.Path("less.gif"));
  WritePictureEndingEarly(folder.Path("cut.jpg"));
  WritePictureEndingAtOnce(folder.Path("runs.bmp"));
  fs::copy_file(Pictures + "palette_color.png", folder.Path("small.png"));
  EXPECT_EQ(
      RunBatch({folder.Path("big.png"), folder.Path("less.gif"), folder.Path("cut.jpg"), folder.Path("runs.bmp"),
                folder.Path("small.png")},
               "", folder.Path("out"), Common("B/W"), TPxBatchFormat::bfBMP),
      (std::vector<std::string>{"big.png: OK; read reduced from 8193 x 4096 to 4097 x 2048 pixels",
                                "cut.jpg: OK; read from JPEG data that ends early: the rest of the picture is grey",
                                "less.gif: OK; read as its first frame, 4 x 4 of the 16384 x 16384 screen",
                                "runs.bmp: OK; read reduced from 8193 x 4096 to 4097 x 2048 pixels, from BMP data "
                                "that ends early: the rest of the picture is the first colour of its table",
                                "small.png: OK"}));
  const TLeavingOutEngine oneOfTwo(TLeavingOutEngine::LeavesOneOfTwoOut);
  EXPECT_EQ(RunBatch({folder.Path("big.png")}, "", folder.Path("native"), oneOfTwo, TPxBatchFormat::bfNative),
            (std::vector<std::string>{"big.png: wrote big.rmb; read reduced from 8193 x 4096 to 4097 x 2048 pixels; "
                                      "left out: the .spr file needs 256 x 256 pixels"}));
}

// Two inputs of one name without extension never share an output: the later one is named after its whole
// name, and one whose both names are taken is not written, its log line naming the inputs it would
// overwrite.
TEST(Batch, InputsOfOneStemKeepTheirOwnOutputs) {
  TTempFolder folder;
  const std::string source = folder.Path("in/");
  fs::create_directories(source);
  const std::vector<std::string> names = {"photo.png", "photo.gif", "q.png.png", "q.png.gif.png", "q.png.gif"};
  std::vector<std::string> files;
  for (const std::string &name : names) {
    fs::copy_file(Pictures + "palette_color.png", source + name);
    files.push_back(source + name);
  }
  const std::string out = folder.Path("out");
  EXPECT_EQ(RunBatch(files, "", out, Common("B/W"), TPxBatchFormat::bfBMP),
            (std::vector<std::string>{
                "photo.gif: OK; named after the whole file name, as photo.bmp is the output of photo.png",
                "photo.png: OK",
                "q.png.gif.png: OK",
                "q.png.gif: Not written: its output q.png.bmp is q.png.png's, and q.png.gif.bmp is q.png.gif.png's",
                "q.png.png: OK",
            }));
  EXPECT_EQ(FileNames(out), (std::vector<std::string>{"photo.bmp", "photo.gif.bmp", "q.png.bmp", "q.png.gif.bmp"}));
  // Native files with their companions the same way; files of an earlier batch are replaced as before.
  TNativeEngine native;
  EXPECT_EQ(
      RunBatch({files[0], files[1]}, "", out, native, TPxBatchFormat::bfNative),
      (std::vector<std::string>{
          "photo.gif: OK; named after the whole file name, as photo.scr is the output of photo.png", "photo.png: OK"}));
  EXPECT_EQ(FileNames(out),
            (std::vector<std::string>{"photo.atr", "photo.bmp", "photo.gif.atr", "photo.gif.bmp", "photo.gif.pal",
                                      "photo.gif.scr", "photo.pal", "photo.scr", "q.png.bmp", "q.png.gif.bmp"}));
}

// A link planted in the destination never takes an output out of it: a link that leads out, also to a
// file not there yet, is refused and its line names it (the file it leads to is left alone, none is made),
// and the batch goes on.  A link that stays inside is written through and stays a link, also one to a file
// not there yet (which is made); one that leads nowhere a file can be made is refused in words.
TEST(Batch, WritesOnlyInsideItsDestination) {
  TTempFolder folder;
  const std::string source = folder.Path("in/"), out = folder.Path("out/");
  fs::create_directories(source);
  fs::create_directories(out);
  for (const char *name : {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"})
    fs::copy_file(Pictures + "palette_color.png", source + name);
  const std::string other = folder.Write("other/file", "someone else's file");
  fs::create_symlink("../other/file", out + "a.bmp");
  fs::create_symlink(folder.Path("other/missing"), out + "b.bmp");
  fs::create_symlink("kept.bmp", out + "c.bmp");
  folder.Write("out/kept.bmp", "an earlier picture");
  fs::create_symlink("made.bmp", out + "e.bmp");
  fs::create_symlink("f.bmp", out + "f.bmp");
  EXPECT_EQ(RunBatch({}, source, out, Common("B/W"), TPxBatchFormat::bfBMP),
            (std::vector<std::string>{
                "a.png: Not written: " + out + "a.bmp is a link out of the destination folder (to " + other + ")",
                "b.png: Not written: " + out + "b.bmp is a link out of the destination folder (to " +
                    folder.Path("other/missing") + ")",
                "c.png: OK",
                "d.png: OK",
                "e.png: OK",
                "f.png: Cannot create file \"" + out + "f.bmp\". It is a link that leads nowhere it can be written",
            }));
  std::stringstream kept;
  kept << std::ifstream(other).rdbuf();
  EXPECT_EQ(kept.str(), "someone else's file");
  EXPECT_EQ(FileNames(folder.Path("other")), (std::vector<std::string>{"file"}));
  for (const char *link : {"a.bmp", "b.bmp", "c.bmp", "e.bmp", "f.bmp"})
    EXPECT_TRUE(fs::is_symlink(out + link)) << link;
  EXPECT_GT(fs::file_size(out + "kept.bmp"), 100u);
  EXPECT_GT(fs::file_size(out + "made.bmp"), 100u);
  EXPECT_EQ(FileNames(out),
            (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp", "f.bmp", "kept.bmp", "made.bmp"}));
  // A destination given as a link is the folder it leads to: the outputs lie inside that.
  fs::create_symlink("../other", out + "elsewhere");
  const std::vector<std::string> log =
      RunBatch({source + "d.png"}, "", out + "elsewhere", Common("B/W"), TPxBatchFormat::bfBMP);
  EXPECT_EQ(log, (std::vector<std::string>{"d.png: OK"}));
  EXPECT_TRUE(fs::exists(folder.Path("other/d.bmp")));
}

// Nothing to convert: an empty log, without even the last line of counts.
TEST(Batch, EmptyOrMissingFolderConvertsNothing) {
  TTempFolder folder;
  std::string summary;
  EXPECT_TRUE(
      RunBatch({}, folder.Path("missing"), folder.Path("out"), Common("B/W"), TPxBatchFormat::bfBMP, nullptr, &summary)
          .empty());
  EXPECT_EQ(summary, "");
}

// The developer tool itself, once (what it does is checked in-process by the suites of the families and
// the writer sweep): it lists the modes, converts a picture into the native file and the preview it
// names, opens the file again, and ends with status 1 and a message for a mode that does not exist.
TEST(DeveloperTool, ListsConvertsOpensAndFails) {
  TTempFolder folder("pxtool_");
  const auto run = [&](const std::string &AArguments, std::string &AOutput) {
    const std::string output = folder.Path("output.txt");
    const int status =
        std::system(("'" + std::string(PX_PXTOOL) + "' " + AArguments + " > '" + output + "' 2>&1").c_str());
    std::stringstream text;
    text << std::ifstream(output).rdbuf();
    AOutput = text.str();
    return status;
  };
  std::string output;
  ASSERT_EQ(run("list", output), 0) << output;
  EXPECT_EQ(output.rfind("Common\tB/W\nCommon\tPalette\nCommon\tOriginal palette\n", 0), 0u) << output;
  const std::string base = folder.Path("picture");
  ASSERT_EQ(run("convert -p 'ZX Spectrum' -m 256x192x4 -o PaletteMode=0 -j 2 '" + Pictures + "palette_color.png' '" +
                    base + "'",
                output),
            0)
      << output;
  EXPECT_NE(output.find(base + ".scr\n"), std::string::npos) << output;
  EXPECT_NE(output.find(base + ".preview.png\n"), std::string::npos) << output;
  EXPECT_EQ(fs::file_size(base + ".scr"), 6144u);
  EXPECT_GT(fs::file_size(base + ".preview.png"), 0u);
  ASSERT_EQ(run("open '" + base + ".scr' '" + folder.Path("opened.png") + "'", output), 0) << output;
  // The offers numbered as -e takes them (1 the first), each with its reader's rank, labelled: the second
  // offer's rank is 1.
  EXPECT_EQ(output, "1\tZX Spectrum 256x192x1 B/W image\trank 5\n2\tZX Spectrum 64x192x4 multicolor image\trank 1\n");
  EXPECT_NE(run("open -e 3 '" + base + ".scr' '" + folder.Path("x.png") + "'", output), 0);
  EXPECT_NE(output.find("pxtool: No offer 3: -e takes 1 to 2\n"), std::string::npos) << output;
  TFileStream stream(folder.Path("opened.png"), TFileMode::fmOpenRead);
  TPxPicture opened;
  LoadPicture(stream, opened);
  EXPECT_EQ(opened.Width(), 256);
  EXPECT_EQ(opened.Height(), 192);
  EXPECT_NE(run("convert -p Common -m Nothing x y", output), 0);
  EXPECT_NE(output.find("Nothing"), std::string::npos) << output;
}

TEST(DeveloperTool, AFailedWritePrintsNoPathAndLeavesTheFilesThatWereThere) {
  TTempFolder folder;
  const std::string base = folder.Path("out");
  const std::string convert = "'" + std::string(PX_PXTOOL) + "' convert -p Common -m Palette -o MaxColorCount=16 '" +
                              Pictures + "coffee.png' '" + base + "' > '" + folder.Path("stdout.txt") + "' 2> '" +
                              folder.Path("stderr.txt") + "'";
  ASSERT_EQ(std::system(convert.c_str()), 0);
  const auto size = fs::file_size(base + ".preview.png");
  // The same conversion on a disk with a few kilobytes left: the write fails whether the shell ignores
  // SIGXFSZ or pxtool has to (the signal would end it with its hidden file left).
  for (const std::string shell : {"trap '' XFSZ; ulimit -f 8; ", "ulimit -f 8; "}) {
    EXPECT_NE(std::system((shell + convert).c_str()), 0) << shell;
    std::stringstream printed, errors;
    printed << std::ifstream(folder.Path("stdout.txt")).rdbuf();
    errors << std::ifstream(folder.Path("stderr.txt")).rdbuf();
    EXPECT_EQ(printed.str(), "") << shell;
    EXPECT_EQ(errors.str(), "pxtool: Cannot write file \"" + base + ".preview.png\". " + std::strerror(EFBIG) + "\n")
        << shell;
    EXPECT_EQ(fs::file_size(base + ".preview.png"), size) << shell;
    EXPECT_EQ(FileNames(folder.Path()), (std::vector<std::string>{"out.preview.png", "stderr.txt", "stdout.txt"}))
        << shell;
  }
}

// Big pictures from the command line: a claim past the largest size is refused with the size and the
// limit, and a picture past the working size converts from its reduced copy, saying so with both sizes, in
// memory that does not grow with it (a 16384 x 8192 picture, read whole into the working picture, took
// about 660 MB).
TEST(DeveloperTool, BigPicturesAreRefusedOrReadReduced) {
  TTempFolder folder;
  const std::string tool = "'" + std::string(PX_PXTOOL) + "' convert -p Common -m B/W ";
  // A BMP header of 32768 x 8193 pixels of 1 bit (one pixel past 2^28) over no pixel data.
  std::vector<uint8_t> claim(62, 0);
  const auto put32 = [&](size_t AAt, uint32_t AValue) {
    for (int i = 0; i < 4; ++i)
      claim[AAt + i] = static_cast<uint8_t>(AValue >> (8 * i));
  };
  claim[0] = 'B';
  claim[1] = 'M';
  put32(10, 62);
  put32(14, 40);
  put32(18, 32768);
  put32(22, 8193);
  claim[26] = 1;
  claim[28] = 1;
  const std::string claimed = folder.Write("claim.bmp", std::string(claim.begin(), claim.end()));
  const std::string errors = folder.Path("err.txt");
  EXPECT_NE(std::system((tool + "'" + claimed + "' '" + folder.Path("x") + "' 2> '" + errors + "'").c_str()), 0);
  std::stringstream text;
  text << std::ifstream(errors).rdbuf();
  EXPECT_EQ(text.str(), "pxtool: The picture is too large (32768 x 8193 pixels); at most 32768 pixels a side and "
                        "268435456 pixels in all are supported\n");

  // 16384 x 8192 pixels of 1 bit (a 200 KB file) is read at 8192 x 4096.
  TPxPicture big;
  big.SetSize(16384, 8192, 1);
  big.Colors() = {0x000000, 0xFFFFFF};
  for (int32_t y = 0; y < big.Height(); ++y)
    for (int64_t i = 0; i < big.Stride(); ++i)
      big.ScanLine(y)[i] = static_cast<uint8_t>(i * 7 + y * 3);
  {
    TFileStream file(folder.Path("big.png"), TFileMode::fmCreate);
    SavePngPicture(big, file, 1);
  }
  big = TPxPicture();
  const std::string base = folder.Path("big");
  ASSERT_EQ(std::system((tool + "'" + base + ".png' '" + base + "' > /dev/null 2> '" + errors + "'").c_str()), 0);
  EXPECT_TRUE(fs::exists(base + ".preview.png"));
  std::stringstream reduced;
  reduced << std::ifstream(errors).rdbuf();
  EXPECT_EQ(reduced.str(), "pxtool: The picture was read reduced from 16384 x 8192 to 8192 x 4096 pixels\n"
                           "pxtool: No native file was written: Common \"B/W\" has no file format of its own\n");
#if !defined(PX_ASAN)
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  EXPECT_LT(children.ru_maxrss, 320 * 1024) << "kilobytes at the peak";
#endif
}

namespace {

// An interlaced RGBA PNG of ASide x ASide black pixels: its rows, passes and filter bytes are all zeros,
// which deflate packs about 1030 to 1 (16384 x 16384: 1 GiB of rows in a file of 1 MB).
std::vector<uint8_t> InterlacedBlackPng(uint32_t ASide) {
  uint64_t raw = 0;
  for (int pass = 0; pass < 7; ++pass) {
    const uint64_t start[7] = {0, 4, 0, 2, 0, 1, 0}, step[7] = {8, 8, 4, 4, 2, 2, 1};
    const uint64_t startRow[7] = {0, 0, 4, 0, 2, 0, 1}, rowStep[7] = {8, 8, 8, 4, 4, 2, 2};
    const uint64_t columns = (ASide + step[pass] - 1 - start[pass]) / step[pass];
    const uint64_t rows = (ASide + rowStep[pass] - 1 - startRow[pass]) / rowStep[pass];
    if (columns > 0)
      raw += rows * (1 + columns * 4);
  }
  std::vector<uint8_t> idat;
  z_stream z{};
  deflateInit(&z, Z_BEST_COMPRESSION);
  const std::vector<Bytef> zeros(1 << 20, 0);
  std::vector<Bytef> out(1 << 16);
  for (uint64_t left = raw; left > 0 || z.avail_in > 0;) {
    if (z.avail_in == 0) {
      const uint64_t take = std::min<uint64_t>(left, zeros.size());
      z.next_in = const_cast<Bytef *>(zeros.data());
      z.avail_in = static_cast<uInt>(take);
      left -= take;
    }
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
      idat.insert(idat.end(), out.begin(), out.end() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  for (uint32_t side : {ASide, ASide})
    for (int shift : {24, 16, 8, 0})
      ihdr.push_back(static_cast<uint8_t>(side >> shift));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 1}); // 8 bits, RGBA, deflate, adaptive filters, Adam7
  AppendPngChunk(png, "IHDR", ihdr);
  AppendPngChunk(png, "IDAT", idat);
  AppendPngChunk(png, "IEND", {});
  return png;
}

// What a run of pxtool gave: its exit status, what it printed on stdout and stderr and the most memory it
// held (kilobytes).
struct TToolRun {
  int Status = -1;
  std::string Output, Errors;
  long PeakKb = 0;
};
TToolRun RunTool(const TTempFolder &AFolder, const std::string &AArguments, const std::string &AWorkingFolder = {}) {
  const std::string output = AFolder.Path("out.txt"), errors = AFolder.Path("err.txt");
  const std::string command =
      "'" + std::string(PX_PXTOOL) + "' " + AArguments + " > '" + output + "' 2> '" + errors + "'";
  TToolRun run;
  const pid_t pid = fork();
  if (pid == 0) {
    if (!AWorkingFolder.empty() && chdir(AWorkingFolder.c_str()) != 0)
      _exit(127);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  rusage usage{};
  int status = 0;
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid)
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.PeakKb = usage.ru_maxrss;
  std::stringstream printed, text;
  printed << std::ifstream(output).rdbuf();
  text << std::ifstream(errors).rdbuf();
  run.Output = printed.str();
  run.Errors = text.str();
  return run;
}
// The whole of a file ("" when there is none).
std::string FileText(const std::string &APath) {
  std::stringstream text;
  text << std::ifstream(APath, std::ios::binary).rdbuf();
  return text.str();
}
// pxtool convert to Common "B/W" on AInput.
TToolRun ConvertWithTool(const TTempFolder &AFolder, const std::string &AInput) {
  return RunTool(AFolder, "convert -p Common -m B/W '" + AInput + "' '" + AFolder.Path("x") + "'");
}

} // namespace

// An interlaced picture's passes bring pixels of every row in turn: a small file claiming the largest
// size reads pass by pass into the reduced copy, in memory that does not grow with the claim (read whole,
// 16384 x 16384 pixels of RGBA took 1.17 GB).
TEST(DeveloperTool, AnInterlacedPngBombReadsInBoundedMemory) {
  TTempFolder folder;
  const std::string png = folder.Write("bomb.png", InterlacedBlackPng(16384));
  EXPECT_LT(fs::file_size(png), 1100u * 1024);
  const TToolRun run = ConvertWithTool(folder, png);
  EXPECT_EQ(run.Status, 0) << run.Errors;
  EXPECT_EQ(run.Errors.rfind("pxtool: The picture was read reduced from 16384 x 16384 to 5462 x 5462 pixels\n", 0), 0u)
      << run.Errors;
  EXPECT_TRUE(fs::exists(folder.Path("x.preview.png")));
#if !defined(PX_ASAN)
  EXPECT_LT(run.PeakKb, 320 * 1024) << "kilobytes at the peak";
#endif
}

// A JPEG picture stored in several scans is decoded whole by libjpeg: a small file claiming the largest size
// is refused before the decoder sizes its coefficients (read, it took 880 MB).
TEST(DeveloperTool, AProgressiveJpegBombIsRefusedInBoundedMemory) {
  TTempFolder folder;
  // A progressive JPEG of 16 x 16 pixels whose frame header claims 16384 x 16384.
  std::vector<uint8_t> jpeg = EncodeJpeg(16, 16, 3, true, std::vector<uint8_t>(16 * 16 * 3, 200));
  for (size_t i = 0; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2) {
      jpeg[i + 5] = jpeg[i + 7] = 16384 >> 8;
      jpeg[i + 6] = jpeg[i + 8] = 0;
      break;
    }
  const TToolRun run = ConvertWithTool(folder, folder.Write("bomb.jpg", std::string(jpeg.begin(), jpeg.end())));
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Errors, "pxtool: The JPEG picture is too large to decode (16384 x 16384 pixels): a picture stored in "
                        "several scans is decoded whole, and this one needs about 806 MB where at most 294 MB are "
                        "allowed\n");
#if !defined(PX_ASAN)
  EXPECT_LT(run.PeakKb, 64 * 1024) << "kilobytes at the peak";
#endif
}

// A progressive photo of a common camera size (8400 x 4200 pixels, 4:2:0: 106 MB of coefficients) is past
// the working size but its decoding fits the memory allowed: it converts, read reduced, and says so.
TEST(DeveloperTool, ABigProgressiveJpegConvertsReadReduced) {
  TTempFolder folder;
  const uint32_t width = 8400, height = 4200;
  std::vector<uint8_t> samples(size_t{width} * height * 3);
  uint32_t noise = 12345;
  for (uint32_t y = 0, at = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x, at += 3) {
      noise = noise * 1103515245u + 12345u;
      const int grain = static_cast<int>(noise >> 28) - 8;
      samples[at] = static_cast<uint8_t>(std::clamp(static_cast<int>(x * 255 / width) + grain, 0, 255));
      samples[at + 1] = static_cast<uint8_t>(std::clamp(static_cast<int>(y * 255 / height) + grain, 0, 255));
      samples[at + 2] = static_cast<uint8_t>(std::clamp(static_cast<int>((x ^ y) & 255) / 2 + 64 + grain, 0, 255));
    }
  const std::vector<uint8_t> jpeg = EncodeJpeg(width, height, 3, true, samples);
  samples = {};
  const TToolRun run = ConvertWithTool(folder, folder.Write("photo.jpg", jpeg));
  EXPECT_EQ(run.Status, 0) << run.Errors;
  EXPECT_EQ(run.Errors.rfind("pxtool: The picture was read reduced from 8400 x 4200 to 4200 x 2100 pixels\n", 0), 0u)
      << run.Errors;
  EXPECT_TRUE(fs::exists(folder.Path("x.preview.png")));
#if !defined(PX_ASAN)
  EXPECT_LT(run.PeakKb, 192 * 1024) << "kilobytes at the peak";
#endif
}

// A PNG of 44 bytes whose chunk claims 2^31 - 1 bytes is refused at once, alone and in a batch on several
// threads, in a few megabytes (libpng sized a text, sPLT, pCAL or sCAL chunk's buffer by the claim: 2 GB
// for each file read).
TEST(DeveloperTool, PngChunksClaimingMoreThanTheFileHoldsAreRefusedInBoundedMemory) {
  TTempFolder folder;
  std::vector<std::string> lines;
  for (const std::string type : {"tEXt", "zTXt", "iTXt", "sPLT", "pCAL", "sCAL"}) {
    std::string png = "\x89PNG\r\n\x1A\n";
    const std::string ihdr = std::string("IHDR\0\0\0\x04\0\0\0\x04\x08\x02\0\0\0", 17);
    png += std::string("\0\0\0\x0D", 4) + ihdr;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(ihdr.data()), static_cast<uInt>(ihdr.size()));
    for (int shift : {24, 16, 8, 0})
      png.push_back(static_cast<char>(crc >> shift));
    png += "\x7F\xFF\xFF\xFF" + type + "abc";
    ASSERT_EQ(png.size(), 44u);
    const std::string file = folder.Write("in/" + type + ".png", png);
    lines.push_back(file + ": Invalid PNG picture: a chunk " + type +
                    " of 2147483647 bytes cannot be held in the 3 bytes left of the file");
  }
  const TToolRun one = ConvertWithTool(folder, folder.Path("in/tEXt.png"));
  EXPECT_EQ(one.Status, 1);
  EXPECT_EQ(one.Errors, "pxtool: Invalid PNG picture: a chunk tEXt of 2147483647 bytes cannot be held in the 3 "
                        "bytes left of the file\n");
  const TToolRun batch =
      RunTool(folder, "batch -p Common -m B/W -f bmp -j 4 '" + folder.Path("in") + "' '" + folder.Path("out") + "'");
  EXPECT_EQ(batch.Status, 1);
  std::vector<std::string> printed;
  std::stringstream output(batch.Output);
  for (std::string line; std::getline(output, line);)
    printed.push_back(line);
  std::sort(printed.begin(), printed.end());
  lines.push_back("Done: 0 files written, 6 failed");
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(printed, lines);
#if !defined(PX_ASAN)
  EXPECT_LT(one.PeakKb, 32 * 1024) << "kilobytes at the peak";
  EXPECT_LT(batch.PeakKb, 32 * 1024) << "kilobytes at the peak";
#endif
}

// A PNG of 250 KB whose 32 compressed text chunks (zTXt and iTXt) each inflate to 7.9 MB converts in a few
// megabytes: the reader keeps no chunk it does not use (libpng kept the inflated text of every chunk, 253 MB
// here, 1.55 GB for 200 such chunks).
TEST(DeveloperTool, APngOfCompressedTextReadsInBoundedMemory) {
  TTempFolder folder;
  const std::string text(7900000, 'a');
  std::vector<uint8_t> packed(compressBound(static_cast<uLong>(text.size())));
  uLongf packedSize = static_cast<uLongf>(packed.size());
  ASSERT_EQ(compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef *>(text.data()),
                      static_cast<uLong>(text.size()), 9),
            Z_OK);
  packed.resize(packedSize);
  std::vector<uint8_t> chunks;
  for (int i = 0; i < 16; ++i) {
    const std::string keyword = "Comment" + std::to_string(i);
    std::vector<uint8_t> zText(keyword.begin(), keyword.end()), iText = zText;
    zText.insert(zText.end(), {0, 0}); // deflate
    zText.insert(zText.end(), packed.begin(), packed.end());
    iText.insert(iText.end(), {0, 1, 0, 0, 0}); // compressed, no language
    iText.insert(iText.end(), packed.begin(), packed.end());
    AppendPngChunk(chunks, "zTXt", zText);
    AppendPngChunk(chunks, "iTXt", iText);
  }
  // After the signature (8 bytes) and the header chunk (25) of a 4 x 4 RGB picture.
  std::vector<uint8_t> png =
      EncodePng(4, 4, 8, 2, false, std::vector<std::vector<uint8_t>>(4, std::vector<uint8_t>(12)));
  ASSERT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  png.insert(png.begin() + 33, chunks.begin(), chunks.end());
  EXPECT_LT(png.size(), 256u * 1024);
  const TToolRun run = ConvertWithTool(folder, folder.Write("text.png", png));
  EXPECT_EQ(run.Status, 0) << run.Errors;
  EXPECT_TRUE(fs::exists(folder.Path("x.preview.png")));
#if !defined(PX_ASAN)
  EXPECT_LT(run.PeakKb, 32 * 1024) << "kilobytes at the peak";
#endif
}

// A GIF read as its first frame (a screen of 16384 x 16384 pixels around a frame of 4 x 4), or a picture
// whose data ends early (a photo cut in half), converts from what it holds, and pxtool says so as for a
// picture read reduced.
TEST(DeveloperTool, APictureReadInPartConvertsAndSaysSo) {
  TTempFolder folder;
  WriteGifFrameOfLargerScreen(folder.Path("less.gif"));
  WritePictureEndingEarly(folder.Path("cut.jpg"));
  const struct {
    const char *File, *Line;
  } cases[] = {
      {"less.gif", "pxtool: The picture was read as its first frame, 4 x 4 of the 16384 x 16384 screen\n"},
      {"cut.jpg", "pxtool: The picture was read from JPEG data that ends early: the rest of the picture is grey\n"},
  };
  for (const auto &c : cases) {
    fs::remove(folder.Path("x.preview.png"));
    const TToolRun run = ConvertWithTool(folder, folder.Path(c.File));
    EXPECT_EQ(run.Status, 0) << c.File << ": " << run.Errors;
    EXPECT_EQ(run.Errors.rfind(c.Line, 0), 0u) << c.File << ": " << run.Errors;
    EXPECT_TRUE(fs::exists(folder.Path("x.preview.png"))) << c.File;
  }
}

TEST(Batch, ADestinationThatCannotBeMadeFailsOnceBeforeAnyFile) {
  TTempFolder folder;
  const std::string source = folder.Path("in/");
  fs::create_directories(source);
  fs::copy_file(Pictures + "palette_color.png", source + "a.png");
  fs::copy_file(Pictures + "foo3x5x4indexed.png", source + "b.png");
  const std::string blocker = folder.Write("file", "a file where a folder should go");
  EXPECT_EQ(RunBatch({}, source, blocker + "/out", Common("B/W"), TPxBatchFormat::bfBMP),
            (std::vector<std::string>{"Cannot create the folder \"" + blocker + "/out/\". " +
                                      std::make_error_code(std::errc::not_a_directory).message()}));
}

TEST(Batch, AFullDiskLeavesNoCutFileAndLogsTheReason) {
  TTempFolder folder;
  const std::string dest = folder.Path("out");
  fs::create_directories(dest);
  std::vector<std::string> log;
  {
    TFileSizeLimit limit(8 * 1024);
    log = RunBatch({Pictures + "coffee.png"}, "", dest, Common("B/W"), TPxBatchFormat::bfBMP);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"coffee.png: Cannot write file \"" + dest + "/coffee.bmp\". " +
                                           std::strerror(EFBIG)}));
  EXPECT_TRUE(fs::is_empty(dest));
}

// The mode's options as the window sets them up, and the size a picture converts at.
TEST(ModeOptions, SetUpAsTheWindowAndSizedAsThePanelSizesAPicture) {
  const std::unique_ptr<TPxDestEngineOptions> options = PxCreateModeOptions(Common("Palette"));
  EXPECT_EQ(options->PositionMode(), TPxPositionMode::FitResultInSource);
  EXPECT_EQ(options->BorderColor(), 0u);
  const struct {
    int32_t Width, Height;
    uint8_t PixelAspect;
    TPxFitSize Expected;
  } cases[] = {
      {8000, 6000, PxSquarePixelAspect, {2048, 1536}}, // fitted inside the largest size, 2048 x 2048
      {3000, 200, PxSquarePixelAspect, {2048, 137}},
      {600, 400, PxSquarePixelAspect, {600, 400}},
      {600, 400, 17, {300, 400}},          // "2:1", pair (1, 2): the width halved
      {3, 2, PxSquarePixelAspect, {8, 8}}, // raised to the smallest size
  };
  for (const auto &c : cases) {
    options->SetPixelAspect(c.PixelAspect);
    EXPECT_EQ(PxPictureDimension(*options, c.Width, c.Height), c.Expected) << c.Width << " x " << c.Height;
    PxFitOptionsToPicture(*options, c.Width, c.Height);
    EXPECT_EQ(options->GetWidth(), c.Expected.Width);
    EXPECT_EQ(options->GetHeight(), c.Expected.Height);
  }
  options->SetLockDimension(true);
  PxFitOptionsToPicture(*options, 100, 100);
  EXPECT_EQ(options->GetWidth(), 8);
  // A locked side below 1 (the mode has no size of its own and only the other side was given) takes the
  // picture's, as the panel's edit would hold it; a locked size of nothing is the picture's size.
  const struct {
    int32_t Width, Height;
    TPxFitSize Expected;
  } locked[] = {{2048, 0, {2048, 400}}, {0, 100, {600, 100}}, {0, 0, {600, 400}}};
  for (const auto &c : locked) {
    const std::unique_ptr<TPxDestEngineOptions> bw = PxCreateModeOptions(Common("B/W"));
    bw->SetLockDimension(true);
    bw->SetWidth(c.Width);
    bw->SetHeight(c.Height);
    PxFitOptionsToPicture(*bw, 600, 400);
    EXPECT_EQ((TPxFitSize{bw->GetWidth(), bw->GetHeight()}), c.Expected) << c.Width << " x " << c.Height;
  }
}

TEST(DeveloperTool, ConvertAndBatchKeepToTheModesLargestSize) {
  TTempFolder folder;
  fs::create_directories(folder.Path("in"));
  TFileStream out(folder.Path("in/wide.png"), TFileMode::fmCreate);
  SavePngPicture(MakeWidePicture(3000, 200), out, 1);
  out.SetSize(out.GetPosition());
  const std::string tool = "'" + std::string(PX_PXTOOL) + "' ";
  ASSERT_EQ(std::system((tool + "convert -p Common -m B/W '" + folder.Path("in/wide.png") + "' '" +
                         folder.Path("wide") + "' > /dev/null")
                            .c_str()),
            0);
  ASSERT_EQ(std::system((tool + "batch -p Common -m B/W -f bmp '" + folder.Path("in") + "' '" + folder.Path("out") +
                         "' > /dev/null")
                            .c_str()),
            0);
  for (const std::string &file : {folder.Path("wide.preview.png"), folder.Path("out/wide.bmp")}) {
    TFileStream stream(file, TFileMode::fmOpenRead);
    TPxPicture picture;
    LoadPicture(stream, picture);
    EXPECT_EQ(picture.Width(), 2048) << file;
    EXPECT_EQ(picture.Height(), 137) << file;
  }
  // One side given, of a mode without a size of its own: the other is the picture's.
  ASSERT_EQ(std::system((tool + "convert -p Common -m B/W -o Height=50 '" + folder.Path("in/wide.png") + "' '" +
                         folder.Path("low") + "' > /dev/null")
                            .c_str()),
            0);
  TFileStream stream(folder.Path("low.preview.png"), TFileMode::fmOpenRead);
  TPxPicture picture;
  LoadPicture(stream, picture);
  EXPECT_EQ(picture.Width(), 2048);
  EXPECT_EQ(picture.Height(), 50);
}

TEST(DeveloperTool, MessagesSayWhatIsWrong) {
  TTempFolder folder;
  const std::string tool = "'" + std::string(PX_PXTOOL) + "' ";
  const std::string picture = folder.Path("pic.png"), native = folder.Path("pic.scr");
  fs::copy_file(Pictures + "palette_color.png", picture);
  fs::copy_file(Pictures + "palette_color.png", folder.Path("self.preview.png"));
  fs::copy_file(std::string(PX_TEST_DATA) + "/zxspectrum/screen.scr", native);
  const std::string empty = folder.Write("empty.png", "");
  const std::string big = folder.Path("big.scr");
  fs::resize_file(folder.Write("big.scr", "x"), 12 * 1024 * 1024);
  const std::string palette = "convert -p Common -m Palette ";
  // Two pictures of one name without extension, a named pipe, a companion alone, a picture cut short.
  fs::create_directories(folder.Path("stems"));
  fs::copy_file(Pictures + "palette_color.png", folder.Path("stems/photo.png"));
  fs::copy_file(Pictures + "palette_color.png", folder.Path("stems/photo.gif"));
  const std::string pipe = folder.Path("pipe.png");
  mkfifo(pipe.c_str(), 0600);
  const std::string companion = folder.Path("pic.TIAC");
  fs::copy_file(std::string(PX_TEST_DATA) + "/ti99/f18a.TIAC", companion);
  const std::string cut = folder.Write("cut.png", std::string("\x89PNG\r", 5));
  fs::create_directories(folder.Path("no-pictures"));
  folder.Write("no-pictures/notes.txt", "not a picture");
  const std::string photo = folder.Path("photo.jpg");
  fs::copy_file(Pictures + "fruits.jpg", photo);
  const std::string notes = folder.Write("notes.dat", "neither a picture nor a screen");
  const std::string missing = folder.Path("missing.png");
  // The folder's own pic.scr by way of its parent.
  const std::string roundabout =
      folder.Path("../" + fs::path(folder.Path("x")).parent_path().filename().string() + "/pic");
  // The message of a failure comes on stderr, and one written as a whole line ("pxtool: ...\n") is all of it.
  const struct {
    std::string Arguments, Message;
    int Status = 1;        // 0: the message comes on stderr with a run that succeeded
    bool OnStdout = false; // the message comes on stdout, and nothing on stderr
  } cases[] = {
      // Help on stdout; the usage on stderr for nothing given.
      {"--help", "usage: pxtool list ", 0, true},
      // -m may be left out (for a platform with a mode without a name).
      {"-h", "\n       pxtool batch -p PLATFORM [-m MODE] -f bmp|png|gif|native [-o FIELD=VALUE]... [-j N] SRC DEST\n",
       0, true},
      {"-h", "\n       pxtool convert -p PLATFORM [-m MODE] [-o FIELD=VALUE]... [-j N] INPUT BASE\n", 0, true},
      {"", "usage: pxtool list "},
      // A command, an option or a value that is not pxtool's, one a command does not take, one it needs
      // left out, and paths too few or too many: each named.
      {"frobnicate", "pxtool: No command \"frobnicate\"; the commands are list, convert, open and batch (pxtool "
                     "--help prints the usage)\n"},
      {"convert -p Common -m B/W -f png '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: convert does not take -f; it takes -p, -m, -o and -j\n"},
      {"open -p Common '" + native + "' '" + folder.Path("x.png") + "'",
       "pxtool: open does not take -p; it takes only -e\n"},
      {"list -j 2", "pxtool: list does not take -j; it takes no option\n"},
      {"list '" + picture + "'", "pxtool: list takes no path; 1 was given\n"},
      {"convert -x -p Common -m B/W '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: Unknown option -x; convert takes -p, -m, -o and -j (pxtool --help prints the usage)\n"},
      {"open -e abc '" + native + "' '" + folder.Path("x.png") + "'",
       "pxtool: -e takes a number from 1 to the number of offers, not \"abc\"\n"},
      {"open -e 0 '" + native + "' '" + folder.Path("x.png") + "'",
       "pxtool: -e takes a number from 1 to the number of offers, not \"0\"\n"},
      {"open '" + native + "' '" + folder.Path("x.png") + "' -e",
       "pxtool: -e needs a value: a number from 1 to the number of offers\n"},
      {"batch -p Common -m B/W -f jpg '" + folder.Path("stems") + "' '" + folder.Path("x") + "'",
       "pxtool: -f takes bmp, png, gif or native, not \"jpg\"\n"},
      {"batch -p Common -m B/W '" + folder.Path("stems") + "' '" + folder.Path("x") + "'",
       "pxtool: batch needs -f bmp|png|gif|native\n"},
      // -m left out for a platform whose modes all have names: its modes named, or how many when too many for a
      // line; a platform not found, with the names nearest to it.
      {"convert -p Common '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: convert needs -m MODE; \"Common\" has the modes \"B/W\", \"Palette\", \"Original palette\"\n"},
      {"convert -p Profi '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: convert needs -m MODE; \"Profi\" has the mode \"512x240x4\"\n"},
      {"batch -p 'ZX Spectrum' -f bmp '" + folder.Path("stems") + "' '" + folder.Path("x") + "'",
       "pxtool: batch needs -m MODE; \"ZX Spectrum\" has 11 modes; pxtool list names them\n"},
      {"convert -p Spectrum '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: No platform \"Spectrum\"; the nearest names are \"ZX Spectrum\", \"ZX Spectrum Next\", "
       "\"ZX Spectrum Spectra\", \"ZX Spectrum UlaPlus\"\n"},
      {"convert -p 'ZX Spectrum' -m '' '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: No mode \"\" of platform \"ZX Spectrum\"; pxtool list names them all\n"},
      {"convert -m B/W '" + picture + "' '" + folder.Path("x") + "'", "pxtool: convert needs -p PLATFORM\n"},
      {"convert -p Common -m B/W '" + picture + "'", "pxtool: convert takes two paths, INPUT and BASE; 1 was given\n"},
      {"open '" + native + "' '" + folder.Path("x.png") + "' '" + folder.Path("y.png") + "'",
       "pxtool: open takes two paths, INPUT and OUT.png; 3 were given\n"},
      {palette + "-o Width '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: -o takes FIELD=VALUE, not \"Width\"\n"},
      // open of an ordinary picture points to convert; of a file no reader knows, names it.
      {"open '" + photo + "' '" + folder.Path("x.png") + "'",
       "pxtool: \"" + photo + "\" is a JPEG picture, which pxtool convert takes; open reads native picture files\n"},
      {"open '" + notes + "' '" + folder.Path("x.png") + "'",
       "pxtool: Unknown image type: no reader knows the file \"" + notes + "\"\n"},
      // A conversion that writes only the preview says which files were left out and why.
      {"convert -p Vector-06C -m 256x256x4 -o Width=194 -o Height=194 '" + picture + "' '" + folder.Path("v") + "'",
       "pxtool: No native file was written: the .spr file needs 256 x 256 pixels, not 194 x 194; the .rmb file needs "
       "a width that is a multiple of 8, not 194\n",
       0},
      {"convert -p Vector-06C -m 256x256x4 -o Width=248 -o Height=200 '" + picture + "' '" + folder.Path("v") + "'",
       "pxtool: Not written: the .spr file needs 256 x 256 pixels, not 248 x 200\n", 0},
      // Two inputs of one stem keep both outputs.
      {"batch -p Common -m B/W -f bmp '" + folder.Path("stems") + "' '" + folder.Path("stems-out") + "'",
       ": OK; named after the whole file name, as photo.bmp is the output of photo.", 0},
      // A named pipe is refused at once, never waited on.
      {palette + "'" + pipe + "' '" + folder.Path("x") + "'", "\"" + pipe + "\" is a named pipe, not a file"},
      {"open '" + pipe + "' '" + folder.Path("x.png") + "'", "\"" + pipe + "\" is a named pipe, not a file"},
      // Values a mode's panel does not offer are refused with those it takes; an option it has no control
      // for, with that.
      {"convert -p 'Amstrad CPC' -m 'B0 192x272x8' -o PaletteMode=3 '" + picture + "' '" + folder.Path("x") + "'",
       "Bad value \"3\" for the option PaletteMode: Amstrad CPC \"B0 192x272x8\" takes "},
      {"convert -p Specialist -m '384x256 MX' -o PaletteMode=0 '" + picture + "' '" + folder.Path("x") + "'",
       "Bad value \"0\" for the option PaletteMode: Specialist \"384x256 MX\" takes 1 (Gray), 14 (Сolor)"},
      {"convert -p Vector-06C -m '256x256x4 HAM1' -o HAMMaxChangeCount=2147483647 '" + picture + "' '" +
           folder.Path("x") + "'",
       "pxtool: Vector-06C \"256x256x4 HAM1\" takes no option HAMMaxChangeCount; it takes PositionMode, "
       "PixelAspect, BorderColor, PaletteType, PaletteUsage, DitherMethod, ErrorDiffusion, SerpentineScanning, "
       "LightnessFix, SaturationFix\n"},
      {"convert -p Vector-06C -m 256x256x4 -o MaxColorCount=17 '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: Bad value \"17\" for the option MaxColorCount: Vector-06C \"256x256x4\" takes 4 to 16\n"},
      {"convert -p 'Amstrad CPC' -m '2 640x200x1' -o PaletteMode=3 '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: Amstrad CPC \"2 640x200x1\" takes no option PaletteMode; it takes "},
      // A field refused is told with the fields the mode takes, by their option names.
      {"convert -p Common -m B/W -o PaletteMode=0 '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: Common \"B/W\" takes no option PaletteMode; it takes Width, Height, LockDimension, PositionMode, "
       "BorderColor, DitherMethod, ErrorDiffusion, SerpentineScanning, LightnessFix, SaturationFix\n"},
      {"convert -p Agat -m 256x256x1 -o PaletteType=3 '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: Agat \"256x256x1\" takes no option PaletteType; it takes "},
      {"convert -p BK-0011 -m 256x256x2 -o PaletteIndex=17 '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: Bad value \"17\" for the option PaletteIndex: BK-0011 \"256x256x2\" takes 0 to 16\n"},
      {"convert -p 'ZX Spectrum Spectra' -m '256x192 (8x1)' -o PaletteType=16 '" + picture + "' '" + folder.Path("x") +
           "'",
       "pxtool: Bad value \"16\" for the option PaletteType: ZX Spectrum Spectra \"256x192 (8x1)\" takes 33 (15 "
       "colors (single byte)), 34 (15 colors (double byte)), 35 (64 colors (single byte)), 36 (64 colors (double "
       "byte))\n"},
      {"convert -p Agat -m '128x128x4 HAM' -o HAMPrevLines=2147483647 '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: Bad value \"2147483647\" for the option HAMPrevLines: Agat \"128x128x4 HAM\" takes 0 to 10\n"},
      {"convert -p Agat -m '128x128x4 HAM' -o HAMPrevLines=10 '" + picture + "' '" + folder.Path("x") + "'", "", 0},
      {"convert -p Okean-240 -m 256x256x2 -o PaletteIndex=8 '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: Bad value \"8\" for the option PaletteIndex: Okean-240 \"256x256x2\" takes 0 to 7\n"},
      {"convert -p IBM -m 'CGA 320x200x2' -o BorderColorIndex=15 '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: Bad value \"15\" for the option BorderColorIndex: IBM \"CGA 320x200x2\" takes 0 to 14\n"},
      {palette + "-o Nothing=1 '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: Unknown option \"Nothing\"; Common \"Palette\" takes Width, Height, LockDimension, PositionMode, "
       "BorderColor, PaletteType, MaxColorCount, KeepWholePalette, UseAsGrayPalette, DitherMethod, ErrorDiffusion, "
       "SerpentineScanning, LightnessFix, SaturationFix\n"},
      {palette + "-o Width=20 -o Width=30 '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: The option Width is given twice\n"},
      // An option given twice, also with the same value: the last one does not silently win.
      {"convert -p Common -m B/W -p 'ZX Spectrum' '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: -p is given twice; give it once\n"},
      {palette + "-m Palette '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: -m is given twice; give it once\n"},
      {"batch -p Common -m B/W -f bmp -f png '" + folder.Path("stems") + "' '" + folder.Path("x") + "'",
       "pxtool: -f is given twice; give it once\n"},
      {"open -e 1 -e 2 '" + native + "' '" + folder.Path("x.png") + "'", "pxtool: -e is given twice; give it once\n"},
      {palette + "-j 2 -j 4 '" + picture + "' '" + folder.Path("x") + "'", "pxtool: -j is given twice; give it once\n"},
      // A platform or mode not found: by what it is, with the names nearest to it.
      {"convert -p Spectrum -m 256x192x4 '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: No platform \"Spectrum\"; the nearest names are \"ZX Spectrum\", \"ZX Spectrum Next\", "
       "\"ZX Spectrum Spectra\", \"ZX Spectrum UlaPlus\"\n"},
      {"batch -p 'SAM Coupe' -m 'Mode 4' -f bmp '" + folder.Path("stems") + "' '" + folder.Path("x") + "'",
       "pxtool: No platform \"SAM Coupe\"; the nearest name is \"SAM Coupé\"\n"},
      {"convert -p 'ZX Spectrum' -m '256x192x4 giga' '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: No mode \"256x192x4 giga\" of platform \"ZX Spectrum\"; the nearest names are \"256x192x4 Giga\", "
       "\"256x192x4\", \"256x192x4 B/W Giga\"\n"},
      {"convert -p Common -m Nothing '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: No mode \"Nothing\" of platform \"Common\"; pxtool list names them all\n"},
      // A missing file, a companion opened alone, a picture cut short.
      {palette + "'" + missing + "' '" + folder.Path("x") + "'", "The file \"" + missing + "\" does not exist"},
      {"open '" + missing + "' '" + folder.Path("x.png") + "'", "The file \"" + missing + "\" does not exist"},
      {"open '" + companion + "' '" + folder.Path("x.png") + "'",
       "\"pic.TIAC\" goes with a picture file and holds no picture of its own: open \"pic.TIAP\" instead"},
      {palette + "'" + cut + "' '" + folder.Path("x") + "'",
       "The picture \"" + cut + "\" is cut short: the file holds only 5 bytes"},
      // Palette types the mode's palette list does not hold: "Black/white", and a library palette without a
      // palette chosen.
      {palette + "-o PaletteType=10 '" + picture + "' '" + folder.Path("x") + "'",
       "Bad value \"10\" for the option PaletteType: Common \"Palette\" takes 0 (RGB888), "},
      {palette + "-o PaletteType=15 '" + picture + "' '" + folder.Path("x") + "'",
       "Bad value \"15\" for the option PaletteType: Common \"Palette\" takes 0 (RGB888), "},
      // Values a setter would replace or the panel's list does not hold (the ordered 2 x 2 method) are
      // refused with the range, or with the values of a list by their names.
      {palette + "-o DitherMethod=9 '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: Bad value \"9\" for the option DitherMethod: Common \"Palette\" takes 0 (None), 1 (Floyd–Steinberg), "
       "2 (Jarvis, Judice & Ninke), 3 (Burkes), 4 (Sierra), 5 (Two-row Sierra), 6 (Sierra Lite), 7 (Stucki), "
       "8 (Atkinson)\n"},
      {"convert -p Vector-06C -m 256x256x4 -o PaletteUsage=3 '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: Bad value \"3\" for the option PaletteUsage: Vector-06C \"256x256x4\" takes 0 (15 colors), 1 (Black + "
       "15 colors), 2 (16 colors)\n"},
      {palette + "-o LightnessFix=-91 '" + picture + "' '" + folder.Path("x") + "'",
       "Bad value \"-91\" for the option LightnessFix: Common \"Palette\" takes -90 to 90"},
      {palette + "-j 0 '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: -j takes a processor count from 1 to 64, not \"0\"\n"},
      {palette + "-j many '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: -j takes a processor count from 1 to 64, not \"many\"\n"},
      {palette + "'" + empty + "' '" + folder.Path("x") + "'", "The file \"" + empty + "\" is empty"},
      {palette + "'" + folder.Path() + "' '" + folder.Path("x") + "'",
       "\"" + folder.Path() + "\" is a folder, not a file"},
      {"open '" + folder.Path("") + "' '" + folder.Path("x.png") + "'",
       "\"" + folder.Path() + "\" is a folder, not a file"},
      {"open '" + big + "' '" + folder.Path("x.png") + "'",
       "The file \"" + big +
           "\" is 12582912 bytes long; native picture files are read only when smaller than 10 MiB "
           "(10485760 bytes)"},
      // Never onto its own input, whatever the name.
      {palette + "'" + folder.Path("self.preview.png") + "' '" + folder.Path("self") + "'",
       "Cannot overwrite the source file " + folder.Path("self.preview.png")},
      {"convert -p 'ZX Spectrum' -m 256x192x4 '" + native + "' '" + roundabout + "'",
       "Cannot overwrite the source file " + roundabout + ".scr"},
      {"open '" + native + "' '" + native + "'", "Cannot overwrite the source file " + native},
      // A destination that cannot be made is an error of the whole batch; one that is there and no folder is
      // refused before the batch starts.
      {"batch -p Common -m B/W -f bmp '" + folder.Path() + "' '" + picture + "/out'",
       "pxtool: Cannot create the folder \"" + picture + "/out/\". " +
           std::make_error_code(std::errc::not_a_directory).message() + "\n"},
      {"batch -p Common -m B/W -f bmp '" + folder.Path("stems") + "' '" + picture + "'",
       "pxtool: The destination \"" + picture + "\" is a file, not a folder\n"},
      {"batch -p Common -m B/W -f bmp '" + folder.Path("stems") + "' '" + pipe + "'",
       "pxtool: The destination \"" + pipe + "\" is not a folder\n"},
      // A batch source that is missing, a file or a folder without pictures converts nothing: refused by name
      // (the window's batch shows an empty log for the last).
      {"batch -p Common -m B/W -f native '" + folder.Path("nowhere") + "' '" + folder.Path("x") + "'",
       "pxtool: The folder \"" + folder.Path("nowhere") + "\" does not exist\n"},
      {"batch -p Common -m B/W -f native '" + picture + "' '" + folder.Path("x") + "'",
       "pxtool: \"" + picture + "\" is a file, not a folder\n"},
      {"batch -p Common -m B/W -f native '" + folder.Path("no-pictures") + "' '" + folder.Path("x") + "'",
       "pxtool: The folder \"" + folder.Path("no-pictures") +
           "\" holds no pictures: batch converts its files named .bmp, .jpg, .jpeg, .png or .gif\n"},
  };
  const auto before = fs::file_size(native);
  for (const auto &c : cases) {
    const std::string command =
        tool + c.Arguments + " > '" + folder.Path("out.txt") + "' 2> '" + folder.Path("err.txt") + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.Status) << status << ": " << c.Arguments;
    std::stringstream printed, errors;
    printed << std::ifstream(folder.Path("out.txt")).rdbuf();
    errors << std::ifstream(folder.Path("err.txt")).rdbuf();
    if (c.OnStdout) {
      EXPECT_EQ(errors.str(), "") << c.Arguments;
    }
    const bool failed = c.Status != 0 && !c.OnStdout;
    const std::string text = c.OnStdout                                       ? printed.str()
                             : failed || c.Arguments.rfind("convert", 0) == 0 ? errors.str()
                                                                              : printed.str() + errors.str();
    if (failed && c.Message.starts_with("pxtool: ") && c.Message.ends_with("\n"))
      EXPECT_EQ(errors.str(), c.Message) << c.Arguments;
    else
      EXPECT_NE(text.find(c.Message), std::string::npos) << c.Arguments << "\n" << text;
    EXPECT_EQ(text.find("stoi"), std::string::npos) << text;
  }
  EXPECT_EQ(fs::file_size(native), before);
  EXPECT_EQ(fs::file_size(folder.Path("self.preview.png")), fs::file_size(Pictures + "palette_color.png"));
}

// A platform whose one mode has no name (list prints nothing after its tab) converts with -m left out as
// with -m "", to the same bytes, and batch takes that mode the same way.
TEST(DeveloperTool, AModeWithoutANameIsTakenWhenMIsLeftOut) {
  TTempFolder folder;
  fs::create_directories(folder.Path("in"));
  fs::copy_file(Pictures + "palette_color.png", folder.Path("in/pic.png"));
  const std::string input = " '" + folder.Path("in/pic.png") + "' '";
  for (const std::string base : {"left", "named"}) {
    const TToolRun run = RunTool(folder, "convert -p SymbOS " + std::string(base == "named" ? "-m ''" : "") + input +
                                             folder.Path(base) + "'");
    EXPECT_EQ(run.Status, 0) << base;
    EXPECT_EQ(run.Errors, "") << base;
    EXPECT_EQ(run.Output, folder.Path(base + ".sgx") + "\n" + folder.Path(base + ".preview.png") + "\n") << base;
  }
  const TToolRun batch =
      RunTool(folder, "batch -p SymbOS -f native '" + folder.Path("in") + "' '" + folder.Path("out") + "'");
  EXPECT_EQ(batch.Status, 0);
  EXPECT_EQ(batch.Errors, "");
  EXPECT_EQ(batch.Output, "pic.png: OK\nDone: 1 native file written, 0 pictures written as BMP instead, 0 failed\n");
  const std::string native = FileText(folder.Path("left.sgx"));
  EXPECT_FALSE(native.empty());
  EXPECT_EQ(FileText(folder.Path("named.sgx")), native);
  EXPECT_EQ(FileText(folder.Path("out/pic.sgx")), native);
}

// A convert BASE or an open OUT.png whose file name is empty, "." or ".." names a folder, where convert's files
// would be hidden ones named only by their extensions (out/.scr): refused by name, with nothing read or written.
TEST(DeveloperTool, AnOutputThatNamesNoFileIsRefusedAndWritesNothing) {
  TTempFolder folder;
  const std::string work = folder.Path("work");
  fs::create_directories(work + "/out");
  fs::copy_file(Pictures + "palette_color.png", folder.Path("pic.png"));
  fs::copy_file(std::string(PX_TEST_DATA) + "/zxspectrum/screen.scr", folder.Path("pic.scr"));
  const std::string convert = "convert -p 'ZX Spectrum' -m 256x192x4 '" + folder.Path("pic.png") + "' '";
  const std::string open = "open '" + folder.Path("pic.scr") + "' '";
  const auto base = [](const std::string &AExample) {
    return "\" names no file: BASE is a path and a file name that the extensions are added to (" + AExample +
           " writes " + AExample + ".<ext> and " + AExample + ".preview.png)\n";
  };
  const auto picture = [](const std::string &AExample) {
    return "\" names no file: OUT.png is the path of the PNG picture to write (" + AExample + ".png)\n";
  };
  const struct {
    std::string Command, Path, Reason;
  } cases[] = {
      {convert, "out/", base("out/picture")},
      {convert, "out/.", base("out/./picture")},
      {convert, "out/..", base("out/../picture")},
      {convert, "out/./", base("out/./picture")},
      {convert, "", base("picture")},
      {convert, ".", base("./picture")},
      {convert, "..", base("../picture")},
      {convert, work + "/out/", base(work + "/out/picture")},
      {open, "", picture("picture")},
      {open, "out/", picture("out/picture")},
      {open, ".", picture("./picture")},
      {open, "out/..", picture("out/../picture")},
  };
  for (const auto &c : cases) {
    const TToolRun run = RunTool(folder, c.Command + c.Path + "'", work);
    EXPECT_EQ(run.Status, 1) << c.Command << c.Path;
    EXPECT_EQ(run.Output, "") << c.Command << c.Path;
    EXPECT_EQ(run.Errors,
              "pxtool: The output " + std::string(c.Command == open ? "file" : "BASE") + " \"" + c.Path + c.Reason)
        << c.Command << c.Path;
  }
  EXPECT_EQ(FileNames(folder.Path()), (std::vector<std::string>{"err.txt", "out.txt", "pic.png", "pic.scr", "work"}));
  EXPECT_EQ(FileNames(work), (std::vector<std::string>{"out"}));
  EXPECT_TRUE(FileNames(work + "/out").empty());
}

// "--" ends the options: every argument after it is a path, also one that begins with '-'.  An argument
// refused as an option that is a file or folder there says how to give it as a path.
TEST(DeveloperTool, ArgumentsAfterTwoDashesArePaths) {
  TTempFolder folder;
  const std::string work = folder.Path("work");
  fs::create_directories(work + "/-in");
  fs::copy_file(Pictures + "palette_color.png", work + "/-pic.png");
  fs::copy_file(Pictures + "palette_color.png", work + "/-in/pic.png");
  folder.Write("work/-e", "a file named as an option");
  const std::string spectrum = "convert -p 'ZX Spectrum' -m 256x192x4 ";
  const std::string takes = "convert takes -p, -m, -o and -j (pxtool --help prints the usage)";
  const struct {
    std::string Arguments, Output, Errors;
    int Status = 1;
  } cases[] = {
      {spectrum + "-- -pic.png -out", "-out.scr\n-out.preview.png\n", "", 0},
      {"batch -p Common -m B/W -f bmp -- -in -out", "pic.png: OK\nDone: 1 file written, 0 failed\n", "", 0},
      {spectrum + "-pic.png out", "",
       "pxtool: Unknown option -pic.png; " + takes +
           "; to name the file \"-pic.png\", write ./-pic.png or put -- before it\n"},
      {"batch -p Common -m B/W -f bmp -in out", "",
       "pxtool: Unknown option -in; batch takes -p, -m, -f, -o and -j (pxtool --help prints the usage); to name the "
       "folder \"-in\", write ./-in or put -- before it\n"},
      {spectrum + "-e out", "",
       "pxtool: convert does not take -e; it takes -p, -m, -o and -j; to name the file \"-e\", write ./-e or put -- "
       "before it\n"},
      // Nothing of that name is there: no word of paths.
      {spectrum + "-nothing.png out", "", "pxtool: Unknown option -nothing.png; " + takes + "\n"},
  };
  for (const auto &c : cases) {
    const TToolRun run = RunTool(folder, c.Arguments, work);
    EXPECT_EQ(run.Status, c.Status) << c.Arguments;
    EXPECT_EQ(run.Output, c.Output) << c.Arguments;
    EXPECT_EQ(run.Errors, c.Errors) << c.Arguments;
  }
  EXPECT_EQ(FileNames(work),
            (std::vector<std::string>{"-e", "-in", "-out", "-out.preview.png", "-out.scr", "-pic.png"}));
  EXPECT_TRUE(fs::exists(work + "/-out/pic.bmp"));
}

// open says on stderr what the reader notes about how it shows the picture, and nothing when it has no note:
// an Amstrad CPC screen whose gap is empty is shown in the power-on inks, one whose gap holds inks in those.
TEST(DeveloperTool, OpenSaysTheReadersNote) {
  TTempFolder folder;
  const struct {
    const char *Fixture;
    std::string Errors;
  } cases[] = {
      {"bare-gap.scr", "pxtool: Shown in the power-on inks, as the file stores none\n"},
      {"one-ink-gap.scr", ""},
  };
  for (const auto &c : cases) {
    const std::string input = folder.Path(c.Fixture);
    fs::copy_file(std::string(PX_TEST_DATA) + "/amstradcpc/" + c.Fixture, input);
    const std::string command = "'" + std::string(PX_PXTOOL) + "' open '" + input + "' '" + folder.Path("x.png") +
                                "' > '" + folder.Path("out.txt") + "' 2> '" + folder.Path("err.txt") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << c.Fixture;
    std::stringstream errors;
    errors << std::ifstream(folder.Path("err.txt")).rdbuf();
    EXPECT_EQ(errors.str(), c.Errors) << c.Fixture;
    EXPECT_GT(fs::file_size(folder.Path("x.png")), 0u) << c.Fixture;
  }
}

// A native file whose picture data ends early (a MAG cut inside its pixel stream) opens and converts from what
// it holds, and open and convert say so on stderr; the whole file says nothing of it.
TEST(DeveloperTool, ANativeFileWhoseDataEndsEarlyOpensConvertsAndSaysSo) {
  TTempFolder folder;
  const std::string whole = FileText(std::string(PX_TEST_DATA) + "/msx/msx6.mag");
  ASSERT_GT(whole.size(), 200u);
  folder.Write("whole.mag", whole);
  folder.Write("cut.mag", whole.substr(0, 200));
  const std::string said = "pxtool: The picture was read from MAG data that ends early: the rest of the picture is "
                           "its first colour\n";
  const struct {
    std::string Command, File, Output, Errors;
  } cases[] = {
      {"open", "cut.mag", "1\tMSX2 64x16x2 screen 6 image\trank 12\n", said},
      {"open", "whole.mag", "1\tMSX2 64x16x2 screen 6 image\trank 12\n", ""},
      {"convert -p SymbOS", "cut.mag", folder.Path("x.sgx") + "\n" + folder.Path("x.preview.png") + "\n", said},
      {"convert -p SymbOS", "whole.mag", folder.Path("x.sgx") + "\n" + folder.Path("x.preview.png") + "\n", ""},
  };
  for (const auto &c : cases) {
    const std::string output = c.Command == "open" ? folder.Path("x.png") : folder.Path("x");
    const TToolRun run = RunTool(folder, c.Command + " '" + folder.Path(c.File) + "' '" + output + "'");
    EXPECT_EQ(run.Status, 0) << c.Command << " " << c.File;
    EXPECT_EQ(run.Output, c.Output) << c.Command << " " << c.File;
    EXPECT_EQ(run.Errors, c.Errors) << c.Command << " " << c.File;
  }
  EXPECT_GT(fs::file_size(folder.Path("x.png")), 0u);
  EXPECT_GT(fs::file_size(folder.Path("x.sgx")), 0u);
}

// Outputs that are no ordinary files are refused with a message and stay as they were: a named pipe, a socket
// and a device node (where the test may make one) at the paths convert, open and batch would write, and a
// link that leads nowhere a file can be made; the batch goes on with its next picture.
TEST(DeveloperTool, OutputsThatAreNoFilesAreRefusedAndKept) {
  TTempFolder folder;
  fs::create_directories(folder.Path("in"));
  fs::create_directories(folder.Path("out"));
  fs::copy_file(Pictures + "palette_color.png", folder.Path("in/a.png"));
  fs::copy_file(Pictures + "palette_color.png", folder.Path("in/b.png"));
  const std::string native = folder.Path("pic.scr");
  fs::copy_file(std::string(PX_TEST_DATA) + "/zxspectrum/screen.scr", native);
  const std::string pipe = folder.Path("piped.scr"), socket = folder.Path("socket.png");
  const std::string batchPipe = folder.Path("out/a.bmp"), device = folder.Path("null.preview.png");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(batchPipe.c_str(), 0600), 0);
  const TSocketFile listening(socket);
  const bool withDevice = MakeNullDevice(device).empty();
  const std::string loop = folder.Path("looped.scr");
  fs::create_symlink("looped.scr", loop);
  const std::string tool = "'" + std::string(PX_PXTOOL) + "' ";
  const std::string spectrum = "convert -p 'ZX Spectrum' -m 256x192x4 '" + folder.Path("in/a.png") + "' '";
  // Each case: the lines that the run prints among others (open lists the reader's offers first; the batch
  // lists its pictures in the folder's order).
  const struct {
    std::string Arguments, Target;
    std::vector<std::string> Lines;
  } cases[] = {
      {spectrum + folder.Path("piped") + "'",
       pipe,
       {"pxtool: Cannot create file \"" + pipe + "\". It is a named pipe, not a file"}},
      {"open '" + native + "' '" + socket + "'",
       socket,
       {"pxtool: Cannot create file \"" + socket + "\". It is a socket, not a file"}},
      {"batch -p Common -m B/W -f bmp '" + folder.Path("in") + "' '" + folder.Path("out") + "'",
       batchPipe,
       {"a.png: Cannot create file \"" + batchPipe + "\". It is a named pipe, not a file", "b.png: OK"}},
      {withDevice ? spectrum + folder.Path("null") + "'" : "",
       device,
       {"pxtool: Cannot create file \"" + device + "\". It is a device, not a file"}},
      {spectrum + folder.Path("looped") + "'",
       loop,
       {"pxtool: Cannot create file \"" + loop + "\". It is a link that leads nowhere it can be written"}},
  };
  for (const auto &c : cases) {
    if (c.Arguments.empty())
      continue; // no device node could be made here
    struct stat before {};
    ASSERT_EQ(lstat(c.Target.c_str(), &before), 0) << c.Target;
    const std::string output = folder.Path("output.txt");
    const int status = std::system((tool + c.Arguments + " > '" + output + "' 2>&1").c_str());
    std::stringstream text;
    text << "\n" << std::ifstream(output).rdbuf();
    EXPECT_NE(status, 0) << c.Arguments;
    for (const std::string &line : c.Lines)
      EXPECT_NE(text.str().find("\n" + line + "\n"), std::string::npos) << line << " in" << text.str();
    struct stat after {};
    ASSERT_EQ(lstat(c.Target.c_str(), &after), 0) << c.Target;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.Target;
  }
  // Nothing else of a refused save was written; the batch's other picture was.
  EXPECT_EQ(FileNames(folder.Path("out")), (std::vector<std::string>{"a.bmp", "b.bmp"}));
  EXPECT_FALSE(fs::exists(folder.Path("piped.preview.png")));
  EXPECT_FALSE(fs::exists(folder.Path("null.scr")));
  EXPECT_FALSE(fs::exists(folder.Path("looped.preview.png")));
  EXPECT_EQ(fs::read_symlink(loop), "looped.scr");
}
