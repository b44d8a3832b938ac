/*
 * Holds file bytes, offers them to a list of reader classes and keeps the accepting engines
 * ranked, highest first. Data flows from a load source through each class's CanOpen and Create
 * into engines; when none accept, a +3DOS or Hobeta header is stripped and the payload is offered
 * in the same way. Engines keep a plain pointer to their source, so the source must outlive them.
 * Byte access for walking readers goes through TPxMemoryReader, whose Take and Skip do the bounds
 * checks. The pixel writers unpack bytes into index values and end in PutPixels, which clips to
 * the bitmap.
 */
#include "PxSourceEngines.h"

#include "Classes.h"
#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxPalette.h"
#include "PxTextCompare.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// Only the length of PxWithoutExtension's result is used: what follows that many characters of
// AName is the extension.
std::string PxLowerExtension(std::string_view AName) {
  return LowerCase(AName.substr(PxWithoutExtension(AName).size()));
}

// ---- Load sources ----

TPxLoadSource::~TPxLoadSource() = default;

const TPxLoadSourceRec *TPxLoadSource::GetFile(std::string_view) const {
  return nullptr;
}

// The extension is taken before AName is moved away. The bytes are not copied, so AData must stay
// valid as long as this source is read.
void TPxLoadSource::SetFile(std::string AName, const uint8_t *AData, int32_t ASize) {
  FExt = PxLowerExtension(AName);
  FFileName = std::move(AName);
  FData = AData;
  FSize = ASize;
}

std::unique_ptr<TPxSourceEngineList>
TPxLoadSource::MatchSourceEngines(const std::vector<const TPxSourceEngineClass *> &AClasses) {
  try {
    auto list = std::make_unique<TPxSourceEngineList>();
    for (const TPxSourceEngineClass *cls : AClasses) {
      // This inner try is per class, so one reader that raises costs only its own entry and the
      // loop goes on.
      try {
        const uint8_t flags = cls->CanOpen(*this);
        if (flags == 0)
          continue;
        std::unique_ptr<TPxSourceEngine> engine = cls->Create(*this);
        // The flags are stored only after Create, so an engine's constructor cannot see them. For
        // the rank, flags 10 (2 + 8) give 4 + 1 = 5, while flag 1 alone gives 8, above the 7 that
        // 2, 4 and 8 reach together.
        engine->MatchFlags = flags;
        // The flag bits in reverse order: a content match outranks every combination of the others.
        engine->Rank = ((flags & 1) ? 8 : 0) + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 2 : 0) + ((flags & 8) ? 1 : 0);
        list->Add(std::move(engine));
      } catch (const std::exception &) {
        // A reader that cannot open the file is passed over without a message.
      }
    }
    list->Sort();
    return list;
  } catch (const std::exception &) {
    return nullptr;
  }
}

std::unique_ptr<TPxSourceEngineList>
TPxLoadSource::FindSourceEngines(const std::vector<const TPxSourceEngineClass *> &AClasses) {
  std::unique_ptr<TPxSourceEngineList> list = MatchSourceEngines(AClasses);
  // An existing FInner ends the search here: engines from an earlier call may still point to it,
  // and making a new one would free it under them.
  if ((list && list->Count() > 0) || FInner)
    return list;
  const uint8_t *payload = nullptr;
  int32_t payloadSize = 0;
  // The header test has already proved that the file length matches, so the payload is simply the
  // rest: a file of 7040 bytes gives 6912.
  if (FSize > 128 && PxIsPlus3DosHeader(FData, FSize)) {
    payload = FData + 128;
    payloadSize = FSize - 128;
  } else if (FSize >= 18 && PxIsHobetaHeader(FData, FSize)) {
    payload = FData + 17;
    // The length field counts real data, while the file is padded to whole sectors: length 300
    // takes two sectors, a file of 17 + 512 = 529 bytes, and the payload is the first 300.
    payloadSize = LE16(FData + 11);
    // The header's length may claim less than its sectors hold, never more than the file has.
    payloadSize = std::min(payloadSize, FSize - 17);
  } else {
    return list;
  }
  list.reset();
  // The payload lies inside this source's own buffer, so the inner source must not free it
  // (false). Being a memory source, it also offers no companion files.
  FInner = std::make_unique<TPxMemoryLoadSource>("file.dat", payload, payloadSize, false);
  // MatchSourceEngines, not FindSourceEngines, so a second header inside the payload is not
  // unwrapped.
  list = FInner->MatchSourceEngines(AClasses);
  // The readers see the payload as "file.dat", but what the user opened (and what exported palettes are
  // named after) is this file.
  if (list)
    for (int32_t i = 0; i < list->Count(); ++i)
      list->GetEngine(i).Name = FFileName;
  return list;
}

