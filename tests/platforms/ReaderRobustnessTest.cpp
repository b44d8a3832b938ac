// Every registered reader on every fixture, cut to sampled lengths and with header bytes changed at random:
// no crash, no error other than the program's own, no allocation beyond a picture of the readers' limit.
// The fixtures are the files of every folder of tests/data except pictures/ (one case per folder), so a
// new family is covered by dropping its files into its folder.  The damaged files of each folder's corrupt/
// subfolder must open as the table ReaderCorruptFiles.h says.  Run under AddressSanitizer and UBSan by
// scripts/test.sh (label "readers").
#include "PxBitmaps.h"
#include "PxReaderToolkit.h"
#include "PxSanitizer.h"
#include "PxSource.h"
#include "PxSourceEngines.h"
#include "ReaderCorruptFiles.h"
#include "ReaderExercise.h"
#include "ReaderTestSupport.h"
#include "SysUtils.h"
#include "TestNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <random>
#include <set>

#ifdef PX_ASAN
#include <sanitizer/asan_interface.h>
#endif

// ---- Allocation watch: the largest single allocation through operator new while readers run ----

namespace {
std::atomic<size_t> GLargestAllocation{0};

void *Allocate(size_t ASize) {
  size_t seen = GLargestAllocation.load(std::memory_order_relaxed);
  while (ASize > seen && !GLargestAllocation.compare_exchange_weak(seen, ASize, std::memory_order_relaxed)) {
  }
  if (void *p = std::malloc(ASize ? ASize : 1))
    return p;
  throw std::bad_alloc();
}
} // namespace

void *operator new(size_t ASize) {
  return Allocate(ASize);
}
void *operator new[](size_t ASize) {
  return Allocate(ASize);
}
void *operator new(size_t ASize, const std::nothrow_t &) noexcept {
  try {
    return Allocate(ASize);
  } catch (...) {
    return nullptr;
  }
}
void *operator new[](size_t ASize, const std::nothrow_t &ATag) noexcept {
  return operator new(ASize, ATag);
}
void operator delete(void *APointer) noexcept {
  std::free(APointer);
}
void operator delete[](void *APointer) noexcept {
  std::free(APointer);
}
void operator delete(void *APointer, size_t) noexcept {
  std::free(APointer);
}
void operator delete[](void *APointer, size_t) noexcept {
  std::free(APointer);
}
void operator delete(void *APointer, const std::nothrow_t &) noexcept {
  std::free(APointer);
}
void operator delete[](void *APointer, const std::nothrow_t &) noexcept {
  std::free(APointer);
}

