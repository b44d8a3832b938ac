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

// ---- exceptions and HRESULTs ----

struct THResultCase {
  const char *Name;
  std::function<void()> Raise;
  uint32_t HResult;
  bool Cancellation;
};

TEST(ExceptionToHResult, MapsEachClassAndTellsCancellations) {
  const THResultCase cases[] = {
      {"abort", [] { throw EAbort(); }, 0x800704C7, true},
      {"access denied", [] { throw EAccessDenied(); }, 0x80030005, false},
      {"OLE 0x80070005", [] { throw EOleSysError("x", E_ACCESSDENIED); }, 0x80070005, false},
      {"OLE ex keeps its code", [] { throw EOleSysErrorEx("x", E_FAIL, std::make_shared<int>(1)); }, 0x80004005, false},
      {"OLE cancelled", [] { throw EOleSysError("", static_cast<int32_t>(0x800704C7)); }, 0x800704C7, true},
      {"OLE request aborted", [] { throw EOleSysError("", static_cast<int32_t>(0x800704D3)); }, 0x800704D3, true},
      {"OLE E_ABORT", [] { throw EOleSysError("", E_ABORT); }, 0x80004004, true},
      {"out of resources", [] { RaiseOutOfResources(); }, 0x8007000E, false},
      {"out of memory", [] { throw EOutOfMemory("x"); }, 0x8007000E, false},
      {"OS error 0", [] { throw EOSError(0); }, 0, false},
      {"OS error 5", [] { throw EOSError(5); }, 0x80070005, false},
      {"OS error 1223", [] { throw EOSError(1223); }, 0x800704C7, true},
      {"OS error 1235", [] { throw EOSError(1235); }, 0x800704D3, true},
      {"OS error already an HRESULT", [] { throw EOSError(0x80041234); }, 0x80071234, false},
      {"argument", [] { CheckArgument(false); }, 0x80070057, false},
      {"pointer", [] { CheckPointer(nullptr); }, 0x80004003, false},
      {"uninitialised", [] { throw EUninitializedObject("x"); }, 0x80040007, false},
      {"warning", [] { throw EWarning("Too many colors"); }, 0x8000FFFF, false},
      {"foreign", [] { throw std::runtime_error("x"); }, 0x8000FFFF, false},
  };
  for (const THResultCase &c : cases) {
    try {
      c.Raise();
      ADD_FAILURE() << c.Name << ": nothing raised";
    } catch (const std::exception &e) {
      EXPECT_EQ(static_cast<uint32_t>(ExceptionToHResult(e)), c.HResult) << c.Name;
      EXPECT_EQ(IsCancellationException(e), c.Cancellation) << c.Name;
    }
  }
}

TEST(LibraryExceptions, MessagesAndCodes) {
  EAccessDenied denied;
  EXPECT_EQ(static_cast<uint32_t>(denied.ErrorCode()), 0x80070005u);
  EXPECT_STREQ(denied.what(), "Access is denied.");
  EXPECT_STREQ(EOleSysError("", static_cast<int32_t>(0x8004ABCD)).what(), "OLE error 8004abcd");

  if (const auto e = ExpectRaises<EOleSysError>([] { RaiseInvalidMedium(); }, "Invalid medium")) {
    EXPECT_EQ(e->ErrorCode(), E_INVALIDARG);
    EXPECT_EQ(e->HelpContext(), 0);
  }
  ExpectRaises<EInvalidPointer>([] { CheckPointer(nullptr); }, "");
  EXPECT_NO_THROW(CheckPointer(&denied));
  EXPECT_NO_THROW(CheckArgument(true));
}

TEST(LibraryExceptions, OutOfResourcesTakesTheSystemTextOrItsOwn) {
  struct TCase {
    uint32_t LastError;
    const char *Message;
  } cases[] = {{0, "OutOfResources"},
               {8, "Not enough memory resources are available to process this command."},
               {99999, "OutOfResources"}};
  for (const TCase &c : cases)
    ExpectRaises<EOutOfResources>([&] { RaiseLastErrorAsOutOfResources(c.LastError); }, c.Message,
                                  std::to_string(c.LastError));
  int handle = 0;
  EXPECT_EQ(ResourceCheck(&handle), &handle);
  EXPECT_TRUE(ResourceCheckBool(true));
  EXPECT_THROW(ResourceCheck(nullptr, 0), EOutOfResources);
  EXPECT_THROW(ResourceCheckBool(false, 8), EOutOfResources);
}

// ---- DPI helpers ----

TEST(DpiHelpers, WindowDpiAndScaledMetrics) {
  uint32_t system = GetSystemDpi();
  EXPECT_GT(system, 0u);
  QWidget w;
  EXPECT_EQ(GetWindowDpi(&w), system);
  EXPECT_EQ(GetWindowDpi(nullptr), system);

  int32_t icon = GetSystemMetricForDpi(SM_CXICON, system);
  EXPECT_GT(icon, 0);
  EXPECT_EQ(GetSystemMetricForDpi(SM_CXICON, system * 2), icon * 2);
  EXPECT_EQ(GetSystemMetricForDpi(SM_CYHSCROLL, system), GetSystemMetricForDpi(SM_CXVSCROLL, system));
  EXPECT_EQ(GetSystemMetricForDpi(9999, system), 0);
  EXPECT_TRUE(IsWindowsVistaOrLater());
}

TEST(DpiHelpers, FolderPickerCancelledGivesEmptyText) {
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

  TTempFolder FDir{"pxshell-settings-"};
  const std::string FFile = FDir.Path("Pixtrel.conf");
};

TEST_P(SettingsStore, ValuesRoundTripAndEndAtTheFirstNul) {
  auto store = NewStore();
  EXPECT_EQ(store->ReadString("Folders/Last", "none"), "none");
  store->WriteString("Folders/Last", "");
  EXPECT_EQ(store->ReadString("Folders/Last", "none"), "");
  store->WriteString("Platform", std::string("ZX Spectrum\0hidden", 18));
  EXPECT_EQ(store->ReadString("Platform"), "ZX Spectrum");
  store->WriteString("Platform", "MSX, 2 \xD0\x9C\xD0\xA1\xD0\xA5");
  EXPECT_EQ(store->ReadString("Platform"), "MSX, 2 \xD0\x9C\xD0\xA1\xD0\xA5");
}

INSTANTIATE_TEST_SUITE_P(Stores, SettingsStore, ::testing::Values("memory", "user settings"),
                         [](const auto &AInfo) { return PxTestName(AInfo.param); });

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
  if (const auto e = ExpectRaises<EOSError>([&] { store.WriteString("Mode", "x"); })) {
    EXPECT_EQ(e->ErrorCode(), 5u);
  }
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
  for (int bad : {-1, 3}) {
    try {
      filters.GetExtension(bad);
      ADD_FAILURE() << bad;
    } catch (const EListError &e) {
      EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(bad) + ")");
    }
  }
  EXPECT_THROW(filters.SetExtension(3, "*.x"), EListError);
  EXPECT_THROW(filters.GetDescription(5), EListError);
}

} // namespace
