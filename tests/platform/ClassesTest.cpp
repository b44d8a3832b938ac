#include "Classes.h"
#include "ExpectRaises.h"
#include "FileSizeLimit.h"
#include "SpecialFiles.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if defined(__linux__) && defined(__x86_64__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#define PX_STAND_IN_FILE_SYSTEM 1
#endif

TEST(MemoryStream, ReadWriteSeek) {
  TMemoryStream s;
  const char text[] = "abcdef";
  s.WriteBuffer(text, 6);
  EXPECT_EQ(s.GetSize(), 6);
  EXPECT_EQ(s.GetPosition(), 6);
  s.SetPosition(2);
  char buf[4] = {};
  EXPECT_EQ(s.Read(buf, 10), 4);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  EXPECT_EQ(s.Read(buf, 1), 0);
  s.SetPosition(10); // beyond the end is allowed; writing fills the gap with zeros
  s.WriteBuffer("x", 1);
  EXPECT_EQ(s.GetSize(), 11);
  EXPECT_EQ(s.Memory()[8], 0);
  EXPECT_THROW(s.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
  s.SetPosition(9);
  EXPECT_THROW(s.ReadBuffer(buf, 3), EReadError);
}

TEST(FileStream, RoundTripAndOpenError) {
  auto path = std::filesystem::temp_directory_path() / "pixtrel_classes_test.bin";
  TMemoryStream out(std::vector<uint8_t>{1, 2, 3});
  out.SaveToFile(path.string());
  TMemoryStream in;
  in.LoadFromFile(path.string());
  EXPECT_EQ(in.Bytes(), (std::vector<uint8_t>{1, 2, 3}));
  std::filesystem::remove(path);
  ExpectRaises<EFOpenError>([&] { TFileStream f((path.string() + ".missing"), TFileMode::fmOpenRead); },
                            "The file \"" + path.string() + ".missing\" does not exist");
}

namespace {

namespace fs = std::filesystem;

// A folder of this process under the system's temporary folder, removed with everything in it.
struct TSaveFolder {
  TSaveFolder() {
    std::string pattern = (fs::temp_directory_path() / "pxsave.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("no temporary folder");
    Path = pattern;
  }
  ~TSaveFolder() {
    std::error_code ignored;
    fs::remove_all(Path, ignored);
  }
  std::string File(const std::string &AName) const { return (Path / AName).string(); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(Path))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path Path;
};

std::string Contents(const std::string &AFileName) {
  TMemoryStream in;
  in.LoadFromFile(AFileName);
  return std::string(in.Bytes().begin(), in.Bytes().end());
}

void WriteText(TStream &AStream, const std::string &AText) {
  AStream.WriteBuffer(AText.data(), static_cast<int64_t>(AText.size()));
}

} // namespace

TEST(SafeFileSave, ReplacesOnlyAfterTheWholeSaveWasWritten) {
  TSaveFolder folder;
  const std::string target = folder.File("pic.scr"), companion = folder.File("pic.pal");
  TMemoryStream(std::vector<uint8_t>{'o', 'l', 'd'}).SaveToFile(target);
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  {
    TSafeFileSave save;
    WriteText(save.Add(target), "new screen");
    WriteText(save.Add(companion), "palette");
    // Before the commit the good file is whole and the companion does not exist yet.
    EXPECT_EQ(Contents(target), "old");
    EXPECT_FALSE(fs::exists(companion));
    save.Commit();
  }
  EXPECT_EQ(Contents(target), "new screen");
  EXPECT_EQ(Contents(companion), "palette");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"pic.pal", "pic.scr"}));

  // A save abandoned by an error of its writer leaves every target as it was and no temporary file.
  EXPECT_THROW(SaveFileSafely(target,
                              [](TStream &AStream) {
                                WriteText(AStream, "half");
                                throw Exception("the writer failed");
                              }),
               Exception);
  EXPECT_EQ(Contents(target), "new screen");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"pic.pal", "pic.scr"}));

  // A link keeps pointing at the file it names, which gets the new bytes.
  fs::create_symlink(target, folder.File("link.scr"));
  SaveFileSafely(folder.File("link.scr"), [](TStream &AStream) { WriteText(AStream, "through the link"); });
  EXPECT_TRUE(fs::is_symlink(folder.File("link.scr")));
  EXPECT_EQ(Contents(target), "through the link");

  // A file we may not write is refused, as opening it for writing would be (the super-user may write any).
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    EXPECT_THROW(SaveFileSafely(target, [](TStream &AStream) { WriteText(AStream, "x"); }), EFOpenError);
    EXPECT_EQ(Contents(target), "through the link");
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  }

  // A folder in the way, or a folder that does not exist: the message names the file.
  fs::create_directory(folder.File("dir.scr"));
  for (const std::string &bad : {folder.File("dir.scr"), folder.File("missing/pic.scr")}) {
    const auto e = ExpectRaises<EFOpenError>(
        [&] { SaveFileSafely(bad, [](TStream &AStream) { WriteText(AStream, "x"); }); }, nullptr, bad);
    if (e) {
      EXPECT_NE(std::string(e->what()).find("\"" + bad + "\""), std::string::npos) << e->what();
    }
  }
}

