// Shared by the writer suites of the machine families: a conversion through a registered mode, reopening
// its files through the registered readers, comparing what both show, and the developer tool's files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TBitmap32;
class TPxBitmap;
class TPxDestEngineOptions;
class TPxStreamList;

// One run of a registered mode's Convert: its options copy (as the engine left it), files and preview.
struct TPxConversion {
  TPxConversion();
  ~TPxConversion();
  TPxConversion(TPxConversion &&) noexcept;
  std::unique_ptr<TPxDestEngineOptions> Options;
  std::unique_ptr<TPxStreamList> Streams;
  std::unique_ptr<TPxBitmap> Preview;

  // The extensions of the files, in list order.
  std::vector<std::string> Extensions() const;
  // The bytes of the file of that extension (empty, and the test fails, when there is none).
  std::vector<uint8_t> Bytes(const std::string &AExtension) const;
};

// Converts APicture with the mode's default options changed by ASet (inside one update bracket).  Errors
// of the conversion pass on.
TPxConversion ConvertWith(std::string_view APlatform, std::string_view AMode, const TBitmap32 &APicture,
                          const std::function<void(TPxDestEngineOptions &)> &ASet = {});

// The picture the registered reader of class AClass decodes from ABytes named AName, in palette type
// APaletteType when it is 0 or more; nullptr (and a failed test) when that reader does not offer it.
std::unique_ptr<TPxBitmap> Reopen(const std::string &AName, const std::vector<uint8_t> &ABytes,
                                  const std::string &AClass, int32_t APaletteType = -1);

// "" when ADecoded shows what APreview shows: the same size and the same colour at every pixel, with
// AIndices also the same pixel values; their extra frames likewise.  Else what differs first.
std::string CompareShown(const TPxBitmap &APreview, const TPxBitmap &ADecoded, bool AIndices);

// A picture with fine detail and colours all over (deterministic).
TBitmap32 DetailPicture(int32_t AWidth, int32_t AHeight);
// A picture of one colour ($RRGGBB).
TBitmap32 FlatPicture(int32_t AWidth, int32_t AHeight, uint32_t AColor);

// The code of the EOSError AAction raises: 0 when it raises nothing, 0xFFFFFFFF for another error.
uint32_t OSErrorCodeOf(const std::function<void()> &AAction);

// Runs "pxtool convert -p APlatform -m AMode AOptions APicture" into a fresh temporary folder and returns
// the extensions and sizes of the native files written (not the previews), sorted by extension.  Fails
// the test when the tool does.
std::vector<std::pair<std::string, uintmax_t>> PxToolFiles(const std::string &APlatform, const std::string &AMode,
                                                           const std::string &AOptions, const std::string &APicture);
