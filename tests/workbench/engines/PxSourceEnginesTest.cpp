/*
 * Checks how native picture files are loaded and matched to readers: the source with its companion
 * files, the ranking of the readers' answers, the removal of +3DOS and Hobeta headers, the refusal
 * messages, and the bounded byte and pixel helpers. A source asks each reader class for flags and
 * builds a ranked list of engines; when no reader takes the file as it is, a valid header is
 * stripped and the payload is offered as an inner source. Fake readers give fixed answers, and two
 * builders make files with consistent headers that the tests then damage one field at a time. The
 * memory sources point into the caller's bytes, so each buffer has to outlive its source.
 */
#include "PxSourceEngines.h"

#include "ExpectRaises.h"
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxReaderToolkit.h"
#include "PxTextCompare.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>

namespace fs = std::filesystem;

namespace {

// A reader class that answers fixed flags, or accepts files of one extension with flag 2.
class TFakeReader final : public TPxSourceEngineClass {
public:
  TFakeReader(std::string AName, uint8_t AFlags, std::string AExt = {}, bool AThrows = false)
      : FName(std::move(AName)), FFlags(AFlags), FExt(std::move(AExt)), FThrows(AThrows) {}
  std::string_view ClassName() const override { return FName; }
  uint8_t CanOpen(TPxLoadSource &ASource) const override {
    // An extension given to the constructor overrides the flags: a reader made with flags 0 and
    // .dat still answers 2 for a .dat file. It has to be given in lower case with its dot, because
    // Ext() returns that form.
    if (!FExt.empty())
      return ASource.Ext() == FExt ? 2 : 0;
    return FFlags;
  }
  std::unique_ptr<TPxSourceEngine> Create(TPxLoadSource &ASource) const override {
    // The reader has already accepted the file by now, so this stands for a file that looks right
    // and fails in decoding.
    if (FThrows)
      throw Exception("cannot decode");
    return std::make_unique<TPxSourceEngine>(*this, ASource);
  }

private:
  std::string FName;
  uint8_t FFlags;
  std::string FExt;
  bool FThrows;
};

// Reads the names in ranked order. A fake engine's Description is its class name, so the list
// shows which readers were kept and where.
std::vector<std::string> Names(const TPxSourceEngineList &AList) {
  std::vector<std::string> names;
  for (int i = 0; i < AList.Count(); ++i)
    names.push_back(AList.GetEngine(i).Description);
  return names;
}

// The shared temporary folder with a helper that writes a file of ASize bytes of AFill.
class TempFolder : public TTempFolder {
public:
  std::string File(const std::string &AName, size_t ASize, uint8_t AFill = 0x55) const {
    return Write(AName, std::string(ASize, static_cast<char>(AFill)));
  }
};

// Builds a 128-byte +3DOS header followed by APayload bytes of 0xAB. The size field and the
// checksum are both correct, so a test can break either one alone.
std::vector<uint8_t> Plus3DosFile(size_t APayload) {
  std::vector<uint8_t> file(128 + APayload, 0xAB);
  std::fill(file.begin(), file.begin() + 128, 0);
  std::memcpy(file.data(), "PLUS3DOS\x1A", 9);
  const uint32_t size = static_cast<uint32_t>(file.size());
  // The size counts the header too and is stored low byte first: a payload of 6912 gives 7040 =
  // 0x1B80, so offsets 11 to 14 hold 80 1B 00 00.
  for (int i = 0; i < 4; ++i)
    file[11 + i] = static_cast<uint8_t>(size >> (8 * i));
  // The checksum is the sum of the first 127 bytes modulo 256. It covers the size field, so it has
  // to be written last.
  file[127] = static_cast<uint8_t>(std::accumulate(file.begin(), file.begin() + 127, 0u));
  return file;
}

// Builds a 17-byte Hobeta header followed by whole 256-byte sectors. The length field keeps the
// exact byte count while the data is rounded up: 6912 fills 27 sectors, and 6000 takes 24 sectors,
// or 6144 bytes.
std::vector<uint8_t> HobetaFile(uint16_t ALength) {
  const int sectors = (ALength + 255) / 256;
  std::vector<uint8_t> file(17 + 256 * sectors, 0xCD);
  // Nine bytes: a name padded with a space to eight characters, then the type letter.
  std::memcpy(file.data(), "picture C", 9);
  file[9] = file[10] = 0;
  file[11] = ALength & 0xFF;
  file[12] = ALength >> 8;
  file[13] = 0;
  file[14] = static_cast<uint8_t>(sectors);
  uint32_t sum = 0;
  // Each of bytes 0 to 14 adds itself times 257 plus its offset, so those bytes must be final
  // before this loop. The total can pass 16 bits; its low 16 are stored, low byte first.
  for (int i = 0; i <= 14; ++i)
    sum += 257u * file[i] + i;
  file[15] = sum & 0xFF;
  file[16] = (sum >> 8) & 0xFF;
  return file;
}

} // namespace

