// Files of packed data cut short: the readers of packed or compressed data, and the raw readers that read a
// file cut short as far as it goes (one row each below), must never show a file whose data ends before the
// picture is whole as if it were whole.  Cut to every length of its first bytes and to lengths spread over
// the rest, each file a row's reader opens whole either is refused by that reader, or opens and says that its
// data ends early (TPxSourceEngine::EarlyEnd), or opens as the very picture of the whole file (a cut that
// leaves out only what follows the picture).  The files are the fixtures of tests/data and the files every
// mode of the row's platforms writes; a whole file never says it ends early.
#include "PxBitmaps.h"
#include "PxSourceEngines.h"
#include "ReaderCutFiles.h"
#include "ReaderExercise.h"
#include "ReaderTestSupport.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "TestNames.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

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

class PackedReaderCutShort : public ::testing::TestWithParam<TPackedReader> {};

TEST_P(PackedReaderCutShort, IsRefusedSaidOrTheWholePicture) {
  const TPackedReader &row = GetParam();
  const TPxSourceEngineClass *cls = ReaderNamed(row.ClassName);
  ASSERT_NE(cls, nullptr) << "no registered reader " << row.ClassName;
  std::vector<TCutFile> files = CutFixtures();
  for (const std::string &platform : row.Platforms) {
    std::vector<TCutFile> written = WrittenCutFiles(platform);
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
    for (const size_t length : CutLengths(file.Bytes.size(), file.Written ? 128 : 512)) {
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
