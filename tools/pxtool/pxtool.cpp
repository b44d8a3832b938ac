// pxtool: drives the headless libraries for tests, benchmarks and checks (not installed, not a feature).
//   pxtool list
//   pxtool convert -p PLATFORM [-m MODE] [-o FIELD=VALUE]... [-j N] INPUT BASE
//   pxtool open [-e N] INPUT OUT.png     (the offers numbered as -e takes them, 1 the first, each with its rank)
//   pxtool batch -p PLATFORM [-m MODE] -f bmp|png|gif|native [-o FIELD=VALUE]... [-j N] SRC DEST
//   pxtool --help | -h                  (the usage on stdout, status 0)
// An option the command does not take, one given twice, one without its value or with a value it cannot have,
// a -p, -m or -f the command needs left out and paths too few or too many are refused, each by what is wrong;
// an argument refused as an option that names a file or folder there is told to be written ./-name or after
// "--", which ends the options (every argument after it is a path).  -m left out takes the platform's mode
// without a name (SymbOS has one mode, unnamed); a platform whose modes all have names needs it, and the
// refusal names them.  A convert BASE or an open OUT.png that names no file (empty, ending in '/', "." or "..")
// is refused before anything is read.
// -j N splits the parallel steps for N processors (default: those the process may run on).  The preview
// PNGs of convert and the picture of open are written at a fast compression level (they are for looking at
// and comparing); batch writes its pictures as the window saves them.
// convert and batch set a mode up as the main window does (its first position mode, a black border, the
// size the settings panel gives the picture) and convert through the same resize and work jobs, so the
// same picture, mode and options give the same bytes in all three.  -o Width or Height fixes the size
// (as LockDimension=1 does, whatever LockDimension -o gives; the side not given of a mode without a size of its own
// is the picture's).  Each field may be given once, and the order of the -o options does not matter.  Any failure: a
// message on stderr and exit status 1; paths are printed once every file of the save was written.  A conversion that
// writes no native file (or leaves one of the mode's files out) says so and why on stderr, with status 0.  -o takes
// only the fields the mode's settings panel has a control for, and only the values that control offers; a refusal
// names what the mode takes.  A platform or mode not found is named with the names nearest to it.  A picture
// past the working size, converted from its reduced copy, says so on stderr with both sizes.  batch prints its log
// and ends with status 1 when any file did not convert, and refuses a source that is missing, no folder or a
// folder without pictures, and a destination that is there and no folder; one it cannot make fails the whole
// batch, said on stderr.  Stopped by SIGTERM or SIGINT, or past the file-size limit, it leaves no hidden file
// of a save behind.  open says on stderr what the reader notes about how the picture is shown (inks the file
// does not store) and what it found of picture data that ends early; a file no reader takes is named, an
// ordinary picture as convert's.
#include "Classes.h"
#include "PxBatch.h"
#include "PxBitmaps.h"
#include "PxDest.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxLargeBuffer.h"
#include "PxOptionFields.h"
#include "PxPalette.h"
#include "PxPlatformModules.h"
#include "PxProgress.h"
#include "PxSaving.h"
#include "PxSource.h"
#include "PxSourceEngines.h"
#include "PxStreams.h"
#include "PxThreadJob.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// A fresh process's small blocks (the palettes, the picture's rows, the codecs' state, the pictures and
// previews below 1 MiB) come from the heap, whose fresh pages fault in one at a time, and from the allocator's
// own mappings above 128 KiB, fresh again every time one is made; on a virtual machine a fault costs tens
// of microseconds, and a small conversion faulted some hundreds.  So the heap is given a few whole huge
// pages advised for huge pages (Linux with glibc) before any of them is written, blocks up to 1 MiB are
// taken from them, and memory freed at its top stays for the next blocks.  Nothing the program writes
// depends on it.
// The heap starts at a random address, and a huge page already written in before the advice stays in small
// pages: so the break is first moved to one page below a huge page's start (glibc takes memory moved over
// by someone else as a gap it leaves alone, and starts its top after it), then one block as large as the
// advised pages is taken and freed: only its header (in the page below) and the header of the free rest
// (above the advised pages) are written.
void PrepareHeap() {
#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  constexpr size_t MiB = size_t(1) << 20;
  constexpr size_t Advised = 3 * PxHugePageBytes;
  const long pageSize = sysconf(_SC_PAGESIZE);
  const uintptr_t start = reinterpret_cast<uintptr_t>(sbrk(0));
  if (pageSize <= 0 || static_cast<size_t>(pageSize) >= PxHugePageBytes || start == uintptr_t(-1))
    return;
  const size_t page = static_cast<size_t>(pageSize);
  const uintptr_t first = (start + page + PxHugePageBytes - 1) & ~(PxHugePageBytes - 1);
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(64 * MiB));
  if (sbrk(static_cast<intptr_t>(first - page - start)) != reinterpret_cast<void *>(-1)) {
    mallopt(M_TOP_PAD, 0);
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(Advised + PxHugePageBytes)); // the block below from the heap
    void *volatile block = std::malloc(Advised + page); // volatile: the compiler may drop an unused malloc
    const uintptr_t taken = reinterpret_cast<uintptr_t>(block);
    std::free(block);
    const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
    if (taken >= first - page && taken < first && end > first + Advised)
      madvise(reinterpret_cast<void *>(first), Advised, MADV_HUGEPAGE);
  }
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(MiB));
  mallopt(M_TOP_PAD, static_cast<int>(Advised));
