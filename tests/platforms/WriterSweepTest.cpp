// The registry-wide writer sweep over every registered mode (one case per mode, named after it), and the
// sweep itself on a writer/reader pair registered only here: it passes when they agree and fails when
// they disagree or when a missing reader is not listed.
#include "WriterSweep.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformTI99.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"
#include "PxStreams.h"
#include "ReaderTestSupport.h"
#include "TBitmap32.h"
#include "TempFolder.h"
#include "TestNames.h"
#include "WriterSweepDigests.h"
#include "WriterSweepExceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>

namespace {

// ---- Every registered mode ----

class WriterSweep : public ::testing::TestWithParam<TModeCase> {};

TEST_P(WriterSweep, EveryFileOpensAgainWithThePreviewedPicture) {
  TTempFolder folder("pxsweep_");
  const TSweepOutcome outcome =
      SweepWriter(*GetParam().Class, RegisteredReaders(), WriterSweepExceptions(), folder.Path());
  for (const std::string &problem : outcome.Problems)
    ADD_FAILURE() << problem;
}

// ---- The same bytes on one and on eight processors, and as the stored digests say ----

// With PX_SWEEP_DIGESTS set to a file name, the digest tests append the rows of WriterSweepDigests.h to that
// file instead of comparing (to record the outcomes of a build whose outputs are known to be right).
bool RecordDigest(const std::string &AName, uint64_t ADigest) {
  const char *file = std::getenv("PX_SWEEP_DIGESTS");
  if (!file || !*file)
    return false;
  static std::mutex lock;
  const std::lock_guard<std::mutex> guard(lock);
  std::ofstream out(file, std::ios::app);
  char digest[32];
  std::snprintf(digest, sizeof digest, "0x%016llXull", static_cast<unsigned long long>(ADigest));
  out << "    {\"" << AName << "\", " << digest << "},\n";
  return true;
}

const TSweepDigest *StoredDigest(const std::string &AName) {
  for (const TSweepDigest &row : SweepDigests)
    if (AName == row.Name)
      return &row;
  return nullptr;
}

void ExpectStoredDigest(const std::string &AName, uint64_t ADigest) {
  if (RecordDigest(AName, ADigest))
    return;
  const TSweepDigest *row = StoredDigest(AName);
  if (!row)
    GTEST_SKIP() << AName << " has no stored digest (WriterSweepDigests.h)";
  EXPECT_EQ(ADigest, row->Digest) << AName << ": other files or another preview than the stored digest's";
}

TEST_P(WriterSweep, SameFilesAndPreviewsOnOneAndEightProcessorsAsStored) {
  const TPxDestEngineClass &cls = *GetParam().Class;
  uint64_t digest = 0;
  const std::string difference = SweepProcessors(cls, 8, &digest);
  ASSERT_EQ(difference, "");
  ExpectStoredDigest(std::string(cls.PlatformName()) + " / " + std::string(cls.ModeName()), digest);
}

// The quantising and dithering modes over every test picture at a size where the parallel steps split
// their work (thousands of distinct colours); the ZX Spectrum's cell search at its own size.
struct TPictureCase {
  const char *Platform;
  const char *Mode;
  const char *Setting; // shown in the name of the digest
  std::function<void(TPxDestEngineOptions &)> SetUp;
};

TEST(WriterSweepPictures, SameFilesAndPreviewsOnOneAndEightProcessorsAsStored) {
  const auto palette = [](int32_t AType, int32_t ACount) {
    return [AType, ACount](TPxDestEngineOptions &AOptions) {
      AOptions.SetPaletteType(static_cast<TPxPaletteType>(AType));
      AOptions.SetMaxColorCount(ACount);
    };
  };
  const std::vector<TPictureCase> cases = {
      {"Common", "B/W", "default", [](TPxDestEngineOptions &) {}},
      {"Common", "Palette", "16 colours", palette(ptRGB888, 16)},
      {"Common", "Palette", "256 colours", palette(ptRGB888, 256)},
      {"Common", "Palette", "RGB222", palette(ptRGB222, 0)},
      {"ZX Spectrum", "256x192x4", "V1",
       [](TPxDestEngineOptions &AOptions) { AOptions.SetCellMethod(TPxCellMethod::V1); }},
      {"ZX Spectrum", "256x192x4", "V2",
       [](TPxDestEngineOptions &AOptions) { AOptions.SetCellMethod(TPxCellMethod::V2); }},
  };
  std::vector<std::string> pictures;
  for (const auto &entry : std::filesystem::directory_iterator(std::string(PX_TEST_DATA) + "/pictures"))
    if (entry.path().extension() != ".md")
      pictures.push_back(entry.path().string());
  std::sort(pictures.begin(), pictures.end());
  ASSERT_FALSE(pictures.empty());
  const TPxDestEngineList &registry = PxDestEngineRegistry();
  for (const TPictureCase &c : cases) {
    const int32_t platform = registry.IndexOf(c.Platform);
    ASSERT_GE(platform, 0) << c.Platform;
    const int32_t mode = registry.GetSubTypes(platform).IndexOf(c.Mode);
    ASSERT_GE(mode, 0) << c.Mode;
    const TPxDestEngineClass &cls = registry.GetSubTypes(platform).GetEngineClass(mode);
    const std::unique_ptr<TPxDestEngineOptions> defaults = cls.CreateOptions();
    const bool freeSize = defaults->GetWidth() < 1 || defaults->GetHeight() < 1;
    const int32_t width = freeSize ? 160 : defaults->GetWidth(), height = freeSize ? 120 : defaults->GetHeight();
    const auto setUp = [&](TPxDestEngineOptions &AOptions) {
      if (freeSize) {
        AOptions.SetWidth(width);
        AOptions.SetHeight(height);
      }
      c.SetUp(AOptions);
    };
    std::string all;
    for (const std::string &file : pictures) {
      const TBitmap32 picture = SweepTestPicture(file, width, height);
      const std::string serial = SweepOutcome(cls, picture, setUp, 1);
      EXPECT_EQ(SweepOutcome(cls, picture, setUp, 8), serial)
          << c.Platform << " / " << c.Mode << " " << c.Setting << ", " << file << ": another outcome on 8 processors";
      all += std::filesystem::path(file).filename().string() + "=" + serial + "\n";
    }
    const std::string name = std::string(c.Platform) + " / " + c.Mode + " / " + c.Setting + " / test pictures";
    if (!RecordDigest(name, SweepDigest(all))) {
      const TSweepDigest *row = StoredDigest(name);
      ASSERT_NE(row, nullptr) << name;
      EXPECT_EQ(SweepDigest(all), row->Digest) << name << ": other files or previews than the stored digest's";
    }
  }
}

// Every stored digest names a registered mode (a renamed or removed mode leaves its row behind).
TEST(WriterSweepDigests, EveryRowNamesARegisteredMode) {
  std::set<std::string> names;
  for (const TModeCase &mode : RegisteredModes())
    names.insert(std::string(mode.Class->PlatformName()) + " / " + std::string(mode.Class->ModeName()));
  for (const TSweepDigest &row : SweepDigests) {
    std::string name = row.Name;
    if (name.ends_with(" / test pictures"))
      continue;
    EXPECT_TRUE(names.count(name)) << name;
  }
}

// The TI-99/4A files record when they were made.  A clock that moves on at every header (as the real one
// does between two conversions a second apart) must not make the two runs of the comparison differ.
TPxTiDateTime MovingTime() {
  static std::atomic<int32_t> calls{0};
  return {2024, 3, 17, 21, calls++ % 60, 0};
}

TEST(WriterSweepProcessors, FilesThatRecordTheirCreationTimeCompareAlike) {
  SetTiFilesClock(&MovingTime);
  const TPxDestEngineList &registry = PxDestEngineRegistry();
  const TPxDestSubTypes &modes = registry.GetSubTypes(registry.IndexOf("TI-99/4A"));
  const std::string outcome = SweepProcessors(modes.GetEngineClass(modes.IndexOf("9918A 64x48x4")), 4);
  SetTiFilesClock(nullptr);
  EXPECT_EQ(outcome, "");
}

// A save of the mode's files onto a disk that fills up raises the program's error and leaves no file, not
// even a cut one.
TEST_P(WriterSweep, AFailedSaveRaisesAndLeavesNoFile) {
  TTempFolder folder("pxsweep_");
  EXPECT_EQ(SweepFailedSave(*GetParam().Class, folder.Path()), "");
}

INSTANTIATE_TEST_SUITE_P(Registry, WriterSweep, ::testing::ValuesIn(RegisteredModes()), TNameField());

TEST(WriterSweepTable, EveryRowNamesARegisteredModeAndGivesAReason) {
  for (const TSweepException &row : WriterSweepExceptions()) {
    const TPxDestEngineList &registry = PxDestEngineRegistry();
    const int32_t platform = registry.IndexOf(row.Platform);
    EXPECT_GE(platform, 0) << row.Platform;
    if (platform >= 0 && std::strcmp(row.Mode, "*") != 0) {
      EXPECT_GE(registry.GetSubTypes(platform).IndexOf(row.Mode), 0) << row.Platform << " / " << row.Mode;
    }
    EXPECT_GT(std::strlen(row.Reason), 0u) << row.Platform << " / " << row.Mode;
  }
}

// ---- A writer and readers registered nowhere ----

// The double's file: width and height (16 bits each, little-endian), then one byte per pixel, 0..3.
constexpr const char *DoubleExtension = "swp";

void FillDoublePalette(TPxPalette256 &APalette) {
  for (uint32_t quad : {0x000000u, 0xC02020u, 0x20C020u, 0xFFFFFFu})
    APalette.AddRGB(uint8_t(quad >> 16), uint8_t(quad >> 8), uint8_t(quad));
}

// Writes the file and previews the same pixel values in the double's four colours.
class TDoubleWriter final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return "Sweep double"; }
  std::string_view ModeName() const override { return "Raw"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxDestEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &, TPxDestEngineOptions &) const override {}
  std::unique_ptr<TPxBitmap> Convert(TPxCancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    const int32_t w = ASource.Width(), h = ASource.Height();
    TPxPalette256 palette;
    FillDoublePalette(palette);
    auto preview = std::make_unique<TPxBitmap8>(w, h, &palette);
    AStreams = std::make_unique<TPxStreamList>();
    TPxStream &file = AStreams->Add(DoubleExtension, 4 + int64_t{w} * h);
    uint8_t *bytes = file.Memory();
    bytes[0] = uint8_t(w), bytes[1] = uint8_t(w >> 8), bytes[2] = uint8_t(h), bytes[3] = uint8_t(h >> 8);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t pixel = ASource.Pixel(x, y);
        const int32_t value = int32_t(((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) / 192;
        preview->SetPixel(x, y, value);
        bytes[4 + y * w + x] = uint8_t(value);
      }
    return preview;
  }
};