TEST(SafeFileSave, AFailedWriteLeavesTheTargetsAndSaysWhy) {
  TSaveFolder folder;
  const std::string target = folder.File("pic.scr"), companion = folder.File("pic.pal");
  SaveFileSafely(target, [](TStream &AStream) { WriteText(AStream, "good screen"); });
  const std::string big(256 * 1024, 'x');
  {
    TFileSizeLimit limit(64 * 1024);
    ExpectRaises<EWriteError>(
        [&] {
          TSafeFileSave save;
          WriteText(save.Add(companion), "small palette");
          WriteText(save.Add(target), big);
          save.Commit();
        },
        "Cannot write file \"" + target + "\". " + std::strerror(EFBIG));
  }
  EXPECT_EQ(Contents(target), "good screen");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"pic.scr"}));

  // The memory stream's own save goes the same way.
  {
    TFileSizeLimit limit(1024);
    EXPECT_THROW(TMemoryStream(std::vector<uint8_t>(big.begin(), big.end())).SaveToFile(target), EWriteError);
  }
  EXPECT_EQ(Contents(target), "good screen");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"pic.scr"}));
}

TEST(SafeFileSave, AnyLegalNameSaves) {
  // The hidden names stay short, so a name near the system's limit of 255 bytes saves as a short one does.
  TSaveFolder folder;
  const std::string target = folder.File(std::string(246, 'p') + ".scr");
  const std::string companion = folder.File(std::string(246, 'p') + ".pal");
  TSafeFileSave save;
  WriteText(save.Add(target), "screen");
  WriteText(save.Add(companion), "palette");
  save.Commit();
  EXPECT_EQ(Contents(target), "screen");
  EXPECT_EQ(Contents(companion), "palette");
  EXPECT_EQ(folder.Names().size(), 2u);
}

TEST(SafeFileSave, ALaterRenameThatFailsPutsTheEarlierFilesBack) {
  TSaveFolder folder;
  const std::string kept = folder.File("pic.scr"), fresh = folder.File("pic.pal"), blocked = folder.File("pic.ink");
  SaveFileSafely(kept, [](TStream &AStream) { WriteText(AStream, "old screen"); });
  ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
  ExpectRaises<EWriteError>(
      [&] {
        TSafeFileSave save;
        WriteText(save.Add(kept), "new screen");
        WriteText(save.Add(fresh), "new palette");
        WriteText(save.Add(blocked), "new ink");
        // A folder (not empty) takes the last name after the files were written: its rename fails.
        fs::create_directories(blocked + "/inside");
        save.Commit();
      },
      "Cannot replace file \"" + blocked + "\". " + std::strerror(EISDIR));
  // The replaced file is back with its bits, the file that did not exist is gone, nothing hidden is left.
  EXPECT_EQ(Contents(kept), "old screen");
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"pic.ink", "pic.scr"}));

  // Once the blocking folder is gone the same save goes through and keeps no second copy of anything.
  fs::remove_all(blocked);
  {
    TSafeFileSave save;
    WriteText(save.Add(kept), "new screen");
    WriteText(save.Add(blocked), "new ink");
    save.Commit();
  }
  EXPECT_EQ(Contents(kept), "new screen");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"pic.ink", "pic.scr"}));
}

