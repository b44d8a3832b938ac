#include "PxEngineRegistry.h"
#include "PxDestEngines.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

std::atomic<int> WriterFills{0}, ReaderFills{0};
void CountWriters(TPxDestEngineList &) {
  ++WriterFills;
}
void CountReaders(std::vector<const TPxSourceEngineClass *> &) {
  ++ReaderFills;
}
void OtherWriters(TPxDestEngineList &) {
  WriterFills += 100;
}

// Ends the child with status 1 and says what it found when the fills so far are not as expected.
void Expect(const char *AStep, int AWriters, int AReaders) {
  if (WriterFills != AWriters || ReaderFills != AReaders) {
    std::fprintf(stderr, "%s: writers filled %d times, readers %d times\n", AStep, WriterFills.load(),
                 ReaderFills.load());
    std::_Exit(1);
  }
}

} // namespace

// Each registry is filled by its own registrar on its first read, once, whichever threads read it first; a
// run that reads only the writers never registers the readers.  In a fresh child process (the registries
// are process-wide).
TEST(EngineRegistryDeathTest, EachRegistryIsFilledOnceOnItsFirstRead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        PxFillEngineRegistries(CountWriters, CountReaders);
        PxFillEngineRegistries(OtherWriters, CountReaders); // only the first call counts
        Expect("before any read", 0, 0);
        std::vector<std::thread> readers;
        for (int i = 0; i < 4; ++i)
          readers.emplace_back([] { PxDestEngineRegistry(); });
        for (std::thread &reader : readers)
          reader.join();
        PxDestEngineRegistry();
        Expect("after reading the writers", 1, 0);
        readers.clear();
        for (int i = 0; i < 4; ++i)
          readers.emplace_back([] { PxSourceEngineRegistry(); });
        for (std::thread &reader : readers)
          reader.join();
        Expect("after reading the readers", 1, 1);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
}
