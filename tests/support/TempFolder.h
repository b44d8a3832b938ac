// A temporary folder for tests that write files: a fresh folder with a unique name under the system's
// temporary folder (other checkouts and parallel ctest runs use the same names of tests), removed with
// everything in it when the object ends.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

#include <stdlib.h>

class TTempFolder {
public:
  // APrefix starts the folder's name; the rest is made unique by mkdtemp.
  explicit TTempFolder(const std::string &APrefix = "pixtrel_") {
    std::string pattern = (std::filesystem::temp_directory_path() / (APrefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
      throw std::runtime_error("cannot make a temporary folder " + pattern);
    FPath = pattern;
  }
  ~TTempFolder() {
    std::error_code ignored;
    // A test may have taken the write permission away; the folder goes all the same.
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(FPath, ignored);
  }
  TTempFolder(const TTempFolder &) = delete;
  TTempFolder &operator=(const TTempFolder &) = delete;

  const std::filesystem::path &Root() const { return FPath; }
  // The folder + "/" + AName (the folder with a trailing '/' for an empty name).
  std::string Path(const std::string &AName = {}) const { return (FPath / AName).string(); }
  // Writes ABytes (any container of chars or bytes) as the file AName, making the folders on its way;
  // returns its path.
  template <class TBytes> std::string Write(const std::string &AName, const TBytes &ABytes) const {
    const std::filesystem::path file = FPath / AName;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(std::data(ABytes)), static_cast<std::streamsize>(std::size(ABytes)));
    return file.string();
  }
  std::string Write(const std::string &AName, const char *AText) const { return Write(AName, std::string(AText)); }

private:
  std::filesystem::path FPath;
};
