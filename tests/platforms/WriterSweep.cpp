/*
 * Checks a writer by converting a photo in several variants, saving the files, opening them with
 * the readers and comparing them with the preview. SweepVariants lists the variants,
 * ConvertVariant runs one, and TSweep saves, reopens and judges, forgiving what an exception row
 * names and reporting rows that forgave nothing. SweepProcessors and SweepOutcome turn results
 * into text, so that runs can be compared byte for byte or reduced to a digest. Both hold the TI
 * clock still while they convert, because it would otherwise enter the bytes. SweepFailedSave
 * checks that a save cut short raises an error and leaves no file behind.
 */
#include "WriterSweep.h"

#include "Classes.h"
#include "FileSizeLimit.h"
#include "ProcessorCountGuard.h"
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPicture.h"
#include "PxPictureImport.h"
#include "PxPlatformTI99.h"
#include "PxProgress.h"
#include "PxSaving.h"
#include "PxSourceEngines.h"
#include "PxStreams.h"
#include "ReaderTestSupport.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

namespace {

// Free-size modes convert a picture of this size: small, so that the sweep stays fast.
constexpr int32_t FreeWidth = 64, FreeHeight = 48;

std::string PictureName(TSweepPicture APicture) {
  switch (APicture) {
  case TSweepPicture::Colour: return "colour picture";
  case TSweepPicture::Grey: return "grey picture";
  case TSweepPicture::BlackWhite: return "black-and-white picture";
  }
  return {};
}

// The photo the sweep's pictures are made of, read once.
const TBitmap32 &Photo() {
  // Loaded on the first call and kept until the program ends. If loading throws, the variable
  // stays uninitialised and the next call tries again.
  static const std::unique_ptr<TBitmap32> photo = [] {
    TFileStream stream(std::string(PX_TEST_DATA) + "/pictures/fruits.jpg", TFileMode::fmOpenRead);
    TPxPicture picture;
    LoadPicture(stream, picture);
    std::unique_ptr<TBitmap32> bitmap;
    std::unique_ptr<TPxPalette256> palette, used;
    PictureToBitmap32(picture, bitmap, palette, used, TPxPictureParts::ppBitmap32);
    return bitmap;
  }();
  return *photo;
}

std::string ModeName(const TPxDestEngineClass &AClass) {
  return std::string(AClass.PlatformName()) + " / " + std::string(AClass.ModeName());
}

// The rows that name this mode (its platform, and its mode or "*").
std::vector<const TSweepException *> RowsOf(const TPxDestEngineClass &AClass,
                                            const std::vector<TSweepException> &AExceptions) {
  // The result points into AExceptions, so that vector must outlive it and must not be changed
  // meanwhile.
  std::vector<const TSweepException *> rows;
  for (const TSweepException &row : AExceptions)
    if (AClass.PlatformName() == row.Platform && (std::strcmp(row.Mode, "*") == 0 || AClass.ModeName() == row.Mode))
      rows.push_back(&row);
  return rows;
}

// The options of a variant: the mode's defaults, its palette mode, the free size for free-size modes.
std::unique_ptr<TPxDestEngineOptions> VariantOptions(const TPxDestEngineClass &AClass, const TSweepVariant &AVariant) {
  std::unique_ptr<TPxDestEngineOptions> options = AClass.CreateOptions();
  {
    // The bracket closes with this inner block, before the options are handed out.
    TPxOptionsUpdate update(*options);
    if (AVariant.OwnPaletteMode)
      options->SetPaletteMode(AVariant.PaletteMode);
    // One dimension below 1 is enough to replace both, so a width or height the mode left open
    // does not reach the picture's constructor.
    if (options->GetWidth() < 1 || options->GetHeight() < 1) {
      options->SetWidth(FreeWidth);
      options->SetHeight(FreeHeight);
    }
  }
  return options;
}

// Converts the variant's picture; AOptions receives the options the conversion ran with.
std::unique_ptr<TPxBitmap> ConvertVariant(const TPxDestEngineClass &AClass, const TSweepVariant &AVariant,
                                          std::unique_ptr<TPxDestEngineOptions> *AOptions,
                                          std::unique_ptr<TPxStreamList> &AStreams) {
  std::unique_ptr<TPxDestEngineOptions> options = VariantOptions(AClass, AVariant);
  // The picture is made at the size the options ask for, after the palette mode and free size are
  // settled.
  const TBitmap32 picture = SweepPicture(AVariant.Picture, options->GetWidth(), options->GetHeight());
  TPxDestProgress progress;
  std::unique_ptr<TPxBitmap> preview = AClass.Convert(nullptr, picture, nullptr, nullptr, *options, progress, AStreams);
  // Handed over only after Convert has returned; when it throws, the caller's pointer keeps its
  // old value.
  if (AOptions)
    *AOptions = std::move(options);
  return preview;
}

// The sweep of one mode. It keeps references to the class and the reader list and pointers to the
// exception rows, so all of these must outlive it. FUsed remembers rows by address, which tells
// apart two rows with the same text.
class TSweep {
public:
  TSweep(const TPxDestEngineClass &AClass, const std::vector<const TPxSourceEngineClass *> &AReaders,
         const std::vector<TSweepException> &AExceptions, const std::string &AFolder)
      : FClass(AClass), FReaders(AReaders), FRows(RowsOf(AClass, AExceptions)), FFolder(AFolder) {}