#endif
}

// One line of output from its parts.  Through stdio: the C++ streams would set up the locales at every
// start, a tenth of a millisecond and more of a small conversion.
void WriteLine(std::FILE *AOut, std::initializer_list<std::string_view> AParts) {
  for (const std::string_view part : AParts)
    std::fwrite(part.data(), 1, part.size(), AOut);
  std::fputc('\n', AOut);
}

// What pxtool --help prints on stdout, and pxtool alone on stderr.
constexpr std::string_view UsageText =
    "usage: pxtool list                  the platforms and their modes, one a line\n"
    "       pxtool convert -p PLATFORM [-m MODE] [-o FIELD=VALUE]... [-j N] INPUT BASE\n"
    "                                    BASE.<ext> for each native file, BASE.preview.png\n"
    "       pxtool open [-e N] INPUT OUT.png\n"
    "                                    the readers' offers for a native file; offer N (1 the first) as PNG\n"
    "       pxtool batch -p PLATFORM [-m MODE] -f bmp|png|gif|native [-o FIELD=VALUE]... [-j N] SRC DEST\n"
    "                                    every picture of the folder SRC into the folder DEST\n"
    "       pxtool --help | -h           this text\n"
    "-p and -m name a platform and a mode as list prints them; -m may be left out only for a platform with a mode\n"
    "without a name (list prints none after the tab), which it then takes.  -o sets a setting of the mode's panel\n"
    "by name to a value it offers, each once; Width or Height fixes the size (the other side stays the picture's).\n"
    "BASE is a path and a file name that the extensions are added to (out/picture, not out/).\n"
    "-j N splits the work for N processors (1 to 64).  Each option is given once (-o once per field); -- ends the\n"
    "options, so a path after it may begin with - (as ./-name may anywhere).  Errors go to stderr with exit\n"
    "status 1.\n";

// The options: the name of the value in the usage, and what the value may be.
struct TOption {
  char Letter;
  std::string_view Value, Takes;
};
constexpr TOption Options[] = {
    {'p', "PLATFORM", "a platform's name (pxtool list names them)"},
    {'m', "MODE", "a mode's name (pxtool list names them)"},
    {'f', "bmp|png|gif|native", "bmp, png, gif or native"},
    {'e', "N", "a number from 1 to the number of offers"},
    {'o', "FIELD=VALUE", "FIELD=VALUE"},
    {'j', "N", "a processor count from 1 to 64"},
};

