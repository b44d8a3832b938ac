/*
 * Drives one conversion from a picture to files and back, and reports mismatches as text.
 * ConvertWith looks up the mode and fills a TPxConversion, whose Bytes hands one file to Reopen
 * for decoding; CompareShown then sets the preview against the decoded bitmap, an empty string
 * meaning that they agree. A missing file or reader is recorded as a test failure and gives an
 * empty result, while an unknown mode throws. PxToolFiles instead runs the developer tool through
 * the shell and lists what it wrote.
 */
#include "WriterRoundTrip.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxPalette.h"
#include "PxProgress.h"
#include "PxSourceEngines.h"
#include "PxStreams.h"
#include "ReaderTestSupport.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

// Defined here because the header only forward-declares the classes behind the unique_ptr members,
// and destroying those needs the complete types.
TPxConversion::TPxConversion() = default;
TPxConversion::~TPxConversion() = default;
TPxConversion::TPxConversion(TPxConversion &&) noexcept = default;

std::vector<std::string> TPxConversion::Extensions() const {
  std::vector<std::string> result;
  // Streams may be null, which counts as no files.
  for (int32_t i = 0; Streams && i < Streams->Count(); ++i)
    result.push_back(Streams->GetExtension(i));
  return result;
}

std::vector<uint8_t> TPxConversion::Bytes(const std::string &AExtension) const {
  for (int32_t i = 0; Streams && i < Streams->Count(); ++i)
    if (Streams->GetExtension(i) == AExtension) {
      TPxStream &stream = Streams->GetStream(i);
      // The bytes are copied, so the result stays valid after the conversion is gone.
      return {stream.Memory(), stream.Memory() + stream.GetSize()};
    }
  ADD_FAILURE() << "no ." << AExtension << " file";
  return {};
}

TPxConversion ConvertWith(std::string_view APlatform, std::string_view AMode, const TBitmap32 &APicture,
                          const std::function<void(TPxDestEngineOptions &)> &ASet) {
  const TPxDestEngineClass *engine = PxDestEngineRegistry().FindEngine(APlatform, AMode);
  if (!engine)
    throw std::runtime_error("no mode " + std::string(AMode));
  TPxConversion result;
  result.Options = engine->CreateOptions();
  if (ASet) {
    // The bracket ends with this block, so the update is closed before Convert reads the options.
    TPxOptionsUpdate update(*result.Options);
    ASet(*result.Options);
  }
  TPxDestProgress progress;
  result.Preview = engine->Convert(nullptr, APicture, nullptr, nullptr, *result.Options, progress, result.Streams);
  return result;
}

std::unique_ptr<TPxBitmap> Reopen(const std::string &AName, const std::vector<uint8_t> &ABytes,
                                  const std::string &AClass, int32_t APaletteType) {
  TPxMemoryLoadSource source(AName, ABytes.data(), static_cast<int32_t>(ABytes.size()), false);
  std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(RegisteredReaders());
  // Several readers may offer the same bytes; only the class name decides, whatever the position
  // in the list.
  for (int32_t i = 0; offers && i < offers->Count(); ++i)
    if (TPxSourceEngine &reader = offers->GetEngine(i); reader.Class().ClassName() == AClass) {
      // Set before GetBitmap, since it has to be in place when the picture is decoded. A negative
      // type leaves the reader's own setting.
      if (APaletteType >= 0)
        reader.PaletteType = static_cast<TPxPaletteType>(APaletteType);
      return reader.GetBitmap();
    }
  ADD_FAILURE() << AName << " (" << ABytes.size() << " bytes) is not offered by " << AClass;
  return nullptr;
}