void PxCheckInputFile(const std::string &AFileName) {
  CheckReadableFile(AFileName);
  std::error_code ec;
  // When the size cannot be found, file_size sets ec and this check stays silent rather than
  // calling the file empty.
  if (fs::file_size(AFileName, ec) == 0 && !ec)
    throw Exception("The file \"" + AFileName + "\" is empty");
}

void PxCheckLoadFile(const std::string &AFileName) {
  PxCheckInputFile(AFileName);
  std::error_code ec;
  const uintmax_t size = fs::file_size(AFileName, ec);
  // The bound is the counterpart of the test in TPxFileLoadSource::GetFile: a file of exactly
  // 10485760 bytes is not loaded there and is reported here.
  if (!ec && size >= static_cast<uintmax_t>(PxMaxLoadFileSize))
    throw Exception("The file \"" + AFileName + "\" is " + std::to_string(size) +
                    " bytes long; native picture files are read only when smaller than 10 MiB (" +
                    std::to_string(PxMaxLoadFileSize) + " bytes)");
}

std::string_view TPxSourceEngineClass::MainExtensionOf(std::string_view) const {
  return {};
}

std::string TPxSourceEngineClass::RefusalOf(const TPxLoadSource &) const {
  return {};
}

// Works in two passes over the classes: first for a main file that the opened one belongs to,
// then, only if no class names one, for the refusal texts. Each way through ends in an Exception.
void PxRaiseNoReader(const TPxLoadSource &ASource, const std::vector<const TPxSourceEngineClass *> &AClasses) {
  // The main file's extension in the companion's case: "pic.TIAC" goes with "pic.TIAP".
  const std::string &name = ASource.FileName();
  // Ext() is in lower case but as long as the extension in the name, so its size is enough to cut
  // the stem: "pic.TIAC" gives "pic".
  const std::string stem = name.substr(0, name.size() - ASource.Ext().size());
  // The case is read from the name itself, since Ext() has lost it. One capital is enough, so
  // "pic.Tiac" also leads to "pic.TIAP".
  const bool upper = std::any_of(name.end() - static_cast<std::ptrdiff_t>(ASource.Ext().size()), name.end(),
                                 [](char c) { return c >= 'A' && c <= 'Z'; });
  std::vector<std::string> mains;
  for (const TPxSourceEngineClass *cls : AClasses) {
    std::string main(cls->MainExtensionOf(ASource.Ext()));
    if (main.empty())
      continue;
    if (upper)
      std::transform(main.begin(), main.end(), main.begin(),
                     [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    main = "\"" + stem + main + "\"";
    // Several classes may name the same main file; it is listed once, in class order.
    if (std::find(mains.begin(), mains.end(), main) == mains.end())
      mains.push_back(main);
  }
  if (mains.empty()) {
    std::vector<std::string> refusals;
    for (const TPxSourceEngineClass *cls : AClasses) {
      std::string refusal = cls->RefusalOf(ASource);
      // Classes that share a refusal text would otherwise repeat it line by line.
      if (!refusal.empty() && std::find(refusals.begin(), refusals.end(), refusal) == refusals.end())
        refusals.push_back(std::move(refusal));
    }
    if (refusals.empty())
      throw Exception("Unknown image type");
    std::string text;
    for (size_t i = 0; i < refusals.size(); ++i)
      text.append(i == 0 ? "" : "\n").append(refusals[i]);
    throw Exception(text);
  }
  std::string files;
  for (size_t i = 0; i < mains.size(); ++i)
    files.append(i == 0 ? "" : " or ").append(mains[i]);
  throw Exception("\"" + name + "\" goes with a picture file and holds no picture of its own: open " + files +
                  " instead");
}

TPxFileLoadSource::TPxFileLoadSource(const std::string &AFileName) {
  // FFolder keeps its slash and must be set before GetFile is called, because GetFile looks in it.
  // A bare name leaves it empty.
  const size_t slash = AFileName.find_last_of('/');
  std::string name = AFileName;
  if (slash != std::string::npos) {
    FFolder = AFileName.substr(0, slash + 1);
    name = AFileName.substr(slash + 1);
  }
  // The opened file is loaded like a companion, so it becomes the first cache entry and a later
  // request for its own name finds the same bytes. FileName() takes the spelling found on disk;
  // when nothing is found the given name is kept for messages.
  if (const TPxLoadSourceRec *rec = GetFile(name))
    SetFile(rec->Name, rec->Data, rec->Size);
  else
    SetFile(name, nullptr, 0);
}

TPxFileLoadSource::~TPxFileLoadSource() {
  ClearCache();
}

// The records handed out by GetFile and the bytes behind Data() live in these entries, so neither
// may be used after this call.
void TPxFileLoadSource::ClearCache() {
  FCache.clear();
}

namespace {

// The path of the folder's file named AName: the exact name when such a file exists, else the first
// (in byte order) of the folder's files whose name equals AName ignoring case; empty when none.
std::string FindFileIgnoringCase(const std::string &AFolder, std::string_view AName) {
  std::error_code ec;
  const fs::path exact = fs::path(AFolder + std::string(AName));
  // The exact name is tried before the folder is listed, so it wins over spellings that differ
  // only in case.
  if (fs::is_regular_file(exact, ec))
    return exact.string();
  std::string best;
  // An empty folder means the current one, but an empty path cannot be listed, hence ".". The
  // result is still built from AFolder and gets no "./" in front.
  const fs::path folder = AFolder.empty() ? fs::path(".") : fs::path(AFolder);
  // The error_code forms keep the listing from raising; an error ends the loop and the best name
  // found so far is used.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_regular_file(typeError))
      continue;
    const std::string name = it->path().filename().string();
    // Directory order is unspecified, so the smallest name is taken to make the choice repeatable:
    // for "pic.pal", "PIC.PAL" wins over "Pic.pal" because 'I' sorts before 'i'.
    if (PxSameText(name, AName) && (best.empty() || name < best))
      best = name;
  }
  return best.empty() ? std::string() : AFolder + best;
}

} // namespace

// Const for its callers, yet it fills the mutable cache. Loaded and unreadable files are both
// remembered, so neither is opened twice; a name that was not found is not remembered and is
// looked up again.
const TPxLoadSourceRec *TPxFileLoadSource::GetFile(std::string_view AName) const {
  try {
    for (const auto &entry : FCache)
      if (PxSameText(entry->Rec.Name, AName))
        return &entry->Rec;
    // A name with a slash could lead out of the folder, so only plain names are looked up.
    if (AName.empty() || AName.find('/') != std::string_view::npos)
      return nullptr;
    const std::string path = FindFileIgnoringCase(FFolder, AName);
    if (path.empty())
      return nullptr;
    auto entry = std::make_unique<TEntry>();
    // The path starts with FFolder in both cases of FindFileIgnoringCase, so cutting off that
    // length leaves the name as it is on disk.
    entry->Rec.Name = path.substr(FFolder.size());
    entry->Rec.Ext = PxLowerExtension(AName);
    std::FILE *file = std::fopen(path.c_str(), "rb");
    // Each step runs only if the ones before it succeeded; ok then decides between a loaded and an
    // Unreadable entry.
    bool ok = file && std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    // The size is tested before the buffer is allocated, and it also makes the later cast to
    // int32_t lossless. The seek returns to the start after the jump to the end that measured the
    // file.
    ok = ok && size >= 0 && size < PxMaxLoadFileSize && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
      entry->Bytes.resize(static_cast<size_t>(size));
      // An empty file counts as loaded with Size 0, without a read. A read that delivers fewer
      // bytes than measured fails the whole file, so no half-filled buffer is handed out.
      ok =
          size == 0 || std::fread(entry->Bytes.data(), 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
    }
    if (file)
      std::fclose(file);
    if (ok) {
      entry->Rec.Size = static_cast<int32_t>(size);
      entry->Rec.Data = entry->Bytes.data();
      ++FLoadCount;
    } else {
      // Data and Size keep their defaults of nullptr and 0 here, which is what callers of an
      // Unreadable record rely on.
      entry->Bytes.clear();
      entry->Rec.Unreadable = true;
    }
    // Moving the pointer leaves the entry itself in place, so the returned record stays valid when
    // FCache grows later.
    FCache.push_back(std::move(entry));
    return &FCache.back()->Rec;
  } catch (const std::exception &) {
    return nullptr;
  }
}

TPxMemoryLoadSource::TPxMemoryLoadSource(const std::string &AName, const uint8_t *AData, int32_t ASize, bool AOwnsData)
    : FOwnsData(AOwnsData) {
  // A negative size becomes 0, so Size() can be compared without a sign check.
  SetFile(AName, AData, std::max(ASize, 0));
}

TPxMemoryLoadSource::~TPxMemoryLoadSource() {
  if (FOwnsData)
    delete[] Data();
}

// ---- +3DOS and Hobeta headers ----

bool PxIsPlus3DosHeader(const uint8_t *AData, int32_t ASize) {
  if (!AData || ASize <= 128)
    return false;
  if (std::memcmp(AData, "PLUS3DOS\x1A", 9) != 0)
    return false;
  // The length field counts the header too, so it has to equal the whole file size and not the
  // payload's.
  const uint32_t length = LE32(AData + 11);
  if (length != static_cast<uint32_t>(ASize))
    return false;
  uint32_t sum = 0;
  // The checksum is the sum of bytes 0 to 126 modulo 256, kept in byte 127, which is left out of
  // its own sum.
  for (int i = 0; i < 127; ++i)
    sum += AData[i];
  return (sum & 0xFF) == AData[127];
}

bool PxIsHobetaHeader(const uint8_t *AData, int32_t ASize) {
  if (!AData || ASize < 18)
    return false;
  const int32_t length = LE16(AData + 11);
  const int32_t sectors = AData[14];
  if (length == 0 || AData[13] != 0 || sectors < 1)
    return false;
  // The file must be the 17-byte header plus whole 256-byte sectors, and the sector count must be
  // the length rounded up: 6912 bytes need (6912 + 255) / 256 = 27 sectors, a file of 6929 bytes.
  if (ASize != 17 + 256 * sectors || sectors != (length + 255) / 256)
    return false;
  uint32_t sum = 0;
  // Each of the 15 bytes before the checksum adds 257 times its value plus its position; the
  // positions alone add 105. The low 16 bits are compared with the stored word.
  for (int i = 0; i <= 14; ++i)
    sum += 257u * AData[i] + static_cast<uint32_t>(i);
  return (sum & 0xFFFF) == LE16(AData + 15);
}

// ---- Memory reader ----

void TPxMemoryReader::Init(const uint8_t *AData, int32_t ASize) {
  Current = AData;
  // Null data gets nothing left whatever ASize says, so a read of one byte or more fails before
  // the pointer is followed. Init also revives a reader that a Skip had ended.
  Left = AData ? std::max(ASize, 0) : 0;
}

bool TPxMemoryReader::ReadByte(uint8_t &AValue) {
  return Read(&AValue, 1);
}

// Like the other typed reads, it assigns AValue only after Take has succeeded, so a failed read
// leaves the caller's value alone.
bool TPxMemoryReader::ReadWord(uint16_t &AValue) {
  const uint8_t *p;
  if (!Take(p, 2))
    return false;
  AValue = LE16(p);
  return true;
}

bool TPxMemoryReader::ReadDWord(uint32_t &AValue) {
  const uint8_t *p;
  if (!Take(p, 4))
    return false;
  AValue = LE32(p);
  return true;
}

bool TPxMemoryReader::ReadTriple(uint32_t &AValue) {
  const uint8_t *p;
  if (!Take(p, 3))
    return false;
  AValue = LE24(p);
  return true;
}

bool TPxMemoryReader::Read(void *ABuffer, int64_t ACount) {
  const uint8_t *p;
  if (!Take(p, ACount))
    return false;
  // A count of 0 succeeds without memcpy, because the pointers may then be null and memcpy does
  // not allow that even for no bytes.
  if (ACount > 0)
    std::memcpy(ABuffer, p, static_cast<size_t>(ACount));
  return true;
}

bool TPxMemoryReader::Take(const uint8_t *&APointer, int64_t ACount) {
  APointer = nullptr;
  // The comparison is made in 64 bits before any narrowing; once ACount is known to be at most
  // Left, the cast below cannot lose anything. Left < 0 makes even a count of 0 fail after an
  // overlong Skip.
  if (ACount < 0 || Left < 0 || ACount > Left)
    return false;
  APointer = Current;
  if (ACount > 0) {
    Current += ACount;
    Left -= static_cast<int32_t>(ACount);
  }
  return true;
}

bool TPxMemoryReader::Skip(int64_t ACount) {
  if (ACount < 0 || Left < 0)
    return false;
  // Unlike Take, an overlong Skip does change the reader. With 5 bytes left, Skip(5) succeeds and
  // leaves 0, while Skip(6) moves to the end, sets Left to -1 and returns false.
  if (ACount > Left) {
    Current += Left;
    Left = -1;
    return false;
  }
  Current += ACount;
  Left -= static_cast<int32_t>(ACount);
  return true;
}

// ---- Source engines ----

TPxSourceEngine::TPxSourceEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
    : Source(&ASource), Name(ASource.FileName()), Description(AClass.ClassName()),
      Palette(std::make_unique<TPxPalette256>()), FClass(&AClass) {}

TPxSourceEngine::~TPxSourceEngine() = default;

std::unique_ptr<TPxBitmap> TPxSourceEngine::GetBitmap() {
  return nullptr;
}

void TPxSourceEngine::SelectPaletteVariant(int32_t, TPxPalette256 &) {}

// Returns the new count, not the index: the first type added gives 1 and sits at index 0.
int32_t TPxSourceEngine::AddPaletteType(TPxPaletteType AType) {
  PaletteTypes.push_back(AType);
  return PaletteTypeCount();
}

// Replaces the whole list but leaves PaletteType as it is; the returned type is there for the
// caller to use.
TPxPaletteType TPxSourceEngine::SetZxColorModelPaletteTypes() {
  PaletteTypes = {ptPulsar, ptColoredLinear, ptAlone};
  return ptColoredLinear;
}

TPxPaletteType TPxSourceEngine::GetPaletteType(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= PaletteTypeCount())
    RaiseListIndexError(AIndex);
  return PaletteTypes[AIndex];
}

