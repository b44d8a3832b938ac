/*
 * Runs a list of readers over one block of bytes, through recognition, construction and decoding
 * as far as asked, and returns the first problem as text or an empty string when there is none. An
 * Exception from constructing or decoding counts as the reader's own refusal, while another
 * std::exception there is a problem. Each run also leaves a trace in thread-local variables, which
 * the Last... functions return, so they must be called on the same thread and before the next run.
 */
#include "ReaderExercise.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPixelPacking.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"
#include "PxTextCompare.h"
#include "SysUtils.h"

#include <exception>
#include <memory>
#include <set>

// The records are moved in, but the bytes they point to stay with their owner and must outlive
// this source.
TPxCompanionLoadSource::TPxCompanionLoadSource(const std::string &AName, const uint8_t *AData, int32_t ASize,
                                               std::vector<TPxLoadSourceRec> ACompanions)
    : TPxMemoryLoadSource(AName, AData, ASize, false), FCompanions(std::move(ACompanions)) {}

namespace {

// One "class:flags" entry for each reader that recognised the bytes, in the order of the reader
// list.
thread_local std::vector<std::string> GOffers;
// The offers with a letter for each result: x construction refused, d decoding returned, e a
// decoding error the reader raised, v a palette variant decoded. An engine whose first palette
// type decodes, whose second raises and whose one variant works adds "dev" after its offer.
thread_local std::string GOutcome;
thread_local std::set<std::string> GCompanionsAsked;

} // namespace

const TPxLoadSourceRec *TPxCompanionLoadSource::GetFile(std::string_view AName) const {
  for (const TPxLoadSourceRec &rec : FCompanions)
    if (PxSameText(rec.Name, AName)) {
      // Only a companion that was found is noted, under the record's own spelling; a name that
      // matches nothing leaves no trace. The returned pointer is into FCompanions and lives no
      // longer than this source.
      GCompanionsAsked.insert(rec.Name);
      return &rec;
    }
  return nullptr;
}

namespace {

std::string Describe(const TPxSourceEngineClass &AClass, const char *AStep, const std::exception &AError) {
  return std::string(AClass.ClassName()) + " " + AStep + " raised: " + AError.what();
}

// Empty when every pixel of an indexed picture (1, 4 or 8 bits) names an entry of the colour table it is
// saved with, in every frame; else the first pixel beyond it.  A value beyond the table cannot be saved.
std::string PixelBeyondPalette(const TPxBitmap &ABitmap, const std::string &AFrame) {
  const TPxDIB *dib = ABitmap.Handle();
  // Pictures without a handle or of other depths pass unchecked.
  if (!dib || (dib->BitCount != 1 && dib->BitCount != 4 && dib->BitCount != 8))
    return {};
  const size_t colors = dib->ColorTable.size();
  // A full table covers every value the depth can hold, such as 16 colours at 4 bits, so the
  // pixels need no scan.
  if (colors >= size_t{1} << dib->BitCount)
    return {};
  // Row by row from the pixel memory, as GetPixel reads it (this runs on every picture of the robustness
  // sweeps, under the sanitizers too).
  const int32_t width = ABitmap.Width(), height = ABitmap.Height(), bits = dib->BitCount;
  // A mirrored picture is read from the far end of its row: at width 8, x = 0 takes stored column
  // 7. The message still gives x as the picture shows it.
  const bool mirror = ABitmap.Mirror();
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t *row = ABitmap.GetScanline(y);
    for (int32_t x = 0; x < width; ++x) {
      const int32_t column = mirror ? width - 1 - x : x;
      const int32_t value = bits == 8 ? row[column] : bits == 4 ? GetPacked4(row, column) : GetPacked1(row, column);
      // With 10 colours the value 9 passes and 10 is reported.
      if (static_cast<size_t>(value) >= colors)
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")" + AFrame + " is " +
               std::to_string(value) + ", beyond the " + std::to_string(colors) + " colours";
    }
  }
  return {};
}

// The same for a picture and its frames, with the reader's name.
std::string PicturePixelBeyondPalette(const TPxSourceEngineClass &AClass, const TPxBitmap &ABitmap) {
  // The main picture is checked first, then its frames until one has a problem. Frames are
  // numbered from 1 in the message.
  std::string problem = PixelBeyondPalette(ABitmap, "");
  for (int32_t f = 0; problem.empty() && ABitmap.Frames() && f < ABitmap.Frames()->Count(); ++f)
    problem = PixelBeyondPalette(ABitmap.Frames()->GetBitmap(f), " of frame " + std::to_string(f + 1));
  return problem.empty() ? problem : std::string(AClass.ClassName()) + " decodes " + problem;
}

