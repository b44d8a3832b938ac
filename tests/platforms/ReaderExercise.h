// The path every reader robustness check takes (the robustness test and the reader fuzz target): each
// registered reader's recognition on the bytes, then, for every reader that accepts them, construction
// and decoding in every palette type and every palette variant it offers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TPxSourceEngineClass;
struct TPxLoadSourceRec;

// Empty when every reader behaved; else the first misbehaviour: recognition that raised, an error other
// than the program's Exception from construction or decoding, an offer that decodes to nothing or to a
// picture other than it announced, or one announced beyond the readers' picture limit.  With ADecode
// false the offers are constructed but not decoded.
std::string ExerciseReaders(const std::vector<const TPxSourceEngineClass *> &AReaders, const std::string &AName,
                            const uint8_t *AData, size_t ASize, bool ADecode = true);
// The same with companion files beside the bytes (second pages, palette files), found by name ignoring
// case as on disk.
std::string ExerciseReaders(const std::vector<const TPxSourceEngineClass *> &AReaders, const std::string &AName,
                            const uint8_t *AData, size_t ASize, const std::vector<TPxLoadSourceRec> &ACompanions,
                            bool ADecode = true);

// The offers of the last ExerciseReaders call on this thread, as "ClassName:flags" in registry order.
const std::vector<std::string> &LastReaderOffers();