namespace {

// A save onto APath, which holds what AKind names, is refused before anything is written: the message names
// the path and says what it is, the file type stays, and the folder holds nothing new.
void ExpectRefusedTarget(const TSaveFolder &AFolder, const std::string &APath, const std::string &AKind) {
  struct stat before {};
  ASSERT_EQ(stat(APath.c_str(), &before), 0) << APath;
  const std::vector<std::string> names = AFolder.Names();
  ExpectRaises<EFOpenError>([&] { SaveFileSafely(APath, [](TStream &AStream) { WriteText(AStream, "a screen"); }); },
                            "Cannot create file \"" + APath + "\". It is " + AKind + ", not a file", APath);
  struct stat after {};
  ASSERT_EQ(stat(APath.c_str(), &after), 0) << APath;
  EXPECT_EQ(after.st_mode, before.st_mode) << APath;
  EXPECT_EQ(after.st_rdev, before.st_rdev) << APath;
  EXPECT_EQ(AFolder.Names(), names) << APath;
}

} // namespace

// A save replaces ordinary files only: a named pipe, a socket or a folder at the target, or at the end of
// a link, stays as it was (a rename would have put a file in its place).
TEST(SafeFileSave, RefusesATargetThatIsNoOrdinaryFile) {
  TSaveFolder folder;
  const std::string pipe = folder.File("pipe.scr"), socketFile = folder.File("socket.scr");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const TSocketFile listening(socketFile);
  fs::create_directory(folder.File("folder.scr"));
  fs::create_symlink(pipe, folder.File("link.scr"));
  const struct {
    std::string Path, Kind;
  } cases[] = {
      {pipe, "a named pipe"},
      {socketFile, "a socket"},
      {folder.File("folder.scr"), "a folder"},
      {folder.File("link.scr"), "a named pipe"},
  };
  for (const auto &c : cases)
    ExpectRefusedTarget(folder, c.Path, c.Kind);
  EXPECT_TRUE(fs::is_symlink(folder.File("link.scr")));
  // One refused file drops the whole save: its other files are not written either.
  ExpectRaises<EFOpenError>(
      [&] {
        TSafeFileSave save;
        WriteText(save.Add(folder.File("pic.scr")), "a screen");
        WriteText(save.Add(pipe), "a palette");
        save.Commit();
      },
      "Cannot create file \"" + pipe + "\". It is a named pipe, not a file");
  EXPECT_FALSE(fs::exists(folder.File("pic.scr")));
}

