/*
 * Drives registered destination engines for the writer tests and reads their output back.
 * ConvertWithMode is the short route: it hands a ready picture straight to one engine and lets
 * exceptions reach the caller. ConvertTestPicture is the long route, from option texts and a
 * picture file through a work job, and it stores errors as text; ToolConversionSizes turns that
 * text back into an exception. The Reopen functions match written bytes against the reader
 * registry. Nothing here registers engines, so both registries must be filled before the first
 * lookup.
 */
#include "WriterTestSupport.h"

#include "PxBitmaps.h"
#include "PxDest.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxOptionFields.h"
#include "PxPalette.h"
#include "PxProgress.h"
#include "PxSource.h"
#include "PxSourceEngines.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

const TPxDestEngineClass &RegisteredMode(std::string_view APlatform, std::string_view AMode) {
  const TPxDestEngineClass *engine = PxDestEngineRegistry().FindEngine(APlatform, AMode);
  if (!engine)
    throw Exception("no mode \"" + std::string(AMode) + "\" of \"" + std::string(APlatform) + "\"");
  return *engine;
}

TConversion ConvertWithMode(const TPxDestEngineClass &AEngine, const TBitmap32 &APicture,
                            const std::function<void(TPxDestEngineOptions &)> &AEdit) {
  TConversion result;
  result.Options = AEngine.CreateOptions();
  // An empty std::function tests false, so the default argument leaves the options as the mode
  // created them.
  if (AEdit) {
    // The update lives until the end of this block, so it is closed before Convert reads the
    // options.
    TPxOptionsUpdate update(*result.Options);
    AEdit(*result.Options);
  }
  TPxDestProgress progress;
  result.Preview = AEngine.Convert(nullptr, APicture, nullptr, nullptr, *result.Options, progress, result.Streams);
  return result;
}

std::vector<uint8_t> StreamBytes(TPxStream &AStream) {
  return std::vector<uint8_t>(AStream.Memory(), AStream.Memory() + AStream.GetSize());
}

std::vector<uint8_t> StreamBytes(const TPxStreamList &AStreams, const std::string &AExtension) {
  // The first match in list order wins. Only the listed streams are compared; sub-streams are not
  // searched here, while AddFiles does descend into them.
  for (int32_t i = 0; i < AStreams.Count(); ++i)
    if (AStreams.GetExtension(i) == AExtension)
      return StreamBytes(AStreams.GetStream(i));
  // ADD_FAILURE marks the test failed but does not stop it, so the caller goes on with an empty
  // vector.
  ADD_FAILURE() << "no ." << AExtension << " file";
  return {};
}

std::vector<std::string> StreamExtensions(const TPxStreamList &AStreams) {
  std::vector<std::string> extensions;
  for (int32_t i = 0; i < AStreams.Count(); ++i)
    extensions.push_back(AStreams.GetExtension(i));
  return extensions;
}

std::unique_ptr<TPxBitmap> ReopenFirst(const std::string &AName, const std::vector<uint8_t> &ABytes,
                                       TPxPaletteType AType, std::string *AClassName) {
  TPxMemoryLoadSource source(AName, ABytes.data(), static_cast<int32_t>(ABytes.size()), false);
  std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(PxSourceEngineRegistry());
  if (!offers || offers->Count() == 0)
    return nullptr;
  TPxSourceEngine &reader = offers->GetEngine(0);
  // The type has to be set before GetBitmap decodes. A type the reader does not list is passed
  // over without an error, and the reader keeps its preset one.
  if (std::find(reader.PaletteTypes.begin(), reader.PaletteTypes.end(), AType) != reader.PaletteTypes.end())
    reader.PaletteType = AType;
  if (AClassName)
    *AClassName = std::string(reader.Class().ClassName());
  return reader.GetBitmap();
}

std::unique_ptr<TPxBitmap> ReopenWith(const std::string &AName, const std::vector<uint8_t> &ABytes,
                                      const std::string &AClassName, TPxPaletteType AType) {
  TPxMemoryLoadSource source(AName, ABytes.data(), static_cast<int32_t>(ABytes.size()), false);
  std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(PxSourceEngineRegistry());
  // The null test sits in the loop condition, so a missing list and a list without the class both
  // end in the failure below.
  for (int32_t i = 0; offers && i < offers->Count(); ++i) {
    TPxSourceEngine &reader = offers->GetEngine(i);
    if (reader.Class().ClassName() != AClassName)
      continue;
    if (std::find(reader.PaletteTypes.begin(), reader.PaletteTypes.end(), AType) != reader.PaletteTypes.end())
      reader.PaletteType = AType;
    return reader.GetBitmap();
  }
  ADD_FAILURE() << AName << " (" << ABytes.size() << " bytes) is not offered by " << AClassName;
  return nullptr;
}

TBitmap32 TestPattern(int32_t AWidth, int32_t AHeight) {
  TBitmap32 picture(AWidth, AHeight);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x) {
      // The masks let each channel wrap at 256. For x = 10, y = 4: red is 50 + 8 = 0x3A, green 12
      // + 3 = 0x0F, blue 40 >> 2 = 0x0A, so the pixel is 0xFF3A0F0A.
      const uint32_t red = (x * 5 + y * 2) & 0xFF, green = (y * 3 + x / 3) & 0xFF, blue = ((x * y) >> 2) & 0xFF;
      picture.SetPixel(x, y, 0xFF000000u | (red << 16) | (green << 8) | blue);
    }
  return picture;
}

