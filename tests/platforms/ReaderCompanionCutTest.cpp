// Companion files cut short: a picture whose reader takes a file beside it (a palette, the other frame, a
// second page) is opened whole while that companion is cut to every length of its first bytes and to lengths
// spread over the rest, and while it is there but cannot be read.  What the readers then offer first must be
// the picture the pair shows whole (a cut that leaves out only bytes nothing reads), or the very picture the
// file shows with no such companion beside it, saying which companion it does without (EarlyEnd names it);
// or no reader takes the file, and the refusal names the companion.  A companion never silently changes what
// its picture shows.
#include "PxBitmaps.h"
#include "PxSourceEngines.h"
#include "ReaderCutFiles.h"
#include "ReaderExercise.h"
#include "ReaderTestSupport.h"
#include "TBitmap32.h"
#include "TestNames.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

// A reader that opens a picture with companions: its class name, the extensions of the companions it takes
// (with their dots, separated by spaces) and the platforms whose modes write such pairs (each of their
// modes converts a small picture, and every written file the reader opens with such a companion is cut like
// a fixture).
struct TCompanionReader {
  const char *ClassName;
  const char *Companions;
  std::vector<std::string> Platforms;
  friend void PrintTo(const TCompanionReader &ARow, std::ostream *AStream) { *AStream << ARow.ClassName; }
};

const TCompanionReader CompanionReaders[] = {
    // Amstrad CPC: the inks and the mode, the Plus colours, the second frames, the Mode 5 colour table
    {"TPxAmstradCPCMode0SourceEngine", ".pal", {"Amstrad CPC"}},
    {"TPxAmstradCPCMode1SourceEngine", ".pal", {"Amstrad CPC"}},
    {"TPxAmstradCPCMode2SourceEngine", ".pal", {"Amstrad CPC"}},
    {"TPxAmstradCPCMode0ExSourceEngine", ".pal .kit", {"Amstrad CPC"}},
    {"TPxAmstradCPCMode1ExSourceEngine", ".pal .kit", {"Amstrad CPC"}},
    {"TPxAmstradCPCMode2ExSourceEngine", ".pal .kit", {"Amstrad CPC"}},
    {"TPxAmstradCPCMode5SourceEngine", ".gfx", {}},
    {"TPxAmstradCPCModeRSourceEngine", ".eve .odd", {}},
    {"TPxAmstradCPCModeB0SourceEngine", ".eve .odd", {"Amstrad CPC"}},
    {"TPxAmstradCPCModeB1SourceEngine", ".eve .odd", {"Amstrad CPC"}},
    // MSX: the second page of an interlaced screen, the palette files, the BSAVE palette file
    {"TPxSC2Engine", ".pal", {}},
    {"TPxSC3Engine", ".pal", {}},
    {"TPxSC5Engine", ".s15 .pal .pl5", {"MSX"}},
    {"TPxSC6Engine", ".s16", {"MSX"}},
    {"TPxSC7Engine", ".s17", {"MSX"}},
    {"TPxSC8Engine", ".s18", {"MSX"}},
    {"TPxSCAEngine", ".s1a", {"MSX"}},
    {"TPxSCCEngine", ".s1c", {"MSX"}},
    {"TPxGL5Engine", ".pl5", {"MSX"}},
    {"TPxGL6Engine", ".pl6", {"MSX"}},
    {"TPxGL7Engine", ".pl7", {"MSX"}},
    {"TPxGLAEngine", ".pla", {"MSX"}},
    {"TPxSR5Engine", ".pl5", {}},
    {"TPxSR7Engine", ".pl7", {}},
    // TI-99/4A: the colour table and the F18A palette
    {"TPxTi9918AEngine", ".tiac .tiam", {"TI-99/4A"}},
    {"TPxTi9918A6448Engine", ".tiac", {"TI-99/4A"}},
    // Vector-06C: the palette changes of the HAM modes
    {"TPxVectorSPREngine", ".pals", {"Vector-06C"}},
    {"TPxVectorRMBEngine", ".pals", {"Vector-06C"}},
};

// What opening a file shows the user: the first offer's class, picture and what it says of the data's end;
// or, when nothing opens it, the message the user reads.
struct TOpened {
  std::string ClassName;
  std::unique_ptr<TBitmap32> Picture;
  std::string EarlyEnd;
  std::string Refusal;
};

TOpened OpenFirst(const TCutFile &AFile, std::vector<TPxLoadSourceRec> ACompanions) {
  TPxCompanionLoadSource source(AFile.Name, AFile.Bytes.data(), static_cast<int32_t>(AFile.Bytes.size()),
                                std::move(ACompanions));
  const TFirstOffer first = OpenFirstOffer(source);
  TOpened opened{first.ClassName, nullptr, first.EarlyEnd, first.Refusal};
  if (first.Bitmap)
    opened.Picture = std::make_unique<TBitmap32>(first.Bitmap->ToBitmap32(1, 1));
  return opened;
}

