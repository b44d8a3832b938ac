// pxtool: drives the headless libraries for tests, benchmarks and checks (not installed, not a feature).
//   pxtool list
//   pxtool convert -p PLATFORM -m MODE [-o FIELD=VALUE]... INPUT BASE
//   pxtool open [-e N] INPUT OUT.png
//   pxtool batch -p PLATFORM -m MODE -f bmp|png|gif|native SRC DEST
// Any failure: a message on stderr and exit status 1.
#include "Classes.h"
#include "PxBatch.h"
#include "PxBitmaps.h"
#include "PxDest.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxOptionFields.h"
#include "PxSaving.h"
#include "PxSource.h"
#include "PxSourceEngines.h"
#include "PxStreams.h"
#include "SysUtils.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

[[noreturn]] void Usage() {
  throw Exception("usage: pxtool list | convert -p PLATFORM -m MODE [-o FIELD=VALUE]... INPUT BASE | "
                  "open [-e N] INPUT OUT.png | batch -p PLATFORM -m MODE -f bmp|png|gif|native SRC DEST");
}

struct TArgs {
  std::string Platform, Mode, Format;
  int Offer = 1;
  std::vector<std::pair<std::string, std::string>> Fields;
  std::vector<std::string> Positional;
};

TArgs ParseArgs(int argc, char **argv) {
  TArgs args;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc)
        Usage();
      return argv[++i];
    };
    if (a == "-p")
      args.Platform = value();
    else if (a == "-m")
      args.Mode = value();
    else if (a == "-f")
      args.Format = value();
    else if (a == "-e")
      args.Offer = std::stoi(value());
    else if (a == "-o") {
      const std::string field = value();
      const size_t eq = field.find('=');
      if (eq == std::string::npos)
        throw Exception("-o wants FIELD=VALUE, not \"" + field + "\"");
      args.Fields.emplace_back(field.substr(0, eq), field.substr(eq + 1));
    } else
      args.Positional.push_back(a);
  }
  return args;
}

const TPxDestEngineClass &FindMode(const TArgs &AArgs) {
  const TPxDestEngineClass *cls = PxDestEngineRegistry().FindEngine(AArgs.Platform, AArgs.Mode);
  if (!cls)
    throw Exception("No mode \"" + AArgs.Mode + "\" of platform \"" + AArgs.Platform + "\"");
  return *cls;
}

int List() {
  const TPxDestEngineList &registry = PxDestEngineRegistry();
  for (int32_t p = 0; p < registry.Count(); ++p)
    for (int32_t m = 0; m < registry.GetSubTypes(p).Count(); ++m)
      std::cout << registry.GetPlatformName(p) << '\t' << registry.GetSubTypes(p).GetModeName(m) << '\n';
  return 0;
}

int Convert(const TArgs &AArgs) {
  if (AArgs.Positional.size() != 2)
    Usage();
  const TPxDestEngineClass &cls = FindMode(AArgs);
  TPxSource source;
  source.LoadFromFile(AArgs.Positional[0]);
  TPxDest dest;
  dest.SetSource(&source);
  dest.BeginUpdate();
  dest.SetEngine(cls);
  {
    TPxOptionsUpdate update(*dest.Options());
    for (const auto &[name, value] : AArgs.Fields)
      PxSetOptionField(*dest.Options(), name, value);
  }
  dest.SetBorderColor(dest.Options()->BorderColor());
  dest.EndUpdate();
  while (dest.ResizeTimerEnabled() || dest.WorkTimerEnabled()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (dest.ResizeTimerEnabled())
      dest.ResizeTick();
    if (dest.WorkTimerEnabled())
      dest.WorkTick();
  }
  if (!dest.ResultBitmap())
    throw Exception("The conversion produced no result");
  // Every file as one save; the paths are printed once all of them were written.
  const std::string &base = AArgs.Positional[1];
  TSafeFileSave save;
  std::vector<std::string> written;
  if (TPxStreamList *streams = dest.Streams())
    for (int32_t i = 0; i < streams->Count(); ++i)
      PxAddStream(save, streams->GetStream(i), base + "." + streams->GetExtension(i), true, nullptr, nullptr, &written);
  const std::string preview = base + ".preview.png";
  PxAddPicture(save, *dest.ResultBitmap(), preview, TPxPictureFormat::pfPNG);
  written.push_back(preview);
  for (int32_t i = 0; dest.Frames() && i < dest.Frames()->Count(); ++i) {
    PxAddPicture(save, *dest.Frames()->GetBitmap(i).Handle(), PxFrameFileName(preview, i), TPxPictureFormat::pfPNG);
    written.push_back(PxFrameFileName(preview, i));
  }
  save.Commit();
  for (const std::string &path : written)
    std::cout << path << '\n';
  return 0;
}

int Open(const TArgs &AArgs) {
  if (AArgs.Positional.size() != 2)
    Usage();
  TPxFileLoadSource source(AArgs.Positional[0]);
  if (source.Size() == 0)
    throw Exception("Unknown image type");
  std::unique_ptr<TPxSourceEngineList> offers = source.FindSourceEngines(PxSourceEngineRegistry());
  if (!offers || offers->Count() == 0)
    throw Exception("Unknown image type");
  for (int32_t i = 0; i < offers->Count(); ++i)
    std::cout << offers->GetEngine(i).Rank << '\t' << offers->GetEngine(i).Description << '\n';
  if (AArgs.Offer < 1 || AArgs.Offer > offers->Count())
    throw Exception("No offer " + std::to_string(AArgs.Offer));
  std::unique_ptr<TPxBitmap> bitmap = offers->GetEngine(AArgs.Offer - 1).GetBitmap();
  if (!bitmap || !bitmap->Handle())
    throw Exception("The reader produced no picture");
  PxSavePicture(*bitmap->Handle(), AArgs.Positional[1], TPxPictureFormat::pfPNG);
  return 0;
}

int Batch(const TArgs &AArgs) {
  if (AArgs.Positional.size() != 2)
    Usage();
  const TPxDestEngineClass &cls = FindMode(AArgs);
  TPxBatchFormat format;
  if (AArgs.Format == "bmp")
    format = TPxBatchFormat::bfBMP;
  else if (AArgs.Format == "png")
    format = TPxBatchFormat::bfPNG;
  else if (AArgs.Format == "gif")
    format = TPxBatchFormat::bfGIF;
  else if (AArgs.Format == "native")
    format = TPxBatchFormat::bfNative;
  else
    Usage();
  std::unique_ptr<TPxDestEngineOptions> options = cls.CreateOptions();
  {
    TPxOptionsUpdate update(*options);
    for (const auto &[name, value] : AArgs.Fields)
      PxSetOptionField(*options, name, value);
  }
  TPxBatchThread batch({}, AArgs.Positional[0], AArgs.Positional[1], cls, *options, format);
  batch.WaitFor();
  for (std::string line = batch.PopLog(); !line.empty(); line = batch.PopLog())
    std::cout << line << '\n';
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  try {
    if (argc < 2)
      Usage();
    const std::string command = argv[1];
    const TArgs args = ParseArgs(argc, argv);
    if (command == "list")
      return List();
    if (command == "convert")
      return Convert(args);
    if (command == "open")
      return Open(args);
    if (command == "batch")
      return Batch(args);
    Usage();
  } catch (const std::exception &e) {
    std::cerr << "pxtool: " << e.what() << '\n';
    return 1;
  }
}
