// Files of packed data cut short: the readers of packed or compressed data, and the raw readers that read a
// file cut short as far as it goes (one row each below), must never show a file whose data ends before the
// picture is whole as if it were whole.  Cut to every length of its first bytes and to lengths spread over
// the rest, each file a row's reader opens whole either is refused by that reader, or opens and says that its
// data ends early (TPxSourceEngine::EarlyEnd), or opens as the very picture of the whole file (a cut that
// leaves out only what follows the picture).  The files are the fixtures of tests/data and the files every
// mode of the row's platforms writes; a whole file never says it ends early.
#include "Classes.h"
#include "PxBitmaps.h"
#include "PxDest.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxProgress.h"
#include "PxSourceEngines.h"
#include "PxStreams.h"
#include "ReaderExercise.h"
#include "ReaderTestSupport.h"
#include "TBitmap32.h"
#include "TestNames.h"
#include "WriterSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

namespace {

// A reader of packed data (or a raw one that reads a file cut short), by its class name, with what its data is and the
// platforms whose modes write its files (each of their modes converts a small picture, and every file some of them
// write that the reader opens is cut like a fixture).
struct TPackedReader {
  const char *ClassName;
  const char *Data;
  std::vector<std::string> Platforms;
  friend void PrintTo(const TPackedReader &ARow, std::ostream *AStream) { *AStream << ARow.ClassName; }
};

const TPackedReader PackedReaders[] = {
    // ZX Spectrum snapshots
    {"TPxZxSpectrumZ80Engine", "RAM pages packed in ED ED runs", {}},
    {"TPxZxSpectrumSZXEngine", "RAM pages deflated", {}},
    {"TPxZxSpectrumRZXEngine", "a snapshot deflated inside the recording", {}},
    // Commodore 64
    {"TPxCommodore64LoResAmiEngine", "Amica Paint: 0xC2 runs", {}},
    {"TPxCommodore64LoResGgEngine", "Koala Painter compressed: 0xFE runs", {}},
    {"TPxCommodore64HiResJJEngine", "Doodle compressed: 0xFE runs", {}},
    // ATM Turbo
    {"TPxATMTurboMultiColorEngine", ".grf attributes in (length, attribute) runs", {"ATM Turbo"}},
    // SAM Coupé: the per-line forms, whose records of palette changes end with a mark
    {"TPxSAMCoupeMode1SS1HamEngine", "mode 1 with palette-change records", {"SAM Coupé"}},
    {"TPxSAMCoupeMode2SS2HamEngine", "mode 2 with palette-change records", {"SAM Coupé"}},
    {"TPxSAMCoupeMode3SS3HamEngine", "mode 3 with palette-change records", {"SAM Coupé"}},
    {"TPxSAMCoupeModeSS4HamEngine", "mode 4 with palette-change records", {"SAM Coupé"}},
    // TI-99/4A: the Geneve 9640 pictures
    {"TPxTiG67Engine", "MyArt and YAPP: run words", {"TI-99/4A"}},
    {"TPxTiG6FractalEngine", "FRACTALS!: runs and literal nibble groups", {}},
    // MSX
    {"TPxCMPEngine", "CMP: master and flag bits telling which bytes are stored", {}},
    {"TPxMAGv2Engine", "MAG: flags copying earlier units, the others in the pixel stream", {"MSX"}},
    {"TPxG9BEngine", "G9B: raw or in blocks of literals and copies", {"MSX V9990 VDP"}},
    {"TPxPCTEngine", "Dynamic Publisher: runs and literal blocks", {}},
    {"TPxSR5Engine", "run-length BSAVE: runs of 1..15 and of 1..256", {}},
    {"TPxSR7Engine", "run-length BSAVE: runs of 1..15 and of 1..256", {}},
    {"TPxSR8Engine", "run-length BSAVE: runs of 1..15 and of 1..256", {}},
    // Corvette
    {"TPxCorvetteGrfEngine",
     "GRF: blocks of 64 bytes, each literal, one bit, one byte or a base with flags",
     {"Corvette"}},
    // A raw window whose header states its planes' size, read as far as the file goes
    {"TPxCorvetteWinEngine", "WIN: raw planes of the header's size", {"Corvette"}},
    // UKNC
    {"TPxUKNCEngine", "PCX: runs of one byte", {"UKNC"}},
    // Vector-06C
    {"TPxVectorSCREngine", "SCR: three escape codes for runs, read backwards", {}},
    {"TPxVectorSPREngine", "SPR: literal blocks and runs, read backwards from the end", {"Vector-06C"}},
    {"TPxVectorRMBEngine", "RMB: raw planes of the header's size, read as far as the file goes", {"Vector-06C"}},
};

// A file to cut: its name and bytes, where it comes from.
struct TCutFile {
  std::string Name, From;
  std::vector<uint8_t> Bytes;
  std::vector<TPxLoadSourceRec> Companions;
  bool Written = false; // made by a writer: its headers are those of the fixtures, cut at every length there
};

// What a reader class made of the bytes: nothing (refused: not recognised, not constructed or not decoded)
// or the picture it shows with what it says of the data's end.
struct TRead {
  std::unique_ptr<TBitmap32> Picture;
  std::string EarlyEnd;
};

std::optional<TRead> ReadWith(const TPxSourceEngineClass &AClass, const TCutFile &AFile, size_t ALength) {
  TPxCompanionLoadSource source(AFile.Name, AFile.Bytes.data(), static_cast<int32_t>(ALength), AFile.Companions);
  try {
    if (AClass.CanOpen(source) == 0)
      return std::nullopt;
    std::unique_ptr<TPxSourceEngine> engine = AClass.Create(source);
    std::unique_ptr<TPxBitmap> bitmap = engine->GetBitmap();
    if (!bitmap)
      return std::nullopt;
    return TRead{std::make_unique<TBitmap32>(bitmap->ToBitmap32(1, 1)), engine->EarlyEnd};
  } catch (const Exception &) {
    return std::nullopt;
  }
}

bool SamePicture(const TBitmap32 &A, const TBitmap32 &B) {
  if (A.Width() != B.Width() || A.Height() != B.Height())
    return false;
  return std::equal(A.Bits(), A.Bits() + static_cast<size_t>(A.Width()) * A.Height(), B.Bits());
}

// The lengths a file of ASize bytes is cut to: every length of its first bytes (the headers: more of a
// fixture, whose header may hold a comment or a palette, than of a written file, whose header is of a form a
// fixture has too), lengths spread evenly over the rest and its last bytes.
std::vector<size_t> CutLengths(size_t ASize, bool AWritten) {
  constexpr size_t Spread = 64, Last = 16;
  const size_t EveryBelow = AWritten ? 128 : 512;
  std::set<size_t> lengths;
  for (size_t length = 0; length < std::min(ASize, EveryBelow); ++length)
    lengths.insert(length);
  for (size_t i = 0; i < Spread; ++i)
    lengths.insert(ASize * i / Spread);
  for (size_t length = ASize - std::min(ASize, Last); length < ASize; ++length)
    lengths.insert(length);
  return {lengths.begin(), lengths.end()};
}

// The fixtures: the files of every folder of tests/data but pictures/, with the files of the same name
// before the first dot as companions.
std::vector<TCutFile> &Fixtures() {
  static std::vector<TCutFile> fixtures;
  static std::vector<std::vector<uint8_t>> companionBytes;
  if (!fixtures.empty())
    return fixtures;
  namespace fs = std::filesystem;
  const std::string data = PX_TEST_DATA;
  std::vector<std::string> folders;
  for (const auto &entry : fs::directory_iterator(data))
    if (entry.is_directory() && entry.path().filename() != "pictures")
      folders.push_back(entry.path().filename().string());
  std::sort(folders.begin(), folders.end());
  for (const std::string &folder : folders) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(data + "/" + folder)) {
      const std::string extension = entry.path().extension().string();
      if (entry.is_regular_file() && extension != ".sh" && extension != ".py" && extension != ".txt" &&
          extension != ".md")
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    for (const std::string &name : names)
      fixtures.push_back({name, folder + "/" + name, ReadTestFile(folder + "/" + name), {}});
  }
  // Companions point into the fixtures' own bytes, which stay where they are from here on.
  const auto stem = [](const std::string &AName) { return AName.substr(0, AName.find('.')); };
  for (TCutFile &f : fixtures)
    for (const TCutFile &other : fixtures)
      if (&other != &f && other.From.substr(0, other.From.find('/')) == f.From.substr(0, f.From.find('/')) &&
          stem(other.Name) == stem(f.Name))
        f.Companions.push_back(
            {other.Name, PxLowerExtension(other.Name), other.Bytes.data(), static_cast<int32_t>(other.Bytes.size())});
  return fixtures;
}