void TPxSourceEngine::AddPaletteVariant(std::string AName, int32_t ABlock) {
  PaletteVariants.push_back({std::move(AName), ABlock});
}

const std::string &TPxSourceEngine::GetPaletteVariant(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= PaletteVariantCount())
    RaiseListIndexError(AIndex);
  return PaletteVariants[AIndex].Name;
}

int32_t TPxSourceEngine::GetPaletteVariantBlock(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= PaletteVariantCount())
    RaiseListIndexError(AIndex);
  return PaletteVariants[AIndex].Block;
}

// The first variant of that name wins. The empty name that PaletteVariant uses for the first
// variant is not translated here, so a caller has to handle it beforehand.
int32_t TPxSourceEngine::PaletteVariantBlock(std::string_view AName) const {
  for (const TPxPaletteVariant &variant : PaletteVariants)
    if (variant.Name == AName)
      return variant.Block;
  RaiseInternalError();
}

void TPxSourceEngine::NeedFramePalette() {
  // An existing frame palette is kept with its colours; only a missing one is created.
  if (!FramePalette)
    FramePalette = std::make_unique<TPxPalette256>();
}

void TPxSourceEngine::MakeMixPalette() {
  NeedFramePalette();
  // The colours are copied first because the mix is written into Palette, which is also where they
  // come from. Two colours become 4 mixes in 2 columns, enough for the values 0 to 3 of the
  // one-bit two-plane writers.
  FramePalette->Assign(Palette.get());
  Palette->BuildMixPalette(FramePalette.get(), 100, 0);
  PaletteColumns = FramePalette->GetCount();
}