  // Runs the variants first and looks for unused rows afterwards, since a row may be needed by the
  // last variant only. The outcome is moved out, so an object serves for one run.
  TSweepOutcome Run() {
    const std::vector<TSweepVariant> variants = SweepVariants(FClass);
    for (size_t v = 0; v < variants.size(); ++v)
      RunVariant(variants[v], "v" + std::to_string(v));
    for (const TSweepException *row : FRows)
      if (!FUsed.count(row))
        Problem("the exception row \"" + std::string(row->What) + "\" (" + row->Reason +
                ") excuses nothing: remove it");
    return std::move(FOutcome);
  }

private:
  // The row of AKind for this variant or extension (or all of them), marked as used; nullptr when there is
  // none.  With AMessage the row's reason must be that message.
  const TSweepException *Excuse(TSweepExceptionKind AKind, const std::string &AVariant,
                                const std::string &AExtension = {}, const char *AMessage = nullptr) {
    // An empty What or "*" fits everything; otherwise it must equal the whole variant name or the
    // extension. A row for "grey picture" thus covers every file of that variant. The first
    // fitting row is taken and marked, so a second row for the same case stays unused and is
    // reported. Because a match marks the row, callers ask only once the case the row describes is
    // at hand.
    for (const TSweepException *row : FRows)
      if (row->Kind == AKind &&
          (!*row->What || std::strcmp(row->What, "*") == 0 || AVariant == row->What ||
           (!AExtension.empty() && AExtension == row->What)) &&
          (!AMessage || AMessage == std::string(row->Reason))) {
        FUsed.insert(row);
        return row;
      }
    return nullptr;
  }

  void Problem(const std::string &AText) { FOutcome.Problems.push_back(ModeName(FClass) + ": " + AText); }

  void RunVariant(const TSweepVariant &AVariant, const std::string &ABase) {
    const std::string variant = AVariant.Name();
    std::unique_ptr<TPxDestEngineOptions> options;
    std::unique_ptr<TPxStreamList> streams;
    std::unique_ptr<TPxBitmap> preview;
    try {
      preview = ConvertVariant(FClass, AVariant, &options, streams);
    } catch (const Exception &e) {
      // The row's Reason must equal the message to the letter, so a refusal with a new wording
      // shows up as a problem.
      if (!Excuse(TSweepExceptionKind::Refused, variant, {}, e.what()))
        Problem(variant + ": raised \"" + e.what() + "\"");
      return;
    } catch (const std::exception &e) {
      Problem(variant + ": raised an error that is not the program's own: " + e.what());
      return;
    }
    // No row can excuse this, since the preview is what the files are judged against.
    if (!preview) {
      Problem(variant + ": no preview");
      return;
    }
    if (!streams || streams->Count() == 0) {
      if (!Excuse(TSweepExceptionKind::NoNativeFile, variant))
        Problem(variant + ": no native file");
      return;
    }
    // The base name joins variant and stream: "v0_1" is the second file of the first variant. This
    // keeps files from overwriting one another in the shared folder.
    for (int32_t s = 0; s < streams->Count(); ++s)
      Reopen(variant, streams->GetStream(s), ABase + "_" + std::to_string(s), *preview, *options);
  }

