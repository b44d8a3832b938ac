/*
 * Checks the shell's helpers for DPI, folder picking, settings and file-dialog filters. The
 * settings tests share one fixture that owns a temporary folder; the parameterised test runs
 * against both the memory store and the file store, while the others use the file store alone,
 * because they are about what is in the file or whether it can be written. The filter tests build
 * a list entry by entry and read it back as descriptions and as whole filter texts.
 */
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "ExpectRaises.h"
#include "PxSettingsStore.h"
#include "TempFolder.h"
#include "TestNames.h"
#include "zorvShellBaseExtension.h"
#include "zorvShellBaseExtensionFilters.h"
#include "zorvShellBaseExtensionRegistry.h"
#include "zorvShellFormUtils.h"

namespace {

// ---- DPI helpers ----

TEST(DpiHelpers, WindowDpiAndScaledMetrics) {
  uint32_t system = GetSystemDpi();
  EXPECT_GT(system, 0u);
  QWidget w;
  EXPECT_EQ(GetWindowDpi(&w), system);
  EXPECT_EQ(GetWindowDpi(nullptr), system);

  int32_t icon = GetSystemMetricForDpi(SM_CXICON, system);
  EXPECT_GT(icon, 0);
  // Metrics grow in step with the DPI: an icon of 32 pixels must come out as 64 at twice the DPI.
  EXPECT_EQ(GetSystemMetricForDpi(SM_CXICON, system * 2), icon * 2);
  EXPECT_EQ(GetSystemMetricForDpi(SM_CYHSCROLL, system), GetSystemMetricForDpi(SM_CXVSCROLL, system));
  EXPECT_EQ(GetSystemMetricForDpi(9999, system), 0);
  EXPECT_TRUE(IsWindowsVistaOrLater());
}

TEST(DpiHelpers, FolderPickerCancelledGivesEmptyText) {
  // The picker blocks in its own modal loop, so a timer has to close it from within. It repeats
  // because the dialog may not be up at the first tick.
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [] {
    if (QWidget *dialog = QApplication::activeModalWidget())
      dialog->close();
  });
  timer.start(10);
  EXPECT_EQ(BrowseForFolder(nullptr, "Pick", "/"), "");
}

// ---- settings store ----

class SettingsStore : public ::testing::TestWithParam<const char *> {
protected:
  std::unique_ptr<IPxSettingsStore> NewStore() const {
    if (std::string(GetParam()) == "memory")
      return std::make_unique<TPxMemorySettingsStore>();
    return std::make_unique<TzorvShellRegistryStore>(FFile);
  }

  // FDir must stay declared before FFile, whose initialiser calls it; members are initialised in
  // declaration order.
  TTempFolder FDir{"pxshell-settings-"};
  const std::string FFile = FDir.Path("Pixtrel.conf");
};

TEST_P(SettingsStore, ValuesRoundTripAndEndAtTheFirstNul) {
  auto store = NewStore();
  EXPECT_EQ(store->ReadString("Folders/Last", "none"), "none");
  store->WriteString("Folders/Last", "");
  EXPECT_EQ(store->ReadString("Folders/Last", "none"), "");
  // The length 18 is 11 characters, the nul and 6 more; without it the string constructor would
  // stop at the nul and the store would not see the tail.
  store->WriteString("Platform", std::string("ZX Spectrum\0hidden", 18));
  EXPECT_EQ(store->ReadString("Platform"), "ZX Spectrum");
  store->WriteString("Platform", "MSX, 2 \xD0\x9C\xD0\xA1\xD0\xA5");
  EXPECT_EQ(store->ReadString("Platform"), "MSX, 2 \xD0\x9C\xD0\xA1\xD0\xA5");
}

INSTANTIATE_TEST_SUITE_P(Stores, SettingsStore, ::testing::Values("memory", "user settings"),
                         [](const auto &AInfo) { return PxTestName(AInfo.param); });

// A TEST_F on this fixture has no parameter, so it must not call NewStore, which reads GetParam.
// It builds the file store itself.
TEST_F(SettingsStore, UserSettingsPersistAndReadAnyTextWithoutRaising) {
  {
    TzorvShellRegistryStore store(FFile);
    store.WriteString("Mode", "Hi-res");
  }
  EXPECT_EQ(TzorvShellRegistryStore(FFile).ReadString("Mode"), "Hi-res");

  std::ofstream(FFile) << "[General]\nList=a,b\nBroken=\"unterminated\n\x01\xFF=\n";
  TzorvShellRegistryStore store(FFile);
  EXPECT_EQ(store.ReadString("List"), "a,b");
  EXPECT_NO_THROW(store.ReadString("Broken"));
  EXPECT_EQ(store.ReadString("Missing", "d"), "d");
}

TEST_F(SettingsStore, FailedWriteRaises) {
  FDir.Write("file", "x");
  TzorvShellRegistryStore store(FDir.Path("file/Pixtrel.conf")); // a folder that cannot exist
  ExpectOSError([&] { store.WriteString("Mode", "x"); }, 5u);
  EXPECT_EQ(store.ReadString("Other", "d"), "d");
}

// ---- file-dialog filters ----

TEST(FilterArray, DescriptionsFromTheFirstExtension) {
  TzorvShellFilterArray filters;
  EXPECT_EQ(filters.BuildFilter(), "");
  EXPECT_EQ(filters.AddExtension("*.zzqx"), 0);
  EXPECT_EQ(filters.GetDescription(0), "ZZQX File (*.zzqx)");
  EXPECT_EQ(filters.AddExtension("*.zzqx;*.act;*.png"), 1);
  EXPECT_EQ(filters.GetDescription(1), "ZZQX File (*.zzqx;*.act;*.png)");
  EXPECT_EQ(filters.Add("*.pal;*.act;*.gpl;*.png;*.bmp;*.gif", "Palettes"), 2);
  EXPECT_EQ(filters.GetDescription(2), "Palettes");
  EXPECT_EQ(filters.AddExtension("noext"), 3);
  EXPECT_EQ(filters.GetDescription(3), " File (noext)");

  // The type name comes from the system, so the test takes whatever it gives and expects "PNG
  // File" when it is empty.
  std::string png = GetFileTypeName("png");
  filters.SetExtension(3, "*.png");
  EXPECT_EQ(filters.GetExtension(3), "*.png");
  EXPECT_EQ(filters.GetDescription(3), (png.empty() ? std::string("PNG File") : png) + " (*.png)");
  filters.SetDescription(3, "Pictures");
  EXPECT_EQ(filters.Count(), 4);
}

TEST(FilterArray, FilterTextAndIndexErrors) {
  TzorvShellFilterArray filters;
  filters.Add("*.pal", "Palette");
  filters.Add("*.bmp;*.png", "Pictures");
  EXPECT_EQ(filters.BuildFilter(), "Palette|*.pal|Pictures|*.bmp;*.png");
  filters.AddExtension("*.zzqx");
  EXPECT_EQ(filters.BuildQtFilter(), "Palette (*.pal);;Pictures (*.bmp *.png);;ZZQX File (*.zzqx)");
  // Three filters have the indexes 0 to 2, so 3 is the first one outside; the setter refuses it
  // too and does not append.
  for (int bad : {-1, 3}) {
    ExpectRaises<EListError>([&] { filters.GetExtension(bad); },
                             "List index out of bounds (" + std::to_string(bad) + ")");
  }
  EXPECT_THROW(filters.SetExtension(3, "*.x"), EListError);
  EXPECT_THROW(filters.GetDescription(5), EListError);
}

} // namespace