void TPxSourceEngine::SetBWPalette(bool AInverted) {
  Palette->Clear();
  // The order of adding fixes the meaning of a set bit: value 1 is white normally and black when
  // AInverted.
  Palette->AddUniqueLinRGB(AInverted ? LinWhite : LinBlack);
  Palette->AddUniqueLinRGB(AInverted ? LinBlack : LinWhite);
  PaletteColumns = 2;
}

void TPxSourceEngine::SetBWMixPalette() {
  SetBWPalette(false);
  MakeMixPalette();
}

void TPxSourceEngine::SetSpectrumPalette(uint8_t ALevel) {
  Palette->Clear();
  // Bit 0 of the colour number is blue, bit 1 red and bit 2 green, so number 3 is (level, 0,
  // level), magenta. Numbers 8 to 15 repeat the order at 255, which is where SplitZxAttribute
  // sends bright colours.
  for (int half = 0; half < 2; ++half) {
    const uint8_t level = half == 0 ? ALevel : 255;
    for (int c = 0; c < 8; ++c)
      Palette->AddRGB((c & 2) ? level : 0, (c & 4) ? level : 0, (c & 1) ? level : 0);
  }
}

void TPxSourceEngine::SplitZxAttribute(uint8_t AAttribute, int32_t &APaper, int32_t &AInk) {
  // Ink is in bits 0 to 2 and paper in bits 3 to 5; bit 6 moves both to the bright half, and bit 7
  // is ignored. For example, 0x47 gives ink 7 + 8 = 15 and paper 0 + 8 = 8.
  AInk = AAttribute & 7;
  APaper = (AAttribute >> 3) & 7;
  if (AAttribute & 0x40) {
    AInk += 8;
    APaper += 8;
  }
}

