// Every registered reader on every fixture cut at every length and with header bytes changed at random:
// no crash, no error other than the program's own, no allocation beyond a picture of the readers' limit.
// Run under AddressSanitizer and UBSan by scripts/test.sh (label "readers").
#include "PxPlatformZxSpectrum.h"
#include "PxReaderToolkit.h"
#include "ReaderExercise.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>

#if defined(__SANITIZE_ADDRESS__)
#define PX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PX_ASAN 1
#endif
#endif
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

struct TFixture {
  std::string Name;
  std::vector<uint8_t> Bytes;
};

// The fixture folders of tests/data: the files directly in each (not those of its subfolders, which
// hold files of other programs that no reader takes), without the scripts that make them.
const char *const FixtureFolders[] = {"zxspectrum", "timex",  "bk",   "dvk",        "kr04",
                                      "ms0515",     "pc8000", "pp01", "specialist", "uknc"};

// The scripts that make the fixtures and their lists of expected pixels are no fixtures.
bool IsFixtureScript(const std::filesystem::path &APath) {
  const std::string extension = APath.extension().string();
  return extension == ".sh" || extension == ".py" || extension == ".txt";
}

// The committed fixtures and a screen of every size the ZX screen readers know.
std::vector<TFixture> Fixtures() {
  std::vector<TFixture> fixtures;
  for (const char *folder : FixtureFolders)
    for (const auto &entry : std::filesystem::directory_iterator(std::string(PX_TEST_DATA) + "/" + folder)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && !IsFixtureScript(entry.path()))
        fixtures.push_back({name, ReadTestFile(std::string(folder) + "/" + name)});
    }
  std::sort(fixtures.begin(), fixtures.end(), [](const TFixture &a, const TFixture &b) { return a.Name < b.Name; });
  const std::vector<uint8_t> screen = PatternScreen(11);
  std::vector<uint8_t> two = screen, three(3 * ZxBitmapSize);
  two.insert(two.end(), screen.begin(), screen.end());
  for (size_t i = 0; i < three.size(); ++i)
    three[i] = static_cast<uint8_t>(i * 13);
  fixtures.push_back({"pixels.scr", std::vector<uint8_t>(screen.begin(), screen.begin() + ZxBitmapSize)});
  fixtures.push_back({"title.flash.scr", screen});
  fixtures.push_back({"two.lce", two});
  fixtures.push_back({"cells.atr", std::vector<uint8_t>(screen.begin() + ZxBitmapSize, screen.end())});
  fixtures.push_back({"planes.3", three});
  return fixtures;
}

// Names under which mutated bytes are offered, so every reader meets every kind of file.
const char *const Names[] = {"f.scr",       "f.tap", "f.tzx", "f.szx", "f.rzx", "f.sp",  "f.sna", "f.z80", "f.slt",
                             "f.flash.scr", "f.lce", "f.atr", "f.3",   "f.rgb", "f.mlt", "f.mtl", "f.mc",  "f.ifl",
                             "f.afl",       "f.lcm", "f.img", "f.mg8", "f.mg4", "f.mg2", "f.mg1", "f.hlr", "f.stl",
                             "f.bin",       "f.hgr", "f.pcx", "f.sps", "f.vm2", "f.01s", "f.bks", "f.pic", "f.krs"};

class ReaderRobustness : public ::testing::Test {
protected:
  void SetUp() override { GLargestAllocation = 0; }
  void TearDown() override {
    EXPECT_LE(GLargestAllocation.load(), LargestAllowedAllocation) << "largest single allocation";
  }
};

TEST_F(ReaderRobustness, EveryFixtureOpensWhole) {
  for (const TFixture &f : Fixtures()) {
    EXPECT_EQ(ExerciseReaders(RegisteredReaders(), f.Name, f.Bytes.data(), f.Bytes.size()), "") << f.Name;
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

// Decoding every offer at every length of the large snapshots would take minutes under the sanitizers:
// recognition and construction run at every length, decoding where the offers change, in the first
// 4 KB, in the last bytes and at a stride.
TEST_F(ReaderRobustness, EveryTruncation) {
  for (const TFixture &f : Fixtures()) {
    TCutBuffer buffer(f.Bytes);
    std::vector<std::string> previous;
    for (size_t length = 0; length < f.Bytes.size(); ++length) {
      const uint8_t *cut = buffer.Cut(length);
      std::string problem = ExerciseReaders(RegisteredReaders(), f.Name, cut, length, false);
      const bool changed = LastReaderOffers() != previous;
      previous = LastReaderOffers();
      if (problem.empty() && !previous.empty() &&
          (changed || length < 4096 || length + 32 >= f.Bytes.size() || length % 1021 == 0))
        problem = ExerciseReaders(RegisteredReaders(), f.Name, cut, length, true);
      ASSERT_EQ(problem, "") << f.Name << " cut to " << length << " bytes";
    }
  }
}

TEST_F(ReaderRobustness, RandomHeaderBytes) {
  std::mt19937 random(20261213);
  for (const TFixture &f : Fixtures()) {
    if (f.Bytes.empty())
      continue;
    for (int round = 0; round < 100; ++round) {
      std::vector<uint8_t> bytes = f.Bytes;
      const size_t header = std::min<size_t>(bytes.size(), 128);
      const int changes = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < changes; ++i) {
        // Mostly the header; now and then a length or page byte further in.
        const size_t at = (i == 3) ? random() % bytes.size() : random() % header;
        bytes[at] = static_cast<uint8_t>(random() % 4 == 0 ? 0xFF : random());
      }
      const std::string name = round % 3 == 0 ? f.Name : Names[random() % std::size(Names)];
      ASSERT_EQ(ExerciseReaders(RegisteredReaders(), name, bytes.data(), bytes.size()), "")
          << f.Name << " as " << name << ", round " << round;
    }
  }
}

} // namespace
