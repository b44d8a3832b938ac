/*
 * Gathers whole files for the cutting sweeps, picks the lengths to cut them at and compares
 * decoded pictures. One list is read from the fixture folders, the other comes from converting a
 * test picture with the registered modes of one platform. Both builders add the files first and
 * link companions afterwards, because a companion record holds a raw pointer into another entry's
 * bytes.
 */
#include "ReaderCutFiles.h"

#include "Classes.h"
#include "PxDest.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxProgress.h"
#include "PxSaving.h"
#include "PxStreams.h"
#include "ReaderTestSupport.h"
#include "TBitmap32.h"
#include "WriterSweep.h"

#include <algorithm>
#include <filesystem>
#include <set>

const std::vector<TCutFile> &CutFixtures() {
  // Callers may copy this list: the copied companions still point into the bytes of this static
  // one, which lasts until the program ends.
  static const std::vector<TCutFile> fixtures = [] {
    std::vector<TCutFile> files;
    namespace fs = std::filesystem;
    const std::string data = PX_TEST_DATA;
    std::vector<std::string> folders;
    for (const auto &entry : fs::directory_iterator(data))
      if (entry.is_directory() && entry.path().filename() != "pictures")
        folders.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so folders and names are sorted to give the same
    // list on every run.
    std::sort(folders.begin(), folders.end());
    for (const std::string &folder : folders) {
      std::vector<std::string> names;
      for (const auto &entry : fs::directory_iterator(data + "/" + folder)) {
        const std::string extension = entry.path().extension().string();
        // Only files directly in the folder are taken. A subfolder such as corrupt/ is no regular
        // file and is not entered, which keeps damaged files out of the whole ones.
        if (entry.is_regular_file() && extension != ".sh" && extension != ".py" && extension != ".txt" &&
            extension != ".md")
          names.push_back(entry.path().filename().string());
      }
      std::sort(names.begin(), names.end());
      for (const std::string &name : names)
        files.push_back({name, folder + "/" + name, ReadTestFile(folder + "/" + name), {}});
    }
    // Companions point into the fixtures' own bytes, which stay where they are from here on.
    const auto stem = [](const std::string &AName) { return AName.substr(0, AName.find('.')); };
    // Links run both ways: a.x and a.y in one folder each get the other as companion, while a.x in
    // another folder gets neither.
    for (TCutFile &f : files)
      for (const TCutFile &other : files)
        if (&other != &f && other.From.substr(0, other.From.find('/')) == f.From.substr(0, f.From.find('/')) &&
            stem(other.Name) == stem(f.Name))
          f.Companions.push_back(
              {other.Name, PxLowerExtension(other.Name), other.Bytes.data(), static_cast<int32_t>(other.Bytes.size())});
    return files;
  }();
  return fixtures;
}

namespace {

// AStream and its companion streams as saving names and writes them, AName the stream's own file name.
void AddWritten(std::vector<TCutFile> &AFiles, const std::string &AMode, TPxStream &AStream, std::string AName) {
  // The name is settled first, since the entry and the names of the companion streams are built
  // from it.
  AStream.AdjustFileName(AName);
  AStream.SetFileName(AName);
  AFiles.push_back({AName,
                    AMode + " " + AName.substr(AName.find('.')),
                    std::vector<uint8_t>(AStream.Memory(), AStream.Memory() + AStream.GetSize()),
                    {},
                    true});
  for (int32_t i = 0; i < AStream.SubStreamCount(); ++i) {
    TPxStream &companion = AStream.GetSubStream(i);
    AddWritten(AFiles, AMode, companion, PxCompanionFileName(AName, AStream.Extension(), companion.Extension()));
  }
}

} // namespace

std::vector<TCutFile> WrittenCutFiles(const std::string &APlatform) {
  std::vector<TCutFile> files;
  for (const TModeCase &mode : RegisteredModes()) {
    const TPxDestEngineClass &cls = *mode.Class;
    if (cls.PlatformName() != APlatform)
      continue;
    std::unique_ptr<TPxDestEngineOptions> options = PxCreateModeOptions(cls);
    // A mode whose options leave the size open gets 64 x 48, so that there is a picture to
    // convert.
    if (options->GetWidth() < 1 || options->GetHeight() < 1) {
      options->SetWidth(64);
      options->SetHeight(48);
    }
    const TBitmap32 picture = SweepPicture(TSweepPicture::Colour, options->GetWidth(), options->GetHeight());
    TPxDestProgress progress;
    std::unique_ptr<TPxStreamList> streams;
    try {
      cls.Convert(nullptr, picture, nullptr, nullptr, *options, progress, streams);
    } catch (const Exception &) {
      continue; // the writer sweep holds the modes to their conversions
    }
    // Marks where this conversion's files begin, so that companions are linked only within one
    // conversion.
    const size_t first = files.size();
    for (int32_t i = 0; streams && i < streams->Count(); ++i)
      AddWritten(files, mode.Name, streams->GetStream(i), "cut." + streams->GetExtension(i));
    // A file's bytes stay where they are when the list grows (its vector moves, its buffer does not).
    // Two streams saved under one name (the same palette beside two forms of the picture) are one file.
    for (size_t i = first; i < files.size(); ++i)
      for (size_t j = first; j < files.size(); ++j) {
        // With names p, q, q the file p gets a single companion q, and neither q gets the other.
        const auto named = [&](const TPxLoadSourceRec &ARec) { return ARec.Name == files[j].Name; };
        if (files[j].Name != files[i].Name &&
            std::none_of(files[i].Companions.begin(), files[i].Companions.end(), named))
          files[i].Companions.push_back({files[j].Name, PxLowerExtension(files[j].Name), files[j].Bytes.data(),
                                         static_cast<int32_t>(files[j].Bytes.size())});
      }
  }
  return files;
}

// The set sorts the lengths and merges repeats. For 1000 bytes and AEveryBelow 128 it holds 0 to
// 127, then 140, 156 and so on up to 984, then 985 to 999. An empty file yields just 0.
std::vector<size_t> CutLengths(size_t ASize, size_t AEveryBelow) {
  constexpr size_t Spread = 64, Last = 16;
  std::set<size_t> lengths;
  for (size_t length = 0; length < std::min(ASize, AEveryBelow); ++length)
    lengths.insert(length);
  for (size_t i = 0; i < Spread; ++i)
    lengths.insert(ASize * i / Spread);
  // The inner min keeps the unsigned subtraction from wrapping when the file is shorter than Last.
  for (size_t length = ASize - std::min(ASize, Last); length < ASize; ++length)
    lengths.insert(length);
  return {lengths.begin(), lengths.end()};
}

const TPxSourceEngineClass *ReaderNamed(const std::string &AName) {
  for (const TPxSourceEngineClass *cls : RegisteredReaders())
    if (cls->ClassName() == AName)
      return cls;
  return nullptr;
}

bool SamePicture(const TBitmap32 &A, const TBitmap32 &B) {
  if (A.Width() != B.Width() || A.Height() != B.Height())
    return false;
  // Equal sizes were established above, so both buffers hold as many pixels as are compared.
  return std::equal(A.Bits(), A.Bits() + static_cast<size_t>(A.Width()) * A.Height(), B.Bits());
}