bool TPxSourceEngine::ReadBytes(void *ADest, TPxMemoryReader &AReader, int32_t ACount) {
  return AReader.Read(ADest, ACount);
}

bool TPxSourceEngine::ReadBitReversedBytes(uint8_t *ADest, TPxMemoryReader &AReader, int32_t ACount) {
  const uint8_t *p;
  // All bytes are taken at once, so ADest is either filled completely or not touched.
  if (!AReader.Take(p, ACount))
    return false;
  for (int32_t i = 0; i < ACount; ++i) {
    uint8_t b = p[i], r = 0;
    // Bit n moves to bit 7 - n: 0xD0 (11010000) becomes 0x0B (00001011).
    for (int bit = 0; bit < 8; ++bit)
      r = static_cast<uint8_t>(r | (((b >> bit) & 1) << (7 - bit)));
    ADest[i] = r;
  }
  return true;
}

void TPxSourceEngine::PutPixels(TPxBitmap &ABitmap, int32_t AX, int32_t ARow, const int32_t *AValues, int32_t ACount) {
  if (ARow < 0 || ARow >= ABitmap.Height())
    return;
  // first and last bound the part of AValues that falls inside the row. At AX = -3 with 8 values,
  // first is 3 and five values are stored from x = 0; at AX = 252 in a width of 256, last is 4.
  // The 64-bit arithmetic keeps extreme values of AX from overflowing.
  const int64_t first = std::max<int64_t>(0, -int64_t{AX});
  const int64_t last = std::min<int64_t>(ACount, int64_t{ABitmap.Width()} - AX);
  if (first < last)
    ABitmap.SetPixels(static_cast<int32_t>(AX + first), ARow, AValues + first, static_cast<int32_t>(last - first));
}

