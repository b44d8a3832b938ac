/*
 * Exercises the file stream and the folder lists against real files, which the fixture's Write
 * puts under Dir. The stream tests go from refused mode words through failed opens to reading,
 * writing and resizing one file. The list tests drive a search in its required order: FindFirst
 * hands out a handle or null, FindNext moves it on, and FindClose takes it back. Errors and
 * attributes are expected as Windows codes and bits.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "ExpectRaises.h"
#include "ShellFileFixture.h"
#include "SysUtils.h"
#include "zorvShellBaseExtensionErrors.h"
#include "zorvShellBaseExtensionFileLists.h"
#include "zorvShellBaseExtensionStreams.h"

namespace {

namespace fs = std::filesystem;

// ---- the file stream ----

using FileStream = FileFixture;

// The parts of the mode word are judged separately: 0x0103 fails on its last digit 3, 0x0050 on
// the share digit 5, 0x2002 on the top digit 2. The message is the file name followed by the
// reason.
TEST_F(FileStream, ModeWordsAreCheckedBeforeTheFileIsTouched) {
  const std::string name = (Dir / "new.bin").string();
  struct TCase {
    uint32_t Mode;
    const char *Message;
  } cases[] = {
      {0x0103, ": Invalid access mode"}, {0x0050, ": Invalid share mode"}, {0xFF00, ": Invalid create mode"},
      {0x2002, ": Invalid create mode"}, {0x10F2, ": Invalid share mode"},
  };
  for (const TCase &c : cases) {
    ExpectRaises<EFileStreamError>([&] { TzorvFileStream stream(name, c.Mode); }, name + c.Message,
                                   "mode " + std::to_string(c.Mode));
  }
  // The name did not exist before the loop, so a stream that created the file first and checked
  // the mode afterwards would show up here.
  EXPECT_FALSE(fs::exists(name));
}

// The codes are Windows ones: 2 for a missing file, 3 when a folder on the way is missing or is
// itself a file, 5 for opening a folder as a file.
TEST_F(FileStream, OpenFailuresCarryTheSystemCode) {
  Write("folder/file.txt", "x");
  struct TCase {
    std::string Name;
    uint32_t Code;
  } cases[] = {{(Dir / "missing.txt").string(), 2},
               {(Dir / "no folder" / "file.txt").string(), 3},
               {(Dir / "folder/file.txt/inner").string(), 3},
               {(Dir / "folder").string(), 5}};
  for (const TCase &c : cases) {
    ExpectOSError([&] { OpenFileStream(c.Name, zfmOpenRead); }, c.Code, nullptr, c.Name);
  }
}

// The three blocks work on the same file in turn, and each closes its stream before the next one
// opens. The reader denies writing to others, so it must be gone before the file is created anew.
TEST_F(FileStream, ReadWriteCreateAndSize) {
  const std::string name = Write("data.bin", "palette");
  {
    TzorvFileStream reader(name, zfmShareDenyWrite); // read, others may read
    EXPECT_EQ(ReadAll(reader), "palette");
    EXPECT_EQ(reader.Write("x", 1), 0); // not open for writing
    EXPECT_THROW(reader.SetSize(2), EOSError);
    EXPECT_THROW(reader.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
  }
  {
    TzorvFileStream both(name, zfmCreate | zfmOpenReadWrite); // created anew, read and write
    EXPECT_EQ(both.GetSize(), 0);
    both.WriteBuffer("ABCDEF", 6);
    EXPECT_EQ(ReadAll(both), "ABCDEF");
    both.SetSize(2);
    EXPECT_EQ(ReadAll(both), "AB");
  }
  {
    TzorvFileStream writer(name, zfmOpenWrite | 0x0F00); // bits 8 to 11 do not matter
    char c;
    EXPECT_EQ(writer.Read(&c, 1), 0);
    writer.WriteBuffer("Z", 1);
  }
  // zfmOpenWrite kept the two bytes AB and started at position 0, so writing Z replaces the A
  // alone.
  EXPECT_EQ(ReadAll(*OpenFileStream(name)), "ZB");
}

// ---- attributes and file lists ----

TEST(FileAttributes, TranslateBothWays) {
  EXPECT_EQ(FileAttributesToSfgao(0), SFGAO_STREAM);
  EXPECT_EQ(FileAttributesToSfgao(0x10 | 0x1 | 0x2), 0xA8000000u | 0x40000u | 0x80000u);
  EXPECT_EQ(FileAttributesToSfgao(0x4 | 0x800 | 0x4000), 0x400000u | 0x1000u | 0x4000000u | 0x2000u);
  EXPECT_EQ(SfgaoToFileAttributes(0), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(SfgaoToFileAttributes(SFGAO_FOLDER | SFGAO_STREAM), FILE_ATTRIBUTE_NORMAL); // no folder
  EXPECT_EQ(SfgaoToFileAttributes(SFGAO_FOLDER | SFGAO_READONLY | SFGAO_HIDDEN), 0x13u);
  // 0x4804 is 0x4 + 0x800 + 0x4000, the same three bits as in the opposite direction above;
  // FILE_ATTRIBUTE_NORMAL is not mixed in.
  EXPECT_EQ(SfgaoToFileAttributes(SFGAO_SYSTEM | SFGAO_COMPRESSED | SFGAO_ENCRYPTED), 0x4804u);
}

using FileLists = FileFixture;

// Runs one whole search and copies each record, since FindNext fills the same rec again. A null
// handle means an empty list, and it goes to FindClose as well.
std::vector<TzorvSearchRec> Entries(TzorvShellFileList &list) {
  std::vector<TzorvSearchRec> entries;
  TzorvSearchRec rec;
  TzorvSearchHandle handle = list.FindFirst(rec);
  if (handle)
    do
      entries.push_back(rec);
    while (list.FindNext(*handle, rec));
  list.FindClose(std::move(handle));
  return entries;
}

TEST_F(FileLists, FolderEntriesWithTheirDetails) {
  Write("a.txt", "abc");
  Write(".hidden", "");
  Write("sub/inner.pal", "x");
  const std::string locked = Write("locked.pal", "12345");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  const std::string folder = Dir.string();
  TzorvDirectoryFileList plain(folder), slashed(folder + "/");
  EXPECT_EQ(plain.Folder(), folder + "/");
  std::set<std::string> names;
  for (TzorvShellFileList *list :
       {static_cast<TzorvShellFileList *>(&plain), static_cast<TzorvShellFileList *>(&slashed)}) {
    std::set<std::string> these;
    for (const TzorvSearchRec &rec : Entries(*list))
      these.insert(rec.Name);
    EXPECT_EQ(these, (std::set<std::string>{folder + "/a.txt", folder + "/.hidden", folder + "/sub", locked}));
    names = these;
  }

  // File times count steps of 100 nanoseconds from 1601, so the Unix seconds are moved by
  // 11644473600 and multiplied by 10000000; second 0 of 1970 becomes 116444736000000000. The
  // tolerance 864e9 below is 86400 seconds in these steps.
  const uint64_t now = static_cast<uint64_t>(
      (std::chrono::system_clock::now().time_since_epoch() / std::chrono::seconds(1) + 11644473600LL) * 10000000LL);
  for (const TzorvSearchRec &rec : Entries(plain)) {
    SCOPED_TRACE(rec.Name);
    uint32_t attributes = rec.Name.ends_with("/sub")      ? FILE_ATTRIBUTE_DIRECTORY
                          : rec.Name.ends_with(".hidden") ? FILE_ATTRIBUTE_HIDDEN
                          : rec.Name == locked            ? FILE_ATTRIBUTE_READONLY
                                                          : FILE_ATTRIBUTE_NORMAL;
    EXPECT_EQ(rec.Attributes, attributes);
    EXPECT_EQ(rec.ShellAttributes, FileAttributesToSfgao(attributes));
    EXPECT_EQ(rec.Size, rec.Name.ends_with("a.txt") ? 3 : rec.Name == locked ? 5 : 0);
    EXPECT_NEAR(static_cast<double>(rec.LastWriteTime), static_cast<double>(now), 864e9); // within a day
    EXPECT_NEAR(static_cast<double>(rec.LastAccessTime), static_cast<double>(now), 864e9);
  }
}

TEST_F(FileLists, OpenEntriesAndTheEndOfASearch) {
  Write("sub/inner.pal", "JASC-PAL");
  TzorvDirectoryFileList list(Dir.string());
  TzorvSearchRec rec;
  TzorvSearchHandle handle = list.FindFirst(rec);
  ASSERT_NE(handle, nullptr);
  auto inner = list.OpenFolder(*handle, rec);
  std::vector<TzorvSearchRec> entries = Entries(*inner);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Name, (Dir / "sub" / "inner.pal").string());

  TzorvSearchRec innerRec;
  TzorvSearchHandle innerHandle = inner->FindFirst(innerRec);
  EXPECT_EQ(ReadAll(*inner->OpenStream(*innerHandle, innerRec, zfmOpenRead, false)), "JASC-PAL");
  // This step moves the handle past its only entry. From then on opening through it must raise,
  // even though a record is still passed in.
  EXPECT_FALSE(inner->FindNext(*innerHandle, innerRec));
  ExpectRaises<Exception>([&] { (void)inner->OpenStream(*innerHandle, innerRec, zfmOpenRead, false); },
                          "Out of file list", "a stream opened after the end");
  ExpectRaises<Exception>([&] { (void)inner->OpenFolder(*innerHandle, innerRec); }, "Out of file list",
                          "a folder opened after the end");
  list.FindClose(std::move(handle));

  ExpectOSError([&] { TzorvDirectoryFileList((Dir / "missing").string()).FindFirst(rec); }, 3u, nullptr,
                "a missing folder listed");
  TzorvShellFileList nothing;
  EXPECT_EQ(nothing.FindFirst(rec), nullptr);
}

// One entry is not enough to count as a single file: "folder only" also has one name, but that
// entry is a folder.
TEST_F(FileLists, SingleFilesAndNameLists) {
  fs::create_directories(Dir / "empty");
  fs::create_directories(Dir / "folder only" / "inner");
  Write("one/a.pal", "");
  Write("two/a.pal", "");
  Write("two/b.pal", "");
  struct TCase {
    const char *Folder;
    bool Single;
    size_t Names;
  } cases[] = {{"empty", false, 0}, {"folder only", false, 1}, {"one", true, 1}, {"two", false, 2}};
  for (const TCase &c : cases) {
    TzorvDirectoryFileList list((Dir / c.Folder).string());
    EXPECT_EQ(list.IsSingleFile(), c.Single) << c.Folder;
    // Starts as false so that GetNameList has to set it, for the empty folder too.
    bool allFileSystem = false;
    EXPECT_EQ(list.GetNameList(allFileSystem).size(), c.Names) << c.Folder;
    EXPECT_TRUE(allFileSystem) << c.Folder;
  }
}

} // namespace
