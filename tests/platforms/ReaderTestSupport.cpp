/*
 * Wraps byte buffers in memory load sources, asks the registered readers for offers and returns
 * results a test can compare as text or bitmaps. Listing, plain decoding and the writer round trip
 * go through MatchSourceEngines, while opening and refusal go through FindSourceEngines, with
 * PxRaiseNoReader supplying the message when nothing is offered. Wherever a picture is decoded,
 * the engine at index 0 is the one used. Buffer sizes are narrowed to int32_t, so test data must
 * stay below 2 GiB.
 */
#include "ReaderTestSupport.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxPalette.h"
#include "PxPlatformZxSpectrum.h"
#include "PxProgress.h"
#include "PxSourceEngines.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

const std::vector<const TPxSourceEngineClass *> &RegisteredReaders() {
  return PxSourceEngineRegistry();
}

std::vector<uint8_t> ReadTestFile(const std::string &ARelative) {
  std::ifstream in(std::string(PX_TEST_DATA) + "/" + ARelative, std::ios::binary);
  // EXPECT_TRUE does not leave the function, so a file that failed to open still reaches the
  // return and gives an empty vector.
  EXPECT_TRUE(in.good()) << ARelative;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Offers(const std::string &AName, const std::vector<uint8_t> &ABytes) {
  TPxMemoryLoadSource source(AName, ABytes.data(), static_cast<int32_t>(ABytes.size()), false);
  std::vector<std::string> offers;
  std::unique_ptr<TPxSourceEngineList> list = source.MatchSourceEngines(RegisteredReaders());
  // A null list ends the loop at once, so no match gives an empty vector. The list order is kept.
  for (int32_t i = 0; list && i < list->Count(); ++i) {
    const TPxSourceEngine &engine = list->GetEngine(i);
    offers.push_back(std::string(engine.Class().ClassName()) + ":" + std::to_string(engine.MatchFlags));
  }
  return offers;
}

std::vector<std::string> OffersOf(const std::string &AClassPrefix, const std::string &AName,
                                  const std::vector<uint8_t> &ABytes) {
  // The explicit vector type selects the overload for several prefixes; passing the plain string
  // would call this function again.
  return OffersOf(std::vector<std::string>{AClassPrefix}, AName, ABytes);
}

std::vector<std::string> OffersOf(const std::vector<std::string> &AClassPrefixes, const std::string &AName,
                                  const std::vector<uint8_t> &ABytes) {
  std::vector<std::string> offers = Offers(AName, ABytes);
  // The prefix is tested against the whole "ClassName:flags" text, so a prefix ending in a colon
  // selects exactly one class. An empty prefix list removes every offer.
  std::erase_if(offers, [&](const std::string &AOffer) {
    return std::none_of(AClassPrefixes.begin(), AClassPrefixes.end(),
                        [&](const std::string &APrefix) { return AOffer.starts_with(APrefix); });
  });
  return offers;
}

std::unique_ptr<TPxBitmap> DecodeFirst(const std::string &AName, const std::vector<uint8_t> &ABytes,
                                       std::string *ADescription, std::string *AClassName, std::string *AEarlyEnd) {
  TPxMemoryLoadSource source(AName, ABytes.data(), static_cast<int32_t>(ABytes.size()), false);
  std::unique_ptr<TPxSourceEngineList> list = source.MatchSourceEngines(RegisteredReaders());
  if (!list || list->Count() == 0)
    return nullptr;
  TPxSourceEngine &engine = list->GetEngine(0);
  // Description and class name are stored before decoding, so they are set even if GetBitmap
  // raises. With no offer, the output strings keep their old values.
  if (ADescription)
    *ADescription = engine.Description;
  if (AClassName)
    *AClassName = std::string(engine.Class().ClassName());
  std::unique_ptr<TPxBitmap> bitmap = engine.GetBitmap();
  if (AEarlyEnd)
    *AEarlyEnd = engine.EarlyEnd;
  return bitmap;
}

TFirstOffer OpenFirstOffer(TPxLoadSource &ASource) {
  TFirstOffer opened;
  try {
    std::unique_ptr<TPxSourceEngineList> list = ASource.FindSourceEngines(RegisteredReaders());
    // PxRaiseNoReader has to raise here, because the code after it uses the list without another
    // check. The catch below turns its message into Refusal.
    if (!list || list->Count() == 0)
      PxRaiseNoReader(ASource, RegisteredReaders());
    TPxSourceEngine &engine = list->GetEngine(0);
    opened.Bitmap = engine.GetBitmap();
    if (!opened.Bitmap)
      throw Exception("The reader produced no picture");
    opened.ClassName = engine.Class().ClassName();
    opened.Description = engine.Description;
    opened.EarlyEnd = engine.EarlyEnd;
  } catch (const Exception &e) {
    // Clears whatever was filled in before the failure, so a refusal comes without a bitmap or
    // class name. Exceptions of types other than Exception pass on to the caller.
    opened = {};
    opened.Refusal = e.what();
  }
  return opened;
}

TPxLoadSourceRec CompanionCutTo(const TPxLoadSourceRec &AFile, int64_t ALength) {
  TPxLoadSourceRec cut = AFile;
  if (ALength < 0) {
    cut.Data = nullptr;
    cut.Size = 0;
    cut.Unreadable = true;
  } else
    cut.Size = static_cast<int32_t>(std::min<int64_t>(ALength, AFile.Size));
  return cut;
}

std::string RefusalMessage(const std::string &AName, const std::vector<uint8_t> &ABytes) {
  TPxMemoryLoadSource source(AName, ABytes.data(), static_cast<int32_t>(ABytes.size()), false);
  std::unique_ptr<TPxSourceEngineList> list = source.FindSourceEngines(RegisteredReaders());
  // Only matching is tried, not decoding, so a file that is accepted but would fail to decode also
  // gives an empty string.
  if (list && list->Count() > 0)
    return {};
  try {
    PxRaiseNoReader(source, RegisteredReaders());
  } catch (const std::exception &e) {
    return e.what();
  }
  return {};
}

std::vector<uint8_t> PatternScreen(uint8_t ASeed) {
  std::vector<uint8_t> screen(ZxScreenSize);
  // The product with 29 repeats every 256 bytes modulo 256; the XOR with i >> 7 makes the repeats
  // differ. With seed 0, byte 0 is 0 and byte 256 is 0 ^ 2 = 2.
  for (int32_t i = 0; i < ZxScreenSize; ++i)
    screen[i] = static_cast<uint8_t>((i * 29 + ASeed) ^ (i >> 7));
  return screen;
}

// Has to run before GetBitmap for the settings to affect the decoding. A setting the reader does
// not list keeps its current value.
void ReadAsWritten(TPxSourceEngine &AReader, const TPxDestEngineOptions &AOptions) {
  const TPxPaletteType type = AOptions.PaletteType();
  if (std::find(AReader.PaletteTypes.begin(), AReader.PaletteTypes.end(), type) != AReader.PaletteTypes.end())
    AReader.PaletteType = type;
  const uint8_t mix = static_cast<uint8_t>(AOptions.MixCalculation());
  // ColorModels is a bit mask indexed by the mix value, so mix 2 is accepted when bit 4 is set.
  if (AReader.ColorModels & (1u << mix))
    AReader.ColorModel = mix;
}

std::string WriterRoundTripProblem(const TPxDestEngineClass &AEngine, const TBitmap32 &APicture,
                                   const std::function<void(TPxDestEngineOptions &)> &AEdit, bool ASameIndices) {
  std::unique_ptr<TPxDestEngineOptions> options = AEngine.CreateOptions();
  {
    // The inner block ends the update object's lifetime before Convert reads the options.
    TPxOptionsUpdate update(*options);
    AEdit(*options);
  }
  TPxDestProgress progress;
  std::unique_ptr<TPxStreamList> streams;
  std::unique_ptr<TPxBitmap> preview =
      AEngine.Convert(nullptr, APicture, nullptr, nullptr, *options, progress, streams);
  if (!preview || !streams || streams->Count() == 0)
    return "no preview or no file";
  for (int32_t s = 0; s < streams->Count(); ++s) {
    TPxStream &stream = streams->GetStream(s);
    const std::string what = "." + stream.Extension() + ": ";
    // The stream's own extension goes into the name, so readers see the file as it would be called
    // on disk.
    TPxMemoryLoadSource source("picture." + stream.Extension(), stream.Memory(), static_cast<int32_t>(stream.GetSize()),
                               false);
    std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(RegisteredReaders());
    if (!offers || offers->Count() == 0)
      return what + "offered by no reader";
    TPxSourceEngine &reader = offers->GetEngine(0);
    ReadAsWritten(reader, *options);
    std::unique_ptr<TPxBitmap> read = reader.GetBitmap();
    if (!read)
      return what + "decoded to nothing";
    // The comparison is against the preview, not APicture, since conversion may change colours. A
    // difference is reported as ".ext: ReaderClass: problem", and the first one ends the check.
    const std::string problem = CompareReopened(*preview, *read, {.Palettes = ASameIndices});
    if (!problem.empty())
      return what + std::string(reader.Class().ClassName()) + ": " + problem;
  }
  return {};
}