  // Saves AStream (with its companions) as ABase.ext, opens it through the readers and compares.
  void Reopen(const std::string &AVariant, TPxStream &AStream, const std::string &ABase, const TPxBitmap &APreview,
              const TPxDestEngineOptions &AOptions) {
    const std::string extension = AStream.Extension();
    const std::string what = AVariant + ", ." + extension + ": ";
    std::vector<std::string> written;
    try {
      // The callback collects the path of each file written. It captures nothing and gets the list
      // through the untyped pointer instead.
      PxSaveStream(
          AStream, FFolder + "/" + ABase + "." + extension, true,
          [](const std::string &APath, void *AWritten) {
            static_cast<std::vector<std::string> *>(AWritten)->push_back(APath);
          },
          &written);
    } catch (const std::exception &e) {
      Problem(what + "saving raised \"" + e.what() + "\"");
      return;
    }
    if (written.empty()) {
      Problem(what + "nothing saved");
      return;
    }
    // The first path reported is taken as the main file, so the saving order matters here.
    TPxFileLoadSource source(written.front());
    std::unique_ptr<TPxSourceEngineList> offers = source.FindSourceEngines(FReaders);
    if (!offers || offers->Count() == 0) {
      if (!Excuse(TSweepExceptionKind::NoReader, AVariant, extension))
        Problem(what + "no reader opens the file");
      return;
    }
    // A reader of another format that takes the file (by its size) is not compared with it.
    if (Excuse(TSweepExceptionKind::NoReader, AVariant, extension))
      return;
    // A size several formats share is offered by several readers: the first whose picture has the preview's
    // size is the file's own (the first offer when none has).
    std::unique_ptr<TPxBitmap> read;
    // Points into offers, which must therefore live until the last message is built.
    TPxSourceEngine *reader = nullptr;
    // The first offer is kept as a fallback, and its failure ends the check; a later offer that
    // fails is passed over. For a 320x200 preview, offers decoding to 160x200 and then 320x200
    // leave the second in read, and the search stops there. After the loop read and reader are
    // both set, because the first offer either filled them or returned.
    for (int32_t o = 0; o < offers->Count(); ++o) {
      TPxSourceEngine &offer = offers->GetEngine(o);
      // Must come before GetBitmap, so that the reader decodes with regard to the options the
      // conversion ran with.
      ReadAsWritten(offer, AOptions);
      std::unique_ptr<TPxBitmap> picture;
      try {
        picture = offer.GetBitmap();
      } catch (const std::exception &e) {
        if (o == 0) {
          Problem(what + std::string(offer.Class().ClassName()) + " raised \"" + e.what() + "\"");
          return;
        }
        continue;
      }
      if (!picture) {
        if (o == 0) {
          Problem(what + std::string(offer.Class().ClassName()) + " decodes to nothing");
          return;
        }
        continue;
      }
      const bool sameSize = picture->Width() == APreview.Width() && picture->Height() == APreview.Height();
      if (o == 0 || sameSize) {
        read = std::move(picture);
        reader = &offer;
      }
      if (sameSize)
        break;
    }
    // Counted before the comparison: a file whose picture turns out different still counts as
    // opened, one without a usable reader does not.
    ++FOutcome.FilesOpened;
    // The sizes are tested first, so a row is marked as used only when they really differ. An
    // excused file is not compared further, as its pixels have no counterparts at the same places.
    if ((read->Width() != APreview.Width() || read->Height() != APreview.Height()) &&
        (Excuse(TSweepExceptionKind::PartOfPicture, AVariant, extension) ||
         Excuse(TSweepExceptionKind::OtherSize, AVariant, extension)))
      return;
    // A format that keeps the frames the other way round is compared with the preview's frames reversed.
    const bool reversed = APreview.Frames() && APreview.Frames()->Count() > 1 &&
                          Excuse(TSweepExceptionKind::FramesReversed, AVariant, extension);
    // Two passes: first without the palette check, then with it. A failure in the first can be
    // excused by an OtherColours row, and a ColoursOnly row is consulted only when the first pass
    // found nothing. Each row thus excuses exactly its own kind of difference.
    std::string problem = CompareReopened(APreview, *read, {.FramesReversed = reversed});
    if (!problem.empty()) {
      if (Excuse(TSweepExceptionKind::OtherColours, AVariant, extension))
        return;
    } else {
      const std::string indices = CompareReopened(APreview, *read, {.Palettes = true, .FramesReversed = reversed});
      if (!indices.empty() && !Excuse(TSweepExceptionKind::ColoursOnly, AVariant, extension))
        problem = indices;
    }
    if (!problem.empty())
      Problem(what + std::string(reader->Class().ClassName()) + ": " + problem);
  }