// Decodes one constructed engine in every palette type and then every palette variant, stopping at
// the first problem. An Exception only adds an e to the outcome and the next type or variant is
// tried.
std::string DecodeOffer(const TPxSourceEngineClass &AClass, TPxSourceEngine &AEngine) {
  const std::string name(AClass.ClassName());
  // The size is checked before any decoding. Widening to 64 bits keeps the product of two large
  // sides from overflowing.
  if (AEngine.Width <= 0 || AEngine.Height <= 0 || int64_t{AEngine.Width} * AEngine.Height > PxMaxReaderPicturePixels)
    return name + " announces a picture of " + std::to_string(AEngine.Width) + " x " + std::to_string(AEngine.Height);
  // An engine that lists no palette types is decoded once, with the type it already has. The last
  // type tried stays set while the variants are decoded.
  std::vector<TPxPaletteType> types = AEngine.PaletteTypes;
  if (types.empty())
    types.push_back(AEngine.PaletteType);
  for (TPxPaletteType type : types) {
    AEngine.PaletteType = type;
    std::unique_ptr<TPxBitmap> bitmap;
    try {
      bitmap = AEngine.GetBitmap();
    } catch (const Exception &) {
      GOutcome += 'e';
      continue; // a decoding error the reader reports
    } catch (const std::exception &e) {
      return Describe(AClass, "decoding", e);
    }
    GOutcome += 'd';
    if (!bitmap)
      return name + " decodes to nothing";
    // The size announced before decoding has to be the size of the decoded picture, for each
    // palette type.
    if (bitmap->Width() != AEngine.Width || bitmap->Height() != AEngine.Height)
      return name + " decodes to " + std::to_string(bitmap->Width()) + " x " + std::to_string(bitmap->Height()) +
             ", announced " + std::to_string(AEngine.Width) + " x " + std::to_string(AEngine.Height);
    if (std::string problem = PicturePixelBeyondPalette(AClass, *bitmap); !problem.empty())
      return problem;
  }
  // Every palette variant, chosen for decoding and listed on its own.
  for (int32_t v = 0; v < AEngine.PaletteVariantCount(); ++v) {
    try {
      TPxPalette256 palette;
      // The palette itself is not examined; the call only has to finish without raising.
      AEngine.SelectPaletteVariant(v, palette);
      AEngine.PaletteVariant = AEngine.GetPaletteVariant(v);
      const std::unique_ptr<TPxBitmap> bitmap = AEngine.GetBitmap();
      if (!bitmap)
        return name + " decodes to nothing in variant " + AEngine.PaletteVariant;
      if (std::string problem = PicturePixelBeyondPalette(AClass, *bitmap); !problem.empty())
        return problem + " in variant " + AEngine.PaletteVariant;
      GOutcome += 'v';
    } catch (const Exception &) {
      GOutcome += 'e';
      continue;
    } catch (const std::exception &e) {
      return Describe(AClass, "decoding a palette variant", e);
    }
  }
  return {};
}

} // namespace

std::string ExerciseReaders(const std::vector<const TPxSourceEngineClass *> &AReaders, const std::string &AName,
                            const uint8_t *AData, size_t ASize, bool ADecode) {
  // The empty braces are the companion list, which selects the overload taking companions.
  return ExerciseReaders(AReaders, AName, AData, ASize, {}, ADecode);
}

namespace {

// How far ExerciseReaders goes with each reader.
enum class TDepth { Recognise, Construct, Decode };

std::string Exercise(const std::vector<const TPxSourceEngineClass *> &AReaders, const std::string &AName,
                     const uint8_t *AData, size_t ASize, const std::vector<TPxLoadSourceRec> &ACompanions,
                     TDepth ADepth) {
  // Cleared before the size check, so that a file that is too large leaves an empty trace and not
  // that of the previous run.
  GOffers.clear();
  GOutcome.clear();
  GCompanionsAsked.clear();
  // Too large a file returns the same empty string as a run without problems, and no reader sees
  // it.
  if (ASize > static_cast<size_t>(PxMaxLoadFileSize))
    return {};
  // All readers of the run share this one source.
  TPxCompanionLoadSource source(AName, AData, static_cast<int32_t>(ASize), ACompanions);
  for (const TPxSourceEngineClass *cls : AReaders) {
    uint8_t flags;
    try {
      flags = cls->CanOpen(source);
    } catch (const std::exception &e) {
      return Describe(*cls, "recognition", e);
    }
    if (flags == 0)
      continue;
    // Added before construction, so a reader that recognises the bytes but then fails to construct
    // is still listed here.
    GOffers.push_back(std::string(cls->ClassName()) + ":" + std::to_string(flags));
    GOutcome += ' ' + GOffers.back() + ' ';
    if (ADepth == TDepth::Recognise)
      continue;
    std::unique_ptr<TPxSourceEngine> engine;
    try {
      engine = cls->Create(source);
    } catch (const Exception &) {
      GOutcome += 'x';
      continue; // the reader drops out of the offer
    } catch (const std::exception &e) {
      return Describe(*cls, "construction", e);
    }
    if (ADepth == TDepth::Decode) {
      const std::string problem = DecodeOffer(*cls, *engine);
      // Returning here leaves the remaining readers untried, so the trace ends with the reader
      // that had the problem.
      if (!problem.empty())
        return problem;
    }
  }
  return {};
}

} // namespace

std::string ExerciseReaders(const std::vector<const TPxSourceEngineClass *> &AReaders, const std::string &AName,
                            const uint8_t *AData, size_t ASize, const std::vector<TPxLoadSourceRec> &ACompanions,
                            bool ADecode) {
  // Without ADecode the engines are still constructed, which tests more than RecogniseReaders
  // does.
  return Exercise(AReaders, AName, AData, ASize, ACompanions, ADecode ? TDepth::Decode : TDepth::Construct);
}

std::string RecogniseReaders(const std::vector<const TPxSourceEngineClass *> &AReaders, const std::string &AName,
                             const uint8_t *AData, size_t ASize, const std::vector<TPxLoadSourceRec> &ACompanions) {
  return Exercise(AReaders, AName, AData, ASize, ACompanions, TDepth::Recognise);
}

// The reference is to this thread's own list, whose contents change with the next run; copy it to
// compare two runs.
const std::vector<std::string> &LastReaderOffers() {
  return GOffers;
}

const std::string &LastReaderOutcome() {
  return GOutcome;
}

const std::set<std::string> &LastCompanionsAsked() {
  return GCompanionsAsked;
}