// The commands: the options each needs and those it takes (by letter), and its two paths (none for list).
// convert and batch need -m as well unless the platform has a mode without a name (FindMode).
struct TCommand {
  std::string_view Name, Needs, Takes, Paths[2];
};
constexpr TCommand Commands[] = {
    {"list", "", "", {}},
    {"convert", "p", "pmoj", {"INPUT", "BASE"}},
    {"open", "", "e", {"INPUT", "OUT.png"}},
    {"batch", "pf", "pmfoj", {"SRC", "DEST"}},
};

constexpr std::pair<std::string_view, TPxBatchFormat> Formats[] = {{"bmp", TPxBatchFormat::bfBMP},
                                                                   {"png", TPxBatchFormat::bfPNG},
                                                                   {"gif", TPxBatchFormat::bfGIF},
                                                                   {"native", TPxBatchFormat::bfNative}};

struct TArgs {
  std::string Command;
  std::string Given; // the letters of the options given
  std::string Platform, Mode;
  TPxBatchFormat Format = TPxBatchFormat::bfNative;
  int Offer = 1;
  int Processors = 0; // 0: the processors the process may run on
  std::vector<std::pair<std::string, std::string>> Fields;
  std::vector<std::string> Positional;
};

std::string OptionName(char ALetter) {
  return {'-', ALetter};
}

// The options of ALetters as a message lists them: "-p, -m, -o and -j", "only -e", "no option".
std::string OptionList(std::string_view ALetters) {
  if (ALetters.empty())
    return "no option";
  if (ALetters.size() == 1)
    return "only " + OptionName(ALetters[0]);
  std::string text;
  for (size_t i = 0; i < ALetters.size(); ++i)
    text.append(i == 0 ? "" : i + 1 == ALetters.size() ? " and " : ", ").append(OptionName(ALetters[i]));
  return text;
}

[[noreturn]] void RefuseValue(const TOption &AOption, const std::string &AValue) {
  throw Exception(OptionName(AOption.Letter) + " takes " + std::string(AOption.Takes) + ", not \"" + AValue + "\"");
}

int Number(const TOption &AOption, const std::string &AText, int AMin, int AMax) {
  int result = 0;
  const auto [end, error] = std::from_chars(AText.data(), AText.data() + AText.size(), result);
  if (AText.empty() || error != std::errc() || end != AText.data() + AText.size() || result < AMin || result > AMax)
    RefuseValue(AOption, AText);
  return result;
}

// What a refusal of an argument that looks like an option adds when a file or folder of that name is there:
// how to give it as a path.
std::string PathHint(const std::string &AArgument) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(AArgument, ec)))
    return {};
  return "; to name the " + std::string(fs::is_directory(AArgument, ec) ? "folder" : "file") + " \"" + AArgument +
         "\", write ./" + AArgument + " or put -- before it";
}

