// The path every reader robustness check takes (the robustness test and the reader fuzz target): each
// registered reader's recognition on the bytes, then, for every reader that accepts them, construction
// and decoding in every palette type and every palette variant it offers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "PxSourceEngines.h"

class TPxSourceEngineClass;
struct TPxLoadSourceRec;

// Bytes in memory with companion files beside them (palettes, per-line lists), which GetFile finds by
// name ignoring case.  The companions' bytes are not owned and must outlive the source.
class TPxCompanionLoadSource : public TPxMemoryLoadSource {
public:
  TPxCompanionLoadSource(const std::string &AName, const uint8_t *AData, int32_t ASize,
                         std::vector<TPxLoadSourceRec> ACompanions);
  const TPxLoadSourceRec *GetFile(std::string_view AName) const override;

private:
  std::vector<TPxLoadSourceRec> FCompanions;
};

// Empty when every reader behaved; else the first misbehaviour: recognition that raised, an error other
// than the program's Exception from construction or decoding, an offer that decodes to nothing or to a
// picture other than it announced, a pixel of an indexed picture or frame beyond the colours it is saved
// with (such a picture cannot be written), or one announced beyond the readers' picture limit.  With ADecode
// false the offers are constructed but not decoded.  ACompanions are the files beside it.
std::string ExerciseReaders(const std::vector<const TPxSourceEngineClass *> &AReaders, const std::string &AName,
                            const uint8_t *AData, size_t ASize, bool ADecode = true);
// The same with companion files beside the bytes (second pages, palette files), found by name ignoring
// case as on disk.
std::string ExerciseReaders(const std::vector<const TPxSourceEngineClass *> &AReaders, const std::string &AName,
                            const uint8_t *AData, size_t ASize, const std::vector<TPxLoadSourceRec> &ACompanions,
                            bool ADecode = true);

// Recognition alone: every registered reader's answer, nothing constructed.  Empty when no recognition
// raised; the offers are then in LastReaderOffers.
std::string RecogniseReaders(const std::vector<const TPxSourceEngineClass *> &AReaders, const std::string &AName,
                             const uint8_t *AData, size_t ASize, const std::vector<TPxLoadSourceRec> &ACompanions);

// The offers of the last ExerciseReaders or RecogniseReaders call on this thread, as "ClassName:flags" in
// registry order.
const std::vector<std::string> &LastReaderOffers();
// What each offer of that call came to: the offers with, after each, a letter for each step taken: x when
// construction reported an error, then for each palette type and variant decoded d or v when it decoded
// and e when it reported an error.  Where the outcome of a file changes from one cut length to the next,
// some reader's size check lies.
const std::string &LastReaderOutcome();
// The companion files some reader asked for during the last ExerciseReaders call on this thread, by their
// names as given.
const std::set<std::string> &LastCompanionsAsked();
