// The registries as start-up fills them from the module lists.
#include "PxPlatformModules.h"

#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxPalette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

TEST(EngineRegistry, FollowsTheModuleList) {
  std::vector<std::string> listed;
#define PX_WRITER_MODULE(AFunction, APlatform) listed.push_back(APlatform);
#include "PxWriterModules.def"
#undef PX_WRITER_MODULE
  // Unsorted, the platforms come in module order, each module registering exactly its own platform.
  TPxDestEngineList list;
  RegisterDestEngines(list);
  ASSERT_EQ(list.Count(), static_cast<int32_t>(listed.size()));
  for (int32_t i = 0; i < list.Count(); ++i)
    EXPECT_EQ(list.GetPlatformName(i), listed[i]);
  const TPxDestEngineList &registry = PxDestEngineRegistry();
  EXPECT_EQ(registry.GetPlatformName(0), "Common");
  const TPxDestSubTypes &common = registry.GetSubTypes(0);
  ASSERT_EQ(common.Count(), 3);
  EXPECT_EQ(common.GetModeName(0), "B/W");
  EXPECT_EQ(common.GetModeName(1), "Palette");
  EXPECT_EQ(common.GetModeName(2), "Original palette");
  for (int32_t p = 0; p < registry.Count(); ++p)
    for (int32_t m = 0; m < registry.GetSubTypes(p).Count(); ++m)
      EXPECT_EQ(registry.GetSubTypes(p).GetEngineClass(m).PlatformName(), registry.GetPlatformName(p));
  std::vector<const TPxSourceEngineClass *> readers;
  RegisterSourceEngines(readers);
  EXPECT_EQ(readers, PxSourceEngineRegistry());
}

// Start-up may run more than once (the program, then a tool in the same process): the registries are
// filled only the first time.
TEST(EngineRegistry, FilledOnce) {
  PxRegisterPlatformModules();
  const int32_t platforms = PxDestEngineRegistry().Count();
  const size_t readers = PxSourceEngineRegistry().size();
  ASSERT_GT(platforms, 0);
  ASSERT_GT(readers, 0u);
  PxRegisterPlatformModules();
  EXPECT_EQ(PxDestEngineRegistry().Count(), platforms);
  EXPECT_EQ(PxSourceEngineRegistry().size(), readers);
}

// A mode is found with its platform's module alone as in the registry: the same class for every mode,
// none for names the registry does not know (names are exact).
TEST(EngineRegistry, OneModuleFindsWhatTheRegistryFinds) {
  PxRegisterPlatformModules();
  const TPxDestEngineList &registry = PxDestEngineRegistry();
  for (int32_t p = 0; p < registry.Count(); ++p)
    for (int32_t m = 0; m < registry.GetSubTypes(p).Count(); ++m) {
      const std::string &platform = registry.GetPlatformName(p), &mode = registry.GetSubTypes(p).GetModeName(m);
      EXPECT_EQ(PxFindWriterEngine(platform, mode), registry.FindEngine(platform, mode)) << platform << " " << mode;
    }
  for (const auto &[platform, mode] : std::vector<std::pair<std::string, std::string>>{
           {"ZX Spectrum", "no such mode"}, {"zx spectrum", "256x192x4"}, {"No such platform", "B/W"}, {"", ""}})
    EXPECT_EQ(PxFindWriterEngine(platform, mode), nullptr) << platform << " " << mode;
}