  const TPxDestEngineClass &FClass;
  const std::vector<const TPxSourceEngineClass *> &FReaders;
  // Only the rows for this mode, so rows of other modes are not reported as unused here.
  const std::vector<const TSweepException *> FRows;
  const std::string FFolder;
  std::set<const TSweepException *> FUsed;
  TSweepOutcome FOutcome;
};

// The bytes of a stream list: each stream's extension, size and bytes, then its companions.
void AppendStreams(std::string &AText, TPxStream &AStream) {
  // The size in front of the bytes and the braces around the companions keep the parts apart,
  // whatever the bytes are. A stream of the three bytes "abc" with extension "bin" and no
  // companions gives ".bin 3:abc{}".
  AText += "." + AStream.Extension() + " " + std::to_string(AStream.GetSize()) + ":";
  AText.append(reinterpret_cast<const char *>(AStream.Memory()), static_cast<size_t>(AStream.GetSize()));
  AText += "{";
  for (int32_t i = 0; i < AStream.SubStreamCount(); ++i)
    AppendStreams(AText, AStream.GetSubStream(i));
  AText += "}";
}

// Takes the raw bitmap data, so two bitmaps that look alike but differ in colour table or pixel
// values give different texts. Handle must not be null; ResultText tests that for the preview.
// Frames are appended by recursion, each behind its own mark.
void AppendBitmap(std::string &AText, const TPxBitmap &ABitmap) {
  const TPxDIB &dib = *ABitmap.Handle();
  AText += std::to_string(dib.Width) + "x" + std::to_string(dib.Height) + "x" + std::to_string(dib.BitCount) + ":";
  for (uint32_t quad : dib.ColorTable)
    AText += std::to_string(quad) + ",";
  AText.append(reinterpret_cast<const char *>(dib.Bits.data()), dib.Bits.size());
  for (int32_t f = 0; ABitmap.Frames() && f < ABitmap.Frames()->Count(); ++f) {
    AText += "|frame:";
    AppendBitmap(AText, ABitmap.Frames()->GetBitmap(f));
  }
}

// The TIFILES headers of the TI-99/4A files record the local time of their making to two seconds: two
// conversions of the same picture straddling such a step differ in those bytes alone.  The comparison holds
// that clock at one moment while both run, and gives the machine's clock back afterwards.
TPxTiDateTime ComparedMoment() {
  return {2024, 3, 17, 21, 45, 58};
}

// Holds the clock for its lifetime, also when a conversion throws. The setting is shared by the
// whole program and is cleared rather than restored, so two of these must not overlap: the first
// to end would release the clock for both. A copy would do the same, hence the deleted copying.
struct TStoppedTiClock {
  TStoppedTiClock() { SetTiFilesClock(&ComparedMoment); }
  ~TStoppedTiClock() { SetTiFilesClock(nullptr); }
  TStoppedTiClock(const TStoppedTiClock &) = delete;
  TStoppedTiClock &operator=(const TStoppedTiClock &) = delete;
};

// The text of a finished conversion: its files, then its preview.
std::string ResultText(const std::unique_ptr<TPxBitmap> &APreview, const std::unique_ptr<TPxStreamList> &AStreams) {
  std::string text;
  // A null list gives no file text, and a missing preview leaves only its mark, so both cases
  // still compare as equal or different.
  for (int32_t s = 0; AStreams && s < AStreams->Count(); ++s)
    AppendStreams(text, AStreams->GetStream(s));
  text += "|preview:";
  if (APreview && APreview->Handle())
    AppendBitmap(text, *APreview);
  return text;
}

// Everything a conversion gives, as one text: the error, or the files and the preview.
std::string Outcome(const TPxDestEngineClass &AClass, const TSweepVariant &AVariant) {
  std::unique_ptr<TPxStreamList> streams;
  try {
    std::unique_ptr<TPxBitmap> preview = ConvertVariant(AClass, AVariant, nullptr, streams);
    return ResultText(preview, streams);
  } catch (const std::exception &e) {
    // An error is an outcome like another: two runs that raise the same message count as equal.
    // Files already produced before the error are left out of the text.
    return std::string("raised ") + e.what();
  }
}

} // namespace

// Exception rows are matched against this exact text, so a change of wording here would leave them
// unused.
std::string TSweepVariant::Name() const {
  std::string name = PictureName(Picture);
  if (OwnPaletteMode)
    name += ", palette mode " + std::string(PxPaletteModeName(PaletteMode)) + " (" +
            std::to_string(static_cast<int>(PaletteMode)) + ")";
  return name;
}

