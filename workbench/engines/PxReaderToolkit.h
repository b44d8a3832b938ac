// What every reader shares besides the source-engine framework: the picture-size limit of decoded
// pictures and the class object that ties a reader's recognition to its engine.
//
// How readers reach their bytes.  A reader works on the whole file in memory (TPxLoadSource::Data and
// Size, companions through GetFile).  Most accept a file only at exact sizes, or after a header check of
// their family's helper module that proves every offset they use, and then index the buffer directly,
// taking multi-byte values with LE16 ... BE32 (zorvSwap.h); an offset that comes from the file's own
// data is compared with the size before use, or read with the checked ReadLE16 ... ReadBE32.  Parts of
// variable length are walked with TPxMemoryReader (PxSourceEngines.h), the bounds-checked cursor whose
// counts are 64-bit and whose skip beyond the end ends the walk: the ZX snapshot, tape and RZX walks,
// the TI-99 run words, the BK and KR04 rows.  A few decoders keep a cursor of their own under the same
// rule (nothing is read beyond the bytes left: the read is refused or raises): SymbOS tiles
// (TPxSgxReader), MAG blocks (TPxMagBytes, whose reads past the end give 0), PCX runs (TPxPcxRunReader),
// Corvette bits (TPxCorvetteBitReader) and the Vector-06C unpacker.  The registry-wide reader robustness
// test (cut and damaged files under AddressSanitizer) holds every reader to this.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "PxSourceEngines.h"

// Largest picture a reader decodes: 64 M pixels (each side also within the program's picture limits).
inline constexpr int64_t PxMaxReaderPicturePixels = int64_t{64} * 1024 * 1024;

// Raises an Exception naming the size when a picture of AWidth x AHeight (taken from a file, so 64-bit)
// is negative, beyond the program's picture limits or above PxMaxReaderPicturePixels.  Readers call it
// before they allocate anything for the picture.
void PxCheckReaderPictureSize(int64_t AWidth, int64_t AHeight);

// The answer of a reader that knows only an exact size: 10 (exact size and expected extension) when the
// source holds exactly ASize bytes and its extension is AExtension (lower case with its dot), 8 for that
// size under another extension, 0 otherwise (also when the bytes could not be loaded).
uint8_t PxExactSizeAnswer(const TPxLoadSource &ASource, int64_t ASize, std::string_view AExtension);

// True when AExt is one of the space-separated extensions of AList.
bool PxIsListedExtension(std::string_view AList, std::string_view AExt);

// The class object of reader TEngine: its class name, its recognition (a plain function of the source's
// name and bytes) and its constructor TEngine(const TPxSourceEngineClass &, TPxLoadSource &).

template <class TEngine> class TPxReaderClass final : public TPxSourceEngineClass {
public:
  using TCanOpen = uint8_t (*)(TPxLoadSource &ASource);
  using TRefusal = std::string (*)(const TPxLoadSource &ASource);
  // AMainExt and ACompanionExts (extensions with their dots, lower case, separated by spaces): the picture
  // file of a pair and its companions, for the message of a companion opened alone.  ARefusal: the
  // class's RefusalOf (none: nothing to say).
  constexpr TPxReaderClass(std::string_view AName, TCanOpen ACanOpen, std::string_view AMainExt = {},
                           std::string_view ACompanionExts = {}, TRefusal ARefusal = nullptr)
      : FName(AName), FCanOpen(ACanOpen), FMainExt(AMainExt), FCompanionExts(ACompanionExts), FRefusal(ARefusal) {}
  std::string_view ClassName() const override { return FName; }
  uint8_t CanOpen(TPxLoadSource &ASource) const override { return FCanOpen(ASource); }
  std::unique_ptr<TPxSourceEngine> Create(TPxLoadSource &ASource) const override {
    return std::make_unique<TEngine>(*this, ASource);
  }
  std::string_view MainExtensionOf(std::string_view ACompanionExt) const override {
    return PxIsListedExtension(FCompanionExts, ACompanionExt) ? FMainExt : std::string_view();
  }
  std::string RefusalOf(const TPxLoadSource &ASource) const override {
    return FRefusal ? FRefusal(ASource) : std::string();
  }

private:
  std::string_view FName;
  TCanOpen FCanOpen;
  std::string_view FMainExt;
  std::string_view FCompanionExts;
  TRefusal FRefusal;
};