TBitmap32 FilledPicture(int32_t AWidth, int32_t AHeight, uint32_t AColor) {
  TBitmap32 picture(AWidth, AHeight);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x)
      picture.SetPixel(x, y, AColor);
  return picture;
}

std::map<std::string, uintmax_t> ToolConversionSizes(const std::string &APlatform, const std::string &AMode,
                                                     const std::vector<std::pair<std::string, std::string>> &AFields,
                                                     const std::string &APicture) {
  std::vector<std::string> options;
  for (const auto &[name, value] : AFields)
    options.push_back(name + "=" + value);
  const TPictureRun run = ConvertTestPicture(APlatform, AMode, options, APicture);
  if (!run.Error.empty())
    throw Exception(run.Error);
  std::map<std::string, uintmax_t> sizes;
  for (const auto &[extension, bytes] : run.Files)
    sizes[extension] = bytes.size();
  return sizes;
}

std::vector<std::string> TestPictureNames() {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(std::string(PX_TEST_DATA) + "/pictures"))
    if (entry.path().extension() != ".md")
      names.push_back(entry.path().filename().string());
  // directory_iterator gives entries in no fixed order; sorting makes the list repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// Goes depth first, a stream before its sub-streams. The extension is the key, so a later stream
// with the same extension replaces the bytes of an earlier one.
void AddFiles(std::map<std::string, std::vector<uint8_t>> &AFiles, TPxStream &AStream) {
  AFiles[AStream.Extension()].assign(AStream.Memory(), AStream.Memory() + AStream.GetSize());
  for (int32_t i = 0; i < AStream.SubStreamCount(); ++i)
    AddFiles(AFiles, AStream.GetSubStream(i));
}

} // namespace

TPictureRun ConvertTestPicture(const std::string &APlatform, const std::string &AMode,
                               const std::vector<std::string> &AOptions, const std::string &APicture) {
  TPictureRun run;
  try {
    const TPxDestEngineClass &mode = RegisteredMode(APlatform, AMode);
    std::unique_ptr<TPxDestEngineOptions> options = PxCreateModeOptions(mode);
    {
      TPxOptionsUpdate update(*options);
      for (const std::string &option : AOptions) {
        // The split is at the first '=', so a value may contain more of them: "A=B=C" sets field A
        // to "B=C".
        const size_t eq = option.find('=');
        if (eq == std::string::npos)
          throw Exception("not FIELD=VALUE: " + option);
        PxSetOptionField(*options, option.substr(0, eq), option.substr(eq + 1));
        // Either dimension alone sets the lock. This must happen before PxFitOptionsToPicture,
        // which would otherwise be free to replace the given size.
        if (option.substr(0, eq) == "Width" || option.substr(0, eq) == "Height")
          options->SetLockDimension(true);
      }
    }
    TPxSource source;
    source.LoadFromFile(std::string(PX_TEST_DATA) + "/pictures/" + APicture);
    const TBitmap32 *picture = source.RegionBitmap();
    if (!picture)
      throw Exception("no picture in " + APicture);
    PxFitOptionsToPicture(*options, picture->Width(), picture->Height());
    TPxDestProgress progress;
    // The flag is constant zero, so this run is never asked to cancel.
    const std::atomic<uint8_t> cancel{0};
    TPxDestWorkJob job;
    PxConvertPicture(source.SharedRegionBitmap(), source.Palette1(), source.Palette2(), mode, *options, progress,
                     &cancel, job);
    // A missing result is the sign of failure. The fallback text matters because callers take an
    // empty Error as success.
    if (!job.ResultHandle)
      throw Exception(job.Error.empty() ? std::string("the conversion produced no result") : job.Error);
    for (int32_t i = 0; job.Streams && i < job.Streams->Count(); ++i)
      AddFiles(run.Files, job.Streams->GetStream(i));
    run.Frames = job.Frames ? job.Frames->Count() : 0;
  } catch (const std::exception &e) {
    run.Error = e.what();
  }
  return run;
}

std::string CheckNativeFiles(const TPictureRun &ARun, const std::map<std::string, uintmax_t> &AExpected) {
  if (!ARun.Error.empty())
    return ARun.Error;
  std::map<std::string, uintmax_t> sizes;
  for (const auto &[extension, bytes] : ARun.Files) {
    const auto expected = AExpected.find(extension);
    // An expected size of 0 stands for a file whose size follows the picture (a compressed one).
    sizes[extension] = expected != AExpected.end() && expected->second == 0 && !bytes.empty() ? 0 : bytes.size();
  }
  // Comparing whole maps also catches a missing or an extra extension. The message lists what was
  // found, not what was expected.
  if (sizes == AExpected)
    return {};
  std::string problem = "native files:";
  for (const auto &[extension, size] : sizes)
    problem += " " + extension + " (" + std::to_string(size) + ")";
  return problem;
}