enum class TDoubleReading { Agrees, ShiftsValues, ReordersPalette };

// Reads the double's file: as written, with every value one higher (a reader that disagrees with its
// writer), or through the palette in reverse order with the values mirrored (the same colours).
template <TDoubleReading AReading> class TDoubleReaderEngine final : public TPxSourceEngine {
public:
  TDoubleReaderEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource) : TPxSourceEngine(AClass, ASource) {
    Width = ASource.Data()[0] | ASource.Data()[1] << 8;
    Height = ASource.Data()[2] | ASource.Data()[3] << 8;
    BitsPerPixel = 8;
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Ext() != std::string(".") + DoubleExtension || ASource.Size() < 4)
      return 0;
    const uint8_t *d = ASource.Data();
    return ASource.Size() == 4 + int64_t{d[0] | d[1] << 8} * (d[2] | d[3] << 8) ? 11 : 0;
  }
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    TPxPalette256 palette, reversed;
    FillDoublePalette(palette);
    for (int i = palette.GetCount() - 1; i >= 0; --i) {
      const TPxStdRGBColor c = palette.GetStdRGB(i);
      reversed.AddRGB(c.R, c.G, c.B);
    }
    auto bitmap =
        std::make_unique<TPxBitmap8>(Width, Height, AReading == TDoubleReading::ReordersPalette ? &reversed : &palette);
    for (int32_t y = 0; y < Height; ++y)
      for (int32_t x = 0; x < Width; ++x) {
        const int32_t value = Source->Data()[4 + y * Width + x];
        bitmap->SetPixel(x, y,
                         AReading == TDoubleReading::ShiftsValues      ? (value + 1) % 4
                         : AReading == TDoubleReading::ReordersPalette ? 3 - value
                                                                       : value);
      }
    return bitmap;
  }
};