// The native files every mode of APlatform writes from a small colour picture with its default options.
std::vector<TCutFile> WrittenFiles(const std::string &APlatform) {
  std::vector<TCutFile> files;
  for (const TModeCase &mode : RegisteredModes()) {
    const TPxDestEngineClass &cls = *mode.Class;
    if (cls.PlatformName() != APlatform)
      continue;
    std::unique_ptr<TPxDestEngineOptions> options = PxCreateModeOptions(cls);
    if (options->GetWidth() < 1 || options->GetHeight() < 1) {
      options->SetWidth(64);
      options->SetHeight(48);
    }
    const TBitmap32 picture = SweepPicture(TSweepPicture::Colour, options->GetWidth(), options->GetHeight());
    TPxDestProgress progress;
    std::unique_ptr<TPxStreamList> streams;
    try {
      cls.Convert(nullptr, picture, nullptr, nullptr, *options, progress, streams);
    } catch (const Exception &) {
      continue; // the writer sweep holds the modes to their conversions
    }
    for (int32_t i = 0; streams && i < streams->Count(); ++i) {
      TPxStream &stream = streams->GetStream(i);
      files.push_back({"cut." + streams->GetExtension(i),
                       mode.Name + " ." + streams->GetExtension(i),
                       std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize()),
                       {},
                       true});
    }
  }
  return files;
}

