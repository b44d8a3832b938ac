// Shared by the reader suites: fixtures, the registered readers and offer listings.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TBitmap32;
class TPxBitmap;
class TPxDestEngineClass;
class TPxDestEngineOptions;
class TPxLoadSource;
struct TPxStdRGBColor;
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

// The first offer's decoded picture, nullptr when nothing accepts the bytes.
std::unique_ptr<TPxBitmap> DecodeFirst(const std::string &AName, const std::vector<uint8_t> &ABytes,
                                       std::string *ADescription = nullptr, std::string *AClassName = nullptr);

// Empty when both pictures have the same size, pixel values and palette colours; else what differs.
std::string CompareBitmaps(const TPxBitmap &AExpected, const TPxBitmap &AActual);

// A ZX screen (6912 bytes) whose pixels and attributes differ from cell to cell (bright and flash set).
std::vector<uint8_t> PatternScreen(uint8_t ASeed);

// The colour a pixel shows: its palette entry for indexed bitmaps that have one, else the bitmap's own.
TPxStdRGBColor ShownColor(const TPxBitmap &ABitmap, int32_t X, int32_t Y);

// Converts APicture with AEngine (its default options changed by AEdit) and opens every file it writes
// through the registered readers (the first offer, in the options' palette type when it offers it).  Empty
// when each read picture shows the preview's colours, pixel by pixel and frame by frame, and, with
// ASameIndices, holds the same pixel values and palette; else what differs first.
std::string WriterRoundTripProblem(const TPxDestEngineClass &AEngine, const TBitmap32 &APicture,
                                   const std::function<void(TPxDestEngineOptions &)> &AEdit, bool ASameIndices);
