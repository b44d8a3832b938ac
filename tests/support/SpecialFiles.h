// Files that are no ordinary files, for tests of what the program refuses to write over: a Unix socket
// bound at a path, and a device node made in a test's own folder (never in /dev), where the process may make
// one.  A named pipe needs no helper (mkfifo).
#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

// A socket listening at APath while the object lives; the name stays on the disk after it (as a socket's
// does), in the test's folder.
class TSocketFile {
public:
  explicit TSocketFile(const std::string &APath) : FSocket(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (FSocket < 0 || APath.size() >= sizeof address.sun_path)
      throw std::runtime_error("cannot make a socket at " + APath);
    std::memcpy(address.sun_path, APath.c_str(), APath.size() + 1);
    if (::bind(FSocket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
      ::close(FSocket);
      throw std::runtime_error("cannot bind a socket at " + APath + ": " + std::strerror(errno));
    }
  }
  ~TSocketFile() { ::close(FSocket); }
  TSocketFile(const TSocketFile &) = delete;
  TSocketFile &operator=(const TSocketFile &) = delete;

private:
  int FSocket;
};

// Makes at APath a character device with the numbers of /dev/null.  "" when it was made, else why not
// (making device nodes needs the super-user, or a capability, and a file system that allows them).
inline std::string MakeNullDevice(const std::string &APath) {
  if (::mknod(APath.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
    return {};
  return std::string("no device node can be made here: ") + std::strerror(errno);
}