const TPxReaderClass<TDoubleReaderEngine<TDoubleReading::Agrees>>
    AgreeingReader("TDoubleAgreeing", &TDoubleReaderEngine<TDoubleReading::Agrees>::CanOpen);
const TPxReaderClass<TDoubleReaderEngine<TDoubleReading::ShiftsValues>>
    DisagreeingReader("TDoubleDisagreeing", &TDoubleReaderEngine<TDoubleReading::ShiftsValues>::CanOpen);
const TPxReaderClass<TDoubleReaderEngine<TDoubleReading::ReordersPalette>>
    ReorderingReader("TDoubleReordering", &TDoubleReaderEngine<TDoubleReading::ReordersPalette>::CanOpen);

TSweepOutcome SweepDouble(const std::vector<const TPxSourceEngineClass *> &AReaders,
                          const std::vector<TSweepException> &AExceptions = {}) {
  TTempFolder folder("pxsweep_");
  return SweepWriter(TDoubleWriter(), AReaders, AExceptions, folder.Path());
}

std::string Joined(const std::vector<std::string> &AProblems) {
  std::string text;
  for (const std::string &problem : AProblems)
    text += problem + "\n";
  return text;
}

TEST(WriterSweepDouble, PassesWhenWriterAndReaderAgree) {
  const TSweepOutcome outcome = SweepDouble({&AgreeingReader});
  EXPECT_EQ(Joined(outcome.Problems), "");
  EXPECT_EQ(outcome.FilesOpened, 3) << "the colour, grey and black-and-white picture";
}