const TPxSourceEngineClass *ReaderNamed(const std::string &AName) {
  for (const TPxSourceEngineClass *cls : RegisteredReaders())
    if (cls->ClassName() == AName)
      return cls;
  return nullptr;
}

class PackedReaderCutShort : public ::testing::TestWithParam<TPackedReader> {};

TEST_P(PackedReaderCutShort, IsRefusedSaidOrTheWholePicture) {
  const TPackedReader &row = GetParam();
  const TPxSourceEngineClass *cls = ReaderNamed(row.ClassName);
  ASSERT_NE(cls, nullptr) << "no registered reader " << row.ClassName;
  std::vector<TCutFile> files = Fixtures();
  for (const std::string &platform : row.Platforms) {
    std::vector<TCutFile> written = WrittenFiles(platform);
    EXPECT_FALSE(written.empty()) << "platform \"" << platform << "\" writes no file";
    files.insert(files.end(), std::make_move_iterator(written.begin()), std::make_move_iterator(written.end()));
  }
  int32_t opened = 0;
  for (const TCutFile &file : files) {
    const std::optional<TRead> whole = ReadWith(*cls, file, file.Bytes.size());
    if (!whole)
      continue;
    ++opened;
    EXPECT_EQ(whole->EarlyEnd, "") << file.From << " is whole";
    for (const size_t length : CutLengths(file.Bytes.size(), file.Written)) {
      const std::optional<TRead> cut = ReadWith(*cls, file, length);
      if (!cut || !cut->EarlyEnd.empty())
        continue;
      if (!SamePicture(*cut->Picture, *whole->Picture)) {
        ADD_FAILURE() << file.From << " cut to " << length << " of " << file.Bytes.size()
                      << " bytes opens as another picture without a word";
        break;
      }
    }
  }
  EXPECT_GT(opened, 0) << "no fixture or written file opens with " << row.ClassName;
}

INSTANTIATE_TEST_SUITE_P(Readers, PackedReaderCutShort, ::testing::ValuesIn(PackedReaders),
                         [](const auto &AInfo) { return PxTestName(AInfo.param.ClassName); });

} // namespace
