// Files to cut, shared by the sweeps that cut readers' files short: the fixtures of tests/data and the files
// the modes of a platform write, each with the files that go with it.
#pragma once

#include "PxSourceEngines.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TBitmap32;

// A file to cut: its name and bytes, where it comes from, and the files beside it (pointing into the bytes of
// the other files of its list, which stay where they are for the list's life).
struct TCutFile {
  std::string Name, From;
  std::vector<uint8_t> Bytes;
  std::vector<TPxLoadSourceRec> Companions;
  bool Written = false; // made by a writer: its headers are those of the fixtures, cut at every length there
};

// The fixtures: the files of every folder of tests/data but pictures/, each with the files of its folder that
// share its name up to the first dot as companions.  Made once.
const std::vector<TCutFile> &CutFixtures();

// The native files every mode of APlatform writes from a small colour picture with its default options, named
// as saving names them for "cut.<ext>", each with the other files of its conversion as companions.  The list must not
// be copied: the companions point into its files' bytes (moving the list, or moving its files into another, keeps
// them).
std::vector<TCutFile> WrittenCutFiles(const std::string &APlatform);

// The lengths a file of ASize bytes is cut to: every length of its first bytes (AEveryBelow of them), lengths
// spread evenly over the rest and its last bytes.
std::vector<size_t> CutLengths(size_t ASize, size_t AEveryBelow);

// The registered reader of that class name, nullptr when there is none.
const TPxSourceEngineClass *ReaderNamed(const std::string &AName);

// Whether two pictures have the same size and pixels.
bool SamePicture(const TBitmap32 &A, const TBitmap32 &B);