namespace {

// No reader needs more in one piece than a 32-bit picture of the limit's size.
constexpr size_t LargestAllowedAllocation = static_cast<size_t>(PxMaxReaderPicturePixels) * 4;

// A cut length is either recognised only (every reader's answer, cheap) or exercised in full (recognition,
// construction and decoding of every offer, the cost of the sweep).  Recognised: every length below this
// (the headers of every format lie within it), beyond it lengths at a stride (a prime, so that it meets no
// block size of a format), the last bytes, and every other fixture's size and its neighbours (readers
// that know a file by its exact size, whatever its name or bytes).
constexpr size_t RecognisedBelow = 2048;
constexpr size_t LengthStride = 509;
constexpr size_t LastLengths = 64;
// Exercised in full: every length of a fixture up to this size; of a larger one every length below
// EveryLengthBelow, the last bytes, each recognised length where the offers differ from a neighbour's
// (the other fixtures' sizes that some reader recognises for this one among them), a sample of the other
// recognised lengths drawn with a fixed seed, and, found by bisection, every length at which the outcome
// of some offer changes (a size check of construction or decoding).
constexpr size_t SmallFixture = 2048;
constexpr size_t EveryLengthBelow = 256;
constexpr size_t LastLengthsInFull = 16;
constexpr size_t SampledLengths = 64;
constexpr uint32_t SampleSeed = 20261214;
// Rounds of random changes per fixture.
constexpr int ChangeRounds = 100;

struct TFixture {
  std::string Name;
  std::vector<uint8_t> Bytes;
  // The files of its folder with the same name before the first dot (second pages, palette files).
  std::vector<TFixture> Companions;
};

// The companions as a load source hands them out.
std::vector<TPxLoadSourceRec> CompanionRecords(const TFixture &AFixture) {
  std::vector<TPxLoadSourceRec> records;
  for (const TFixture &c : AFixture.Companions)
    records.push_back({c.Name, PxLowerExtension(c.Name), c.Bytes.data(), static_cast<int32_t>(c.Bytes.size())});
  return records;
}

const std::string DataFolder = std::string(PX_TEST_DATA);

// The fixture folders: every folder of tests/data but pictures/, whose files the picture codecs read.
std::vector<std::string> FixtureFolders() {
  std::vector<std::string> folders;
  for (const auto &entry : std::filesystem::directory_iterator(DataFolder))
    if (entry.is_directory() && entry.path().filename() != "pictures")
      folders.push_back(entry.path().filename().string());
  std::sort(folders.begin(), folders.end());
  return folders;
}

// The scripts that make the fixtures, their notes and their lists of expected pixels are no fixtures.
bool IsFixtureScript(const std::filesystem::path &APath) {
  const std::string extension = APath.extension().string();
  return extension == ".sh" || extension == ".py" || extension == ".txt" || extension == ".md";
}

// Palette files, colour tables and frame files open only beside a picture: they are companions, no fixtures
// of their own.
const std::set<std::string> CompanionOnlyExtensions = {".pl5",  ".pl6", ".pl7", ".pal", ".pals", ".tiac",
                                                       ".tiam", ".kit", ".eve", ".odd", ".gfx",  ".pla"};

// The files directly in AFolder (its subfolders hold files of other programs that no reader takes), each
// with its companions.
std::vector<TFixture> Fixtures(const std::string &AFolder) {
  std::vector<TFixture> inFolder;
  for (const auto &entry : std::filesystem::directory_iterator(DataFolder + "/" + AFolder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && !IsFixtureScript(entry.path()))
      inFolder.push_back({name, ReadTestFile(AFolder + "/" + name), {}});
  }
  const auto stem = [](const std::string &AName) { return AName.substr(0, AName.find('.')); };
  for (TFixture &f : inFolder)
    for (const TFixture &other : inFolder)
      if (&other != &f && stem(other.Name) == stem(f.Name))
        f.Companions.push_back({other.Name, other.Bytes, {}});
  std::vector<TFixture> fixtures;
  for (const TFixture &f : inFolder)
    if (!CompanionOnlyExtensions.count(PxLowerExtension(f.Name)))
      fixtures.push_back(f);
  std::sort(fixtures.begin(), fixtures.end(), [](const TFixture &a, const TFixture &b) { return a.Name < b.Name; });
  return fixtures;
}

// Over every fixture folder: the names under which changed bytes are offered (each fixture's extension,
// compound ones like ".flash.scr" included, and ".bin"), so every reader meets every kind of file, and the
// fixtures' sizes.
struct TAllFixtures {
  std::vector<std::string> Names{"f.bin"};
  std::set<size_t> Sizes;
};

const TAllFixtures &AllFixtures() {
  static const TAllFixtures all = [] {
    TAllFixtures result;
    std::set<std::string> names(result.Names.begin(), result.Names.end());
    for (const std::string &folder : FixtureFolders())
      for (const TFixture &f : Fixtures(folder)) {
        const size_t dot = f.Name.find('.');
        if (dot != std::string::npos && names.insert("f" + f.Name.substr(dot)).second)
          result.Names.push_back("f" + f.Name.substr(dot));
        result.Sizes.insert(f.Bytes.size());
      }
    return result;
  }();
  return all;
}

class ReaderRobustness : public ::testing::TestWithParam<std::string> {
protected:
  void SetUp() override { GLargestAllocation = 0; }
  void TearDown() override {
    EXPECT_LE(GLargestAllocation.load(), LargestAllowedAllocation) << "largest single allocation";
  }
};

TEST_P(ReaderRobustness, EveryFixtureOpensWhole) {
  const std::vector<TFixture> fixtures = Fixtures(GetParam());
  EXPECT_FALSE(fixtures.empty()) << "a fixture folder without fixtures";
  for (const TFixture &f : fixtures) {
    EXPECT_EQ(ExerciseReaders(RegisteredReaders(), f.Name, f.Bytes.data(), f.Bytes.size(), CompanionRecords(f)), "")
        << f.Name;
    EXPECT_FALSE(LastReaderOffers().empty()) << f.Name << " is offered by no reader";
  }
}

// The bytes after the cut are made unreadable (AddressSanitizer's manual poisoning) rather than copied
// for each length, so a read past the cut is reported.
class TCutBuffer {
public:
  explicit TCutBuffer(const std::vector<uint8_t> &ABytes) : FBytes(ABytes) {}
  ~TCutBuffer() { Cut(FBytes.size()); }
  const uint8_t *Cut(size_t ALength) {
#ifdef PX_ASAN
    ASAN_UNPOISON_MEMORY_REGION(FBytes.data(), FBytes.size());
    ASAN_POISON_MEMORY_REGION(FBytes.data() + ALength, FBytes.size() - ALength);
#endif
    (void)ALength;
    return FBytes.data();
  }

private:
  std::vector<uint8_t> FBytes;
};

// Cuts one fixture: every reader's recognition, construction and decoding at each length tried, and the
// offers there, which the bisection compares.
class TCutter {
public:
  explicit TCutter(const TFixture &AFixture)
      : FFixture(AFixture), FBuffer(AFixture.Bytes), FCompanions(CompanionRecords(AFixture)) {}