// The arguments after the command: its options (any order, each once with its value; -o once per field) and
// its paths, every argument after "--" a path.  An option it does not take, one given twice, one without its
// value or with a value it cannot have, one it needs left out, and paths too few or too many are refused by
// what is wrong.
TArgs ParseArgs(const TCommand &ACommand, int argc, char **argv) {
  TArgs args;
  args.Command = ACommand.Name;
  std::string &given = args.Given;
  const std::string &command = args.Command;
  bool optionsEnded = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      args.Positional.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    const TOption *option = nullptr;
    for (const TOption &candidate : Options)
      if (a == OptionName(candidate.Letter))
        option = &candidate;
    if (!option)
      throw Exception("Unknown option " + a + "; " + command + " takes " + OptionList(ACommand.Takes) +
                      " (pxtool --help prints the usage)" + PathHint(a));
    if (ACommand.Takes.find(option->Letter) == std::string_view::npos)
      throw Exception(command + " does not take " + a + "; it takes " + OptionList(ACommand.Takes) + PathHint(a));
    if (option->Letter != 'o' && given.find(option->Letter) != std::string::npos)
      throw Exception(a + " is given twice; give it once");
    if (i + 1 >= argc)
      throw Exception(a + " needs a value: " + std::string(option->Takes));
    const std::string value = argv[++i];
    given += option->Letter;
    switch (option->Letter) {
    case 'p': args.Platform = value; break;
    case 'm': args.Mode = value; break;
    case 'f': {
      const auto format = std::find_if(std::begin(Formats), std::end(Formats),
                                       [&](const auto &AFormat) { return AFormat.first == value; });
      if (format == std::end(Formats))
        RefuseValue(*option, value);
      args.Format = format->second;
      break;
    }
    case 'e': args.Offer = Number(*option, value, 1, INT32_MAX); break;
    case 'j': args.Processors = Number(*option, value, 1, 64); break;
    case 'o': {
      const size_t eq = value.find('=');
      if (eq == std::string::npos)
        RefuseValue(*option, value);
      args.Fields.emplace_back(value.substr(0, eq), value.substr(eq + 1));
      break;
    }
    }
  }
  for (const char needed : ACommand.Needs)
    if (given.find(needed) == std::string::npos)
      for (const TOption &option : Options)
        if (option.Letter == needed)
          throw Exception(command + " needs " + OptionName(needed) + " " + std::string(option.Value));
  const size_t paths = ACommand.Paths[0].empty() ? 0 : 2;
  if (args.Positional.size() != paths) {
    const size_t count = args.Positional.size();
    const std::string wanted =
        paths == 0 ? "no path"
                   : "two paths, " + std::string(ACommand.Paths[0]) + " and " + std::string(ACommand.Paths[1]);
    throw Exception(command + " takes " + wanted + "; " + std::to_string(count) +
                    (count == 1 ? " was given" : " were given"));
  }
  return args;
}