namespace {

// Only the upper end is limited, which keeps the callers inside their fixed arrays. A negative
// count passes through, runs no loop and is dropped by PutPixels.
int32_t ClampCount(int32_t ACount, int32_t AMax) {
  return std::min(ACount, AMax);
}

// Takes ACount bytes from each reader and calls AWrite(byte A, byte B, i) for each pair; false (nothing
// taken or written) unless both readers have them.
template <class TWrite>
bool ForEachBytePair(TPxMemoryReader &AReaderA, TPxMemoryReader &AReaderB, int32_t ACount, TWrite AWrite) {
  const uint8_t *pa, *pb;
  // Both lengths are tested before the first Take, because bytes taken from A could not be put
  // back if B then turned out short.
  if (ACount < 0 || AReaderA.Left < ACount || AReaderB.Left < ACount || !AReaderA.Take(pa, ACount) ||
      !AReaderB.Take(pb, ACount))
    return false;
  for (int32_t i = 0; i < ACount; ++i)
    AWrite(pa[i], pb[i], i);
  return true;
}

// The pixel values of one byte's run in each plane (planes optional) and combined.
struct TPlaneRun {
  // The arrays start uninitialised and have room for the widest case, 8 pixels a byte; only the
  // first ACount entries may be read, so Put must get the count they were filled with.
  int32_t A[8], B[8], Combined[8];
  void Put(TPxBitmap &AMain, TPxBitmap *APlaneA, TPxBitmap *APlaneB, int32_t AX, int32_t ARow, int32_t ACount) const {
    if (APlaneA)
      TPxSourceEngine::PutPixels(*APlaneA, AX, ARow, A, ACount);
    if (APlaneB)
      TPxSourceEngine::PutPixels(*APlaneB, AX, ARow, B, ACount);
    TPxSourceEngine::PutPixels(AMain, AX, ARow, Combined, ACount);
  }
};

} // namespace

void TPxSourceEngine::Put1BitPixels(TPxBitmap &ABitmap, uint8_t AByte, int32_t APaper, int32_t AInk, int32_t AColumn,
                                    int32_t ARow, int32_t ACount) {
  ACount = ClampCount(ACount, 8);
  int32_t values[8];
  // The highest bit is the leftmost pixel: 0xA0 in column 2 puts ink at x = 16 and 18 and paper in
  // the rest of 16 to 23.
  for (int32_t i = 0; i < ACount; ++i)
    values[i] = (AByte & (0x80 >> i)) ? AInk : APaper;
  PutPixels(ABitmap, AColumn * 8, ARow, values, ACount);
}

void TPxSourceEngine::Put1BitNibblePixels(TPxBitmap &ABitmap, uint8_t AByte, int32_t APaper, int32_t AInk,
                                          int32_t AColumn, int32_t ARow, int32_t ACount) {
  ACount = ClampCount(ACount, 4);
  int32_t values[4];
  // Only the high four bits are looked at, and a column is 4 pixels wide: 0x90 gives ink, paper,
  // paper, ink.
  for (int32_t i = 0; i < ACount; ++i)
    values[i] = (AByte & (0x80 >> i)) ? AInk : APaper;
  PutPixels(ABitmap, AColumn * 4, ARow, values, ACount);
}

void TPxSourceEngine::Put2BitPixels(TPxBitmap &ABitmap, uint8_t AByte, int32_t AColumn, int32_t ARow, int32_t ACount) {
  ACount = ClampCount(ACount, 4);
  int32_t values[4];
  // The highest pair of bits comes first, so 0x1B gives the values 0, 1, 2, 3.
  for (int32_t i = 0; i < ACount; ++i)
    values[i] = (AByte >> (6 - 2 * i)) & 3;
  PutPixels(ABitmap, AColumn * 4, ARow, values, ACount);
}

bool TPxSourceEngine::Put2BitRow(TPxBitmap &ABitmap, TPxMemoryReader &AReader, int32_t AColumn, int32_t ARow,
                                 int32_t ACount) {
  const uint8_t *p;
  // A negative count is taken as 0 and writes nothing, whereas the two-plane row forms return
  // false for it.
  if (!AReader.Take(p, std::max(ACount, 0)))
    return false;
  for (int32_t i = 0; i < ACount; ++i)
    Put2BitPixels(ABitmap, p[i], AColumn + i, ARow, 4);
  return true;
}

void TPxSourceEngine::Put4BitPixels(TPxBitmap &ABitmap, uint8_t AByte, int32_t AColumn, int32_t ARow, int32_t ACount) {
  // The low nibble is the left pixel, so 0x3A gives 10 and then 3. PutTwo4BitPlanePixels uses the
  // opposite order.
  const int32_t values[2] = {AByte & 0x0F, AByte >> 4};
  PutPixels(ABitmap, AColumn * 2, ARow, values, ClampCount(ACount, 2));
}