  // Empty when every reader behaved at every length tried; else the first misbehaviour and its length.
  std::string Run() {
    const size_t size = FFixture.Bytes.size();
    std::set<size_t> recognised;
    for (size_t length = 0; length < std::min(size, RecognisedBelow); ++length)
      recognised.insert(length);
    for (size_t length = RecognisedBelow; length < size; length += LengthStride)
      recognised.insert(length);
    for (size_t length = size - std::min(size, LastLengths); length < size; ++length)
      recognised.insert(length);
    for (size_t other : AllFixtures().Sizes)
      for (size_t length : {other - 1, other, other + 1})
        if (length < size)
          recognised.insert(length);
    const std::vector<size_t> ordered(recognised.begin(), recognised.end());
    // A small fixture is exercised in full at every length: its recognition alone would add nothing.
    std::vector<std::vector<std::string>> offers;
    for (size_t length : ordered) {
      if (size <= SmallFixture)
        break;
      if (!Recognise(length))
        return FProblem;
      offers.push_back(LastReaderOffers());
    }
    std::set<size_t> full;
    std::vector<size_t> rest;
    for (size_t i = 0; i < ordered.size(); ++i) {
      const size_t length = ordered[i];
      if (size <= SmallFixture || length < EveryLengthBelow || length + LastLengthsInFull >= size ||
          (i > 0 && offers[i - 1] != offers[i]) || (i + 1 < ordered.size() && offers[i + 1] != offers[i]))
        full.insert(length);
      else
        rest.push_back(length);
    }
    // The sample: the first of the rest after a shuffle with a fixed seed (raw outputs of the engine, the
    // same on every library).
    std::mt19937 random(SampleSeed);
    for (size_t i = 0; i < std::min(SampledLengths, rest.size()); ++i) {
      std::swap(rest[i], rest[i + random() % (rest.size() - i)]);
      full.insert(rest[i]);
    }
    size_t previous = 0;
    bool first = true;
    for (size_t length : full) {
      if (!Try(length))
        return FProblem;
      if (!first && Outcome(previous) != Outcome(length) && !Bisect(previous, length))
        return FProblem;
      previous = length;
      first = false;
    }
    return {};
  }