namespace {

// The colour a pixel shows: its palette entry for indexed bitmaps that have one, else the bitmap's own.
TPxStdRGBColor Shown(const TPxBitmap &ABitmap, int32_t X, int32_t Y) {
  // A pixel value beyond the palette falls through to the bitmap's own colour: with 4 entries,
  // value 5 is not looked up.
  if (ABitmap.BitsPerPixel() <= 8 && ABitmap.GetPixel(X, Y) < ABitmap.Palette().GetCount())
    return ABitmap.Palette().GetStdRGB(ABitmap.GetPixel(X, Y));
  return ABitmap.GetStdRGBPixel(X, Y);
}

// A is the expected side and B the one under test. Equal sizes are established first, so that the
// loops may use A's coordinates on B.
std::string CompareOne(const TPxBitmap &A, const TPxBitmap &B, bool AIndices) {
  if (A.Width() != B.Width() || A.Height() != B.Height())
    return "sizes differ: " + std::to_string(A.Width()) + "x" + std::to_string(A.Height()) + " and " +
           std::to_string(B.Width()) + "x" + std::to_string(B.Height());
  for (int32_t y = 0; y < A.Height(); ++y)
    for (int32_t x = 0; x < A.Width(); ++x) {
      const std::string at = " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      // Values are checked apart from colours because two palette entries can hold the same
      // colour, which the colour test below would accept.
      if (AIndices && A.GetPixel(x, y) != B.GetPixel(x, y))
        return "value " + std::to_string(B.GetPixel(x, y)) + ", expected " + std::to_string(A.GetPixel(x, y)) + at;
      const TPxStdRGBColor a = Shown(A, x, y), b = Shown(B, x, y);
      if (!(a == b))
        return "colour " + std::to_string(b.R) + "," + std::to_string(b.G) + "," + std::to_string(b.B) + ", expected " +
               std::to_string(a.R) + "," + std::to_string(a.G) + "," + std::to_string(a.B) + at;
    }
  return {};
}

} // namespace

std::string CompareShown(const TPxBitmap &APreview, const TPxBitmap &ADecoded, bool AIndices) {
  std::string problem = CompareOne(APreview, ADecoded, AIndices);
  if (!problem.empty())
    return problem;
  // A bitmap without a frame list counts as having 0 frames, so a null list and an empty one
  // agree. Equal counts make the index below valid for both.
  const int32_t frames = APreview.Frames() ? APreview.Frames()->Count() : 0;
  if (frames != (ADecoded.Frames() ? ADecoded.Frames()->Count() : 0))
    return "frame counts differ";
  for (int32_t i = 0; i < frames; ++i) {
    problem = CompareOne(APreview.Frames()->GetBitmap(i), ADecoded.Frames()->GetBitmap(i), true);
    if (!problem.empty())
      return "frame " + std::to_string(i) + ": " + problem;
  }
  return {};
}

TBitmap32 DetailPicture(int32_t AWidth, int32_t AHeight) {
  TBitmap32 picture(AWidth, AHeight);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x) {
      // Each channel wraps at 256. At (4, 1) red is 4 * 3 + 1 = 13, green 5 + 1 = 6 and blue (4 ^
      // 1) * 7 = 35, giving 0xFF0D0623.
      const uint32_t r = (x * 3 + y) & 0xFF, g = (y * 5 + (x >> 2)) & 0xFF, b = ((x ^ y) * 7) & 0xFF;
      picture.SetPixel(x, y, 0xFF000000u | (r << 16) | (g << 8) | b);
    }
  return picture;
}

TBitmap32 FlatPicture(int32_t AWidth, int32_t AHeight, uint32_t AColor) {
  TBitmap32 picture(AWidth, AHeight);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x)
      picture.SetPixel(x, y, 0xFF000000u | AColor);
  return picture;
}

std::vector<std::pair<std::string, uintmax_t>> PxToolFiles(const std::string &APlatform, const std::string &AMode,
                                                           const std::string &AOptions, const std::string &APicture) {
  // mkdtemp writes the final name over the X's, so it needs a writable string of its own.
  std::string pattern = (fs::temp_directory_path() / "pxfamily.XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    ADD_FAILURE() << "no temporary folder";
    return {};
  }
  const fs::path folder = pattern;
  // AOptions stands outside the quotes so that the shell splits it into several arguments. Only
  // standard output is discarded; the tool's error output stays visible.
  const std::string command = std::string("'") + PX_PXTOOL + "' convert -p '" + APlatform + "' -m '" + AMode + "' " +
                              AOptions + " '" + APicture + "' '" + (folder / "out").string() + "' > /dev/null";
  std::vector<std::pair<std::string, uintmax_t>> files;
  // The failure does not end the function: whatever was written is still listed and the folder is
  // still removed.
  if (std::system(command.c_str()) != 0)
    ADD_FAILURE() << command;
  for (const auto &entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("out.preview", 0) != 0)
      files.emplace_back(entry.path().extension().string().substr(1), entry.file_size());
  }
  // Directory order is unspecified, so sorting makes the list comparable with a fixed expectation.
  std::sort(files.begin(), files.end());
  std::error_code ignored;
  // With an error code the removal does not throw for file system errors, so a failed clean-up
  // does not hide the result.
  fs::remove_all(folder, ignored);
  return files;
}

uint32_t OSErrorCodeOf(const std::function<void()> &AAction) {
  try {
    AAction();
  } catch (const EOSError &e) {
    return e.ErrorCode();
  } catch (...) {
    return 0xFFFFFFFFu;
  }
  return 0;
}