void TPxSourceEngine::PutTwoPlanePixelsMsb(TPxBitmap &ACombined, TPxBitmap &APlaneA, TPxBitmap &APlaneB, uint8_t AByteA,
                                           uint8_t AByteB, int32_t AColumn, int32_t ARow, int32_t ACount) {
  ACount = ClampCount(ACount, 8);
  TPlaneRun run;
  for (int32_t i = 0; i < ACount; ++i) {
    run.A[i] = (AByteA >> (7 - i)) & 1;
    run.B[i] = (AByteB >> (7 - i)) & 1;
    // Plane A supplies the high bit: bytes 0xC0 and 0xA0 combine to 3, 2, 1 and then zeros.
    run.Combined[i] = run.A[i] * 2 + run.B[i];
  }
  run.Put(ACombined, &APlaneA, &APlaneB, AColumn * 8, ARow, ACount);
}

void TPxSourceEngine::PutTwoPlanePixelsLsb(TPxBitmap &ACombined, TPxBitmap &APlaneA, TPxBitmap &APlaneB, uint8_t AByteA,
                                           uint8_t AByteB, int32_t AColumn, int32_t ARow, int32_t ACount) {
  ACount = ClampCount(ACount, 8);
  TPlaneRun run;
  for (int32_t i = 0; i < ACount; ++i) {
    // Same combination as the Msb form, but bit 0 is the leftmost pixel.
    run.A[i] = (AByteA >> i) & 1;
    run.B[i] = (AByteB >> i) & 1;
    run.Combined[i] = run.A[i] * 2 + run.B[i];
  }
  run.Put(ACombined, &APlaneA, &APlaneB, AColumn * 8, ARow, ACount);
}

bool TPxSourceEngine::PutTwoPlaneRow(TPxBitmap &ACombined, TPxBitmap &APlaneA, TPxBitmap &APlaneB,
                                     TPxMemoryReader &AReaderA, TPxMemoryReader &AReaderB, int32_t AColumn,
                                     int32_t ARow, int32_t ACount) {
  // Each byte pair fills one column of 8 pixels, and i moves the column along. The bitmaps stay
  // untouched if either reader is short.
  return ForEachBytePair(AReaderA, AReaderB, ACount, [&](uint8_t a, uint8_t b, int32_t i) {
    PutTwoPlanePixelsMsb(ACombined, APlaneA, APlaneB, a, b, AColumn + i, ARow, 8);
  });
}

void TPxSourceEngine::PutTwo2BitPlanePixels(TPxBitmap &ACombined, TPxBitmap &APlaneA, TPxBitmap &APlaneB,
                                            uint8_t AByteA, uint8_t AByteB, int32_t AColumn, int32_t ARow,
                                            int32_t ACount) {
  ACount = ClampCount(ACount, 4);
  TPlaneRun run;
  for (int32_t i = 0; i < ACount; ++i) {
    run.A[i] = (AByteA >> (6 - 2 * i)) & 3;
    run.B[i] = (AByteB >> (6 - 2 * i)) & 3;
    // The factor 4 leaves room for B's values 0 to 3: A = 2 and B = 1 give 9, and the result stays
    // within 0 to 15.
    run.Combined[i] = run.A[i] * 4 + run.B[i];
  }
  run.Put(ACombined, &APlaneA, &APlaneB, AColumn * 4, ARow, ACount);
}

bool TPxSourceEngine::PutTwo2BitPlaneRow(TPxBitmap &ACombined, TPxBitmap &APlaneA, TPxBitmap &APlaneB,
                                         TPxMemoryReader &AReaderA, TPxMemoryReader &AReaderB, int32_t AColumn,
                                         int32_t ARow, int32_t ACount) {
  return ForEachBytePair(AReaderA, AReaderB, ACount, [&](uint8_t a, uint8_t b, int32_t i) {
    PutTwo2BitPlanePixels(ACombined, APlaneA, APlaneB, a, b, AColumn + i, ARow, 4);
  });
}

void TPxSourceEngine::PutTwo4BitPlanePixels(TPxBitmap &AMain, TPxBitmap *APlaneA, TPxBitmap *APlaneB, uint8_t AByteA,
                                            uint8_t AByteB, int32_t AColumn, int32_t ARow, int32_t ACount) {
  ACount = ClampCount(ACount, 2);
  TPlaneRun run;
  for (int32_t i = 0; i < ACount; ++i) {
    run.A[i] = (AByteA >> (4 - 4 * i)) & 15;
    run.B[i] = (AByteB >> (4 - 4 * i)) & 15;
    // The high nibble is the left pixel here. A = 3 and B = 10 give 58; the result fills 0 to 255.
    run.Combined[i] = run.A[i] * 16 + run.B[i];
  }
  run.Put(AMain, APlaneA, APlaneB, AColumn * 2, ARow, ACount);
}