  size_t Tried() const { return FOutcomes.size(); }

private:
  bool Recognise(size_t ALength) {
    const std::string problem =
        RecogniseReaders(RegisteredReaders(), FFixture.Name, FBuffer.Cut(ALength), ALength, FCompanions);
    return Report(problem, ALength);
  }
  bool Try(size_t ALength) {
    if (FOutcomes.count(ALength))
      return true;
    const std::string problem =
        ExerciseReaders(RegisteredReaders(), FFixture.Name, FBuffer.Cut(ALength), ALength, FCompanions, true);
    FOutcomes[ALength] = LastReaderOutcome();
    return Report(problem, ALength);
  }
  bool Report(const std::string &AProblem, size_t ALength) {
    if (!AProblem.empty())
      FProblem = AProblem + " (" + FFixture.Name + " cut to " + std::to_string(ALength) + " bytes)";
    return AProblem.empty();
  }
  const std::string &Outcome(size_t ALength) const { return FOutcomes.at(ALength); }
  // Tries the lengths between ALow and AHigh (whose outcomes differ) until every change of the outcomes is
  // between neighbouring lengths.
  bool Bisect(size_t ALow, size_t AHigh) {
    if (AHigh - ALow < 2)
      return true;
    const size_t middle = ALow + (AHigh - ALow) / 2;
    if (!Try(middle))
      return false;
    return (Outcome(ALow) == Outcome(middle) || Bisect(ALow, middle)) &&
           (Outcome(middle) == Outcome(AHigh) || Bisect(middle, AHigh));
  }

  const TFixture &FFixture;
  TCutBuffer FBuffer;
  const std::vector<TPxLoadSourceRec> FCompanions;
  std::map<size_t, std::string> FOutcomes;
  std::string FProblem;
};

TEST_P(ReaderRobustness, SampledTruncations) {
  for (const TFixture &f : Fixtures(GetParam())) {
    TCutter cutter(f);
    ASSERT_EQ(cutter.Run(), "");
  }
}

// A fixture's companion files cut in turn, the fixture whole: recognition and decoding at the lengths
// that matter for companions (the first bytes, a stride, the end).  Only the companions some reader asks
// for when all are whole: the bytes of one nobody opens cannot change what the readers do.
TEST_P(ReaderRobustness, CompanionTruncations) {
  for (const TFixture &f : Fixtures(GetParam())) {
    if (f.Companions.empty())
      continue;
    ASSERT_EQ(ExerciseReaders(RegisteredReaders(), f.Name, f.Bytes.data(), f.Bytes.size(), CompanionRecords(f)), "")
        << f.Name;
    const std::set<std::string> asked = LastCompanionsAsked();
    for (size_t c = 0; c < f.Companions.size(); ++c) {
      if (!asked.count(f.Companions[c].Name))
        continue;
      TFixture cut = f;
      std::vector<uint8_t> &bytes = cut.Companions[c].Bytes;
      const std::vector<uint8_t> whole = bytes;
      for (size_t length = 0; length < whole.size(); ++length) {
        if (!(length < 64 || length % LengthStride == 0 || length + 16 >= whole.size()))
          continue;
        bytes.assign(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length));
        ASSERT_EQ(ExerciseReaders(RegisteredReaders(), f.Name, f.Bytes.data(), f.Bytes.size(), CompanionRecords(cut)),
                  "")
            << f.Name << " with " << cut.Companions[c].Name << " cut to " << length << " bytes";
      }
    }
  }
}

// The companion sweep above skips companions nobody asks for; a palette file beside its picture is asked.
TEST(ReaderCompanions, APaletteBesideItsPictureIsAskedFor) {
  const std::vector<TFixture> msx = Fixtures("msx");
  const auto picture = std::find_if(msx.begin(), msx.end(), [](const TFixture &f) { return f.Name == "msx5r.sr5"; });
  ASSERT_NE(picture, msx.end());
  ASSERT_EQ(ExerciseReaders(RegisteredReaders(), picture->Name, picture->Bytes.data(), picture->Bytes.size(),
                            CompanionRecords(*picture)),
            "");
  EXPECT_EQ(LastCompanionsAsked(), std::set<std::string>{"msx5r.pl5"});
}

