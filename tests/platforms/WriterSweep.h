// The registry-wide writer sweep.  A platform is covered by being registered: every mode converts a small
// colour, grey and black-and-white picture with its default options, and the colour picture in every other
// palette mode its settings panel offers; its files are saved through the saving code and opened again
// through the readers, and each must show the preview's picture (the same pixel values and palette, or
// the same colours where the exception table says the format reorders them).  The same variants run on
// one and on several processors and must give the same bytes.
//
// What a mode cannot do yet is a row of the exception table (WriterSweepExceptions.h) with its reason;
// anything else that goes wrong, and a row that no longer excuses anything, is a problem.  The functions
// take the writer and the readers as arguments, so a test can sweep a pair that is registered nowhere.
#pragma once

#include "PxOptionTypes.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

class TBitmap32;
class TPxDestEngineClass;
class TPxDestEngineOptions;
class TPxSourceEngineClass;

// A registered mode as the case of a suite parameterised over every mode, named after it
// ("ZX_Spectrum_256x192x4"; a name taken twice gets a "_" more).
struct TModeCase {
  const TPxDestEngineClass *Class;
  std::string Name;
  friend void PrintTo(const TModeCase &ACase, std::ostream *AStream) { *AStream << ACase.Name; }
};
// Every registered mode in the registry's order; registers the platform modules first.
std::vector<TModeCase> RegisteredModes();

enum class TSweepPicture : uint8_t { Colour, Grey, BlackWhite };

// One conversion of the sweep: a picture, with the mode's default palette mode or another one.
struct TSweepVariant {
  TSweepPicture Picture = TSweepPicture::Colour;
  bool OwnPaletteMode = false;
  TPxPaletteMode PaletteMode{};
  // "colour picture", "grey picture", "black-and-white picture", "colour picture, palette mode Gray (1)".
  std::string Name() const;
};

// The variants of a mode: the three pictures with the default options, then the colour picture in every
// other palette mode the mode's panel declaration offers, in the enumeration's order.
std::vector<TSweepVariant> SweepVariants(const TPxDestEngineClass &AClass);

// The sweep's picture of AWidth x AHeight: a photo scaled to that size, its greys, or black and white.
TBitmap32 SweepPicture(TSweepPicture APicture, int32_t AWidth, int32_t AHeight);

enum class TSweepExceptionKind : uint8_t {
  NoNativeFile,   // the variant converts but writes no native file
  NoReader,       // no reader of the file's format yet: no reader opens it, or one of another format does
  Refused,        // the variant raises an error whose message is the row's Reason, exactly
  ColoursOnly,    // the file shows the preview's colours through other pixel values or another palette order
  OtherColours,   // the file opens with other colours than the preview's, as the format defines
  FramesReversed, // the file keeps the preview's frames in the other order (compared so)
  PartOfPicture,  // the file holds a part of the preview (one field of an interlaced picture) and opens so
  OtherSize,      // the file opens at another size than the preview (each picture pixel repeated on the screen)
};

// One row of the exception table.  Mode "*" stands for every mode of the platform; What narrows the row to
// a file extension ("scr") or a variant ("colour picture, palette mode RGB (18)"), "*" or "" to none.  Each
// row must excuse something in every mode it names, or it is reported as no longer needed.
struct TSweepException {
  const char *Platform;
  const char *Mode;
  const char *What;
  TSweepExceptionKind Kind;
  const char *Reason;
};

// What sweeping one mode found.
struct TSweepOutcome {
  std::vector<std::string> Problems;
  int32_t FilesOpened = 0;
};

// Sweeps every variant of AClass: converts, saves the files under AFolder (which must exist), reopens them
// through AReaders (the first offer, in the options' palette type when it offers it) and compares.
TSweepOutcome SweepWriter(const TPxDestEngineClass &AClass, const std::vector<const TPxSourceEngineClass *> &AReaders,
                          const std::vector<TSweepException> &AExceptions, const std::string &AFolder);

// Saves the files of AClass's first variant that writes any into AFolder (which must exist and be empty)
// while the disk holds only half of each file.  Empty when every save raised the program's error and left
// no file in AFolder; else what went wrong.
std::string SweepFailedSave(const TPxDestEngineClass &AClass, const std::string &AFolder);

// Empty when every variant of AClass on the colour picture gives the same files (extensions, bytes,
// companions) and the same preview (pixels, colour table, frames), or the same error, on one processor and
// on AProcessors; else the first difference.  The clock of the files that record their making (TIFILES
// headers) stands still meanwhile.
// ADigest, when given, receives SweepDigest of those outcomes (on one processor), to compare with a stored
// digest of an earlier build.
std::string SweepProcessors(const TPxDestEngineClass &AClass, int32_t AProcessors, uint64_t *ADigest = nullptr);

// The 64-bit FNV-1a digest of AText.
uint64_t SweepDigest(const std::string &AText);

// The picture of the file AFileName (a test picture), scaled to AWidth x AHeight by taking the nearest pixel.
TBitmap32 SweepTestPicture(const std::string &AFileName, int32_t AWidth, int32_t AHeight);

// Everything a conversion of APicture gives on AProcessors processors, as one text: the files (extensions,
// bytes, companions) and the preview (pixels, colour table, frames), or the error.  The options are the
// mode's defaults, then what ASetUp sets (inside one update bracket).
std::string SweepOutcome(const TPxDestEngineClass &AClass, const TBitmap32 &APicture,
                         const std::function<void(TPxDestEngineOptions &)> &ASetUp, int32_t AProcessors);