namespace {

// Every name under AFolder (its subfolders' as "sub/name"), with what a link there leads to: "name -> to".
void AddTree(const fs::path &AFolder, const std::string &APrefix, std::vector<std::string> &ANames) {
  for (const auto &entry : fs::directory_iterator(AFolder)) {
    const std::string name = APrefix + entry.path().filename().string();
    const fs::file_status own = fs::symlink_status(entry.path());
    if (fs::is_symlink(own))
      ANames.push_back(name + " -> " + fs::read_symlink(entry.path()).string());
    else
      ANames.push_back(name);
    if (fs::is_directory(own))
      AddTree(entry.path(), name + "/", ANames);
  }
}

std::vector<std::string> Tree(const fs::path &AFolder) {
  std::vector<std::string> names;
  AddTree(AFolder, "", names);
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace

// A link at the target stays a link: the save writes where its chain of links ends (each link's target read
// from the link's own folder, not from the working folder), and makes that file when it is not there yet
// but its folder is.  A link that leads nowhere a file can be made (into a folder that does not exist, in
// a loop) is refused in words and everything stays as it was.
TEST(SafeFileSave, ALinkStaysALink) {
  TSaveFolder folder;
  fs::create_directory(folder.File("sub"));
  SaveFileSafely(folder.File("real.scr"), [](TStream &AStream) { WriteText(AStream, "old screen"); });
  SaveFileSafely(folder.File("sub/real.scr"), [](TStream &AStream) { WriteText(AStream, "old screen"); });
  const struct {
    std::string Link;
    std::vector<std::pair<std::string, std::string>> Chain; // each link of the chain: where, to what
    std::string WrittenFile;                                // empty: refused
  } cases[] = {
      {"abs.scr", {{"abs.scr", folder.File("real.scr")}}, "real.scr"},
      {"chain.scr", {{"chain.scr", "sub/step.scr"}, {"sub/step.scr", "real.scr"}}, "sub/real.scr"},
      {"new.scr", {{"new.scr", "sub/made.scr"}}, "sub/made.scr"},
      {"far.scr", {{"far.scr", "sub/hop.scr"}, {"sub/hop.scr", "../fresh.scr"}}, "fresh.scr"},
      {"lost.scr", {{"lost.scr", "missing/pic.scr"}}, ""},
      {"odd.scr", {{"odd.scr", "real.scr/pic.scr"}}, ""},
      {"loop.scr", {{"loop.scr", "sub/loop.scr"}, {"sub/loop.scr", "../loop.scr"}}, ""},
      {"self.scr", {{"self.scr", "self.scr"}}, ""},
  };
  for (const auto &c : cases)
    for (const auto &[link, to] : c.Chain)
      fs::create_symlink(to, folder.File(link));
  for (const auto &c : cases) {
    const std::string path = folder.File(c.Link);
    const std::vector<std::string> before = Tree(folder.Path);
    if (c.WrittenFile.empty()) {
      ExpectRaises<EFOpenError>(
          [&] { SaveFileSafely(path, [](TStream &AStream) { WriteText(AStream, "new screen"); }); },
          "Cannot create file \"" + path + "\". It is a link that leads nowhere it can be written", c.Link);
      EXPECT_EQ(Tree(folder.Path), before) << c.Link;
      continue;
    }
    SaveFileSafely(path, [](TStream &AStream) { WriteText(AStream, "new screen"); });
    const std::string written = folder.File(c.WrittenFile);
    EXPECT_EQ(fs::is_regular_file(fs::symlink_status(written)) ? Contents(written) : "(none)", "new screen") << c.Link;
    // The links are as they were; the file at the end is the only name that may be new.
    std::vector<std::string> expected = before;
    if (std::find(before.begin(), before.end(), c.WrittenFile) == before.end())
      expected.push_back(c.WrittenFile);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Tree(folder.Path), expected) << c.Link;
    SaveFileSafely(written, [](TStream &AStream) { WriteText(AStream, "old screen"); });
  }

  // The file made at the end of a link goes again when a later file of the save fails: the link leads
  // nowhere, as before the save.
  fs::remove(folder.File("sub/made.scr"));
  const std::vector<std::string> before = Tree(folder.Path);
  const std::string blocked = folder.File("blocked.scr");
  ExpectRaises<EWriteError>(
      [&] {
        TSafeFileSave save;
        WriteText(save.Add(folder.File("new.scr")), "new screen");
        WriteText(save.Add(blocked), "new palette");
        fs::create_directories(blocked + "/inside");
        save.Commit();
      },
      "Cannot replace file \"" + blocked + "\". " + std::strerror(EISDIR));
  fs::remove_all(blocked);
  EXPECT_EQ(Tree(folder.Path), before);
}

// A device node (made in the test's own folder, never in /dev), where the test may make one.
TEST(SafeFileSave, RefusesADeviceNode) {
  TSaveFolder folder;
  const std::string device = folder.File("null.scr");
  if (const std::string whyNot = MakeNullDevice(device); !whyNot.empty())
    GTEST_SKIP() << whyNot;
  ExpectRefusedTarget(folder, device, "a device");
  EXPECT_TRUE(fs::is_character_file(device));
}

// A process stopped in the middle of a save, in a child process of the test.
TEST(SafeFileSaveDeathTest, AStoppedProcessLeavesNoHiddenFile) {
  GTEST_FLAG_SET(death_test_style, "fast"); // the child works in this test's folder
  TSaveFolder folder;
  const std::string target = folder.File("pic.scr");
  SaveFileSafely(target, [](TStream &AStream) { WriteText(AStream, "good screen"); });

  // Past the file-size limit the write fails as an error (status 3) instead of SIGXFSZ ending the process.
  EXPECT_EXIT(
      {
        InstallSaveSignalHandlers();
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
          SaveFileSafely(target, [](TStream &AStream) { WriteText(AStream, std::string(64 * 1024, 'x')); });
        } catch (const EWriteError &) {
          std::_Exit(3);
        }
        std::_Exit(0);
      },
      testing::ExitedWithCode(3), "");
  EXPECT_EQ(Contents(target), "good screen");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"pic.scr"}));

  // SIGTERM while the files of a save are half written: they go, and the signal still ends the process.
  EXPECT_EXIT(
      {
        InstallSaveSignalHandlers();
        TSafeFileSave save;
        WriteText(save.Add(target), "half a screen");
        WriteText(save.Add(folder.File("pic.pal")), "a palette");
        std::raise(SIGTERM);
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(Contents(target), "good screen");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"pic.scr"}));
}