// Every mode's palette step runs behind the same guard: inside an update bracket UpdatePalette leaves the
// working and the master palette as they are, so a mode rebuilds once, with all the bracket's settings.
// Only the colour two-frame modes of the ZX Spectrum rebuild their pair palette whenever they are asked.
TEST(EngineRegistry, NoModeRebuildsItsPalettesInsideAnUpdateButTheZxPairPalettes) {
  PxRegisterPlatformModules();
  const TPxDestEngineList &registry = PxDestEngineRegistry();
  std::vector<std::string> rebuilt;
  for (int32_t p = 0; p < registry.Count(); ++p)
    for (int32_t m = 0; m < registry.GetSubTypes(p).Count(); ++m) {
      const TPxDestEngineClass &engine = registry.GetSubTypes(p).GetEngineClass(m);
      const std::string name = std::string(engine.PlatformName()) + " / " + std::string(engine.ModeName());
      SCOPED_TRACE(name);
      std::unique_ptr<TPxDestEngineOptions> options = engine.CreateOptions();
      TPxOptionsUpdate update(*options);
      options->GetPalette().Clear();
      options->GetPalette().AddRGB(1, 2, 3);
      auto master = std::make_unique<TPxPalette256>();
      master->AddRGB(4, 5, 6);
      const TPxPalette *masterBefore = master.get();
      options->SetMasterPalette(std::move(master));
      options->UpdatePalette();
      TPxPalette256 &work = options->GetPalette();
      EXPECT_EQ(&options->GetMasterPalette(), masterBefore);
      EXPECT_EQ(options->GetMasterPalette().GetCount(), 1);
      if (work.GetCount() == 1 && work.GetRGBQuad(0) == 0x010203u)
        continue;
      rebuilt.push_back(name);
      EXPECT_EQ(work.GetCount(), 256) << "the pair palette";
    }
  EXPECT_EQ(rebuilt, (std::vector<std::string>{"ZX Spectrum / 256x192x4 Giga", "ZX Spectrum / 256x192x4 MultiGiga 8x4",
                                               "ZX Spectrum / 256x192x4 MultiGiga 8x2",
                                               "ZX Spectrum / 256x192x4 MultiGiga 8x1"}));
}

namespace {

// What a mode's UpdatePalette made of planted palettes: the working palette's colours, and the master
// palette's size and first colours.
struct TRebuilt {
  std::vector<uint32_t> Working;
  int MasterCount = 0;
  std::vector<uint32_t> Master;
  friend bool operator==(const TRebuilt &, const TRebuilt &) = default;
};

TRebuilt RebuildFromPlanted(TPxDestEngineOptions &AOptions) {
  AOptions.GetPalette().Clear();
  AOptions.GetPalette().AddRGB(1, 2, 3);
  auto planted = std::make_unique<TPxPalette256>();
  planted->AddRGB(4, 5, 6);
  AOptions.SetMasterPalette(std::move(planted));
  AOptions.UpdatePalette();
  TRebuilt r;
  for (int i = 0; i < AOptions.GetPalette().GetCount(); ++i)
    r.Working.push_back(AOptions.GetPalette().GetRGBQuad(i));
  TPxPalette &master = AOptions.GetMasterPalette();
  r.MasterCount = master.GetCount();
  for (int i = 0; i < std::min(master.GetCount(), 64); ++i)
    r.Master.push_back(master.GetRGBQuad(i));
  return r;
}

} // namespace

// An EndUpdate without its BeginUpdate leaves the count below 0, where no bracket is open: every mode's
// UpdatePalette then rebuilds as it does outside any bracket (the hi-res two-frame Timex mode empties its
// working palette, the V9990 palette modes make their master palette the 15-bit levels).
TEST(EngineRegistry, EveryModeRebuildsAfterAnUnmatchedEndUpdate) {
  PxRegisterPlatformModules();
  const TPxDestEngineList &registry = PxDestEngineRegistry();
  for (int32_t p = 0; p < registry.Count(); ++p)
    for (int32_t m = 0; m < registry.GetSubTypes(p).Count(); ++m) {
      const TPxDestEngineClass &engine = registry.GetSubTypes(p).GetEngineClass(m);
      SCOPED_TRACE(std::string(engine.PlatformName()) + " / " + std::string(engine.ModeName()));
      std::unique_ptr<TPxDestEngineOptions> closed = engine.CreateOptions();
      std::unique_ptr<TPxDestEngineOptions> unmatched = engine.CreateOptions();
      unmatched->EndUpdate();
      ASSERT_EQ(unmatched->UpdateCount(), -1);
      EXPECT_TRUE(RebuildFromPlanted(*unmatched) == RebuildFromPlanted(*closed));
    }
}