// Three pictures with the default palette mode, then the colour picture once for each other
// palette mode the user interface offers. With bits 0, 1 and 3 set in PaletteModes and default
// mode 0, modes 1 and 3 are added, which makes five variants.
std::vector<TSweepVariant> SweepVariants(const TPxDestEngineClass &AClass) {
  std::vector<TSweepVariant> variants;
  for (TSweepPicture picture : {TSweepPicture::Colour, TSweepPicture::Grey, TSweepPicture::BlackWhite})
    variants.push_back({picture, false, {}});
  std::unique_ptr<TPxDestEngineOptions> options = AClass.CreateOptions();
  TRecordingPanelBuilder panel;
  AClass.DeclareUI(panel, *options);
  // PaletteModes is tested as a 32-bit mask, one bit per mode number. The default mode is skipped
  // because the first three variants already use it.
  for (uint32_t mode = 0; mode < 32; ++mode)
    if ((panel.PaletteModes & (1u << mode)) && static_cast<uint32_t>(options->PaletteMode()) != mode)
      variants.push_back({TSweepPicture::Colour, true, static_cast<TPxPaletteMode>(mode)});
  return variants;
}

TBitmap32 SweepPicture(TSweepPicture APicture, int32_t AWidth, int32_t AHeight) {
  const TBitmap32 &photo = Photo();
  TBitmap32 picture(AWidth, AHeight);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x) {
      // Takes the nearest photo pixel up and to the left, without blending. For a photo 512 wide
      // and AWidth 64, x = 63 reads column 63 * 512 / 64 = 504; the result stays below the photo's
      // width as x stays below AWidth. The product is formed in 64 bits so that large sizes do not
      // overflow.
      const uint32_t pixel = photo.Pixel(static_cast<int32_t>(int64_t{x} * photo.Width() / AWidth),
                                         static_cast<int32_t>(int64_t{y} * photo.Height() / AHeight));
      const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
      // Rec. 601 luma weights on the sRGB bytes: a grey the eye takes for the photo's brightness.
      const uint32_t grey = (299 * r + 587 * g + 114 * b + 500) / 1000;
      // The weights add up to 1000 and the 500 rounds, so grey stays within 0 to 255. Pure red
      // gives (299 * 255 + 500) / 1000 = 76, which the black-and-white picture shows as black.
      // Multiplying by 0x010101 copies the byte into all three channels.
      switch (APicture) {
      case TSweepPicture::Colour: picture.SetPixel(x, y, 0xFF000000u | (pixel & 0xFFFFFF)); break;
      case TSweepPicture::Grey: picture.SetPixel(x, y, 0xFF000000u | grey * 0x010101u); break;
      case TSweepPicture::BlackWhite: picture.SetPixel(x, y, grey >= 128 ? 0xFFFFFFFFu : 0xFF000000u); break;
      }
    }
  return picture;
}

// The saved files stay in AFolder; clearing it is up to the caller.
TSweepOutcome SweepWriter(const TPxDestEngineClass &AClass, const std::vector<const TPxSourceEngineClass *> &AReaders,
                          const std::vector<TSweepException> &AExceptions, const std::string &AFolder) {
  return TSweep(AClass, AReaders, AExceptions, AFolder).Run();
}

// Compares one processor with AProcessors for the colour variants and stops at the first
// difference. ADigest is written only when all of them agree, and covers the single-processor
// outcomes.
std::string SweepProcessors(const TPxDestEngineClass &AClass, int32_t AProcessors, uint64_t *ADigest) {
  // Must span both runs of every variant, so that they see the same time.
  const TStoppedTiClock clock;
  std::string all;
  for (const TSweepVariant &variant : SweepVariants(AClass)) {
    if (variant.Picture != TSweepPicture::Colour)
      continue;
    std::string serial, parallel;
    {
      // Each guard has a block of its own, so the first count is given back before the second is
      // set.
      TProcessorCountGuard count(1);
      serial = Outcome(AClass, variant);
    }
    {
      TProcessorCountGuard count(AProcessors);
      parallel = Outcome(AClass, variant);
    }
    if (serial != parallel)
      return ModeName(AClass) + ", " + variant.Name() + ": another outcome on " + std::to_string(AProcessors) +
             " processors than on one";
    // The name goes in front of each outcome, so the digest also changes when a variant is
    // renamed, added or moved.
    all += variant.Name() + "=" + serial + "\n";
  }
  if (ADigest)
    *ADigest = SweepDigest(all);
  return {};
}