bool IsListed(const char *AList, const std::string &AExt) {
  std::istringstream words(AList);
  for (std::string word; words >> word;)
    if (word == AExt)
      return true;
  return false;
}

// Whether ACut is what the user may be shown for the file with its companion ANamed cut: see the top.
std::string Problem(const TOpened &ACut, const TOpened &AWhole, const TOpened &AWithout, const std::string &ANamed) {
  if (!ACut.Picture)
    return ACut.Refusal.find(ANamed) != std::string::npos
               ? std::string()
               : "is refused in words that do not name it: \"" + ACut.Refusal + "\"";
  if (ACut.EarlyEnd.empty())
    return ACut.ClassName == AWhole.ClassName && SamePicture(*ACut.Picture, *AWhole.Picture)
               ? std::string()
               : "opens as another picture without a word (" + ACut.ClassName + ")";
  if (ACut.EarlyEnd.find(ANamed) == std::string::npos)
    return "says \"" + ACut.EarlyEnd + "\", which does not name it";
  if (!AWithout.Picture)
    return "opens (" + ACut.ClassName + ", \"" + ACut.EarlyEnd + "\") where the file alone is refused";
  if (ACut.ClassName != AWithout.ClassName || !SamePicture(*ACut.Picture, *AWithout.Picture))
    return "opens (" + ACut.ClassName + ", \"" + ACut.EarlyEnd + "\") as another picture than the file alone (" +
           AWithout.ClassName + ")";
  return {};
}

class CompanionCutShort : public ::testing::TestWithParam<TCompanionReader> {};

TEST_P(CompanionCutShort, ShowsThePictureWithoutItAndSaysSoOrRefusesNamingIt) {
  const TCompanionReader &row = GetParam();
  ASSERT_NE(ReaderNamed(row.ClassName), nullptr) << "no registered reader " << row.ClassName;
  std::vector<TCutFile> files = CutFixtures();
  for (const std::string &platform : row.Platforms) {
    std::vector<TCutFile> written = WrittenCutFiles(platform);
    EXPECT_FALSE(written.empty()) << "platform \"" << platform << "\" writes no file";
    files.insert(files.end(), std::make_move_iterator(written.begin()), std::make_move_iterator(written.end()));
  }
  int32_t pairs = 0;
  for (const TCutFile &file : files) {
    bool listed = false;
    for (const TPxLoadSourceRec &companion : file.Companions)
      listed = listed || IsListed(row.Companions, companion.Ext);
    if (!listed)
      continue;
    const TOpened whole = OpenFirst(file, file.Companions);
    if (whole.ClassName != row.ClassName)
      continue;
    EXPECT_EQ(whole.EarlyEnd, "") << file.From << " with its companions is whole";
    for (size_t c = 0; c < file.Companions.size(); ++c) {
      const TPxLoadSourceRec &companion = file.Companions[c];
      if (!IsListed(row.Companions, companion.Ext))
        continue;
      ++pairs;
      std::vector<TPxLoadSourceRec> others = file.Companions;
      others.erase(others.begin() + static_cast<ptrdiff_t>(c));
      const TOpened without = OpenFirst(file, others);
      std::vector<TPxLoadSourceRec> cut = file.Companions;
      // Every length of a palette; of a larger companion (a page, a frame) its first bytes and a spread.
      std::vector<size_t> lengths = CutLengths(static_cast<size_t>(companion.Size), 1024);
      lengths.push_back(SIZE_MAX); // there, but it cannot be read
      for (const size_t length : lengths) {
        cut[c] = CompanionCutTo(companion, length == SIZE_MAX ? -1 : static_cast<int64_t>(length));
        const std::string problem = Problem(OpenFirst(file, cut), whole, without, companion.Name);
        if (!problem.empty()) {
          ADD_FAILURE() << file.From << " with " << companion.Name << " "
                        << (length == SIZE_MAX ? std::string("unreadable")
                                               : "cut to " + std::to_string(length) + " of " +
                                                     std::to_string(companion.Size) + " bytes")
                        << " " << problem;
          break;
        }
      }
    }
  }
  EXPECT_GT(pairs, 0) << "no fixture or written file opens with " << row.ClassName << " and a companion";
}

INSTANTIATE_TEST_SUITE_P(Readers, CompanionCutShort, ::testing::ValuesIn(CompanionReaders),
                         [](const auto &AInfo) { return PxTestName(AInfo.param.ClassName); });

} // namespace
