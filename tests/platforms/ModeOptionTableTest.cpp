// Every registered mode x every option field by name (the developer tool's -o) x the lowest and the
// highest value the mode's settings panel offers for it and one past each end: a value the panel offers is
// taken and converts a small picture within a memory budget; any other value, and any value of a field
// the panel has no control for, is refused with a message that names the option.  No message is a
// system text, "Internal error" or a negative size.  One case per mode, named after it.
#include "PxBitmaps.h"
#include "PxDest.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxOptionFields.h"
#include "PxProgress.h"
#include "PxSanitizer.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "TestNames.h"
#include "WriterSweep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

// The process's peak of resident memory (Linux: VmHWM, which writing 5 to clear_refs starts again from
// what is resident now); -1 where it cannot be read.
int64_t PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stoll(line.substr(6));
  return -1;
}
bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// What a conversion may take beyond what the process held before it: the largest pictures of a small
// conversion (2048 pixels wide at most) are a few megabytes; a count that ran away took gigabytes.
constexpr int64_t BudgetKiB = 256 * 1024;
// AddressSanitizer's shadow and quarantine hold memory of their own.
#if defined(PX_ASAN)
constexpr bool MeasureMemory = false;
#else
constexpr bool MeasureMemory = true;
#endif

// A small colour picture: free-size modes convert it at about its size, fixed-size modes at their own.
std::shared_ptr<const TBitmap32> SmallPicture() {
  auto picture = std::make_shared<TBitmap32>(24, 16);
  for (int32_t y = 0; y < picture->Height(); ++y)
    for (int32_t x = 0; x < picture->Width(); ++x)
      picture->SetPixel(x, y, 0xFF000000u | uint32_t(x * 10) << 16 | uint32_t(y * 15) << 8 | uint32_t((x + y) * 6));
  return picture;
}

// What a user must never read: a system's text for an error code, an internal error, a size gone negative.
std::string Unspeakable(const std::string &AMessage) {
  for (const uint32_t code : {ERROR_INVALID_DATA, ERROR_INVALID_PASSWORD, ERROR_INVALID_PARAMETER})
    if (AMessage.find(SysErrorMessage(code)) != std::string::npos)
      return "a system text";
  if (AMessage.find("Internal error") != std::string::npos)
    return "\"Internal error\"";
  static const std::regex negativeSize("-[0-9]+ x -?[0-9]|[0-9] x -[0-9]");
  if (std::regex_search(AMessage, negativeSize))
    return "a negative size";
  return {};
}

class ModeOptionTable : public ::testing::TestWithParam<TModeCase> {};

TEST_P(ModeOptionTable, OfferedValuesConvertAndOthersAreRefusedNamingTheOption) {
  const TPxDestEngineClass &mode = *GetParam().Class;
  const TPxOfferedOptions offered = PxOfferedOptions(mode);
  const std::shared_ptr<const TBitmap32> picture = SmallPicture();
  const bool measure = MeasureMemory && ResetPeak() && PeakKiB() > 0;

  // The mode's own settings convert once; a value that leaves every setting as it was (the options report
  // no change, and a size would lock the dimension) converts the same and is not converted again.
  bool convertedDefaults = false;
  const auto check = [&](const std::string &AName, const std::string &AValue, bool AOffered) {
    const std::string what = AName + "=" + AValue;
    std::unique_ptr<TPxDestEngineOptions> options = PxCreateModeOptions(mode);
    try {
      PxSetModeOptionFields(mode, *options, {{AName, AValue}});
    } catch (const std::exception &e) {
      const std::string message = e.what();
      EXPECT_FALSE(AOffered) << what << " is offered by the panel but refused: " << message;
      EXPECT_NE(message.find(AName), std::string::npos) << what << ": the message names no option: " << message;
      EXPECT_EQ(Unspeakable(message), "") << what << ": " << message;
      return;
    }
    EXPECT_TRUE(AOffered) << what << " is not offered by the panel but taken";
    if (!options->Modified() && AName != "Width" && AName != "Height" && AName != "LockDimension") {
      if (convertedDefaults)
        return;
      convertedDefaults = true;
    }
    PxFitOptionsToPicture(*options, picture->Width(), picture->Height());
    TPxDestProgress progress;
    const std::atomic<uint8_t> cancel{0};
    TPxDestWorkJob job;
    const int64_t before = measure && ResetPeak() ? PeakKiB() : -1;
    PxConvertPicture(picture, nullptr, nullptr, mode, *options, progress, &cancel, job);
    if (before > 0) {
      EXPECT_LE(PeakKiB() - before, BudgetKiB) << what << ": kilobytes beyond the memory held before";
    }
    EXPECT_TRUE(job.ResultHandle) << what << " does not convert: " << job.Error;
    if (job.ResultHandle) {
      EXPECT_GT(job.ResultHandle->Width, 0) << what;
      EXPECT_NE(job.ResultHandle->Height, 0) << what;
    }
    EXPECT_EQ(Unspeakable(job.Error), "") << what << ": " << job.Error;
  };

  for (const std::string &name : PxOptionFieldNames()) {
    const TPxOfferedValues *offer = offered.Find(name);
    if (name == "Comment") {
      check(name, "a note", offer != nullptr);
      continue;
    }
    if (!offer) {
      check(name, "0", false);
      continue;
    }
    for (const int64_t value : {offer->Min, offer->Max})
      check(name, std::to_string(value), true);
    for (const int64_t value : {offer->Min - 1, offer->Max + 1})
      check(name, std::to_string(value), false);
  }
}

INSTANTIATE_TEST_SUITE_P(Registry, ModeOptionTable, ::testing::ValuesIn(RegisteredModes()), TNameField());

} // namespace
