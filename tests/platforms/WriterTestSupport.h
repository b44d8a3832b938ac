// Shared by the writer suites of the machine families: conversions through a registered mode, reopening
// what a mode wrote through the registered readers, pixel comparisons and the developer tool over the
// test pictures.  The suites fill the registries with PlatformModulesEnvironment.cpp.
#pragma once

#include "ExpectRaises.h"
#include "PictureCompare.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TBitmap32;
class TPxBitmap;
class TPxDestEngineClass;
class TPxDestEngineOptions;
class TPxPalette256;
class TPxStream;
class TPxStreamList;

// The registered mode; an Exception naming it when there is none.
const TPxDestEngineClass &RegisteredMode(std::string_view APlatform, std::string_view AMode);

struct TConversion {
  std::unique_ptr<TPxDestEngineOptions> Options;
  std::unique_ptr<TPxStreamList> Streams;
  std::unique_ptr<TPxBitmap> Preview;
};

// Converts APicture (of the mode's size) with the mode's default options changed by AEdit inside an update.
TConversion ConvertWithMode(const TPxDestEngineClass &AEngine, const TBitmap32 &APicture,
                            const std::function<void(TPxDestEngineOptions &)> &AEdit = {});

std::vector<uint8_t> StreamBytes(TPxStream &AStream);
// The bytes of the file of extension AExtension in AStreams (empty, and the test fails, when there is none).
std::vector<uint8_t> StreamBytes(const TPxStreamList &AStreams, const std::string &AExtension);
// The extensions of the files in AStreams, in list order.
std::vector<std::string> StreamExtensions(const TPxStreamList &AStreams);

// The first offer of the registered readers for ABytes named AName, decoded in palette type AType when
// the reader offers it; nullptr when no reader accepts the bytes.  AClassName receives the reader's class.
std::unique_ptr<TPxBitmap> ReopenFirst(const std::string &AName, const std::vector<uint8_t> &ABytes,
                                       TPxPaletteType AType, std::string *AClassName = nullptr);

// The offer of the registered reader of class AClassName for ABytes named AName, decoded in palette type
// AType when the reader offers it; nullptr (and a failed test) when that reader does not accept the bytes.
std::unique_ptr<TPxBitmap> ReopenWith(const std::string &AName, const std::vector<uint8_t> &ABytes,
                                      const std::string &AClassName, TPxPaletteType AType);

// A picture of AWidth x AHeight with colours of every hue and brightness and fine detail.
TBitmap32 TestPattern(int32_t AWidth, int32_t AHeight);
// A picture of AWidth x AHeight in the one colour AColor ($AARRGGBB).
TBitmap32 FilledPicture(int32_t AWidth, int32_t AHeight, uint32_t AColor);

// Panel controls that have every control and record the states a mode's hooks give the two block-limit
// check boxes (-1: not set).
struct TBlockLimitBoxes final : IPxPanelControls {
  int Inside = -1, Boundary = -1;
  bool HasControl(TPxPanelControl) const override { return true; }
  void SetControlEnabled(TPxPanelControl AControl, bool AEnabled) override {
    if (AControl == TPxPanelControl::LimitErrorInsideBlockCheckBox)
      Inside = AEnabled;
    if (AControl == TPxPanelControl::LimitErrorAtBlockBoundaryCheckBox)
      Boundary = AEnabled;
  }
  void SetControlVisible(TPxPanelControl, bool) override {}
  void SetControlAlert(TPxPanelControl, bool) override {}
};

// The native files of tests/data/pictures/APicture converted in-process as the developer tool converts
// it: the mode's options as the window sets them up, AFields (name, value) set by name (a Width or Height
// among them keeps the size), the size fitted to the picture, then the driver's resize and work job.
// Extension -> size; an Exception with the engine's message when the conversion fails.
std::map<std::string, uintmax_t> ToolConversionSizes(const std::string &APlatform, const std::string &AMode,
                                                     const std::vector<std::pair<std::string, std::string>> &AFields,
                                                     const std::string &APicture);

// The file names of tests/data/pictures (without SOURCES.md).
std::vector<std::string> TestPictureNames();

// What the program makes of a test picture, in-process, by the steps "pxtool convert" takes: the mode's
// options as the window sets them up with the "FIELD=VALUE" texts (a size given there is kept), the picture
// opened as the program opens it, the options fitted to it, the driver's resize and conversion.
struct TPictureRun {
  std::string Error;                                 // the error that ended the run, empty after a result
  std::map<std::string, std::vector<uint8_t>> Files; // the native files (companions included) by extension
  int32_t Frames = 0;                                // further frames of the preview
};
TPictureRun ConvertTestPicture(const std::string &APlatform, const std::string &AMode,
                               const std::vector<std::string> &AOptions, const std::string &APicture);
// Empty when the run ended in a result whose native files are exactly AExpected (extension and size; a size
// of 0 for any non-empty file); else what differs.
std::string CheckNativeFiles(const TPictureRun &ARun, const std::map<std::string, uintmax_t> &AExpected);