#ifdef PX_STAND_IN_FILE_SYSTEM
namespace {

// Installs AHandler for SIGSYS (with AFlags beside SA_SIGINFO) and a seccomp filter on x86-64 that applies
// ARules to every call (other architectures' calls and whatever ARules let through are allowed).  The filter
// stays with the process: children only.  false when the system takes no filter.
bool InstallCallFilter(void (*AHandler)(int, siginfo_t *, void *), int AFlags, std::vector<sock_filter> ARules) {
  struct sigaction trap {};
  trap.sa_sigaction = AHandler;
  trap.sa_flags = SA_SIGINFO | AFlags;
  sigemptyset(&trap.sa_mask);
  sigaction(SIGSYS, &trap, nullptr);
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  filter.insert(filter.end(), ARules.begin(), ARules.end());
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A child process of a test stands in for a file system without hard links, and stops where a test wants
// it, with a seccomp filter: link fails with EPERM (what vfat answers), so a save moves the file it
// replaces aside; every rename is trapped (SIGSYS) and done by the trap, except rename number StopAtRename
// of the process (from 1), before which SIGTERM comes.  The filter stays with the process: children only.
int StopAtRename = 0;
std::atomic<int> Renames{0};

extern "C" void DoOrStopRename(int, siginfo_t *, void *AContext) {
  greg_t *registers = static_cast<ucontext_t *>(AContext)->uc_mcontext.gregs;
  if (Renames.fetch_add(1) + 1 == StopAtRename)
    std::raise(SIGTERM);
  const long result = syscall(SYS_renameat, AT_FDCWD, reinterpret_cast<const char *>(registers[REG_RDI]), AT_FDCWD,
                              reinterpret_cast<const char *>(registers[REG_RSI]));
  registers[REG_RAX] = result == 0 ? 0 : -errno;
}

// false when the system takes no filter.
bool StandInFileSystem(bool AHardLinks, int AStopAtRename) {
  StopAtRename = AStopAtRename;
  const uint32_t link = AHardLinks ? SECCOMP_RET_ALLOW : SECCOMP_RET_ERRNO | EPERM;
  // SA_NODEFER: the SIGTERM handler's own renames are trapped inside the trap.
  return InstallCallFilter(DoOrStopRename, SA_NODEFER,
                           {
                               BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_link, 0, 1),
                               BPF_STMT(BPF_RET | BPF_K, link),
                               BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 1),
                               BPF_STMT(BPF_RET | BPF_K, link),
                               BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rename, 0, 1),
                               BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
                           });
}

} // namespace
#endif