uint64_t SweepDigest(const std::string &AText) {
  uint64_t hash = 0xCBF29CE484222325ull; // 64-bit FNV-1a
  for (const char c : AText) {
    // The cast matters where char is signed: byte 0x80 would otherwise be widened with ones and
    // change the upper bits too. The multiplication is meant to wrap at 64 bits.
    hash ^= static_cast<uint8_t>(c);
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// Loads and decodes the file on each call, unlike the cached photo, and scales it by the same
// nearest-pixel rule as SweepPicture.
TBitmap32 SweepTestPicture(const std::string &AFileName, int32_t AWidth, int32_t AHeight) {
  TFileStream stream(AFileName, TFileMode::fmOpenRead);
  TPxPicture picture;
  LoadPicture(stream, picture);
  std::unique_ptr<TBitmap32> bitmap;
  std::unique_ptr<TPxPalette256> palette, used;
  PictureToBitmap32(picture, bitmap, palette, used, TPxPictureParts::ppBitmap32);
  TBitmap32 result(AWidth, AHeight);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x)
      result.SetPixel(x, y,
                      0xFF000000u | bitmap->Pixel(static_cast<int32_t>(int64_t{x} * bitmap->Width() / AWidth),
                                                  static_cast<int32_t>(int64_t{y} * bitmap->Height() / AHeight)));
  return result;
}

std::string SweepOutcome(const TPxDestEngineClass &AClass, const TBitmap32 &APicture,
                         const std::function<void(TPxDestEngineOptions &)> &ASetUp, int32_t AProcessors) {
  const TStoppedTiClock clock;
  const TProcessorCountGuard count(AProcessors);
  std::unique_ptr<TPxDestEngineOptions> options = AClass.CreateOptions();
  {
    TPxOptionsUpdate update(*options);
    // ASetUp is called without a test, so it must not be empty. It runs outside the try block, so
    // its errors reach the caller instead of becoming outcome text.
    ASetUp(*options);
  }
  std::unique_ptr<TPxStreamList> streams;
  try {
    TPxDestProgress progress;
    std::unique_ptr<TPxBitmap> preview =
        AClass.Convert(nullptr, APicture, nullptr, nullptr, *options, progress, streams);
    return ResultText(preview, streams);
  } catch (const std::exception &e) {
    return std::string("raised ") + e.what();
  }
}

// Only the first variant that yields files is tried. AFolder must be empty at the start, because
// whatever is found in it after a save counts as left behind.
std::string SweepFailedSave(const TPxDestEngineClass &AClass, const std::string &AFolder) {
  for (const TSweepVariant &variant : SweepVariants(AClass)) {
    std::unique_ptr<TPxStreamList> streams;
    try {
      ConvertVariant(AClass, variant, nullptr, streams);
    } catch (const Exception &) {
      continue; // the writer sweep judges refusals
    }
    if (!streams || streams->Count() == 0)
      continue;
    for (int32_t s = 0; s < streams->Count(); ++s) {
      TPxStream &stream = streams->GetStream(s);
      // Half of a single byte would round down to a limit of 0, so streams this small are not
      // tried.
      if (stream.GetSize() < 2)
        continue;
      const std::string target = AFolder + "/picture." + stream.Extension();
      bool raised = false;
      {
        // The limit cuts the save off midway: a stream of 1000 bytes may write 500. It ends with
        // this block, before the folder is listed and the message built.
        const TFileSizeLimit full(static_cast<rlim_t>(stream.GetSize() / 2));
        try {
          PxSaveStream(stream, target, true);
        } catch (const Exception &) {
          raised = true;
        }
      }
      std::string left;
      for (const auto &entry : std::filesystem::directory_iterator(AFolder))
        left += " " + entry.path().filename().string();
      // Both conditions must hold, an error raised and an empty folder; the message names
      // whichever failed. An empty folder is also what the next stream needs to start from.
      if (!raised || !left.empty())
        return ModeName(AClass) + ", " + variant.Name() + ", ." + stream.Extension() + ": " +
               (raised ? "" : "no error; ") + (left.empty() ? "" : "left" + left);
    }
    return {};
  }
  // Reached when each variant was refused or gave no file; that is no failure here.
  return {};
}