bool TPxSourceEngine::PutTwo4BitPlaneRow(TPxBitmap &AMain, TPxBitmap *APlaneA, TPxBitmap *APlaneB,
                                         TPxMemoryReader &AReaderA, TPxMemoryReader &AReaderB, int32_t AColumn,
                                         int32_t ARow, int32_t ACount) {
  return ForEachBytePair(AReaderA, AReaderB, ACount, [&](uint8_t a, uint8_t b, int32_t i) {
    PutTwo4BitPlanePixels(AMain, APlaneA, APlaneB, a, b, AColumn + i, ARow, 2);
  });
}

void TPxSourceEngine::PutTwo1BitPlanePixels(TPxBitmap &AMain, TPxBitmap *APlaneA, TPxBitmap *APlaneB, uint8_t AByteA,
                                            uint8_t AByteB, int32_t APaperA, int32_t AInkA, int32_t APaperB,
                                            int32_t AInkB, int32_t AColumn, int32_t ARow, int32_t ACount) {
  ACount = ClampCount(ACount, 8);
  TPlaneRun run;
  for (int32_t i = 0; i < ACount; ++i) {
    run.A[i] = (AByteA & (0x80 >> i)) ? AInkA : APaperA;
    run.B[i] = (AByteB & (0x80 >> i)) ? AInkB : APaperB;
    // The factor is 16 although each plane has one bit, because paper and ink are colour numbers.
    // They have to be 0 to 15, as SplitZxAttribute gives them, for each pair to get its own value:
    // 15 over 8 is 248.
    run.Combined[i] = run.A[i] * 16 + run.B[i];
  }
  run.Put(AMain, APlaneA, APlaneB, AColumn * 8, ARow, ACount);
}

void TPxSourceEngine::SetEarlyEnd(std::string_view AData, std::string_view AShown) {
  EarlyEnd = std::string(AData) + " data that ends early: " + std::string(AShown);
}

std::string TPxSourceEngine::CompanionFault(const TPxLoadSourceRec &AFile, int32_t ANeeded) {
  // Tested first because an unreadable file has Size 0 and would otherwise be described as ending
  // early.
  if (AFile.Unreadable)
    return "cannot be read";
  if (ANeeded > 0 && AFile.Size < ANeeded)
    return "ends early (" + std::to_string(AFile.Size) + " of its " + std::to_string(ANeeded) + " bytes)";
  if (ANeeded > 0 && AFile.Size > ANeeded)
    return "has " + std::to_string(AFile.Size) + " bytes, not " + std::to_string(ANeeded);
  return "is not of that form";
}

void TPxSourceEngine::SetCompanionLeftOut(std::string_view AWhat, const TPxLoadSourceRec &AFile, int32_t ANeeded,
                                          std::string_view AShown) {
  // Shares EarlyEnd with SetEarlyEnd, so whichever is called later replaces the other's text.
  EarlyEnd = Name + " without its " + std::string(AWhat) + " \"" + AFile.Name + "\", which " +
             CompanionFault(AFile, ANeeded) + ": " + std::string(AShown);
}

// Built from the fields as they are now, so the size and depth have to be set before the call.
std::string TPxSourceEngine::SizeSuffix() const {
  std::string text(" ");
  text.append(std::to_string(Width)).append("x").append(std::to_string(Height));
  text.append("x").append(std::to_string(BitsPerPixel));
  return text;
}

// ---- Engine list ----

TPxSourceEngineList::~TPxSourceEngineList() {
  // Removing from the back fixes the order in which the engines are freed, which the vector's own
  // destructor does not promise.
  while (!FItems.empty())
    FItems.pop_back();
}

// The returned index holds only until Sort moves the engines.
int32_t TPxSourceEngineList::Add(std::unique_ptr<TPxSourceEngine> AEngine) {
  FItems.push_back(std::move(AEngine));
  return Count() - 1;
}

TPxSourceEngine &TPxSourceEngineList::GetEngine(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    RaiseListIndexError(AIndex);
  return *FItems[AIndex];
}

void TPxSourceEngineList::Sort() {
  int32_t upper = Count() - 1;
  bool swapped = true;
  while (swapped && upper > 0) {
    swapped = false;
    // Each pass carries the lowest rank to position upper, so the next pass can stop one earlier:
    // 1, 5, 8 becomes 5, 8, 1 and then 8, 5, 1. The strict comparison leaves equal ranks in class
    // order, and a pass without a swap ends the sort.
    for (int32_t i = 0; i < upper; ++i)
      if (FItems[i + 1]->Rank > FItems[i]->Rank) {
        std::swap(FItems[i], FItems[i + 1]);
        swapped = true;
      }
    --upper;
  }
}