// Where the file system has no hard links, the file a save replaces moves aside (its only copy) until the new
// one has its name.  The save works as anywhere; a process stopped in the middle of it puts every replaced
// file back, never removes one: before the first new file took its name, and after (also with links).
TEST(SafeFileSaveDeathTest, AStoppedSavePutsTheReplacedFilesBack) {
#ifndef PX_STAND_IN_FILE_SYSTEM
  GTEST_SKIP() << "the stand-in for a file system without hard links is made for Linux on x86-64";
#else
  GTEST_FLAG_SET(death_test_style, "fast"); // the child works in this test's folder
  const pid_t probe = fork();
  if (probe == 0)
    _exit(StandInFileSystem(true, 0) ? 0 : 1);
  int probed = 0;
  ASSERT_EQ(waitpid(probe, &probed, 0), probe);
  if (!WIFEXITED(probed) || WEXITSTATUS(probed) != 0)
    GTEST_SKIP() << "the system takes no seccomp filter: no file system without hard links can be stood in for";

  TSaveFolder folder;
  const std::string screen = folder.File("pic.scr"), palette = folder.File("pic.pal");
  const auto saveBoth = [&](const char *AScreen, const char *APalette) {
    TSafeFileSave save;
    WriteText(save.Add(screen), AScreen);
    WriteText(save.Add(palette), APalette);
    save.Commit();
  };
  saveBoth("old screen", "old palette");
  const std::vector<std::string> names{"pic.pal", "pic.scr"};

  // Without links, the old files move aside and go once the new ones are in place.
  EXPECT_EXIT(
      {
        InstallSaveSignalHandlers();
        if (!StandInFileSystem(false, 0))
          std::_Exit(1);
        saveBoth("new screen", "new palette");
        std::_Exit(3);
      },
      testing::ExitedWithCode(3), "");
  EXPECT_EQ(Contents(screen), "new screen");
  EXPECT_EQ(Contents(palette), "new palette");
  EXPECT_EQ(folder.Names(), names);
  saveBoth("old screen", "old palette");

  // The renames of the save: without links, the screen moves aside (1), the new screen takes its name (2),
  // then the palette the same way (3, 4); with links only the new files' renames are made (1, 2).
  const struct {
    bool HardLinks;
    int StopAtRename;
  } cases[] = {{false, 2}, {false, 4}, {true, 2}};
  for (const auto &c : cases) {
    EXPECT_EXIT(
        {
          InstallSaveSignalHandlers();
          if (!StandInFileSystem(c.HardLinks, c.StopAtRename))
            std::_Exit(1);
          saveBoth("new screen", "new palette");
          std::_Exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
    const std::string name =
        std::string(c.HardLinks ? "links" : "no links") + ", stopped at rename " + std::to_string(c.StopAtRename);
    EXPECT_EQ(folder.Names(), names) << name;
    if (folder.Names() == names) {
      EXPECT_EQ(Contents(screen), "old screen") << name;
      EXPECT_EQ(Contents(palette), "old palette") << name;
    }
    saveBoth("old screen", "old palette");
  }
#endif
}

#ifdef PX_STAND_IN_FILE_SYSTEM
namespace {

// A child process of a test stopped inside a call that makes a hidden file: a seccomp filter traps (SIGSYS)
// every link and every open that creates with O_EXCL; the trap makes the call itself under a number the
// filter lets through (linkat, open) and, at trapped call number StopInCall (from 1), raises SIGTERM before
// the call returns, as a signal that comes while the system is in the call.  MakingCalls counts them.
int StopInCall = 0;
std::atomic<int> MakingCalls{0};

extern "C" void MakeAndStop(int, siginfo_t *AInfo, void *AContext) {
  greg_t *registers = static_cast<ucontext_t *>(AContext)->uc_mcontext.gregs;
  const auto argument = [&](int ARegister) { return registers[ARegister]; };
  const long result =
      AInfo->si_syscall == __NR_link
          ? syscall(SYS_linkat, AT_FDCWD, argument(REG_RDI), AT_FDCWD, argument(REG_RSI), 0)
          : syscall(SYS_open, argument(REG_RSI), argument(REG_RDX), argument(REG_R10)); // openat from AT_FDCWD
  registers[REG_RAX] = result >= 0 ? result : -errno;
  if (MakingCalls.fetch_add(1) + 1 == StopInCall)
    std::raise(SIGTERM);
}

// false when the system takes no filter.
bool TrapMakingCalls(int AStopInCall) {
  StopInCall = AStopInCall;
  return InstallCallFilter(
      MakeAndStop, 0,
      {
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_link, 0, 1),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + 2 * sizeof(uint64_t)), // the flags
          BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_EXCL, 0, 1),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
      });
}

} // namespace
#endif