TEST(LoadSource, FileSizeLimitIsExclusive) {
  TempFolder folder;
  const std::string under = folder.File("under.scr", PxMaxLoadFileSize - 1);
  const std::string at = folder.File("at.scr", PxMaxLoadFileSize);
  EXPECT_EQ(TPxFileLoadSource(under).Size(), PxMaxLoadFileSize - 1);
  // A file at the limit raises nothing: it reports size 0 and no data, and an absent file reports
  // size 0 as well. Callers have to test the size.
  TPxFileLoadSource tooLarge(at);
  EXPECT_EQ(tooLarge.Size(), 0);
  EXPECT_EQ(tooLarge.Data(), nullptr);
  EXPECT_EQ(TPxFileLoadSource(folder.Path() + "missing.scr").Size(), 0);
}

TEST(LoadSource, CompanionLookupIgnoresCaseAndCaches) {
  TempFolder folder;
  const std::string main = folder.File("Pic.SCR", 6912);
  folder.File("PIC.Pal", 48, 7);
  TPxFileLoadSource source(main);
  ASSERT_EQ(source.Size(), 6912);
  EXPECT_EQ(source.Ext(), ".scr");
  // The opened file counts as the first load.
  EXPECT_EQ(source.LoadCount(), 1);
  // The opened file in another case: the cached entry, no second read.
  const TPxLoadSourceRec *self = source.GetFile("pic.scr");
  ASSERT_NE(self, nullptr);
  // The same data address shows that the lookup returned the opened file's own entry and not a
  // second copy.
  EXPECT_EQ(self->Data, source.Data());
  EXPECT_EQ(source.LoadCount(), 1);
  // A companion whose case differs on disk.
  const TPxLoadSourceRec *pal = source.GetFile("pic.pal");
  ASSERT_NE(pal, nullptr);
  EXPECT_EQ(pal->Size, 48);
  EXPECT_EQ(pal->Name, "PIC.Pal"); // as on disk: what a message about it names
  EXPECT_EQ(pal->Ext, ".pal");
  EXPECT_EQ(pal->Data[0], 7);
  // Entries stay where they are when more files are loaded.
  folder.File("pic.atr", 768);
  EXPECT_NE(source.GetFile("PIC.ATR"), nullptr);
  // The address is unchanged after another load, so a reader may keep a record's pointer while it
  // asks for more companions.
  EXPECT_EQ(source.GetFile("pic.pal"), pal);
  // One load each for the picture, the palette and the .atr file; repeated lookups add nothing.
  EXPECT_EQ(source.LoadCount(), 3);
  EXPECT_EQ(source.GetFile("nothing.pal"), nullptr);
  EXPECT_EQ(source.GetFile("../escape"), nullptr);
}

// A companion that is there but cannot be loaded is told from one that is not there, so that a reader can
// say it shows the picture without it.
TEST(LoadSource, ACompanionThatCannotBeLoadedIsThereButUnreadable) {
  TempFolder folder;
  const std::string main = folder.File("pic.scr", 6912);
  folder.File("pic.pal", 0);
  std::filesystem::resize_file(folder.File("pic.pals", 1), PxMaxLoadFileSize); // sparse: nothing written
  TPxFileLoadSource source(main);
  // A lookup has three outcomes to tell apart: null when no such file exists, a record of size 0
  // for an empty file, and a record marked Unreadable for one that exists but was not loaded. Size
  // 0 alone does not separate the last two.
  const TPxLoadSourceRec *empty = source.GetFile("pic.pal");
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->Unreadable);
  EXPECT_EQ(empty->Size, 0);
  const TPxLoadSourceRec *tooLarge = source.GetFile("PIC.PALS");
  ASSERT_NE(tooLarge, nullptr);
  EXPECT_TRUE(tooLarge->Unreadable);
  EXPECT_EQ(tooLarge->Data, nullptr);
  EXPECT_EQ(tooLarge->Size, 0);
  EXPECT_EQ(tooLarge->Name, "pic.pals");           // as on disk
  EXPECT_EQ(source.GetFile("pic.pals"), tooLarge); // cached, not tried again
  EXPECT_FALSE(source.GetFile("pic.scr")->Unreadable);
  EXPECT_EQ(source.GetFile("pic.kit"), nullptr);
}

