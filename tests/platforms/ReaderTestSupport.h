// Shared by the reader suites: fixtures, the registered readers and offer listings.
#pragma once

#include "PictureCompare.h"
#include "PxSourceEngines.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TBitmap32;
class TPxBitmap;
class TPxDestEngineClass;
class TPxDestEngineOptions;
class TPxPalette256;
struct TPxStdRGBColor;
class TPxSourceEngine;
class TPxSourceEngineClass;

// Every registered reader in registration order.
const std::vector<const TPxSourceEngineClass *> &RegisteredReaders();

// The bytes of tests/data/<ARelative>; fails the test (and returns nothing) when it cannot be read.
std::vector<uint8_t> ReadTestFile(const std::string &ARelative);

// The offers of the registered readers for ABytes named AName, best first, as "ClassName:flags".
std::vector<std::string> Offers(const std::string &AName, const std::vector<uint8_t> &ABytes);

// The offers whose reader class name starts with AClassPrefix: a family's own offers, whatever readers of
// other machines also take files of that size.
std::vector<std::string> OffersOf(const std::string &AClassPrefix, const std::string &AName,
                                  const std::vector<uint8_t> &ABytes);
// The same for a family whose readers have several class prefixes.
std::vector<std::string> OffersOf(const std::vector<std::string> &AClassPrefixes, const std::string &AName,
                                  const std::vector<uint8_t> &ABytes);

// The first offer's decoded picture, nullptr when nothing accepts the bytes.  AEarlyEnd receives what its
// reader says, once decoded, of data that ends early (TPxSourceEngine::EarlyEnd).
std::unique_ptr<TPxBitmap> DecodeFirst(const std::string &AName, const std::vector<uint8_t> &ABytes,
                                       std::string *ADescription = nullptr, std::string *AClassName = nullptr,
                                       std::string *AEarlyEnd = nullptr);

// What opening ASource shows the user: the registered readers' first offer, decoded, with its class, its
// description and what it says of data that ends early; or, when no reader takes the source or the first
// offer's decoding raises, only the message the user reads then (Refusal).
struct TFirstOffer {
  std::string ClassName, Description, EarlyEnd, Refusal;
  std::unique_ptr<TPxBitmap> Bitmap;
};
TFirstOffer OpenFirstOffer(TPxLoadSource &ASource);

// AFile cut to ALength bytes, or with a negative ALength there but unreadable.
TPxLoadSourceRec CompanionCutTo(const TPxLoadSourceRec &AFile, int64_t ALength);

// What opening ABytes named AName tells the user when no registered reader accepts them (the message
// PxRaiseNoReader raises); empty when some reader accepts them.
std::string RefusalMessage(const std::string &AName, const std::vector<uint8_t> &ABytes);

// A ZX screen (6912 bytes) whose pixels and attributes differ from cell to cell (bright and flash set).
std::vector<uint8_t> PatternScreen(uint8_t ASeed);

// Sets a reader to the palette type and, for two-frame readers that mix both ways, the mix calculation a
// conversion ran with, where the reader offers them.
void ReadAsWritten(TPxSourceEngine &AReader, const TPxDestEngineOptions &AOptions);

// Converts APicture with AEngine (its default options changed by AEdit) and opens every file it writes
// through the registered readers (the first offer, read as written: ReadAsWritten).  Empty
// when each read picture shows the preview's colours, pixel by pixel and frame by frame, and, with
// ASameIndices, holds the same pixel values and palette; else what differs first.
std::string WriterRoundTripProblem(const TPxDestEngineClass &AEngine, const TBitmap32 &APicture,
                                   const std::function<void(TPxDestEngineOptions &)> &AEdit, bool ASameIndices);