TEST_P(ReaderRobustness, RandomHeaderBytes) {
  std::mt19937 random(20261213);
  const std::vector<std::string> &names = AllFixtures().Names;
  for (const TFixture &f : Fixtures(GetParam())) {
    if (f.Bytes.empty())
      continue;
    for (int round = 0; round < ChangeRounds; ++round) {
      // Every other round of a fixture with companions changes one companion instead.
      TFixture changed = f;
      const bool inCompanion = !f.Companions.empty() && round % 2 == 1;
      std::vector<uint8_t> &bytes =
          inCompanion ? changed.Companions[random() % changed.Companions.size()].Bytes : changed.Bytes;
      if (bytes.empty())
        continue;
      const size_t header = std::min<size_t>(bytes.size(), 128);
      const int changes = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < changes; ++i) {
        // Mostly the header; now and then a length or page byte further in.
        const size_t at = (i == 3) ? random() % bytes.size() : random() % header;
        bytes[at] = static_cast<uint8_t>(random() % 4 == 0 ? 0xFF : random());
      }
      const std::string name = round % 3 == 0 ? f.Name : names[random() % names.size()];
      ASSERT_EQ(ExerciseReaders(RegisteredReaders(), inCompanion ? f.Name : name, changed.Bytes.data(),
                                changed.Bytes.size(), CompanionRecords(changed)),
                "")
          << f.Name << " as " << name << ", round " << round;
    }
  }
}

// ---- The corrupt-file corpus: damaged files of every family with the outcome each must have ----

// What opening the file as the program does (TPxSource, the first offer taken as the import dialog
// proposes it) comes to: "refused: " and the message, or "opens W x H: " and the offer's description, with
// what the window says above the picture after "; " (data that ends early).
std::string OpenOutcome(const std::string &APath) {
  TPxSource source;
  std::string description;
  source.OnImport = [&](TPxLoadSource &, TPxSourceEngineList &AOffers) -> TPxImportedPicture {
    TPxSourceEngine &first = AOffers.GetEngine(0);
    description = first.Description;
    std::unique_ptr<TPxBitmap> bitmap = first.GetBitmap();
    if (!bitmap)
      return {};
    return {std::make_unique<TBitmap32>(bitmap->ToBitmap32(1, 1)), first.EarlyEnd};
  };
  try {
    source.LoadFromFile(APath);
  } catch (const Exception &e) {
    return std::string("refused: ") + e.what();
  }
  if (!source.Bitmap())
    return "no picture";
  const std::string said = source.ReductionText();
  return "opens " + std::to_string(source.Bitmap()->Width()) + " x " + std::to_string(source.Bitmap()->Height()) +
         ": " + description + (said.empty() ? "" : "; " + said);
}

// Every corrupt file of the folder has its row and the row's outcome, and no reader misbehaves on it (the
// sweep's checks, every offer decoded); every row names a file that is there.
TEST_P(ReaderRobustness, CorruptFiles) {
  const std::string folder = GetParam() + "/corrupt/";
  std::set<std::string> listed;
  for (const TCorruptFile &row : CorruptFiles) {
    const std::string file = row.File;
    if (file.rfind(folder, 0) != 0)
      continue;
    listed.insert(file);
    const std::vector<uint8_t> bytes = ReadTestFile(file);
    EXPECT_EQ(ExerciseReaders(RegisteredReaders(), file.substr(folder.size()), bytes.data(), bytes.size()), "") << file;
    EXPECT_EQ(OpenOutcome(DataFolder + "/" + file), row.Outcome) << file;
  }
  if (!std::filesystem::is_directory(DataFolder + "/" + folder))
    return;
  for (const auto &entry : std::filesystem::directory_iterator(DataFolder + "/" + folder)) {
    EXPECT_TRUE(listed.count(folder + entry.path().filename().string()))
        << entry.path().filename() << " has no row in ReaderCorruptFiles.h";
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReaderRobustness, ::testing::ValuesIn(FixtureFolders()),
                         [](const auto &AInfo) { return PxTestName(AInfo.param); });

} // namespace