TEST(WriterSweepDouble, FailsWhenTheReaderDisagreesWithTheWriter) {
  const TSweepOutcome outcome = SweepDouble({&DisagreeingReader});
  ASSERT_EQ(outcome.Problems.size(), 3u) << Joined(outcome.Problems);
  EXPECT_EQ(outcome.Problems[0],
            "Sweep double / Raw: colour picture, .swp: TDoubleDisagreeing: pixel (0, 0) shows another colour");
}

TEST(WriterSweepDouble, OtherValuesForTheSameColoursPassOnlyWithTheirRow) {
  EXPECT_EQ(SweepDouble({&ReorderingReader}).Problems.size(), 3u);
  const std::vector<TSweepException> rows = {
      {"Sweep double", "Raw", "swp", TSweepExceptionKind::ColoursOnly, "the file keeps its palette backwards"}};
  EXPECT_EQ(Joined(SweepDouble({&ReorderingReader}, rows).Problems), "");
  // The same row where the reader keeps the values is reported as excusing nothing.
  EXPECT_EQ(Joined(SweepDouble({&AgreeingReader}, rows).Problems),
            "Sweep double / Raw: the exception row \"swp\" (the file keeps its palette backwards) excuses nothing: "
            "remove it\n");
}

TEST(WriterSweepDouble, AMissingReaderFailsUnlessItsRowSaysWhy) {
  const TSweepOutcome missing = SweepDouble({});
  ASSERT_EQ(missing.Problems.size(), 3u);
  EXPECT_EQ(missing.Problems[0], "Sweep double / Raw: colour picture, .swp: no reader opens the file");
  const std::vector<TSweepException> rows = {
      {"Sweep double", "*", "swp", TSweepExceptionKind::NoReader, "the reader is not written yet"}};
  const TSweepOutcome listed = SweepDouble({}, rows);
  EXPECT_EQ(Joined(listed.Problems), "");
  EXPECT_EQ(listed.FilesOpened, 0);
}

} // namespace