// A stop that comes while the system makes a hidden file (the file is there, the call has not returned)
// leaves none: the temporary file made by O_EXCL, and the second name (a hard link) of the file the save
// replaces.  The replaced file stays whole.
TEST(SafeFileSaveDeathTest, AStopInsideTheCallThatMakesAHiddenFileLeavesNone) {
#ifndef PX_STAND_IN_FILE_SYSTEM
  GTEST_SKIP() << "the calls are trapped with a seccomp filter made for Linux on x86-64";
#else
  GTEST_FLAG_SET(death_test_style, "fast"); // the child works in this test's folder
  TSaveFolder folder;
  const std::string target = folder.File("pic.scr");
  SaveFileSafely(target, [](TStream &AStream) { WriteText(AStream, "old screen"); });
  // The trap holds the system calls this C library makes an O_EXCL open and a link with: another C library
  // may make them through others (openat2, linkat), which the filter lets pass, and then nothing can be held
  // here.  A save over a file makes its hidden files with exactly these two calls: one open, then one link.
  const pid_t probe = fork();
  if (probe == 0) {
    if (!TrapMakingCalls(0))
      _exit(1);
    const std::string made = folder.File("probe.tmp"), linked = folder.File("probe.lnk");
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool trapped = fd >= 0 && ::link(made.c_str(), linked.c_str()) == 0 && MakingCalls.load() == 2;
    if (fd >= 0)
      ::close(fd);
    ::unlink(made.c_str());
    ::unlink(linked.c_str());
    if (!trapped)
      _exit(3);
    MakingCalls = 0;
    SaveFileSafely(target, [](TStream &AStream) { WriteText(AStream, "old screen"); });
    _exit(MakingCalls.load() == 2 ? 0 : 2);
  }
  int probed = 0;
  ASSERT_EQ(waitpid(probe, &probed, 0), probe);
  if (!WIFEXITED(probed) || WEXITSTATUS(probed) == 1)
    GTEST_SKIP() << "the system takes no seccomp filter: no call can be held";
  if (WEXITSTATUS(probed) == 3)
    GTEST_SKIP() << "this C library makes files through other system calls than the trap holds";
  ASSERT_EQ(WEXITSTATUS(probed), 0) << "a save made its hidden files with other calls than one open and one link";
  ASSERT_EQ(folder.Names(), (std::vector<std::string>{"pic.scr"}));

  const struct {
    const char *Call;
    int StopInCall;
  } cases[] = {{"the temporary file's open", 1}, {"the replaced file's link", 2}};
  for (const auto &c : cases) {
    EXPECT_EXIT(
        {
          InstallSaveSignalHandlers();
          if (!TrapMakingCalls(c.StopInCall))
            std::_Exit(1);
          SaveFileSafely(target, [](TStream &AStream) { WriteText(AStream, "new screen"); });
          std::_Exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"pic.scr"})) << "stopped in " << c.Call;
    EXPECT_EQ(Contents(target), "old screen") << "stopped in " << c.Call;
    for (const std::string &name : folder.Names())
      if (name != "pic.scr")
        fs::remove(folder.File(name));
  }
#endif
}

// Programs the process starts get SIGXFSZ's default action: the saves' handler is no ignored signal, which
// a started program would keep (its own writes past the limit still fail as errors, above).
TEST(SafeFileSaveDeathTest, StartedProgramsGetTheFileSizeSignalsDefaultAction) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_DFL); // as in a fresh process
        InstallSaveSignalHandlers();
        // The signals that a started program (grep through the shell) finds ignored, as a hexadecimal mask.
        std::FILE *started = popen("grep '^SigIgn:' /proc/self/status", "r");
        char line[128] = {};
        if (!started || !std::fgets(line, sizeof line, started))
          std::_Exit(2);
        pclose(started);
        const unsigned long long ignored = std::strtoull(std::strchr(line, ':') + 1, nullptr, 16);
        std::_Exit((ignored >> (SIGXFSZ - 1) & 1) == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Reading opens only ordinary files: a named pipe is refused at once (opening it plainly would wait for a
// writer for ever), and so are a folder and a device; each message names the file and says what it is.
TEST(FileStream, ReadsOnlyOrdinaryFilesAndNeverWaits) {
  TSaveFolder folder;
  const std::string pipe = folder.File("pipe.png");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Held open here, so that a plain open would succeed at once instead of waiting: the refusal is what the
  // test sees, never a hang.
  const int held = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(held, 0);
  const struct {
    std::string Path, Message;
  } cases[] = {
      {pipe, "\"" + pipe + "\" is a named pipe, not a file"},
      {folder.Path.string(), "\"" + folder.Path.string() + "\" is a folder, not a file"},
      {"/dev/null", "\"/dev/null\" is a device, not a file"},
      {folder.File("none/x.png"), "The file \"" + folder.File("none/x.png") + "\" does not exist"},
  };
  for (const auto &c : cases) {
    ExpectRaises<EFOpenError>([&] { TFileStream stream(c.Path, TFileMode::fmOpenRead); }, c.Message,
                              c.Path + " opened");
    ExpectRaises<EFOpenError>([&] { CheckReadableFile(c.Path); }, c.Message, c.Path + " checked");
  }
  ::close(held);
  // An ordinary file reads as before, in blocking mode.
  const std::string file = folder.File("a.bin");
  TMemoryStream(std::vector<uint8_t>{7, 8}).SaveToFile(file);
  TFileStream stream(file, TFileMode::fmOpenRead);
  uint8_t bytes[2] = {};
  EXPECT_EQ(stream.Read(bytes, 2), 2);
  EXPECT_EQ(bytes[1], 8);
  EXPECT_NO_THROW(CheckReadableFile(file));
}