TEST(SourceEngine, APictureShownWithoutItsCompanionSaysWhichFileAndWhy) {
  static const uint8_t bytes[4] = {};
  TPxMemoryLoadSource source("mode0.scr", bytes, 4, false);
  TFakeReader reader("reader", 1);
  TPxSourceEngine engine(reader, source);
  // The record carries no data, because the wording depends on the name, the size and the
  // Unreadable mark.
  const auto file = [](int32_t ASize, bool AUnreadable) {
    TPxLoadSourceRec rec;
    rec.Name = "Mode0.PAL";
    rec.Size = ASize;
    rec.Unreadable = AUnreadable;
    return rec;
  };
  // Unreadable outranks the size, otherwise its size 0 would be told as a file that ends early. A
  // file of exactly the needed size is faulted for its form, and Needed 0 means that no size is
  // demanded, so 36 bytes are faulted for their form too.
  const struct {
    TPxLoadSourceRec File;
    int32_t Needed;
    const char *Fault;
  } cases[] = {
      {file(100, false), 367, "ends early (100 of its 367 bytes)"},
      {file(0, false), 367, "ends early (0 of its 367 bytes)"},
      {file(400, false), 367, "has 400 bytes, not 367"},
      {file(367, false), 367, "is not of that form"},
      {file(36, false), 0, "is not of that form"},
      {file(0, true), 367, "cannot be read"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(TPxSourceEngine::CompanionFault(c.File, c.Needed), c.Fault) << c.File.Size;
    // One engine serves all the cases, so each call has to replace the previous text and not
    // append to it.
    engine.SetCompanionLeftOut("palette file", c.File, c.Needed, "the picture shows the inks its screen stores");
    EXPECT_EQ(engine.EarlyEnd, std::string("mode0.scr without its palette file \"Mode0.PAL\", which ") + c.Fault +
                                   ": the picture shows the inks its screen stores");
  }
}

TEST(LoadSource, NamePartsAroundTheExtensionDot) {
  // Apart from letter case, stem and extension joined give the name back. The extension keeps its
  // dot, which is why "pic." and "pic" differ: one has the extension "." and the other none.
  struct {
    const char *Name, *Stem, *Ext;
  } cases[] = {
      {"pic.SC5", "pic", ".sc5"},
      {"my.pic.v.sc5", "my.pic.v", ".sc5"}, // several dots: only the last starts the extension
      {"pic", "pic", ""},
      {"pic.", "pic", "."},
      {".pals", "", ".pals"},
      {"my.dir/pic", "my.dir/pic", ""}, // a dot in a folder is no extension
      {"my.dir/pic.pl5", "my.dir/pic", ".pl5"},
      {"", "", ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(PxWithoutExtension(c.Name), c.Stem) << c.Name;
    EXPECT_EQ(PxLowerExtension(c.Name), c.Ext) << c.Name;
  }
}

TEST(LoadSource, MemorySourceHasNoCompanions) {
  static const uint8_t bytes[4] = {1, 2, 3, 4};
  TPxMemoryLoadSource source("Screen.SCR", bytes, 4, false);
  EXPECT_EQ(source.Ext(), ".scr");
  EXPECT_EQ(source.Size(), 4);
  // Even its own name finds nothing here, whereas a file source answers its own name with the
  // opened entry.
  EXPECT_EQ(source.GetFile("Screen.SCR"), nullptr);
}

TEST(SourceEngineMatching, RanksByFlagsThenRegistrationOrder) {
  static const uint8_t bytes[8] = {};
  TPxMemoryLoadSource source("x.scr", bytes, 8, false);
  // (flags -> rank): 1+8 -> 9, 1+2 -> 12, 4 -> 2, 8 -> 1, 2 -> 4, 2 -> 4, refused, constructor fails.
  TFakeReader a("content+size", 1 | 8), b("content+ext", 1 | 2), c("name", 4), d("size", 8), e("ext1", 2), f("ext2", 2),
      g("refuses", 0), h("throws", 1, {}, true);
  TPxMemoryLoadSource src("x.scr", bytes, 8, false);
  // The rank weighs the flags in reverse: 1 counts 8, 2 counts 4, 4 counts 2 and 8 counts 1. So 1
  // + 2 ranks 8 + 4 = 12 and beats 1 + 8 with 8 + 1 = 9, although its flags are the smaller
  // number.
  auto list = src.MatchSourceEngines({&a, &b, &c, &d, &e, &f, &g, &h});
  ASSERT_TRUE(list);
  // The two readers of rank 4 keep the order they were given in. The reader that answered 0 and
  // the one whose constructor threw are left out, and the exception does not reach the caller.
  EXPECT_EQ(Names(*list), (std::vector<std::string>{"content+ext", "content+size", "ext1", "ext2", "name", "size"}));
  EXPECT_EQ(list->GetEngine(0).Rank, 12);
  EXPECT_EQ(list->GetEngine(1).Rank, 9);
  // Flags and rank agree here by symmetry: 1 + 8 reversed is 8 + 1.
  EXPECT_EQ(list->GetEngine(1).MatchFlags, 9);
  EXPECT_EQ(list->GetEngine(0).Name, "x.scr");
  EXPECT_EQ(list->GetEngine(0).Source, &src);
}

TEST(SourceEngineMatching, HeadersAreHonouredOnlyWhenValid) {
  // This reader takes .dat names alone and the files are called pic.bin, so a match proves that
  // the header was removed and the payload offered as file.dat.
  TFakeReader datReader("dat", 0, ".dat");
  struct Case {
    const char *what;
    std::vector<uint8_t> file;
    bool unwrapped;
    int32_t payload;
  };
  std::vector<Case> cases;
  cases.push_back({"+3DOS", Plus3DosFile(6912), true, 6912});
  auto badSum = Plus3DosFile(6912);
  badSum[127] ^= 1;
  cases.push_back({"+3DOS wrong checksum", badSum, false, 0});
  auto badSize = Plus3DosFile(6912);
  // The extra byte leaves the header's checksum valid, so the size comparison alone has to refuse
  // this file.
  badSize.push_back(0);
  cases.push_back({"+3DOS size field differs", badSize, false, 0});
  // The header is consistent but nothing follows it, and an empty payload is not unwrapped.
  cases.push_back({"+3DOS of 128 bytes", Plus3DosFile(0), false, 0});
  cases.push_back({"Hobeta", HobetaFile(6912), true, 6912});
  // The payload is cut to the 6000 bytes of the length field, not the 6144 that the 24 sectors
  // hold.
  cases.push_back({"Hobeta length below its sectors", HobetaFile(6000), true, 6000});
  auto hobetaExtra = HobetaFile(6912);
  // Header and checksum stay valid, but 6913 data bytes are not a multiple of 256.
  hobetaExtra.push_back(0);
  cases.push_back({"Hobeta not whole sectors", hobetaExtra, false, 0});
  auto hobetaSum = HobetaFile(6912);
  hobetaSum[15] ^= 1;
  cases.push_back({"Hobeta wrong checksum", hobetaSum, false, 0});
  auto hobeta17 = HobetaFile(1);
  // HobetaFile(1) makes 273 bytes; the cut leaves the header without its sector.
  hobeta17.resize(17);
  cases.push_back({"17 bytes", hobeta17, false, 0});
  for (const Case &c : cases) {
    TPxMemoryLoadSource source("pic.bin", c.file.data(), static_cast<int32_t>(c.file.size()), false);
    auto list = source.FindSourceEngines({&datReader});
    ASSERT_TRUE(list) << c.what;
    EXPECT_EQ(list->Count(), c.unwrapped ? 1 : 0) << c.what;
    EXPECT_EQ(source.Inner() != nullptr, c.unwrapped) << c.what;
    if (c.unwrapped) {
      EXPECT_EQ(source.Inner()->FileName(), "file.dat") << c.what;
      EXPECT_EQ(source.Inner()->Size(), c.payload) << c.what;
      // The payload is a view into the original bytes and not a copy. It starts after 128 bytes
      // for the cases whose name begins with a plus sign and after 17 for Hobeta.
      EXPECT_EQ(source.Inner()->Data(), c.file.data() + (c.what[0] == '+' ? 128 : 17)) << c.what;
      EXPECT_EQ(list->GetEngine(0).Source, source.Inner()) << c.what;
      // Exported palettes are named after the engine: the file the user opened, not the payload.
      EXPECT_EQ(list->GetEngine(0).Name, "pic.bin") << c.what;
    }
  }
}

TEST(SourceEngineMatching, RecognisedFileKeepsItsHeaderAndUnwrapsOnce) {
  auto file = Plus3DosFile(200);
  // A reader that accepts the file as it is: no unwrapping.
  TFakeReader any("any", 1);
  TPxMemoryLoadSource kept("pic.bin", file.data(), static_cast<int32_t>(file.size()), false);
  EXPECT_EQ(kept.FindSourceEngines({&any})->Count(), 1);
  EXPECT_EQ(kept.Inner(), nullptr);
  // A +3DOS payload holding another +3DOS file is offered as it is, never unwrapped again.
  auto outer = Plus3DosFile(file.size());
  std::copy(file.begin(), file.end(), outer.begin() + 128);
  // Both fields depend on the header and the total length, not on the payload's content: 128 + 328
  // = 456 = 0x1C8, so offsets 11 and 12 hold C8 01.
  const uint32_t size = static_cast<uint32_t>(outer.size());
  for (int i = 0; i < 4; ++i)
    outer[11 + i] = static_cast<uint8_t>(size >> (8 * i));
  outer[127] = static_cast<uint8_t>(std::accumulate(outer.begin(), outer.begin() + 127, 0u));
  TPxMemoryLoadSource nested("pic.bin", outer.data(), static_cast<int32_t>(outer.size()), false);
  TFakeReader none("none", 0);
  EXPECT_EQ(nested.FindSourceEngines({&none})->Count(), 0);
  ASSERT_NE(nested.Inner(), nullptr);
  EXPECT_EQ(nested.Inner()->Inner(), nullptr);
  // A repeated search gives the same answer although the inner source already exists from the
  // first one.
  EXPECT_EQ(nested.FindSourceEngines({&none})->Count(), 0);
}

TEST(MemoryReader, RefusesWhatItWasNotGiven) {
  const uint8_t bytes[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  TPxMemoryReader r;
  r.Init(bytes, 6);
  uint16_t w = 0;
  uint32_t d = 0;
  uint8_t b = 0;
  ASSERT_TRUE(r.ReadWord(w));
  // Words are read low byte first: 01 02 becomes 0x0201.
  EXPECT_EQ(w, 0x0201);
  ASSERT_TRUE(r.ReadDWord(d));
  EXPECT_EQ(d, 0x06050403u);
  EXPECT_FALSE(r.ReadByte(b));
  EXPECT_EQ(r.Left, 0);

  r.Init(bytes, 6);
  const uint8_t *p = bytes;
  uint8_t buffer[8] = {};
  EXPECT_FALSE(r.Take(p, -1));
  // A refused Take clears the pointer, so a caller that ignores the result does not go on with the
  // old address.
  EXPECT_EQ(p, nullptr);
  EXPECT_FALSE(r.Read(buffer, -5));
  EXPECT_FALSE(r.Read(buffer, 7));
  EXPECT_FALSE(r.Skip(-1));
  // The refused requests, negative or too long, consumed nothing.
  EXPECT_EQ(r.Left, 6);
  EXPECT_TRUE(r.Take(p, 0));
  EXPECT_EQ(p, bytes);
  // A skip past the end ends reading, zero-sized requests included.
  EXPECT_FALSE(r.Skip(7));
  EXPECT_FALSE(r.ReadByte(b));
  EXPECT_FALSE(r.Take(p, 0));
  EXPECT_FALSE(r.Skip(0));
}

TEST(SourceEngineHelpers, DecodeBytesWithinTheirBitmaps) {
  TFakeReader cls("helpers", 1);
  static const uint8_t none[1] = {};
  TPxMemoryLoadSource source("x", none, 1, false);
  TPxSourceEngine engine(cls, source);
  int32_t paper = 0, ink = 0;
  // Bits 0 to 2 are the ink, bits 3 to 5 the paper, and bit 6 adds 8 to both: 0x47 gives ink 7 + 8
  // = 15 and paper 0 + 8 = 8.
  TPxSourceEngine::SplitZxAttribute(0x47, paper, ink);
  EXPECT_EQ(ink, 15);
  EXPECT_EQ(paper, 8);
  // 0xC7 differs from 0x47 in bit 7, the flash bit, which does not change the colours.
  TPxSourceEngine::SplitZxAttribute(0xC7, paper, ink);
  EXPECT_EQ(ink, 15);
  EXPECT_EQ(paper, 8);

  TPxBitmap8 main(4, 1), planeA(4, 1), planeB(4, 1);
  // The low nibble is the left pixel here, so 0x12 gives 2 and then 1.
  TPxSourceEngine::Put4BitPixels(main, 0x12, 0, 0, 2);
  EXPECT_EQ(main.GetPixel(0, 0), 2);
  EXPECT_EQ(main.GetPixel(1, 0), 1);
  // In this helper the high nibble comes first, and position 1 means the second pair of pixels.
  // Each main pixel joins both planes: 1 and 3 give 0x13, 2 and 4 give 0x24, while each plane
  // bitmap gets its own nibble.
  TPxSourceEngine::PutTwo4BitPlanePixels(main, &planeA, &planeB, 0x12, 0x34, 1, 0, 2);
  EXPECT_EQ(main.GetPixel(2, 0), 0x13);
  EXPECT_EQ(main.GetPixel(3, 0), 0x24);
  EXPECT_EQ(planeA.GetPixel(3, 0), 2);
  EXPECT_EQ(planeB.GetPixel(3, 0), 4);

  // Pixels past the bitmap's right edge are not written; a count beyond a byte is clamped.
  TPxBitmap8 narrow(5, 1);
  // Clear bits take the first value and set bits the second: 0xA5 begins 1 0 1 0 0, so the five
  // pixels are 9 3 9 3 3.
  TPxSourceEngine::Put1BitPixels(narrow, 0xA5, 3, 9, 0, 0, 12);
  EXPECT_EQ(narrow.GetPixel(0, 0), 9);
  EXPECT_EQ(narrow.GetPixel(1, 0), 3);
  EXPECT_EQ(narrow.GetPixel(4, 0), 3);
  TPxSourceEngine::Put2BitPixels(narrow, 0xFF, 5, 0, 4);
  TPxSourceEngine::Put2BitPixels(narrow, 0xFF, 0, -1, 4);
  // A run reaching in from the left edge writes only the pixels inside, as does one past both edges.
  const int32_t run[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The first two values fall left of the bitmap and run[2] = 3 lands on pixel 0. Pixel 1 is not
  // written; its 3 remains from the 0xA5 call.
  TPxSourceEngine::PutPixels(narrow, -2, 0, run, 3);
  EXPECT_EQ(narrow.GetPixel(0, 0), 3);
  EXPECT_EQ(narrow.GetPixel(1, 0), 3);
  TPxSourceEngine::PutPixels(narrow, -1, 0, run, 8);
  EXPECT_EQ(narrow.GetPixel(0, 0), 2);
  EXPECT_EQ(narrow.GetPixel(4, 0), 6);
  // The rows above and below the single row are outside as well, so pixel 0 keeps its 2.
  TPxSourceEngine::Put1BitPixels(narrow, 0xFF, 0, 7, -1, 0, 8);
  TPxSourceEngine::PutPixels(narrow, 0, 1, run, 8);
  EXPECT_EQ(narrow.GetPixel(0, 0), 2);

  // Row helpers take their bytes from readers and write nothing when the bytes run short.
  const uint8_t row[2] = {0x1B, 0xE4};
  TPxMemoryReader r;
  r.Init(row, 2);
  TPxBitmap8 wide(8, 1);
  EXPECT_FALSE(TPxSourceEngine::Put2BitRow(wide, r, 0, 0, 3));
  EXPECT_EQ(r.Left, 2);
  EXPECT_TRUE(TPxSourceEngine::Put2BitRow(wide, r, 0, 0, 2));
  EXPECT_EQ(wide.GetPixel(0, 0), 0);
  EXPECT_EQ(wide.GetPixel(3, 0), 3);
  EXPECT_EQ(wide.GetPixel(4, 0), 3);
  TPxMemoryReader ra, rb;
  ra.Init(row, 2);
  rb.Init(row, 1);
  // The second reader is one byte short. Both lengths have to be checked before either reader
  // advances, or the two planes would get out of step.
  EXPECT_FALSE(TPxSourceEngine::PutTwoPlaneRow(wide, planeA, planeB, ra, rb, 0, 0, 2));
  EXPECT_EQ(ra.Left, 2);

  uint8_t reversed[1];
  r.Init(row, 1);
  ASSERT_TRUE(TPxSourceEngine::ReadBitReversedBytes(reversed, r, 1));
  // 0x1B is 00011011, and read backwards 11011000 = 0xD8.
  EXPECT_EQ(reversed[0], 0xD8);

  engine.Width = 256;
  engine.Height = 192;
  engine.BitsPerPixel = 4;
  EXPECT_EQ(engine.SizeSuffix(), " 256x192x4");
  EXPECT_EQ(engine.Description, "helpers");
  EXPECT_TRUE(engine.Comment.empty());
  EXPECT_EQ(engine.SetZxColorModelPaletteTypes(), ptColoredLinear);
  EXPECT_EQ(engine.PaletteTypeCount(), 3);

  engine.SetBWMixPalette();
  EXPECT_EQ(engine.FramePalette->GetCount(), 2);
  EXPECT_EQ(engine.Palette->GetCount(), 4);
  EXPECT_EQ(engine.PaletteColumns, 2);
  // The argument is the level of the eight normal colours: entry 2 is red at 0xC0, while entry 12,
  // green in the bright half, uses 0xFF. Entry 8 stays black.
  engine.SetSpectrumPalette(0xC0);
  ASSERT_EQ(engine.Palette->GetCount(), 16);
  EXPECT_EQ(engine.Palette->GetStdRGB(2), (TPxStdRGBColor{0xC0, 0, 0}));
  EXPECT_EQ(engine.Palette->GetStdRGB(8), (TPxStdRGBColor{0, 0, 0}));
  EXPECT_EQ(engine.Palette->GetStdRGB(12), (TPxStdRGBColor{0, 0xFF, 0}));

  // Palette variants keep the number of the block each stands for: equal copies in a file are offered
  // once, so the names' positions need not be the block numbers.
  engine.AddPaletteVariant("Variant 1", 0);
  engine.AddPaletteVariant("Variant 2", 1);
  engine.AddPaletteVariant("Variant 4", 3);
  ASSERT_EQ(engine.PaletteVariantCount(), 3);
  EXPECT_EQ(engine.GetPaletteVariant(2), "Variant 4");
  EXPECT_EQ(engine.GetPaletteVariantBlock(2), 3);
  EXPECT_EQ(engine.PaletteVariantBlock("Variant 4"), 3);
  EXPECT_EQ(engine.PaletteVariantBlock("Variant 1"), 0);
  // An unknown name raises, so a caller is not handed a block number that stands for another
  // variant.
  EXPECT_THROW(engine.PaletteVariantBlock("Variant 3"), Exception);
  EXPECT_THROW(engine.GetPaletteVariantBlock(3), EListError);
}

TEST(SourceEngineMatching, TruncatedAndCorruptedHeadersAreSafe) {
  // Every prefix of valid +3DOS and Hobeta files, and every single-bit flip of their headers: no read
  // past the bytes given (AddressSanitizer checks), unwrapping only for consistent headers.
  TFakeReader datReader("dat", 0, ".dat");
  for (const std::vector<uint8_t> &file : {Plus3DosFile(300), HobetaFile(300)}) {
    // The loop includes length 0, where the vector's data() may be null, and the full length, the
    // one size that gives a match.
    for (size_t size = 0; size <= file.size(); ++size) {
      std::vector<uint8_t> prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
      TPxMemoryLoadSource source("x", prefix.data(), static_cast<int32_t>(size), false);
      auto list = source.FindSourceEngines({&datReader});
      ASSERT_TRUE(list);
      EXPECT_EQ(list->Count(), size == file.size() ? 1 : 0) << size;
    }
    // The first byte tells the builders apart: capital P starts the +3DOS signature, small p the
    // Hobeta name.
    const size_t header = file[0] == 'P' ? 128 : 17;
    for (size_t bit = 0; bit < header * 8; ++bit) {
      std::vector<uint8_t> flipped = file;
      // Bit 90, for example, is byte 11 with mask 4.
      flipped[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
      TPxMemoryLoadSource source("x", flipped.data(), static_cast<int32_t>(flipped.size()), false);
      auto list = source.FindSourceEngines({&datReader});
      ASSERT_TRUE(list);
      // Either outcome is accepted for a flipped header. If it is unwrapped, the payload may be at
      // most the file less 17 bytes, the shorter of the two headers.
      if (source.Inner()) {
        EXPECT_LE(source.Inner()->Size(), static_cast<int32_t>(flipped.size()) - 17);
      }
    }
  }
}

TEST(ReaderToolkit, ExactSizeAnswers) {
  const std::vector<uint8_t> bytes(12, 0x55);
  // An exact size answers 8, and the right extension in any case adds 2. The extension alone earns
  // nothing when the size is wrong, and an empty file gets 0 even when 0 bytes are expected.
  struct TCase {
    const char *Name;
    int32_t Size;
    int64_t Expected;
    uint8_t Answer;
  } cases[] = {
      {"pic.scr", 12, 12, 10}, {"PIC.SCR", 12, 12, 10}, {"pic.bin", 12, 12, 8}, {"pic", 12, 12, 8},
      {"pic.scr", 11, 12, 0},  {"pic.scr", 12, 13, 0},  {"pic.scr", 0, 0, 0},
  };
  for (const TCase &c : cases) {
    TPxMemoryLoadSource source(c.Name, c.Size ? bytes.data() : nullptr, c.Size, false);
    EXPECT_EQ(PxExactSizeAnswer(source, c.Expected, ".scr"), c.Answer) << c.Name << ", " << c.Size << " bytes";
  }
}

namespace {

// An empty string means that the reader has nothing to say about this file, so the other readers'
// texts or the general message are used.
std::string HirRefusal(const TPxLoadSource &ASource) {
  return ASource.Ext() == ".hir" ? "A .hir screen has 8000 bytes; this file has " + std::to_string(ASource.Size())
                                 : std::string();
}
std::string OtherHirRefusal(const TPxLoadSource &ASource) {
  return ASource.Ext() == ".hir" ? "A .hir bitmap has 8002 bytes" : std::string();
}

} // namespace

// A refusal may look at the files beside the one refused: a picture that cannot be shown without a
// companion names it and says what is wrong with it.
TEST(SourceEngineMatching, ARefusalMayNameACompanionBesideTheFile) {
  const auto refusal = [](const TPxLoadSource &ASource) {
    // The lookup asks in lower case, but the record carries the name as on disk, and that is the
    // one the message has to show.
    const TPxLoadSourceRec *frame = ASource.GetFile("pic.odd");
    return ASource.Ext() == ".pph" && frame ? "\"" + frame->Name + "\" has " + std::to_string(frame->Size) + " bytes"
                                            : std::string();
  };
  const TPxReaderClass<TPxSourceEngine> pair(
      "pair", [](TPxLoadSource &) -> uint8_t { return 0; }, ".pph", ".odd", refusal);
  TempFolder folder;
  const std::string main = folder.File("pic.pph", 150);
  folder.File("PIC.ODD", 12);
  TPxFileLoadSource source(main);
  ExpectRaises<Exception>([&] { PxRaiseNoReader(source, {&pair}); }, "\"PIC.ODD\" has 12 bytes", "pic.pph");
}

// A file no reader takes: a companion opened alone names its picture file; a file of an extension that
// readers own says what each of them takes; any other file is of an unknown type.
TEST(SourceEngineMatching, RefusalSaysWhatTheExtensionsReadersTake) {
  const TPxReaderClass<TPxSourceEngine> screen(
      "screen", [](TPxLoadSource &) -> uint8_t { return 0; }, {}, {}, &HirRefusal),
      sameText(
          "same text", [](TPxLoadSource &) -> uint8_t { return 0; }, {}, {}, &HirRefusal),
      bitmap(
          "bitmap", [](TPxLoadSource &) -> uint8_t { return 0; }, {}, {}, &OtherHirRefusal),
      pair(
          "pair", [](TPxLoadSource &) -> uint8_t { return 0; }, ".tiap", ".tiac", &HirRefusal);
  const TFakeReader silent("silent", 0);
  // Three of these classes share HirRefusal, yet its sentence is expected once; a different text
  // follows on its own line in the order of the classes.
  const std::vector<const TPxSourceEngineClass *> classes{&silent, &screen, &sameText, &bitmap, &pair};
  const uint8_t bytes[7680] = {};
  // The last message is also compared word for word by pxtool's open, which replaces it with one
  // naming the file, so a new wording has to be changed there too.
  const struct {
    const char *Name;
    std::string Message;
  } cases[] = {
      {"pic.hir", "A .hir screen has 8000 bytes; this file has 7680\nA .hir bitmap has 8002 bytes"},
      {"pic.tiac", "\"pic.tiac\" goes with a picture file and holds no picture of its own: open \"pic.tiap\" instead"},
      {"pic.bin", "Unknown image type"},
  };
  for (const auto &c : cases) {
    TPxMemoryLoadSource source(c.Name, bytes, sizeof bytes, false);
    ExpectRaises<Exception>([&] { PxRaiseNoReader(source, classes); }, c.Message, c.Name);
  }
}