// The edits (characters put in, left out or replaced) that turn A into B.
size_t EditDistance(std::string_view A, std::string_view B) {
  std::vector<size_t> row(B.size() + 1);
  for (size_t j = 0; j <= B.size(); ++j)
    row[j] = j;
  for (size_t i = 1; i <= A.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= B.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (A[i - 1] == B[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[B.size()];
}

// What a name not found is told with: the names of ANames nearest to it, ignoring case (those that hold
// it or that it holds first, when it has three characters or more, then those a few edits away), at most
// five, or where to find them all.
std::string NearestNames(const std::string &AName, const std::vector<std::string> &ANames) {
  const std::string name = LowerCase(AName);
  struct TNear {
    bool Holds;
    size_t Edits;
    const std::string *Name;
  };
  std::vector<TNear> near;
  for (const std::string &candidate : ANames) {
    const std::string folded = LowerCase(candidate);
    const bool holds =
        name.size() >= 3 && (folded.find(name) != std::string::npos || name.find(folded) != std::string::npos);
    const size_t edits = EditDistance(name, folded);
    if (holds || edits <= std::max<size_t>(2, name.size() / 3))
      near.push_back({holds, edits, &candidate});
  }
  std::stable_sort(near.begin(), near.end(),
                   [](const TNear &A, const TNear &B) { return A.Holds != B.Holds ? A.Holds : A.Edits < B.Edits; });
  if (near.empty())
    return "; pxtool list names them all";
  near.resize(std::min<size_t>(near.size(), 5));
  std::string text = near.size() == 1 ? "; the nearest name is " : "; the nearest names are ";
  for (size_t i = 0; i < near.size(); ++i)
    text += (i == 0 ? "\"" : ", \"") + *near[i].Name + "\"";
  return text;
}

// The mode -p and -m name.  With -m left out the mode is "", the platform's mode without a name (a platform
// of one mode may leave it unnamed: list prints nothing after the tab).  A platform or mode not found is
// named with the names nearest to it; -m left out for a platform whose modes all have names, with its modes
// (how many, when more than fit a line).
const TPxDestEngineClass &FindMode(const TArgs &AArgs) {
  if (const TPxDestEngineClass *cls = PxFindWriterEngine(AArgs.Platform, AArgs.Mode))
    return *cls;
  const TPxDestEngineList &registry = PxDestEngineRegistry();
  const int32_t platform = registry.IndexOf(AArgs.Platform);
  std::vector<std::string> names;
  if (platform < 0) {
    for (int32_t p = 0; p < registry.Count(); ++p)
      names.push_back(registry.GetPlatformName(p));
    throw Exception("No platform \"" + AArgs.Platform + "\"" + NearestNames(AArgs.Platform, names));
  }
  const TPxDestSubTypes &modes = registry.GetSubTypes(platform);
  if (AArgs.Given.find('m') == std::string::npos) {
    constexpr int32_t ListedModes = 10; // at most that many names keep the line readable
    std::string text = AArgs.Command + " needs -m MODE; \"" + registry.GetPlatformName(platform) + "\" has ";
    if (modes.Count() > ListedModes)
      throw Exception(text + std::to_string(modes.Count()) + " modes; pxtool list names them");
    text += modes.Count() == 1 ? "the mode " : "the modes ";
    for (int32_t m = 0; m < modes.Count(); ++m)
      text += (m == 0 ? "\"" : ", \"") + modes.GetModeName(m) + "\"";
    throw Exception(text);
  }
  for (int32_t m = 0; m < modes.Count(); ++m)
    names.push_back(modes.GetModeName(m));
  throw Exception("No mode \"" + AArgs.Mode + "\" of platform \"" + AArgs.Platform + "\"" +
                  NearestNames(AArgs.Mode, names));
}

// The mode's options as the window sets them up, with the fields of the command line as its settings
// panel would take them; a size given there is kept.
std::unique_ptr<TPxDestEngineOptions> ModeOptions(const TPxDestEngineClass &AClass, const TArgs &AArgs) {
  std::unique_ptr<TPxDestEngineOptions> options = PxCreateModeOptions(AClass);
  PxSetModeOptionFields(AClass, *options, AArgs.Fields);
  return options;
}

// Refuses to write over the file being read, whatever name it is given by.
void RefuseInput(const std::string &APath, void *AInput) {
  if (PxCanonicalPath(APath) == *static_cast<const std::string *>(AInput))
    throw Exception("Cannot overwrite the source file " + APath);
}

// A palette of the open picture, kept after the picture is closed.
std::unique_ptr<TPxPalette256> CopyPalette(const TPxPalette256 *APalette) {
  if (!APalette)
    return nullptr;
  auto copy = std::make_unique<TPxPalette256>();
  copy->Assign(APalette);
  return copy;
}

int List() {
  const TPxDestEngineList &registry = PxDestEngineRegistry();
  for (int32_t p = 0; p < registry.Count(); ++p)
    for (int32_t m = 0; m < registry.GetSubTypes(p).Count(); ++m)
      WriteLine(stdout, {registry.GetPlatformName(p), "\t", registry.GetSubTypes(p).GetModeName(m)});
  return 0;
}

// Whether APath's file name is empty (the path is empty or ends in '/'), "." or "..": such a path names a
// folder, not a file.
bool NamesNoFile(const std::string &APath) {
  const std::string name = std::filesystem::path(APath).filename().string();
  return name.empty() || name == "." || name == "..";
}

// An example file name in the folder that APath names, for a refusal: "out/" gives "out/picture".
std::string ExampleIn(const std::string &APath) {
  return (std::filesystem::path(APath).filename().empty() ? APath : APath + "/") + "picture";
}

// BASE is a path and a file name that the extensions are added to.  One that names no file would make hidden
// files named only by their extensions (out/.scr, out/.preview.png): refused before anything is read.
void CheckBase(const std::string &ABase) {
  if (!NamesNoFile(ABase))
    return;
  const std::string example = ExampleIn(ABase);
  throw Exception("The output BASE \"" + ABase +
                  "\" names no file: BASE is a path and a file name that the extensions are added to (" + example +
                  " writes " + example + ".<ext> and " + example + ".preview.png)");
}

// open's OUT.png is the path of the picture it writes: one that names no file is refused before anything is
// read.
void CheckOutputPicture(const std::string &APath) {
  if (NamesNoFile(APath))
    throw Exception("The output file \"" + APath +
                    "\" names no file: OUT.png is the path of the PNG picture to write (" + ExampleIn(APath) + ".png)");
}

int Convert(const TArgs &AArgs) {
  // A worker thread started now sleeps until the conversion's first parallel step and begins it at once,
  // where one made at that step would begin late (PxStartThreadPool).
  PxStartThreadPool(1);
  const TPxDestEngineClass &cls = FindMode(AArgs);
  const std::unique_ptr<TPxDestEngineOptions> options = ModeOptions(cls, AArgs);
  const std::string &input = AArgs.Positional[0];
  CheckBase(AArgs.Positional[1]);
  PxCheckInputFile(input);
  std::shared_ptr<const TBitmap32> picture;
  std::unique_ptr<TPxPalette256> palette1, palette2;
  {
    TPxSource source;
    source.LoadFromFile(input);
    picture = source.SharedRegionBitmap();
    if (!picture)
      throw Exception("The file \"" + input + "\" holds no picture");
    palette1 = CopyPalette(source.Palette1());
    palette2 = CopyPalette(source.Palette2());
    if (const std::string reduction = source.ReductionText(); !reduction.empty())
      WriteLine(stderr, {"pxtool: The picture was ", reduction});
  }
  // The conversion holds the only share of the picture: one it resizes is freed before it converts.
  PxFitOptionsToPicture(*options, picture->Width(), picture->Height());
  TPxDestProgress progress;
  const std::atomic<uint8_t> cancel{0};
  TPxDestWorkJob job;
  PxConvertPicture(std::move(picture), palette1.get(), palette2.get(), cls, *options, progress, &cancel, job);
  if (!job.ResultHandle)
    throw Exception(job.Error.empty() ? std::string("The conversion produced no result") : job.Error);

  // Every file as one save; the paths are printed once all of them were written.
  std::string inputPath = PxCanonicalPath(input);
  const std::string &base = AArgs.Positional[1];
  TSafeFileSave save;
  std::vector<std::string> written;
  if (job.Streams)
    for (int32_t i = 0; i < job.Streams->Count(); ++i)
      PxAddStream(save, job.Streams->GetStream(i), base + "." + job.Streams->GetExtension(i), true, RefuseInput,
                  &inputPath, &written);
  const auto addPreview = [&](const TPxDIB &APicture, const std::string &AFileName) {
    RefuseInput(AFileName, &inputPath);
    PxAddPicture(save, APicture, AFileName, TPxPictureFormat::pfPNG, PxFastPngLevel);
    written.push_back(AFileName);
  };
  const std::string preview = base + ".preview.png";
  addPreview(*job.ResultHandle, preview);
  for (int32_t i = 0; job.Frames && i < job.Frames->Count(); ++i)
    if (const TPxDIB *frame = job.Frames->GetBitmap(i).Handle())
      addPreview(*frame, PxFrameFileName(preview, i));
  save.Commit();
  for (const std::string &path : written)
    WriteLine(stdout, {path});
  // Files of the mode that this conversion left out, and why (the preview is written all the same).
  const std::string noNative = PxNoNativeFileReason(job.Streams.get(), cls.PlatformName(), cls.ModeName());
  if (!noNative.empty())
    WriteLine(stderr, {"pxtool: No native file was written: ", noNative});
  else if (const std::string leftOut = PxLeftOutText(job.Streams.get()); !leftOut.empty())
    WriteLine(stderr, {"pxtool: Not written: ", leftOut});
  return 0;
}

// Why no reader opens AInput, naming it: an ordinary picture is convert's to take; a companion file opened
// alone, or a file of an extension a reader owns, is told as the readers tell it; anything else (or a file
// AFile could not load) is of an unknown type.
[[noreturn]] void RaiseNoReader(const TPxLoadSource *AFile, const std::string &AInput) {
  std::string_view kind;
  {
    TFileStream stream(AInput, TFileMode::fmOpenRead);
    switch (PxDetectPictureFileKind(stream, AInput)) {
    case TPxPictureKind::pkBMP: kind = "BMP"; break;
    case TPxPictureKind::pkJPEG: kind = "JPEG"; break;
    case TPxPictureKind::pkPNG: kind = "PNG"; break;
    case TPxPictureKind::pkGIF: kind = "GIF"; break;
    default: break;
    }
  }
  if (!kind.empty())
    throw Exception("\"" + AInput + "\" is a " + std::string(kind) +
                    " picture, which pxtool convert takes; open reads native picture files");
  if (AFile) {
    try {
      PxRaiseNoReader(*AFile, PxSourceEngineRegistry());
    } catch (const Exception &e) {
      if (e.Message() != "Unknown image type") // the readers' catch-all, said below with the file's name
        throw;
    }
  }
  throw Exception("Unknown image type: no reader knows the file \"" + AInput + "\"");
}

int Open(const TArgs &AArgs) {
  const std::string &input = AArgs.Positional[0];
  CheckOutputPicture(AArgs.Positional[1]);
  PxCheckInputFile(input);
  std::string inputPath = PxCanonicalPath(input);
  RefuseInput(AArgs.Positional[1], &inputPath);
  TPxFileLoadSource source(input);
  if (source.Size() == 0) {
    PxCheckLoadFile(input);
    RaiseNoReader(nullptr, input);
  }
  std::unique_ptr<TPxSourceEngineList> offers = source.FindSourceEngines(PxSourceEngineRegistry());
  if (!offers || offers->Count() == 0)
    RaiseNoReader(&source, input);
  // Each offer by the number -e takes, then the reader's rank.
  for (int32_t i = 0; i < offers->Count(); ++i)
    WriteLine(stdout, {std::to_string(i + 1), "\t", offers->GetEngine(i).Description, "\trank ",
                       std::to_string(offers->GetEngine(i).Rank)});
  if (AArgs.Offer < 1 || AArgs.Offer > offers->Count())
    throw Exception("No offer " + std::to_string(AArgs.Offer) + ": -e takes 1 to " + std::to_string(offers->Count()));
  std::unique_ptr<TPxBitmap> bitmap = offers->GetEngine(AArgs.Offer - 1).GetBitmap();
  if (!bitmap || !bitmap->Handle())
    throw Exception("The reader produced no picture");
  TSafeFileSave save;
  PxAddPicture(save, *bitmap->Handle(), AArgs.Positional[1], TPxPictureFormat::pfPNG, PxFastPngLevel);
  save.Commit();
  const TPxSourceEngine &engine = offers->GetEngine(AArgs.Offer - 1);
  if (!engine.Note.empty())
    WriteLine(stderr, {"pxtool: ", engine.Note});
  if (!engine.EarlyEnd.empty())
    WriteLine(stderr, {"pxtool: The picture was read from ", engine.EarlyEnd});
  return 0;
}

// The batch's source is a folder that can be listed: the window's batch lists no pictures in a folder that
// is missing and shows an empty log, where a mistyped path on the command line is refused by name.
void CheckSourceFolder(const std::string &AFolder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(AFolder, ec);
  if (status.type() == fs::file_type::not_found)
    throw Exception("The folder \"" + AFolder + "\" does not exist");
  if (ec)
    throw Exception("The folder \"" + AFolder + "\" cannot be read. " + ec.message());
  if (status.type() == fs::file_type::regular)
    throw Exception("\"" + AFolder + "\" is a file, not a folder");
  if (status.type() != fs::file_type::directory)
    throw Exception("\"" + AFolder + "\" is not a folder");
  if (const fs::directory_iterator listing(AFolder, ec); ec)
    throw Exception("The folder \"" + AFolder + "\" cannot be read. " + ec.message());
}

// The batch's destination is a folder, made when it is missing: one that is there and is no folder is refused
// by name before the batch starts.  One that cannot be looked at is left to the batch, which says why it
// cannot be made.
void CheckDestinationFolder(const std::string &AFolder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(AFolder, ec);
  if (ec || status.type() == fs::file_type::directory)
    return;
  if (status.type() == fs::file_type::regular)
    throw Exception("The destination \"" + AFolder + "\" is a file, not a folder");
  throw Exception("The destination \"" + AFolder + "\" is not a folder");
}

int Batch(const TArgs &AArgs) {
  const TPxDestEngineClass &cls = FindMode(AArgs);
  const std::unique_ptr<TPxDestEngineOptions> options = ModeOptions(cls, AArgs);
  const std::string &source = AArgs.Positional[0];
  CheckSourceFolder(source);
  CheckDestinationFolder(AArgs.Positional[1]);
  TPxBatchThread batch({}, source, AArgs.Positional[1], cls, *options, AArgs.Format);
  batch.WaitFor();
  int32_t done, count, position, maximum;
  batch.GetState(done, count, position, maximum);
  // A failure of the whole batch (the files not listed, the destination not made) converts nothing and is
  // logged as a line, which the window shows in its log: here an error, on stderr.
  if (count == 0 && batch.FailedCount() > 0) {
    for (std::string line = batch.PopLog(); !line.empty(); line = batch.PopLog())
      WriteLine(stderr, {"pxtool: ", line});
    return 1;
  }
  for (std::string line = batch.PopLog(); !line.empty(); line = batch.PopLog())
    WriteLine(stdout, {line});
  // A folder without pictures converts nothing and logs nothing (the window shows an empty log): said here.
  if (count == 0)
    throw Exception("The folder \"" + source +
                    "\" holds no pictures: batch converts its files named .bmp, .jpg, .jpeg, .png or .gif");
  // Status 1 when any file did not convert or was not written (its line says why).
  return batch.FailedCount() > 0 ? 1 : 0;
}

int Run(int argc, char **argv) {
  PrepareHeap();
  InstallSaveSignalHandlers();
  try {
    PxRegisterPlatformModules();
    if (argc < 2) {
      std::fwrite(UsageText.data(), 1, UsageText.size(), stderr);
      return 1;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h") {
      std::fwrite(UsageText.data(), 1, UsageText.size(), stdout);
      return 0;
    }
    const auto found = std::find_if(std::begin(Commands), std::end(Commands),
                                    [&](const TCommand &ACommand) { return ACommand.Name == command; });
    if (found == std::end(Commands))
      throw Exception("No command \"" + command +
                      "\"; the commands are list, convert, open and batch (pxtool --help prints the usage)");
    const TArgs args = ParseArgs(*found, argc, argv);
    SetProcessorCount(args.Processors);
    if (command == "list")
      return List();
    if (command == "convert")
      return Convert(args);
    if (command == "open")
      return Open(args);
    return Batch(args);
  } catch (const std::exception &e) {
    WriteLine(stderr, {"pxtool: ", e.what()});
    return 1;
  }
}

} // namespace

int main(int argc, char **argv) {
  const int status = Run(argc, argv);
#ifdef PXTOOL_QUICK_EXIT
  // Every file is written and closed by now.  What an ordinary exit would add is the destructors of the
  // program's static tables (hundreds of engine classes, whose code a fresh process has mostly not read
  // yet: a page fault each) and the joining of the pool's idle threads, about half a millisecond of a
  // small conversion: the process ends without them once its output is out.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
#else
  return status;
#endif
}
